#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace qm {

// The one error of the sync server client. `description()` is the text a screen shows.
class APIError : public std::runtime_error {
 public:
  enum class Kind { http, decoding, network, missingToken };

  // A reply outside 200…299 (0 when there was no HTTP status or no URL could be built),
  // with the whole body as UTF-8 text; no body when the bytes are not UTF-8.
  static APIError http(int statusCode, std::optional<QString> body);
  // A reply that does not decode, or a request body that cannot be encoded.
  static APIError decoding(const QString& underlying);
  // No reply at all: the transport's error text.
  static APIError network(const QString& underlying);
  static APIError missingToken();

  Kind kind() const { return kind_; }
  int statusCode() const { return statusCode_; }
  // The whole reply body of an `http` error.
  const std::optional<QString>& body() const { return body_; }
  // The underlying error's text of `decoding` and `network`.
  const QString& underlying() const { return underlying_; }
  QString description() const { return QString::fromUtf8(what()); }

  // A server's error page can be long (an HTML page): the shown text keeps this much of it.
  static constexpr qsizetype kShownBodyLimit = 500;

 private:
  APIError(Kind kind, int status, std::optional<QString> body, QString underlying);
  Kind kind_;
  int statusCode_ = 0;
  std::optional<QString> body_;
  QString underlying_;
};

}  // namespace qm
