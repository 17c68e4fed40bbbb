/*
 * Turns a feed body into an UpdateFeed and orders dotted version numbers. parseUpdateFeed checks
 * the JSON shape first, then has Version::parse judge the version text and http::parseUrl the
 * page, and throws FeedError at the first failure. The version stays text in the result, so
 * whoever compares it parses it again.
 */
#include "platform/updater/UpdateFeed.h"

#include <nlohmann/json.hpp>

#include "platform/http/UrlPolicy.h"

namespace qm::updater {

std::optional<Version> Version::parse(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  Version v;
  // split() keeps empty parts, so "1..2" and "1." are refused below. The limit of 18 digits keeps
  // each part under 10^18, which an unsigned 64-bit number holds without overflow.
  for (const QString& part : text.split(QLatin1Char('.'))) {
    // Digits only: toULongLong alone would accept signs and blanks.
    if (part.isEmpty() || part.size() > 18) return std::nullopt;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    }
    v.parts_.push_back(part.toULongLong());
  }
  return v;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  const size_t n = std::max(parts_.size(), other.parts_.size());
  for (size_t i = 0; i < n; ++i) {
    // Parts compare as numbers, not text: "1.10" is above "1.9" because 10 > 9.
    const auto a = i < parts_.size() ? parts_[i] : 0;
    const auto b = i < other.parts_.size() ? other.parts_[i] : 0;
    if (a != b) return a <=> b;
  }
  return std::strong_ordering::equal;
}

UpdateFeed parseUpdateFeed(const QByteArray& body) {
  // With exceptions turned off, malformed JSON yields a discarded value instead.
  const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw FeedError("The update feed is not a JSON object.");
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) throw FeedError("The update feed has no version.");
  const auto url = json.find("url");
  if (url == json.end() || !url->is_string()) throw FeedError("The update feed has no download page.");

  UpdateFeed feed;
  feed.version = QString::fromStdString(version->get<std::string>());
  if (!Version::parse(feed.version)) throw FeedError("The update feed's version is not a version number.");
  const auto page = http::parseUrl(QString::fromStdString(url->get<std::string>()));
  // The page is opened in the user's browser, so only an encrypted web address will do.
  if (!page || page->scheme() != QLatin1String("https") || page->host().isEmpty()) {
    throw FeedError("The update feed's download page is not an https address.");
  }
  feed.downloadPage = *page;
  return feed;
}

}  // namespace qm::updater
