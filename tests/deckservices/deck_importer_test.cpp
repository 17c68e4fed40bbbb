/*
 * Runs DeckImporter from a pasted page address to the request it sends and on to the ImportResult
 * or error that comes back, with a fake server in place of the deck sites. A test registers a
 * reply for the API path, calls run on the Importer helper, then looks at the result and often at
 * the requests the server recorded. The route has to be registered before the call, and a fresh
 * helper per case keeps recorded requests apart. The last two tests need no server: they cover
 * site detection from a URL and the JSON form of the records.
 */
#include "DeckServicesTestSupport.h"
#include "decks/services/DeckImporter.h"
#include "decks/services/ImportRecordsJson.h"
#include "model/DeckTexts.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using Kind = DeckImporter::ImportError::Kind;

// One card is enough for a successful import, as a reply without cards is reported as empty.
// Archidekt sends an array of entries, Moxfield an object of keyed entries for each board.
const std::string kArchidektOne =
    R"({"name":"One","cards":[{"card":{"oracleCard":{"name":"Sol Ring"}},"quantity":1}]})";
const std::string kMoxfieldOne = R"({"mainboard":{"k":{"card":{"name":"Island"},"quantity":1}}})";

struct Importer {
  FakeHttpServer server;
  http::HttpClient client;
  // Reads server.baseUrl() while the members are initialised in declaration order, so server has
  // to stay declared above it.
  http::Endpoints endpoints = http::Endpoints::allAt(server.baseUrl());
  ImportResult run(const QString& text) { return DeckImporter(client, endpoints).importDeck(text); }
};

// The ImportError a call throws; fails the test when it throws none.
std::optional<DeckImporter::ImportError> importErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DeckImporter::ImportError& e) {
    return e;
  }
  // This records a failure but doesn't stop the test, so callers check the returned optional
  // before they dereference it.
  ADD_FAILURE() << "no ImportError";
  return std::nullopt;
}

TEST(DeckImporter, DispatchesPageAddresses) {
  struct Case {
    const char16_t* input;
    std::string apiPath;    // decoded, as routed; empty when the import fails before a request
    std::string apiTarget;  // as sent
    std::optional<Kind> error = std::nullopt;
    QString detail = {};
  };
  const QString archidekt = QStringLiteral("missing Archidekt deck id in URL");
  const QString moxfield = QStringLiteral("missing Moxfield deck id in URL");
  // The Archidekt id is the segment after decks read as a whole number, so 00042 becomes 42 and
  // +123 becomes 123, while 12a and a value too large for 64 bits are refused. A Moxfield id stays
  // text, but one or two dots alone, even percent-encoded, are refused because they would mean a
  // path step. The site comes from the host, so a site name in the path, before an @ or at the
  // start of a longer host is unsupported. A missing scheme is unsupported too, but an inner space
  // makes the address invalid.
  const std::vector<Case> cases = {
      {u"  https://archidekt.com/decks/123456/my-deck \t", "/api/decks/123456/", "/api/decks/123456/"},
      {u"\u00A0https://www.archidekt.com/decks/00042/x", "/api/decks/42/", "/api/decks/42/"},
      {u"https://archidekt.com/decks/+123", "/api/decks/123/", "/api/decks/123/"},
      {u"http://ARCHIDEKT.com/user/x/decks/7", "/api/decks/7/", "/api/decks/7/"},
      {u"https://archidekt.com/decks/latest", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/decks/-8", "/api/decks/-8/", "/api/decks/-8/"},
      {u"https://archidekt.com/decks/12a", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/decks/+-5", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/decks/%EF%BC%91", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/decks/99999999999999999999", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/decks/", "", "", Kind::unparseable, archidekt},
      {u"https://archidekt.com/search?decks=1", "", "", Kind::unparseable, archidekt},
      {u"https://moxfield.com/decks/AbCdEf123", "/v2/decks/all/AbCdEf123", "/v2/decks/all/AbCdEf123"},
      {u"https://www.moxfield.com/decks/x-y_z~1/primer", "/v2/decks/all/x-y_z~1", "/v2/decks/all/x-y_z~1"},
      {u"https://moxfield.com/decks/a%3Fb=c%23d", "/v2/decks/all/a?b=c#d", "/v2/decks/all/a%3Fb%3Dc%23d"},
      {u"https://moxfield.com/decks/...", "/v2/decks/all/...", "/v2/decks/all/..."},
      {u"https://moxfield.com/decks/", "", "", Kind::unparseable, moxfield},
      {u"https://moxfield.com/Decks/abc", "", "", Kind::unparseable, moxfield},
      {u"https://moxfield.com/decks/..", "", "", Kind::unparseable, moxfield},
      {u"https://moxfield.com/decks/%2E%2E/x", "", "", Kind::unparseable, moxfield},
      {u"https://moxfield.com/decks/%2e", "", "", Kind::unparseable, moxfield},
      {u"", "", "", Kind::invalidURL},
      {u"   ", "", "", Kind::invalidURL},
      {u"https://moxfield.com/decks/a b", "", "", Kind::invalidURL},
      {u"moxfield.com/decks/abc", "", "", Kind::unsupportedSource},
      {u"https://example.com/decks/1", "", "", Kind::unsupportedSource},
      {u"https://moxfield.com.evil.example/decks/x", "", "", Kind::unsupportedSource},
      {u"https://archidekt.com.evil.example/decks/1", "", "", Kind::unsupportedSource},
      {u"https://notmoxfield.com/decks/x", "", "", Kind::unsupportedSource},
      {u"https://evil.example/archidekt.com/decks/1", "", "", Kind::unsupportedSource},
      {u"https://moxfield.com@evil.example/decks/x", "", "", Kind::unsupportedSource},
      {u"ftp://archidekt.com/decks/1", "", "", Kind::unsupportedSource},
  };
  for (const Case& c : cases) {
    const QString input = QString::fromUtf16(c.input);
    SCOPED_TRACE(input.toStdString());
    Importer t;
    // Only the Archidekt API paths start with /api, so the prefix picks the body in the matching
    // shape.
    if (!c.apiPath.empty())
      t.server.on("GET", c.apiPath,
                  FakeReply::json(c.apiPath.starts_with("/api") ? kArchidektOne : kMoxfieldOne));
    if (c.error) {
      const auto e = importErrorOf([&] { t.run(input); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->kind(), *c.error);
      EXPECT_EQ(e->detail(), c.detail);
      // A refused address must fail before any request goes out.
      EXPECT_TRUE(t.server.requests().empty());
      continue;
    }
    const ImportResult r = t.run(input);
    ASSERT_EQ(t.server.requests().size(), 1u);
    // The route matches the decoded path, so wrong escaping shows only here: the id a?b=c#d must
    // be sent as a%3Fb%3Dc%23d, or its tail would be read as a query.
    EXPECT_EQ(t.server.requests()[0].target, c.apiTarget);
    // The stored address is the typed one without outer white space, not one rebuilt from the id:
    // it keeps 00042 although the request asks for 42.
    EXPECT_EQ(r.sourceURL, input.trimmed());
    EXPECT_EQ(r.source, c.apiPath.starts_with("/api") ? DeckSource::archidekt : DeckSource::moxfield);
  }
}

TEST(DeckImporter, ErrorTexts) {
  using E = DeckImporter::ImportError;
  // The detail is set into a sentence that adds its own full stop, so detail texts must not end
  // with one.
  EXPECT_EQ(E(Kind::unparseable, QStringLiteral("missing Moxfield deck id in URL")).description(),
            QStringLiteral("Couldn't parse the deck: missing Moxfield deck id in URL."));
  EXPECT_EQ(E(Kind::invalidURL).description(), QStringLiteral("That doesn't look like a valid URL."));
  EXPECT_EQ(E(Kind::unsupportedSource).description(),
            QStringLiteral("Only Archidekt and Moxfield deck URLs are supported."));
  EXPECT_EQ(E(Kind::empty).description(), QStringLiteral("The deck list was empty."));
}

TEST(DeckImporter, ReadsTheStoredArchidektDeck) {
  QM_REQUIRE_FIXTURE(path, "decks/archidekt-deck.json");
  Importer t;
  t.server.on("GET", "/api/decks/12345/", FakeReply::file(path));
  const QString page = QStringLiteral("https://archidekt.com/decks/12345/test-deck");
  const ImportResult r = t.run(page);
  EXPECT_EQ(r.name, QStringLiteral("Test Deck"));
  EXPECT_EQ(r.format, QStringLiteral("3"));
  EXPECT_EQ(r.source, DeckSource::archidekt);
  EXPECT_EQ(r.sourceURL, page);
  const ImportedCard hylda{QStringLiteral("Hylda of the Icy Crown"),
                           QStringLiteral("woe"),
                           QStringLiteral("206"),
                           1,
                           DeckBoard::commander,
                           false};
  const ImportedCard dam{
      QStringLiteral("Broken Dam"), QStringLiteral("ptk"), QStringLiteral("37"), 1, DeckBoard::main, false};
  // Archidekt cards keep the order of the reply, so a main card can come before the commander;
  // Moxfield cards are grouped by board instead.
  EXPECT_EQ(r.cards, (std::vector<ImportedCard>{dam, hylda}));
  EXPECT_EQ(t.server.requests("GET", "/api/decks/12345/").size(), 1u);
}

TEST(DeckImporter, MapsArchidektEntries) {
  Importer t;
  // Six entries give four cards. The oracle name wins over displayName, which is used when there
  // is no oracleCard, so an empty oracle name drops the entry despite its displayName; a null
  // displayName drops it too. Commander wins over Sideboard although it is listed second, and
  // SIDEBOARD (15) still means the side board. Both Foil and etched FOIL mark the card as foil,
  // and quantities 0 and -3 pass through unchanged.
  t.server.on("GET", "/api/decks/5/", FakeReply::json(R"json({"cards":[
    {"card":{"oracleCard":{"name":"Atraxa"},"displayName":"Shown"},"quantity":1,"categories":["Sideboard","Commander"]},
    {"card":{"displayName":"Only Shown","collectorNumber":"12","edition":{"editionname":"X"}},"quantity":0,
     "categories":["Maybeboard"],"modifier":"Foil"},
    {"card":{"oracleCard":{"name":""},"displayName":"Skipped"},"quantity":1},
    {"card":{"displayName":null},"quantity":2},
    {"card":{"oracleCard":{"name":"Island"},"edition":{"editioncode":"und"}},"quantity":-3,
     "categories":["Ramp","SIDEBOARD (15)"],"modifier":"etched FOIL"},
    {"card":{"oracleCard":{"name":"Forest"}},"quantity":7,"categories":null,"modifier":null}
  ]})json"));
  const ImportResult r = t.run(QStringLiteral("https://archidekt.com/decks/5"));
  // A reply without a name gets a fixed title for its site, while a missing format stays nullopt.
  EXPECT_EQ(r.name, QStringLiteral("Archidekt deck"));
  EXPECT_EQ(r.format, std::nullopt);
  const std::vector<ImportedCard> expected{
      {QStringLiteral("Atraxa"), std::nullopt, std::nullopt, 1, DeckBoard::commander, false},
      {QStringLiteral("Only Shown"), std::nullopt, QStringLiteral("12"), 0, DeckBoard::maybe, true},
      {QStringLiteral("Island"), QStringLiteral("und"), std::nullopt, -3, DeckBoard::side, true},
      {QStringLiteral("Forest"), std::nullopt, std::nullopt, 7, DeckBoard::main, false},
  };
  EXPECT_EQ(r.cards, expected);
}

TEST(DeckImporter, ReadsEachStoredMoxfieldDeck) {
  QM_REQUIRE_FIXTURE(path, "decks/moxfield-v2-decks.json");
  const auto decks = nlohmann::json::parse(test::readText(path));
  // The loop indexes expected by the position in this array, so a further stored deck without its
  // own row would read past the end.
  ASSERT_EQ(decks.size(), 2u);
  struct Expect {
    QString name;
    QString format;
    std::map<QString, std::pair<int, int>> linesAndFoils;  // per board
  };
  const std::vector<Expect> expected = {
      {QStringLiteral("Mono-Blue Tron (shoktroopa)"),
       QStringLiteral("modern"),
       {{DeckBoard::main, {29, 0}}, {DeckBoard::side, {10, 0}}}},
      {QStringLiteral("Winota: Snowball Stax"),
       QStringLiteral("commander"),
       {{DeckBoard::commander, {1, 1}},
        {DeckBoard::main, {96, 31}},
        {DeckBoard::side, {4, 1}},
        {DeckBoard::maybe, {100, 18}}}},
  };
  for (std::size_t i = 0; i < decks.size(); ++i) {
    SCOPED_TRACE(i);
    Importer t;
    t.server.on("GET", "/v2/decks/all/deck" + std::to_string(i), FakeReply::json(decks[i].dump()));
    const ImportResult r = t.run(QStringLiteral("https://moxfield.com/decks/deck%1").arg(i));
    EXPECT_EQ(r.name, expected[i].name);
    EXPECT_EQ(r.format, expected[i].format);
    std::map<QString, std::pair<int, int>> seen;
    QString lastBoard;
    const QStringList order{DeckBoard::commander, DeckBoard::main, DeckBoard::side, DeckBoard::maybe};
    for (const ImportedCard& c : r.cards) {
      // lastBoard starts out null, which indexOf reports as -1, so the first card may be on any
      // board. After that the index may stay or rise but not fall.
      EXPECT_GE(order.indexOf(c.board), order.indexOf(lastBoard))
          << "boards out of order at " << c.name.toStdString();
      lastBoard = c.board;
      // Counts entries, not copies, so the quantity of a card plays no part.
      seen[c.board].first += 1;
      seen[c.board].second += c.foil ? 1 : 0;
    }
    EXPECT_EQ(seen, expected[i].linesAndFoils);
    if (i == 1) {
      EXPECT_EQ(r.cards.front().name, QStringLiteral("Winota, Joiner of Forces"));
    }
  }
}

TEST(DeckImporter, MapsMoxfieldEntries) {
  Importer t;
  // A null board and an empty one both give no cards. Unlike with Archidekt, an entry with an
  // empty name is kept, here with set lea and number 232. A missing or null isFoil means not foil,
  // and the unknown key extra is ignored.
  t.server.on("GET", "/v2/decks/all/m", FakeReply::json(R"({"commanders":null,"sideboard":{},
    "mainboard":{"a":{"card":{"name":"","set":"lea","cn":"232"},"quantity":0},
                 "b":{"card":{"name":"Bolt"},"quantity":4,"isFoil":null,"extra":1}}})"));
  const ImportResult r = t.run(QStringLiteral("https://moxfield.com/decks/m"));
  EXPECT_EQ(r.name, QStringLiteral("Moxfield deck"));
  EXPECT_EQ(r.format, std::nullopt);
  const std::vector<ImportedCard> expected{
      {QString(), QStringLiteral("lea"), QStringLiteral("232"), 0, DeckBoard::main, false},
      {QStringLiteral("Bolt"), std::nullopt, std::nullopt, 4, DeckBoard::main, false},
  };
  EXPECT_EQ(r.cards, expected);
}

TEST(DeckImporter, FailedReplies) {
  struct Case {
    const char* name;
    std::string path;
    FakeReply reply;
    const char16_t* page;
    std::optional<Kind> importError;  // else a DecodingError
  };
  // In these rows the body decides the outcome, not the status. An Archidekt reply must have
  // cards, so its 404 object is a DecodingError; Moxfield boards are optional, so its 404 object
  // reads as a deck without cards and ends as empty. A lone nameless entry is skipped first and
  // leaves an empty list. A quantity sent as text is not converted.
  const std::vector<Case> cases = {
      {"archidekt html", "/api/decks/1/", FakeReply::text("<html>Oops</html>", 500, "text/html"),
       u"https://archidekt.com/decks/1", std::nullopt},
      {"archidekt without cards", "/api/decks/1/", FakeReply::json(R"({"detail":"Not found."})", 404),
       u"https://archidekt.com/decks/1", std::nullopt},
      {"archidekt entry without quantity", "/api/decks/1/",
       FakeReply::json(R"({"cards":[{"card":{"oracleCard":{"name":"X"}}}]})"),
       u"https://archidekt.com/decks/1", std::nullopt},
      {"archidekt oracle card without name", "/api/decks/1/",
       FakeReply::json(R"({"cards":[{"card":{"oracleCard":{}},"quantity":1}]})"),
       u"https://archidekt.com/decks/1", std::nullopt},
      {"archidekt lone nameless entry", "/api/decks/1/",
       FakeReply::json(R"({"name":"N","cards":[{"card":{"displayName":""},"quantity":1}]})"),
       u"https://archidekt.com/decks/1", Kind::empty},
      {"archidekt no cards", "/api/decks/1/", FakeReply::json(R"({"cards":[]})"),
       u"https://archidekt.com/decks/1", Kind::empty},
      {"moxfield html", "/v2/decks/all/x", FakeReply::text("<!doctype html>", 200, "text/html"),
       u"https://moxfield.com/decks/x", std::nullopt},
      {"moxfield error object", "/v2/decks/all/x",
       FakeReply::json(R"({"status":404,"title":"Not Found"})", 404), u"https://moxfield.com/decks/x",
       Kind::empty},
      {"moxfield text quantity", "/v2/decks/all/x",
       FakeReply::json(R"({"mainboard":{"a":{"card":{"name":"A"},"quantity":"1"}}})"),
       u"https://moxfield.com/decks/x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Importer t;
    t.server.on("GET", c.path, c.reply);
    const QString page = QString::fromUtf16(c.page);
    if (c.importError) {
      const auto e = importErrorOf([&] { t.run(page); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->kind(), *c.importError);
    } else {
      EXPECT_THROW(t.run(page), DecodingError);
    }
  }
}

TEST(DeckImporter, PassesTransferErrorsOn) {
  http::HttpClient client;
  // Nothing accepts a connection at closedBase, and the resulting HttpError must reach the caller
  // as it is, not turned into an ImportError.
  const DeckImporter importer(client, http::Endpoints::allAt(test::closedBase()));
  for (const char* page : {"https://archidekt.com/decks/1", "https://moxfield.com/decks/x"}) {
    try {
      importer.importDeck(QString::fromLatin1(page));
      ADD_FAILURE() << page << " imported";
    } catch (const http::HttpError& e) {
      EXPECT_EQ(e.kind(), http::HttpError::Code::cannotConnectToHost) << page;
    }
  }
}

TEST(DeckImporter, DeckSiteOfStoredAddresses) {
  using S = DeckImporter::Source;
  // The host must be the site or a subdomain of it, so api2.moxfield.com counts while
  // evilmoxfield.com, with no dot before the site name, doesn't. A matching host isn't enough with
  // a scheme such as file, and an address without a scheme has no host at all.
  const std::vector<std::pair<const char*, std::optional<S>>> cases = {
      {"https://archidekt.com/decks/1", S::archidekt},
      {"http://www.Archidekt.com/decks/1", S::archidekt},
      {"https://moxfield.com/decks/x", S::moxfield},
      {"https://api2.moxfield.com/v2/decks/all/x", S::moxfield},
      {"https://moxfield.com.evil.example/decks/x", std::nullopt},
      {"https://evilmoxfield.com/decks/x", std::nullopt},
      {"javascript://moxfield.com/%0Aalert(1)", std::nullopt},
      {"file://moxfield.com/etc/passwd", std::nullopt},
      {"moxfield.com/decks/x", std::nullopt},
  };
  for (const auto& [text, site] : cases)
    EXPECT_EQ(DeckImporter::deckSite(QUrl(QString::fromLatin1(text))), site) << text;
}

TEST(ImportRecordsJson, RoundTripsAndRejectsMissingKeys) {
  const ImportResult full{
      QStringLiteral("Deck"),
      QStringLiteral("3"),
      DeckSource::archidekt,
      QStringLiteral("https://archidekt.com/decks/1"),
      {{QStringLiteral("A"), QStringLiteral("woe"), QStringLiteral("1"), 2, DeckBoard::side, true},
       {QStringLiteral("B"), std::nullopt, std::nullopt, 1, DeckBoard::main, false}}};
  const nlohmann::json json = toJson(full);
  // Fields without a value are left out, not written as null: B has no set or number, so its
  // object holds just these four keys.
  EXPECT_EQ(json["cards"][1],
            nlohmann::json::parse(R"({"name":"B","quantity":1,"board":"main","foil":false})"));
  EXPECT_FALSE(
      toJson(ImportResult{QStringLiteral("P"), {}, DeckSource::plain, {}, {}}).contains("sourceURL"));
  EXPECT_EQ(decodeJson<ImportResult>(json), full);

  // Starts from card A, which has a value in each field, so the erased key is the only thing
  // missing. Set and number aren't listed because a card may lack them.
  for (const char* key : {"name", "quantity", "board", "foil"}) {
    nlohmann::json card = json["cards"][0];
    card.erase(key);
    EXPECT_THROW(decodeJson<ImportedCard>(card), DecodingError) << key;
  }
  for (const char* key : {"name", "source", "cards"}) {
    // Each key is erased from a new copy; otherwise earlier erasures would make the later checks
    // pass for the wrong reason.
    nlohmann::json result = json;
    result.erase(key);
    EXPECT_THROW(decodeJson<ImportResult>(result), DecodingError) << key;
  }
}

}  // namespace
}  // namespace qm
