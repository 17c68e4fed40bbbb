#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

// One request as the fake server received it.
struct RecordedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // as sent: path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(const std::string& name) const;
};

// What the fake server answers.
struct FakeReply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering at all.
  std::chrono::milliseconds delay{0};
  // Never answers: holds the request until the server is destroyed.
  bool hang = false;
  // Sends the headers (with the full Content-Length) and this many body bytes, then holds
  // the connection until the server is destroyed.
  std::optional<std::size_t> stallAfterBytes;
  // Sends the body gzip-compressed with "Content-Encoding: gzip" (the server never
  // compresses on its own).
  bool gzip = false;

  static FakeReply json(std::string body, int status = 200);
  static FakeReply text(std::string body, int status = 200, std::string contentType = "text/plain");
  static FakeReply redirect(int status, std::string location);
  static FakeReply hangs();
  // The contents of a file (a shared fixture); an unreadable file fails the test setup by throwing.
  static FakeReply file(const std::string& path, std::string contentType = "application/json");
};

// An HTTP server on 127.0.0.1 at a free port, answering scripted replies and recording every
// request, for tests of anything that calls a web service:
//
//   FakeHttpServer s;
//   s.on("GET", "/bulk-data", FakeReply::json(R"({"data":[]})"));
//   endpoints.scryfallAPIBaseURL = s.baseUrl();
//   ...
//   EXPECT_EQ(s.requests("GET", "/bulk-data").size(), 1u);
//
// Routes match the method and the exact path (the query is not part of it); registering a
// route again replaces it. Unrouted requests get 404 with a small JSON error object. All
// calls are thread-safe. Destruction releases hanging replies and stops the server.
class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  // `https` serves TLS with a self-signed certificate made for this server, which no client
  // trusts: it shows that a client checks certificates.
  enum class Scheme { http, https };

  explicit FakeHttpServer(Scheme scheme = Scheme::http);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" ("https://…" for a TLS server), without a trailing slash.
  QString baseUrl() const;
  // baseUrl() followed by `pathAndQuery`.
  QUrl url(const QString& pathAndQuery) const;

  void on(const std::string& method, const std::string& path, FakeReply reply);
  void on(const std::string& method, const std::string& path, Handler handler);
  // Answers the route's requests with these replies in turn; the last one repeats.
  void onSequence(const std::string& method, const std::string& path, std::vector<FakeReply> replies);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::test
