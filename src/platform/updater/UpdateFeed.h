#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm::updater {

// The update feed: one small JSON object naming the newest release and the web page it is
// downloaded from, e.g. {"version": "1.4.0", "url": "https://quiremark.app/download"}.
// The application only tells the user about it; nothing is downloaded or run.
struct UpdateFeed {
  QString version;
  QUrl downloadPage;

  bool operator==(const UpdateFeed&) const = default;
};

class FeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a feed body; throws FeedError when it is not a JSON object with a version of dotted
// numbers and an https download page.
UpdateFeed parseUpdateFeed(const QByteArray& body);

// A release version: dotted non-negative numbers ("1", "1.4", "1.4.2"); missing trailing
// parts count as 0, so "1.4" equals "1.4.0".
class Version {
 public:
  static std::optional<Version> parse(const QString& text);

  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }

 private:
  std::vector<unsigned long long> parts_;
};

}  // namespace qm::updater
