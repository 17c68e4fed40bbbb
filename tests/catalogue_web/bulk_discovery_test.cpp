/*
 * Checks how the fetcher finds the default-cards download: it asks the mirror first and turns to
 * Scryfall's bulk list when the mirror gives no usable answer. Two local fake servers play the two
 * sides, and the fixture points a newly built fetcher at both for each call. A test registers
 * replies, sets the server address if it matters, calls the fetcher, then judges the returned
 * info, the recorded requests and the captured log. Calling the mirror or the Scryfall step
 * directly shows the error that the combined call would swallow.
 */
#include "catalogue/BulkDataFetcher.h"
#include "database/Database.h"
#include "httpfake/FakeHttpServer.h"
#include "model/JsonCoding.h"
#include "platform/preferences/Preferences.h"
#include "support/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

constexpr const char* kMirrorPath = "/v1/scryfall/bulk-info";

// The order matters: another type comes first, then two default_cards items that differ in
// address, date and size. A search that took the first item of the list, the last match or the
// newest match would give a result different from kFromScryfall.
const char* kScryfallList = R"({"object":"list","has_more":false,"data":[
  {"object":"bulk_data","type":"oracle_cards","download_uri":"https://data.scryfall.io/oracle-cards/o.json",
   "updated_at":"2024-02-20T10:00:00.000+00:00","size":150000000},
  {"object":"bulk_data","type":"default_cards","download_uri":"https://data.scryfall.io/default-cards/d.json",
   "updated_at":"2024-02-21T10:04:28.932+00:00","size":480000000,"content_encoding":"gzip"},
  {"object":"bulk_data","type":"default_cards","download_uri":"https://data.scryfall.io/default-cards/second.json",
   "updated_at":"2024-02-22T00:00:00.000+00:00"}]})";

// Matches the first default_cards item above. The date is compared as the text sent, and
// content_encoding has no counterpart here.
const BulkDataFetcher::DefaultCardsInfo kFromScryfall{QUrl("https://data.scryfall.io/default-cards/d.json"),
                                                      "2024-02-21T10:04:28.932+00:00", 480000000};

// Collects what the fetcher logs under its own category while alive.
class LogCapture {
 public:
  // Qt takes a plain function pointer as handler, so the lines live in static storage shared by
  // all captures. They are cleared here so that an earlier test's messages don't count. Two
  // captures alive at once would mix, as the second empties what the first collected.
  LogCapture() {
    std::lock_guard lock(mutex());
    lines().clear();
    previous_ = qInstallMessageHandler(&LogCapture::handle);
  }
  // Puts back the handler found at construction, so nested captures must end in reverse order.
  ~LogCapture() { qInstallMessageHandler(previous_); }
  // Returns a copy made under the lock, so a message arriving later can't change the vector while
  // a test compares it.
  static std::vector<QString> bulkLines() {
    std::lock_guard lock(mutex());
    return lines();
  }

 private:
  static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Messages of other categories are dropped, not passed on to the previous handler, so they
    // don't show while a capture is alive.
    if (QLatin1String(context.category) != QLatin1String("brenvik.bulk")) return;
    std::lock_guard lock(mutex());
    lines().push_back(message);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<QString>& lines() {
    static std::vector<QString> l;
    return l;
  }
  QtMessageHandler previous_ = nullptr;
};

class BulkDiscoveryTest : public ::testing::Test {
 protected:
  // The "quiremarkServerURL" user default as the fetcher sees it.
  std::optional<QString> serverSetting;

  // Scryfall's address is set for all endpoints first and the mirror's then replaces the built-in
  // server address; the reverse order would lose the mirror. The callback reads serverSetting
  // through the fixture when it is called, so a test can change the setting between two calls.
  BulkDataFetcher fetcher() {
    http::Endpoints endpoints = http::Endpoints::allAt(scryfall.baseUrl());
    endpoints.defaultQuiremarkServerURL = mirror.baseUrl();
    return BulkDataFetcher(database, client, endpoints, [this] { return serverSetting; });
  }
  // Calling this again with another body changes the reply for the next request, which the table
  // tests rely on.
  void serveScryfall(const std::string& body = kScryfallList) {
    scryfall.on("GET", "/bulk-data", FakeReply::json(body));
  }

  Database database{DatabaseConfig::defaults()};
  http::HttpClient client;
  FakeHttpServer mirror;
  FakeHttpServer scryfall;
};

TEST_F(BulkDiscoveryTest, UsesAUsableMirrorWithoutAskingScryfall) {
  // The unknown "extra" key must not disturb decoding.
  mirror.on("GET", kMirrorPath,
            FakeReply::json(R"({"available":true,"updatedAt":"2024-03-01T08:00:00Z","size":512,
                               "downloadURL":"https://mirror.quiremark.app/default-cards.json","extra":[1]})"));
  serveScryfall();
  LogCapture log;

  const auto info = fetcher().fetchDefaultCardsInfo();
  EXPECT_EQ(info, (BulkDataFetcher::DefaultCardsInfo{QUrl("https://mirror.quiremark.app/default-cards.json"),
                                                     "2024-03-01T08:00:00Z", 512}));
  EXPECT_EQ(log.bulkLines(),
            std::vector<QString>{"Scryfall bulk: using Quiremark mirror (2024-03-01T08:00:00Z)"});
  // Scryfall had a good reply ready, so an empty request list proves that the mirror's answer
  // ended the search.
  EXPECT_TRUE(scryfall.requests().empty());
  const auto seen = mirror.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, kMirrorPath);
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(BulkDiscoveryTest, AnyMirrorFailureFallsBackToScryfallWithOneLogLine) {
  using E = BulkDataFetcher::Error::Code;
  enum class Thrown { notPopulated, decoding, transport };
  struct Case {
    const char* name;
    FakeReply reply;
    Thrown thrown;
  };
  // Two groups of failures. Well-formed replies whose content can't be used (not available, no
  // date, a download address that is no https URL) count as not populated. Replies of the wrong
  // shape (a missing "available", a size sent as text, HTML, an error object) fail in decoding.
  // The last two fail through their bodies, not through status 502 or 404.
  const Case cases[] = {
      {"not available",
       FakeReply::json(R"({"available":false,"updatedAt":"t","downloadURL":"https://m.example/d.json"})"),
       Thrown::notPopulated},
      {"null updatedAt",
       FakeReply::json(R"({"available":true,"updatedAt":null,"downloadURL":"https://m.example/d.json"})"),
       Thrown::notPopulated},
      {"no updatedAt", FakeReply::json(R"({"available":true,"downloadURL":"https://m.example/d.json"})"),
       Thrown::notPopulated},
      {"download address no URL",
       FakeReply::json(R"({"available":true,"updatedAt":"t","downloadURL":"not a url"})"),
       Thrown::notPopulated},
      {"download address over plain http",
       FakeReply::json(R"({"available":true,"updatedAt":"t","downloadURL":"http://m.example/d.json"})"),
       Thrown::notPopulated},
      {"no available key", FakeReply::json(R"({"updatedAt":"t","downloadURL":"https://m.example/d.json"})"),
       Thrown::decoding},
      {"size as text",
       FakeReply::json(
           R"({"available":true,"updatedAt":"t","size":"12","downloadURL":"https://m.example/d.json"})"),
       Thrown::decoding},
      {"HTML error page", FakeReply::text("<html>Bad Gateway</html>", 502, "text/html"), Thrown::decoding},
      {"unknown endpoint", FakeReply::json(R"({"error":"not found"})", 404), Thrown::decoding},
  };
  serveScryfall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirror.on("GET", kMirrorPath, c.reply);
    {
      // The inner block ends the capture before the direct mirror call below, so the expected
      // single line belongs to the combined call alone.
      LogCapture log;
      EXPECT_EQ(fetcher().fetchDefaultCardsInfo(), kFromScryfall);
      EXPECT_EQ(log.bulkLines(), std::vector<QString>{"Scryfall bulk: falling back to Scryfall direct"});
    }
    try {
      // The combined call hides the mirror's error, so the mirror step is run by itself to see
      // which kind it was.
      fetcher().fetchMirrorInfo();
      ADD_FAILURE() << "mirror accepted";
    } catch (const BulkDataFetcher::Error& e) {
      // A reply that fails with the other error type lands in the wrong handler and is caught by
      // this comparison.
      EXPECT_EQ(c.thrown, Thrown::notPopulated);
      EXPECT_EQ(e.kind(), E::mirrorNotPopulated);
      EXPECT_EQ(e.domain(), "ScryfallBulk");
      EXPECT_EQ(e.code(), 6);
      EXPECT_EQ(e.description(), "Mirror cache not yet populated");
    } catch (const DecodingError&) {
      EXPECT_EQ(c.thrown, Thrown::decoding);
    }
  }
}

// The status code doesn't decide: a 500 with a complete body is accepted. Scryfall has no reply
// registered here, so the expected value can come from the mirror only. The missing size becomes
// an empty optional, not zero.
TEST_F(BulkDiscoveryTest, AnErrorStatusWithAValidBodyIsUsed) {
  mirror.on(
      "GET", kMirrorPath,
      FakeReply::json(R"({"available":true,"updatedAt":"u","downloadURL":"https://m.example/d.json"})", 500));
  const auto info = fetcher().fetchDefaultCardsInfo();
  EXPECT_EQ(info, (BulkDataFetcher::DefaultCardsInfo{QUrl("https://m.example/d.json"), "u", std::nullopt}));
}

TEST_F(BulkDiscoveryTest, ServerAddressSettingIsUsedAsStored) {
  const QString mirrorReply =
      R"({"available":true,"updatedAt":"u","downloadURL":"https://m.example/d.json"})";
  mirror.on("GET", kMirrorPath, FakeReply::json(mirrorReply.toStdString()));
  // The path already starts with a slash, so an address ending in one gives
  // "//v1/scryfall/bulk-info". Both forms are served, and the recorded targets tell which was
  // asked for.
  mirror.on("GET", std::string("/") + kMirrorPath, FakeReply::json(mirrorReply.toStdString()));

  // Unset: the built-in address.
  serverSetting.reset();
  EXPECT_EQ(fetcher().fetchMirrorInfo().updatedAt, "u");
  // A trailing "/" is kept, so the path starts with two slashes.
  serverSetting = mirror.baseUrl() + "/";
  EXPECT_EQ(fetcher().fetchMirrorInfo().updatedAt, "u");
  const auto seen = mirror.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, kMirrorPath);
  EXPECT_EQ(seen[1].target, std::string("/") + kMirrorPath);
}

TEST_F(BulkDiscoveryTest, UnusableServerAddressesFailTheMirrorOnly) {
  serveScryfall();
  // Empty counts as set: an address without scheme or host, which cannot be requested.
  serverSetting = QString();
  EXPECT_THROW(fetcher().fetchMirrorInfo(), http::HttpError);
  EXPECT_EQ(fetcher().fetchDefaultCardsInfo(), kFromScryfall);

  // The space in the host makes this fail as a bad setting with code 5, before a request is sent,
  // unlike the HttpError above.
  serverSetting = QStringLiteral("https://sync example.com");
  try {
    fetcher().fetchMirrorInfo();
    ADD_FAILURE() << "accepted";
  } catch (const BulkDataFetcher::Error& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_EQ(e.description(), "Bad quiremarkServerURL");
  }
  EXPECT_EQ(fetcher().fetchDefaultCardsInfo(), kFromScryfall);
  // A setting that can't be used must not be swapped for the built-in address, which is this
  // mirror.
  EXPECT_TRUE(mirror.requests().empty());
}

TEST_F(BulkDiscoveryTest, AnUnreachableMirrorFallsBack) {
  serveScryfall();
  {
    // The server ends with this block while its address stays in the setting, so the later
    // requests go to a port that it no longer serves.
    FakeHttpServer gone;
    serverSetting = gone.baseUrl();
  }
  EXPECT_THROW(fetcher().fetchMirrorInfo(), http::HttpError);
  EXPECT_EQ(fetcher().fetchDefaultCardsInfo(), kFromScryfall);
}

TEST_F(BulkDiscoveryTest, AMirrorSilentForEightSecondsIsAbandoned) {
  // The reply never comes, so the test lasts as long as the fetcher is willing to wait. The
  // elapsed time itself isn't measured.
  mirror.on("GET", kMirrorPath, FakeReply::hangs());
  serveScryfall();
  LogCapture log;
  EXPECT_EQ(fetcher().fetchDefaultCardsInfo(), kFromScryfall);
  EXPECT_EQ(log.bulkLines(), std::vector<QString>{"Scryfall bulk: falling back to Scryfall direct"});
  // One request means that the silent mirror isn't tried a second time before the fallback.
  EXPECT_EQ(mirror.requests().size(), 1u);
}

TEST_F(BulkDiscoveryTest, ScryfallListChoosesTheFirstDefaultCardsItem) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<BulkDataFetcher::DefaultCardsInfo> expected;  // nothing: error 1
  };
  // A missing size is allowed, while the type must match exactly: "Default_Cards" is as good as no
  // match and ends in error 1, like an empty list.
  const Case cases[] = {
      {"several default_cards items", kScryfallList, kFromScryfall},
      {"no size",
       R"({"data":[{"type":"default_cards","download_uri":"https://d.example/x.json","updated_at":"t"}]})",
       BulkDataFetcher::DefaultCardsInfo{QUrl("https://d.example/x.json"), "t", std::nullopt}},
      {"none",
       R"({"data":[{"type":"oracle_cards","download_uri":"https://d.example/o.json","updated_at":"t"}]})",
       std::nullopt},
      {"type differs in case",
       R"({"data":[{"type":"Default_Cards","download_uri":"https://d.example/x.json","updated_at":"t"}]})",
       std::nullopt},
      {"empty list", R"({"data":[]})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveScryfall(c.body);
    if (c.expected) {
      EXPECT_EQ(fetcher().fetchScryfallCatalogInfo(), *c.expected);
      continue;
    }
    try {
      fetcher().fetchScryfallCatalogInfo();
      ADD_FAILURE() << "found one";
    } catch (const BulkDataFetcher::Error& e) {
      EXPECT_EQ(e.code(), 1);
      EXPECT_EQ(e.description(), "default_cards not found");
    }
  }
}

TEST_F(BulkDiscoveryTest, ABadScryfallItemFailsDecodingNotTheSearch) {
  // Each body must give a DecodingError and not the "not found" error with code 1. The faults are,
  // in order, an address that is no URL, a later item without updated_at, a size that is no whole
  // number, an object without "data", and text that isn't JSON.
  const std::string bodies[] = {
      R"({"data":[{"type":"default_cards","download_uri":"not a url","updated_at":"t"}]})",
      // The match comes first, but every item is decoded.
      R"({"data":[{"type":"default_cards","download_uri":"https://d.example/x.json","updated_at":"t"},
                  {"type":"all_cards","download_uri":"https://d.example/a.json"}]})",
      R"({"data":[{"type":"default_cards","download_uri":"https://d.example/x.json","updated_at":"t","size":1.5}]})",
      R"({"object":"error","code":"not_found","status":404})",
      "<html>Too Many Requests</html>",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    serveScryfall(body);
    EXPECT_THROW(fetcher().fetchScryfallCatalogInfo(), DecodingError);
  }
}

TEST_F(BulkDiscoveryTest, WhenBothFailOnlyScryfallsFailureReachesTheCaller) {
  mirror.on("GET", kMirrorPath, FakeReply::json(R"({"available":false,"downloadURL":"x"})"));
  serveScryfall(R"({"data":[]})");
  try {
    fetcher().fetchDefaultCardsInfo();
    ADD_FAILURE() << "no failure";
  } catch (const BulkDataFetcher::Error& e) {
    // The mirror's own failure would carry code 6, so code 1 shows that it was dropped and
    // Scryfall's was passed on.
    EXPECT_EQ(e.code(), 1);
  }
}

TEST_F(BulkDiscoveryTest, ReadsScryfallsRealBulkDataList) {
  QM_REQUIRE_FIXTURE(path, "scryfall/bulk-data.json");
  scryfall.on("GET", "/bulk-data", FakeReply::file(path));
  // The expected date keeps its six fraction digits and "Z", unlike the "+00:00" form in the list
  // above, because the text isn't normalised.
  EXPECT_EQ(fetcher().fetchScryfallCatalogInfo(),
            (BulkDataFetcher::DefaultCardsInfo{
                QUrl("https://data.scryfall.io/default-cards/default-cards-20240221100428.json"),
                "2024-02-21T10:04:28.932000Z", std::nullopt}));
}

TEST(BulkDataFetcherSettings, ReadsTheServerAddressFromThePreferencesAtEveryCall) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The settings file lies in a temporary directory, so the test neither reads nor changes the
  // user's own settings.
  Preferences preferences({QStringLiteral("https://built-in.example"), {}}, dir.filePath("settings.ini"));
  // The reader is made once, before the changes below, so the later results prove that it looks at
  // the preferences on each call and holds no snapshot.
  const auto read = BulkDataFetcher::fromPreferences(preferences);

  EXPECT_EQ(read(), std::nullopt) << "unset, not the built-in address";
  preferences.setQuiremarkServerURL(QString());
  // An optional holding an empty text differs from an empty optional, so a stored empty address is
  // still told apart from an unset one.
  EXPECT_EQ(read(), QString());
  // The spaces and the final slash must come back untouched, as no trimming happens on the way in
  // or out.
  preferences.setQuiremarkServerURL(QStringLiteral(" https://sync.example/ "));
  EXPECT_EQ(read(), QStringLiteral(" https://sync.example/ "));
}

}  // namespace
}  // namespace qm
