#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace qm::http {

// Parses a text the way addresses read from settings and replies are checked: strictly, so a
// text with spaces or other characters a URL cannot hold is refused. An empty text is no URL;
// a relative reference is a URL (the request for it then fails as unsupported).
std::optional<QUrl> parseUrl(const QString& text);

// 127.0.0.0/8, ::1 and "localhost": the only hosts plain http may reach (test servers).
bool isLoopbackHost(const QString& host);

enum class UrlVerdict { allowed, insecure, unsupported };

// What the client may fetch: https to any host, http only to loopback; anything else
// (no host, another scheme, a relative reference) is unsupported.
UrlVerdict checkUrl(const QUrl& url);
inline bool isFetchable(const QUrl& url) { return checkUrl(url) == UrlVerdict::allowed; }

}  // namespace qm::http
