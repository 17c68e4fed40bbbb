/*
 * Pins down how APIClient talks HTTP: the exact requests it sends, the error texts it produces and
 * how it decodes replies. Most tests script a FakeHttpServer with canned replies, call the client,
 * and then read the recorded requests back in the order they were sent. The sign-in test uses
 * FakeSyncServer instead, since it needs accounts and reset codes that persist between calls.
 * Expected bodies are compared as whole strings, so key order, escaping and left-out fields are
 * all part of what is checked.
 */
#include "httpfake/FakeHttpServer.h"
#include "model/QuiremarkJSON.h"
#include "sync/APIClient.h"
#include "sync/SyncTestSupport.h"
#include "syncfake/FakeSyncServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm::test {
namespace {

// Passing std::nullopt gives a signed-out client; leaving the argument out gives one holding
// "tok".
APIClient clientFor(const FakeHttpServer& s, std::optional<QString> token = QStringLiteral("tok")) {
  return APIClient(QUrl(s.baseUrl()), std::move(token), httpClient());
}

// The slash in rawOcr and the quarter second in the timestamp are there for the body check, which
// expects the slash escaped and the fraction gone.
CardRow sampleCard() {
  CardRow c = serverCard(7, printing(1), 2, true, at(1700000000, 250000));
  c.rawOcr = QStringLiteral("a/b");
  return c;
}

TEST(APIClientRequests, AccountCallsSendSortedBodiesWithoutAuthorization) {
  FakeHttpServer s;
  const std::string session = R"({"token":"new","userID":9})";
  for (const char* path : {"/v1/auth/register", "/v1/auth/login", "/v1/auth/password-reset/confirm"})
    s.on("POST", path, FakeReply::json(session));
  // The reply says false so that the test can tell the decoded value from a fixed success.
  s.on("POST", "/v1/auth/password-reset/request", FakeReply::json(R"({"ok":false})"));
  APIClient api = clientFor(s);

  api.registerAccount("a@x", "pw", std::nullopt);
  // A null QString is still a value: it is sent as an empty displayName, while std::nullopt above
  // leaves the key out.
  api.registerAccount("a@x", "pw", QString());
  api.login("a@x", "pw");
  EXPECT_FALSE(api.requestPasswordReset("a@x"));
  api.confirmPasswordReset("a@x", "123", "pw2");

  const auto r = s.requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].body, R"({"email":"a@x","password":"pw"})");
  EXPECT_EQ(r[1].body, R"({"displayName":"","email":"a@x","password":"pw"})");
  EXPECT_EQ(r[2].body, R"({"email":"a@x","password":"pw"})");
  EXPECT_EQ(r[3].body, R"({"email":"a@x"})");
  EXPECT_EQ(r[4].body, R"({"code":"123","email":"a@x","newPassword":"pw2"})");
  // The client holds "tok" from the start, so a missing Authorization header shows that these
  // calls leave it out on purpose rather than for want of a token.
  for (const auto& req : r) {
    EXPECT_EQ(req.target.find('?'), std::string::npos);
    EXPECT_FALSE(req.header("Authorization")) << req.path;
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Accept"), "application/json");
  }
  // The session replies carried "new", which has replaced the token the client began with.
  EXPECT_EQ(api.token(), "new");
}

TEST(APIClientRequests, DataCallsSendTokenQueryInOrderAndCardBody) {
  FakeHttpServer s;
  s.on("GET", "/v1/cards", FakeReply::json("[]"));
  s.on("POST", "/v1/cards", FakeReply::json(QuiremarkJSON::makeEncoder().encode(sampleCard()).toStdString()));
  s.on("GET", "/v1/me", FakeReply::json(R"({"id":3,"email":null})"));
  s.on("GET", "/v1/decks", FakeReply::json("[]"));
  s.on("GET", "/v1/decks/42/cards", FakeReply::json("[]"));
  s.on("GET", "/healthz", FakeReply::json(R"({"status":"ok","service":"sync"})"));
  APIClient api = clientFor(s);

  api.cards(std::nullopt, 1000);
  // The 123456 microseconds are cut to milliseconds in the query, giving .123Z below.
  api.cards(at(1700000000, 123456), 5);
  api.upsertCard(sampleCard(), false);
  api.upsertCard(sampleCard(), true);
  EXPECT_EQ(api.me(), (MeResponse{3, std::nullopt, std::nullopt}));
  api.decks(10);
  api.deckCards(42);
  EXPECT_EQ(api.health(), (HealthStatus{"ok", "sync"}));

  const auto r = s.requests();
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].target, "/v1/cards?limit=1000");
  // The target is decoded before comparing, so the check does not depend on which characters of
  // the timestamp are percent-encoded.
  EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(r[1].target)).toStdString(),
            "/v1/cards?limit=5&since=2023-11-14T22:13:20.123Z");
  EXPECT_EQ(r[2].target, "/v1/cards");
  EXPECT_EQ(r[3].target, "/v1/cards?mode=replace");
  // Keys are in alphabetical order, and optional fields without a value, such as the price, are
  // absent rather than null. Dates in a body have whole seconds, so 1700000000.25 becomes
  // 22:13:20Z, unlike the since parameter above.
  EXPECT_EQ(
      r[2].body,
      R"({"boxId":0,"collectorNumber":"1","firstScannedAt":"2023-11-14T22:13:20Z","foil":true,"id":7,)"
      R"("lastScannedAt":"2023-11-14T22:13:20Z","name":"Card","needsReview":false,"quantity":2,)"
      R"("rarity":"rare","rawOcr":"a\/b","scryfallId":"00000000-0000-4000-8000-000000000001","setCode":"tst"})");
  EXPECT_EQ(r[5].target, "/v1/decks?limit=10");
  EXPECT_EQ(r[6].target, "/v1/decks/42/cards");
  // Stops before the last request, the health check, which must go out without the token even
  // though the client has one. Content-Type is expected on the two POSTs and on none of the GETs.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(r[i].header("Authorization"), "Bearer tok") << r[i].target;
    EXPECT_EQ(r[i].header("Content-Type").has_value(), r[i].method == "POST") << r[i].target;
  }
  EXPECT_FALSE(r[7].header("Authorization"));
}

TEST(APIClientRequests, BasePathStaysInFrontWithOneSlash) {
  FakeHttpServer s;
  s.on("GET", "/api/healthz", FakeReply::json(R"({"status":"ok","service":"sync"})"));
  // With and without the trailing slash the request must reach /api/healthz, the one path that has
  // a reply.
  for (const char* base : {"/api", "/api/"}) {
    APIClient api(QUrl(s.baseUrl() + base), std::nullopt, httpClient());
    EXPECT_NO_THROW(api.health()) << base;
  }
}

TEST(APIClientErrors, StatusesAndBodiesGiveTheirTexts) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> text;  // nothing: success
  };
  const std::string large(5000, 'x');
  // The cases cover both edges of the success range (299 passes, 300 fails), an empty error body,
  // which keeps the colon, and a body that is not valid UTF-8, which loses it. The 5000-character
  // body is cut to 500 characters plus an ellipsis in the text.
  const std::vector<Case> cases{
      {200, R"({"status":"ok","service":"s"})", std::nullopt},
      {299, R"({"status":"ok","service":"s"})", std::nullopt},
      {300, "moved", "HTTP 300: moved"},
      {404, "", "HTTP 404: "},
      {500, "\xff\xfe", "HTTP 500"},
      {502, large, "HTTP 502: " + large.substr(0, 500) + "\u2026"},
      {200, "", "Couldn't decode server response: The given data was not valid JSON."},
      {200, R"({"status":"ok"})", std::nullopt},  // checked below: a missing key
  };
  for (const Case& c : cases) {
    FakeHttpServer s;
    s.on("GET", "/healthz", FakeReply::text(c.body, c.status, "application/json"));
    APIClient api = clientFor(s);
    // Its status is 200 and its text is empty like a success, so it has to be picked out here
    // before the general check would treat it as one. The kind alone is compared, not the wording.
    if (c.body == R"({"status":"ok"})") {
      try {
        api.health();
        ADD_FAILURE() << "missing key decoded";
      } catch (const APIError& e) {
        EXPECT_EQ(e.kind(), APIError::Kind::decoding);
      }
      continue;
    }
    try {
      api.health();
      // Reached when the call did not throw, which is right for the cases without a text.
      EXPECT_FALSE(c.text) << c.status;
    } catch (const APIError& e) {
      ASSERT_TRUE(c.text) << c.status << " " << e.what();
      EXPECT_EQ(e.description().toStdString(), *c.text) << c.status;
      if (e.kind() == APIError::Kind::http) {
        EXPECT_EQ(e.statusCode(), c.status);
        if (c.body == large) {
          EXPECT_EQ(e.body()->size(), 5000);  // the whole body travels
        }
      }
    }
  }
}

TEST(APIClientErrors, NothingIsSentForBadURLMissingTokenOrUnencodableCard) {
  FakeHttpServer s;
  // Turns a call into its error text, so that a call that wrongly succeeds shows up as "no error"
  // in the comparison.
  auto text = [](auto&& call) {
    try {
      call();
    } catch (const APIError& e) {
      return e.description().toStdString();
    }
    return std::string("no error");
  };
  APIClient relative(QUrl("just/a/path"), std::nullopt, httpClient());
  EXPECT_EQ(text([&] { relative.me(); }), "HTTP 0: Bad URL: /v1/me");
  APIClient noToken = clientFor(s, std::nullopt);
  EXPECT_EQ(text([&] { noToken.cards(std::nullopt, 5); }), "No auth token \u2014 sign in first.");
  APIClient api = clientFor(s);
  CardRow bad = sampleCard();
  // JSON has no way to write infinity, so encoding the card fails before a request is made. The
  // error carries the decoding prefix although it arises on the way out.
  bad.priceUSD = std::numeric_limits<double>::infinity();
  EXPECT_EQ(text([&] { api.upsertCard(bad, true); }).rfind("Couldn't decode server response: ", 0), 0u);
  EXPECT_TRUE(s.requests().empty());
}

TEST(APIClientErrors, TransportFailuresAreNetworkErrors) {
  std::string base;
  {
    // The inner scope destroys the server but keeps its address, so the connection below is
    // refused.
    FakeHttpServer gone;
    base = gone.baseUrl().toStdString();
  }
  APIClient closed(QUrl(QString::fromStdString(base)), std::nullopt, httpClient());
  try {
    closed.health();
    FAIL();
  } catch (const APIError& e) {
    EXPECT_EQ(e.kind(), APIError::Kind::network);
    EXPECT_EQ(e.description(), "Network error: Could not connect to the server.");
  }
  APIClient plain(QUrl("http://sync.example.com"), QStringLiteral("tok"), httpClient());
  try {
    plain.me();
    FAIL();
  } catch (const APIError& e) {
    EXPECT_EQ(e.kind(), APIError::Kind::network) << "plain http leaves only to loopback";
  }
}

TEST(APIClientErrors, TokenDoesNotFollowRedirectToAnotherOrigin) {
  FakeHttpServer target, origin;
  target.on("GET", "/v1/me", FakeReply::json(R"({"id":1})"));
  // The two servers run at the same time on different ports, which makes them different origins
  // even on one machine.
  const QString elsewhere = QStringLiteral("http://localhost:%1/v1/me").arg(target.port());
  origin.on("GET", "/v1/me", FakeReply::redirect(307, elsewhere.toStdString()));
  APIClient api = clientFor(origin);
  // The id comes from the target's reply, which proves that the redirect was followed; the check
  // on the header would mean nothing otherwise.
  EXPECT_EQ(api.me().id, 1);
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_FALSE(target.requests()[0].header("Authorization"));
}

TEST(APIClientReplies, DecodingRules) {
  FakeHttpServer s;
  // Holds a lower-case id, a fractional second, a null price and an unknown key, all of which must
  // decode.
  const std::string good =
      R"({"id":1,"scryfallId":"00000000-0000-4000-8000-00000000000a","name":"N","setCode":"s","collectorNumber":"1",)"
      R"("rarity":"r","quantity":1,"foil":false,"firstScannedAt":"2024-01-01T00:00:00.5Z",)"
      R"("lastScannedAt":"2024-01-01T00:00:01Z","boxId":0,"needsReview":false,"priceUSD":null,"extra":1})";
  s.onSequence("GET", "/v1/cards",
               {FakeReply::json("[" + good + "]"), FakeReply::json("[]"),
                FakeReply::json("[" + good + R"(,{"id":2}])"),
                FakeReply::json(R"([{"id":1,"lastScannedAt":"yesterday"}])")});
  APIClient api = clientFor(s);
  const auto page = api.cards(std::nullopt, 5);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].scryfallId, QUuid("00000000-0000-4000-8000-00000000000A"));
  EXPECT_EQ(page[0].firstScannedAt, at(1704067200, 500000));
  EXPECT_FALSE(page[0].priceUSD);
  EXPECT_TRUE(api.cards(std::nullopt, 5).empty());
  // The second element lacks most of its keys, and one bad card fails the whole page rather than
  // being skipped.
  EXPECT_THROW(api.cards(std::nullopt, 5), APIError);

  // Keeps the valid card up to firstScannedAt and ends it with a date that cannot be parsed, so
  // the date is the first thing to go wrong and its text must appear in the error.
  s.on("GET", "/v1/cards",
       FakeReply::json(std::string(R"([)") + good.substr(0, good.find("\"firstScannedAt")) +
                       R"("firstScannedAt":"yesterday"}])"));
  try {
    api.cards(std::nullopt, 5);
    FAIL();
  } catch (const APIError& e) {
    EXPECT_EQ(e.kind(), APIError::Kind::decoding);
    EXPECT_TRUE(e.description().contains("Invalid ISO 8601 date: yesterday")) << e.what();
  }
}

TEST(APIClientReplies, FailedSignInKeepsTheToken) {
  FakeSyncServer server;
  server.addAccount("a@x", "right", "t1");
  APIClient api(QUrl(server.baseUrl()), QStringLiteral("old"), httpClient());
  // A refused login must leave "old" in place; the next login succeeds and replaces it.
  EXPECT_THROW(api.login("a@x", "wrong"), APIError);
  EXPECT_EQ(api.token(), "old");
  EXPECT_EQ(api.login("a@x", "right").userID, 1);
  EXPECT_NE(api.token(), "old");
  EXPECT_TRUE(api.requestPasswordReset("a@x"));
  const auto code = server.resetCode("a@x");
  ASSERT_TRUE(code);
  EXPECT_EQ(api.confirmPasswordReset("a@x", *code, "new").userID, 1);
  EXPECT_EQ(api.login("a@x", "new").userID, 1);
}

}  // namespace
}  // namespace qm::test
