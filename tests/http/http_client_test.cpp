/*
 * Drives an HTTP client and its URL policy, mostly against a real server on loopback. A typical
 * test scripts replies on a FakeHttpServer, sends requests through HttpClient, then checks two
 * sides: the Response or HttpError the caller gets, and the requests the server logged. Routes
 * have to be registered before the request goes out, because an unrouted path answers 404. The log
 * keeps growing for the life of a server, so the expected counts cover all rounds of a loop. The
 * last test turns the same client on the fake server itself.
 */
#include "httpfake/FakeHttpServer.h"
#include "platform/http/HttpClient.h"
#include "platform/http/UrlPolicy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qm::http {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// Runs `f` and returns the HttpError code it throws; fails the test when it throws nothing.
template <class F>
HttpError::Code errorOf(F&& f) {
  // Only HttpError is caught. An exception of another type passes through and fails the test under
  // its own name.
  try {
    f();
  } catch (const HttpError& e) {
    return e.kind();
  }
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned.
  ADD_FAILURE() << "no HttpError thrown";
  return HttpError::Code::unknown;
}

TEST(HttpClient, ReturnsEveryStatusAsAReplyWithHeadersAndBody) {
  FakeHttpServer server;
  HttpClient client;
  // Each round registers the same route again, which replaces the previous reply. Error statuses
  // such as 404 and 500 must come back as replies; an exception here would end the test.
  for (int status : {200, 204, 404, 429, 500}) {
    SCOPED_TRACE(status);
    FakeReply reply = FakeReply::json(status == 204 ? "" : R"({"object":"error"})", status);
    reply.headers.emplace_back("X-Trace", "abc");
    server.on("GET", "/status", reply);

    // The query holds an escaped colon, %3A. The comparison with the logged target below shows
    // that the client sends it as written, neither decoding it nor escaping it twice.
    const Response r = client.get(server.url("/status?q=oracleid%3A4c6a&unique=prints"));
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, status == 204 ? QByteArray() : QByteArray(R"({"object":"error"})"));
    // The reply spells the name X-Trace, so this lookup also shows that case does not matter.
    EXPECT_EQ(r.header("x-trace"), QByteArray("abc"));
    EXPECT_EQ(r.url, server.url("/status?q=oracleid%3A4c6a&unique=prints"));
  }
  const auto seen = server.requests("GET", "/status");
  // Five statuses make five log entries. ASSERT stops the test here, since indexing an empty
  // vector below would be undefined.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].target, "/status?q=oracleid%3A4c6a&unique=prints");
  EXPECT_EQ(seen[0].header("User-Agent"), "Quiremark/0.1");
  // The request sets no Accept-Encoding, so gzip has to be offered by the client on its own.
  EXPECT_NE(seen[0].header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
  EXPECT_EQ(seen[0].body, "");
}

TEST(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
  FakeHttpServer server;
  HttpClient client;
  struct Case {
    const char* method;
    QByteArray body;
    std::optional<QByteArray> contentType;
  };
  const Case cases[] = {
      {"POST", R"({"identifiers":[{"id":"x"}]})", "application/json"},
      {"POST", "raw", std::nullopt},
      {"PUT", R"({"a":1})", "application/json"},
      {"PATCH", "p", "text/plain"},
      {"DELETE", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The position in the table makes the path unique: the two POST cases get /echo/0 and /echo/1,
    // so each finds exactly one request in the log.
    const std::string path = "/echo/" + std::to_string(&c - cases);
    server.on(c.method, path, FakeReply::json("{}"));
    Request request;
    request.method = c.method;
    request.url = server.url(QString::fromStdString(path));
    request.body = c.body;
    // Without a content type nothing is set, and the check below then requires that the client
    // adds none of its own, even for a body such as "raw".
    if (c.contentType) request.setHeader("Content-Type", *c.contentType);
    request.setHeader("Accept", "application/json");
    request.setHeader("Authorization", "Bearer t0k3n");
    EXPECT_EQ(client.send(request).status, 200);

    const auto seen = server.requests(c.method, path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.body.toStdString());
    EXPECT_EQ(seen[0].header("Content-Type"),
              c.contentType ? std::optional<std::string>(c.contentType->toStdString()) : std::nullopt);
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer t0k3n");
    // An Expect header would make the client wait for the server's consent before sending the
    // body, so none may be added.
    EXPECT_EQ(seen[0].header("Expect"), std::nullopt);
  }
}

TEST(HttpClient, DecodesGzipBodies) {
  FakeHttpServer server;
  // The body is 20003 bytes long and shrinks a lot under gzip, so the comparison below holds only
  // if the client has unpacked it. The "end" marks that the tail arrived too.
  FakeReply reply = FakeReply::json(std::string(20000, 'x') + "end");
  reply.gzip = true;
  server.on("GET", "/bulk.json", reply);
  const Response r = HttpClient().get(server.url("/bulk.json"));
  // The header still reports gzip although the body is already decoded, so callers must not take
  // it as a sign that they have to unpack the body.
  EXPECT_EQ(r.header("content-encoding"), QByteArray("gzip"));
  EXPECT_EQ(r.body, QByteArray::fromStdString(std::string(20000, 'x') + "end"));
}

TEST(HttpClient, FollowsRedirectsChangingMethodAsBrowsersDo) {
  struct Case {
    int status;
    const char* finalMethod;
    bool bodyKept;
  };
  // After 301, 302 and 303 a POST goes on as a GET without its body; 307 and 308 repeat the method
  // and the body unchanged.
  const Case cases[] = {{301, "GET", false},
                        {302, "GET", false},
                        {303, "GET", false},
                        {307, "POST", true},
                        {308, "POST", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FakeHttpServer server;
    server.on("POST", "/old", FakeReply::redirect(c.status, "/new?x=1"));
    // Only the expected method is routed at the target. A client that followed a 307 with GET
    // would get 404 and fail the status check.
    server.on(c.finalMethod, "/new", FakeReply::json(R"({"ok":true})"));
    const Response r = HttpClient().send(Request::post(server.url("/old"), R"({"a":1})", "application/json"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"ok":true})"));
    EXPECT_EQ(r.url, server.url("/new?x=1"));
    const auto seen = server.requests(c.finalMethod, "/new");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, c.bodyKept ? R"({"a":1})" : "");
    // Content-Type describes the body, so it has to disappear together with it.
    EXPECT_EQ(seen[0].header("Content-Type").has_value(), c.bodyKept);
  }
}

TEST(HttpClient, AuthorizationFollowsRedirectsOnlyWithinTheOrigin) {
  FakeHttpServer first;
  FakeHttpServer second;
  // A relative Location stays on the first server, while the absolute one below leads to the
  // second. Each landing page is therefore reached once, by one of the two paths.
  first.on("GET", "/same", FakeReply::redirect(302, "/landing"));
  first.on("GET", "/other", FakeReply::redirect(302, second.baseUrl().toStdString() + "/landing"));
  first.on("GET", "/landing", FakeReply::json("{}"));
  second.on("GET", "/landing", FakeReply::json("{}"));

  HttpClient client;
  for (const char* path : {"/same", "/other"}) {
    Request request = Request::get(first.url(path));
    request.setHeader("Authorization", "Bearer secret");
    request.setHeader("Cookie", "session=1");
    request.setHeader("X-Kept", "yes");
    client.send(request);
  }
  const auto sameOrigin = first.requests("GET", "/landing");
  ASSERT_EQ(sameOrigin.size(), 1u);
  EXPECT_EQ(sameOrigin[0].header("Authorization"), "Bearer secret");
  const auto otherOrigin = second.requests("GET", "/landing");
  ASSERT_EQ(otherOrigin.size(), 1u);
  EXPECT_EQ(otherOrigin[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(otherOrigin[0].header("Cookie"), std::nullopt);
  // An ordinary header survives the change of origin, which shows that the client removes the
  // credentials and not simply all headers.
  EXPECT_EQ(otherOrigin[0].header("X-Kept"), "yes");
}

TEST(HttpClient, RefusesAddressesOutsideThePolicyAlsoOnRedirects) {
  FakeHttpServer server;
  // The start address is allowed and only the target is not, so the client has to apply the policy
  // again at each hop. The ftp target is on loopback to show that the host does not make up for
  // the scheme.
  server.on("GET", "/to-plain-http", FakeReply::redirect(302, "http://example.com/bulk.json"));
  server.on("GET", "/to-ftp", FakeReply::redirect(301, "ftp://127.0.0.1/bulk.json"));
  server.on("GET", "/loop", FakeReply::redirect(302, "/loop"));
  HttpClient client;

  struct Case {
    QUrl url;
    HttpError::Code expected;
  };
  const Case cases[] = {
      {QUrl("http://example.com/bulk-data"), HttpError::Code::insecureURL},
      {QUrl("file:///etc/passwd"), HttpError::Code::unsupportedURL},
      {QUrl("/v1/scryfall/bulk-info"), HttpError::Code::unsupportedURL},
      {server.url("/to-plain-http"), HttpError::Code::insecureURL},
      {server.url("/to-ftp"), HttpError::Code::unsupportedURL},
      {server.url("/loop"), HttpError::Code::tooManyRedirects},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toString().toStdString());
    EXPECT_EQ(errorOf([&] { client.send(Request::get(c.url)); }), c.expected);
  }
  // The first request is not a redirect, hence the extra one: with a limit of 5 the server would
  // see 6 requests before the client gives up.
  EXPECT_EQ(server.requests("GET", "/loop").size(),
            static_cast<std::size_t>(client.options().maxRedirects + 1));
}

TEST(HttpClient, NeverSendsAHeaderThatWouldAddLinesOfItsOwn) {
  FakeHttpServer server;
  server.on("GET", "/x", FakeReply::json("{}"));
  // A line break or a NUL in the value, and a line break or a colon in the name, would change how
  // the header lines are read. An empty name is no header at all.
  const Header cases[] = {
      {"Authorization", "Bearer t\r\nX-Injected: yes"},
      {"Authorization", "Bearer t\nX-Injected: yes"},
      {"Authorization", QByteArray("Bearer t\0x", 10)},
      {"X-Injected: yes\r\nAuthorization", "t"},
      {"X-A: b", "c"},
      {"", "c"},
  };
  for (const Header& h : cases) {
    SCOPED_TRACE(h.name.toStdString() + " = " + h.value.toStdString());
    Request request = Request::get(server.url("/x"));
    // The header goes straight into the list without setHeader, so the check has to happen when
    // the request is sent.
    request.headers.push_back(h);
    EXPECT_EQ(errorOf([&] { HttpClient().send(request); }), HttpError::Code::invalidHeader);
  }
  // The refusal comes before anything reaches the server, not after a first attempt.
  EXPECT_TRUE(server.requests().empty());
}

TEST(UrlPolicy, AllowsHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* url;
    UrlVerdict verdict;
  };
  const Case cases[] = {
      {"https://api.scryfall.com/bulk-data", UrlVerdict::allowed},
      {"HTTPS://data.scryfall.io/x.json", UrlVerdict::allowed},
      {"http://127.0.0.1:8080/x", UrlVerdict::allowed},
      {"http://127.12.0.9/x", UrlVerdict::allowed},
      {"http://localhost/x", UrlVerdict::allowed},
      {"http://[::1]:9/x", UrlVerdict::allowed},
      {"http://api.scryfall.com/x", UrlVerdict::insecure},
      {"http://127.0.0.1.example.com/x", UrlVerdict::insecure},
      {"http://128.0.0.1/x", UrlVerdict::insecure},
      {"http://10.0.0.1/x", UrlVerdict::insecure},
      {"ftp://127.0.0.1/x", UrlVerdict::unsupported},
      {"file:///tmp/x", UrlVerdict::unsupported},
      {"/v1/scryfall/bulk-info", UrlVerdict::unsupported},
      {"https:///nohost", UrlVerdict::unsupported},
  };
  for (const Case& c : cases) EXPECT_EQ(checkUrl(QUrl(QString::fromUtf8(c.url))), c.verdict) << c.url;
}

TEST(UrlPolicy, ParsesOnlyTextsThatFormAUrl) {
  EXPECT_FALSE(parseUrl(QString()));
  EXPECT_FALSE(parseUrl(QStringLiteral("not a url")));
  EXPECT_FALSE(parseUrl(QStringLiteral("https://exa mple.com/v1")));
  EXPECT_FALSE(parseUrl(QStringLiteral("http://[bad/x")));
  // A bare path parses although checkUrl calls it unsupported: parsing judges only the form, and
  // the policy decides whether the address may be used.
  EXPECT_EQ(parseUrl(QStringLiteral("/v1/scryfall/bulk-info"))->path(),
            QStringLiteral("/v1/scryfall/bulk-info"));
  // The double slash must survive, since cleaning up the path would ask for a different resource.
  EXPECT_EQ(parseUrl(QStringLiteral("https://a.example//v1/x"))->path(), QStringLiteral("//v1/x"));
}

TEST(HttpClient, FailsWhenNoDataMovesForTheIdleTimeout) {
  FakeHttpServer server;
  FakeReply partial = FakeReply::json(std::string(10000, 'a'));
  // The reply announces 10000 bytes and stops after 100. Together with the silent route this
  // covers a stall before the first byte and one in the middle of the body.
  partial.stallAfterBytes = 100;
  server.on("GET", "/silent", FakeReply::hangs());
  server.on("GET", "/partial", partial);
  HttpClient client;
  for (const char* path : {"/silent", "/partial"}) {
    SCOPED_TRACE(path);
    Request request = Request::get(server.url(path));
    request.idleTimeout = std::chrono::milliseconds(1000);
    EXPECT_EQ(errorOf([&] { client.send(request); }), HttpError::Code::timedOut);
  }
}

TEST(HttpClient, FailsWhenTheTotalTimeoutPasses) {
  FakeHttpServer server;
  server.on("GET", "/silent", FakeReply::hangs());
  Request request = Request::get(server.url("/silent"));
  // The request sets just the total limit. Both limits report the same code, so a caller cannot
  // tell from timedOut which of them ran out.
  request.totalTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(errorOf([&] { HttpClient().send(request); }), HttpError::Code::timedOut);
}

TEST(HttpClient, ReportsARefusedConnection) {
  QUrl gone;
  {
    // The server lives only inside this block. Its destructor closes the port, which leaves an
    // address that was valid a moment ago and where nothing listens any more.
    FakeHttpServer server;
    gone = server.url("/x");
  }
  EXPECT_EQ(errorOf([&] { HttpClient().get(gone); }), HttpError::Code::cannotConnectToHost);
}

TEST(HttpClient, RefusesAServerWhoseCertificateIsNotTrusted) {
  FakeHttpServer server(FakeHttpServer::Scheme::https);
  server.on("GET", "/bulk-data", FakeReply::json("{}"));
  EXPECT_EQ(errorOf([&] { HttpClient().get(server.url("/bulk-data")); }),
            HttpError::Code::serverCertificateUntrusted);
  // The handshake fails first, so the request itself, with whatever headers it carries, never gets
  // to the server.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, DownloadsTheFinalBodyToAFileWithProgress) {
  QTemporaryDir dir;
  std::string payload;
  // The running number makes the pieces differ, so a lost, repeated or swapped block shows up in
  // the comparison. The loop ends once the text has at least 300000 bytes.
  for (int i = 0; payload.size() < 300000; ++i) payload += "{\"n\":" + std::to_string(i) + "},";

  FakeHttpServer server;
  // The redirect reply has a short body of its own, which must end up neither in the file nor in
  // the final progress count.
  server.on("GET", "/bulk-info", FakeReply::redirect(302, "/files/default-cards.json"));
  server.on("GET", "/files/default-cards.json", FakeReply::json(payload));
  FakeReply gz = FakeReply::json(payload);
  gz.gzip = true;
  server.on("GET", "/files/default-cards.json.gz", gz);

  HttpClient client;
  for (const char* path : {"/bulk-info", "/files/default-cards.json.gz"}) {
    SCOPED_TRACE(path);
    std::vector<Progress> seen;
    Request request = Request::get(server.url(path));
    request.onProgress = [&](const Progress& p) { seen.push_back(p); };
    // Both rounds write to the same path, so the second download has to replace the file left by
    // the first; appending would double its content.
    const QString file = dir.filePath("bulk.json");

    const Response r = client.download(request, file);
    EXPECT_EQ(r.status, 200);
    // The bytes go to the file only, and the response carries the status without a copy of them.
    EXPECT_TRUE(r.body.isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray::fromStdString(payload));

    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].bytesReceived, seen[i - 1].bytesReceived);
    EXPECT_EQ(seen.back().bytesExpected, seen.back().bytesReceived);
    // The exact size is checked for the plain reply alone. For the gzip reply the test requires
    // only that the received and expected counts agree in the end, whatever they count.
    if (std::string(path) == "/bulk-info") {
      EXPECT_EQ(seen.back().bytesReceived, static_cast<std::int64_t>(payload.size()));
    }
  }
}

TEST(HttpClient, CancellingADownloadStopsItAndRemovesTheFile) {
  QTemporaryDir dir;
  FakeHttpServer server;
  FakeReply slow = FakeReply::json(std::string(100000, 'c'));
  // Only 5000 of the 100000 bytes ever come, so the download cannot complete by itself before the
  // cancellation takes effect.
  slow.stallAfterBytes = 5000;
  server.on("GET", "/bulk.json", slow);

  std::atomic<bool> cancel{false};
  Request request = Request::get(server.url("/bulk.json"));
  request.isCancelled = [&] { return cancel.load(); };
  // The flag is raised only after some bytes have arrived. This makes it a cancellation in
  // mid-transfer, where a partly written file may exist.
  request.onProgress = [&](const Progress& p) {
    if (p.bytesReceived > 0) cancel = true;
  };
  const QString file = dir.filePath("bulk.json");
  EXPECT_EQ(errorOf([&] { HttpClient().download(request, file); }), HttpError::Code::cancelled);
  EXPECT_FALSE(QFile::exists(file));
}

TEST(HttpClient, AnExceptionFromACallbackEndsTheDownloadAndReachesTheCaller) {
  QTemporaryDir dir;
  FakeHttpServer server;
  server.on("GET", "/bulk.json", FakeReply::json(std::string(100000, 'c')));
  const std::pair<const char*, std::function<void(Request&)>> cases[] = {
      {"progress",
       [](Request& r) { r.onProgress = [](const Progress&) { throw std::logic_error("from callback"); }; }},
      {"cancel check", [](Request& r) {
         auto polls = std::make_shared<int>(0);
         // The first poll happens before the transfer starts; throw from inside it.
         r.isCancelled = [polls] {
           // The shared counter lets copies of the callback count together: the first poll makes
           // it 1 and returns false, the second makes it 2 and throws.
           if (++*polls > 1) throw std::logic_error("from callback");
           return false;
         };
       }}};
  for (const auto& [name, arm] : cases) {
    SCOPED_TRACE(name);
    Request request = Request::get(server.url("/bulk.json"));
    arm(request);
    const QString file = dir.filePath("bulk.json");
    // The exception has to arrive with its own type, not wrapped in an HttpError, and the partial
    // file has to be gone as in the cancelled case.
    EXPECT_THROW(HttpClient().download(request, file), std::logic_error);
    EXPECT_FALSE(QFile::exists(file));
  }
}

TEST(HttpClient, ACancelledRequestIsNeverSent) {
  FakeHttpServer server;
  Request request = Request::get(server.url("/x"));
  // No route is needed: if the request did go out, it would be logged and answered with 404, and
  // both checks below would fail.
  request.isCancelled = [] { return true; };
  EXPECT_EQ(errorOf([&] { HttpClient().send(request); }), HttpError::Code::cancelled);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, DownloadToAnUnwritablePlaceFails) {
  FakeHttpServer server;
  server.on("GET", "/x", FakeReply::json("{}"));
  // The route exists and would answer 200, so the error can only come from the target, whose
  // parent directory does not exist.
  EXPECT_EQ(
      errorOf([&] { HttpClient().download(Request::get(server.url("/x")), "/nonexistent-dir/sub/x.json"); }),
      HttpError::Code::cannotWriteToFile);
}

TEST(HttpClient, ServesManyThreadsAtOnce) {
  FakeHttpServer server;
  // The handler echoes the target as the body, so each thread can recognise its own answer and a
  // mixed-up reply lowers the count.
  server.on("GET", "/card", [](const test::RecordedRequest& r) { return FakeReply::json(r.target); });
  const HttpClient client;
  constexpr int kThreads = 8, kEach = 10;
  std::atomic<int> correct{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is captured by value because it changes while the threads run. The rest
    // is captured by reference, which is why the threads are joined before this scope ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const QString target = QStringLiteral("/card?t=%1&i=%2").arg(t).arg(i);
        if (client.get(server.url(target)).body == target.toUtf8()) ++correct;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(correct.load(), kThreads * kEach);
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace qm::http

namespace qm::test {
namespace {

TEST(FakeHttpServer, SequencesRepeatTheirLastReplyAndDelaysStillAnswer) {
  FakeHttpServer server;
  FakeReply late = FakeReply::json("late");
  late.delay = std::chrono::milliseconds(50);
  // Four requests meet three replies. The fourth gets the last one again, including its delay of
  // 50 ms.
  server.onSequence("GET", "/s", {FakeReply::json("one"), FakeReply::json("two", 500), late});
  const http::HttpClient client;
  std::vector<std::pair<int, QByteArray>> got;
  for (int i = 0; i < 4; ++i) {
    const auto r = client.get(server.url("/s"));
    got.emplace_back(r.status, r.body);
  }
  EXPECT_EQ(got, (std::vector<std::pair<int, QByteArray>>{
                     {200, "one"}, {500, "two"}, {200, "late"}, {200, "late"}}));
  EXPECT_EQ(client.get(server.url("/unrouted")).status, 404);
}

}  // namespace
}  // namespace qm::test
