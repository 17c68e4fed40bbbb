#pragma once

#include "platform/http/HttpError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::http {

struct Header {
  QByteArray name;
  QByteArray value;
  bool operator==(const Header&) const = default;
};

struct Progress {
  // Body bytes received so far in this reply (as sent, before any gzip decoding).
  std::int64_t bytesReceived = 0;
  // The reply's Content-Length, when it sent one.
  std::optional<std::int64_t> bytesExpected;
};

// Mirrors the usual desktop default: a request fails after this long without any data moving.
inline constexpr std::chrono::milliseconds kDefaultIdleTimeout{60'000};

struct Request {
  QByteArray method = "GET";
  QUrl url;
  std::vector<Header> headers;
  QByteArray body;
  // The request fails with `timedOut` when no data moves for this long, connecting included.
  std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
  // Limit on the whole request, redirects included; zero means none.
  std::chrono::milliseconds totalTimeout{0};
  // Polled while the request runs (several times a second); true ends it with `cancelled`.
  std::function<bool()> isCancelled;
  // Called on the requesting thread as body bytes of the final reply arrive.
  std::function<void(const Progress&)> onProgress;

  static Request get(const QUrl& url);
  static Request post(const QUrl& url, QByteArray body, QByteArray contentType);
  // Sets a header, replacing one of the same name (case-insensitive).
  Request& setHeader(const QByteArray& name, const QByteArray& value);
  std::optional<QByteArray> header(std::string_view name) const;
};

struct Response {
  int status = 0;
  // The final reply's headers in arrival order.
  std::vector<Header> headers;
  // The body after gzip/deflate/br decoding; empty for downloads.
  QByteArray body;
  // The address that answered, after redirects.
  QUrl url;

  std::optional<QByteArray> header(std::string_view name) const;
};

// The one HTTP client of the system, over libcurl. Every call is independent (a transfer
// handle of its own), so one client serves any number of threads at once. Certificates are
// verified; only https is allowed, and plain http only to loopback (test servers), checked
// for the first address and for every redirect, which the client follows itself. An
// Authorization or Cookie header is dropped when a redirect leads to another origin.
// The HTTP status is never judged here: any reply is returned, and failures to get one
// throw HttpError.
class HttpClient {
 public:
  struct Options {
    QByteArray userAgent = "Quiremark/0.1";
    int maxRedirects = 10;
  };

  HttpClient();
  explicit HttpClient(Options options);

  Response send(const Request& request) const;
  Response get(const QUrl& url) const { return send(Request::get(url)); }

  // Streams the final reply's body into the file at `path` (created or truncated) instead of
  // memory. A compressed body is stored decoded. On any failure the file is removed.
  Response download(const Request& request, const QString& path) const;

  const Options& options() const { return options_; }

 private:
  Options options_;
};

}  // namespace qm::http
