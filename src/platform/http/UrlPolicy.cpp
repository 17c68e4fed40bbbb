/*
 * Parses addresses strictly and judges them by scheme and host, with no name lookup, so a verdict
 * depends on the text alone.
 */
#include "platform/http/UrlPolicy.h"

#include <QStringList>

namespace qm::http {

std::optional<QUrl> parseUrl(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

namespace {

bool isLoopbackIPv4(const QString& host) {
  const QStringList parts = host.split(u'.');
  if (parts.size() != 4) return false;
  for (const QString& p : parts) {
    if (p.isEmpty() || p.size() > 3) return false;
    for (QChar c : p)
      if (c < u'0' || c > u'9') return false;
    if (p.toInt() > 255) return false;
  }
  return parts[0].toInt() == 127;
}

}  // namespace

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  // QUrl::host() gives an IPv6 address without brackets; the bracketed form serves callers that
  // pass other text.
  if (host == QLatin1String("::1") || host == QLatin1String("[::1]")) return true;
  return isLoopbackIPv4(host);
}

UrlVerdict checkUrl(const QUrl& url) {
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return UrlVerdict::unsupported;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return UrlVerdict::allowed;
  if (scheme == QLatin1String("http"))
    return isLoopbackHost(url.host()) ? UrlVerdict::allowed : UrlVerdict::insecure;
  return UrlVerdict::unsupported;
}

}  // namespace qm::http
