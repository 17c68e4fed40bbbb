/*
 * Checks the Scryfall client from JSON decoding up to whole calls over HTTP. The first tests
 * decode card objects directly, changing one key of a complete sample at a time; the later ones
 * run the client against a local fake server and look at both results and recorded requests. They
 * pin down how result pages are followed, how long id lists are split into batches, and that a
 * failure in one part fails the whole call. HTTP error statuses aren't reported as such: the error
 * body goes through decoding and fails on a missing key.
 */
#include "catalogue/ScryfallAPI.h"
#include "httpfake/FakeHttpServer.h"
#include "model/UuidText.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>

namespace qm {
namespace {

using Card = ScryfallAPI::Card;
using Kind = DecodingError::Kind;
using test::FakeHttpServer;
using test::FakeReply;

// Pads n with zeros to the twelve digits of the last UUID group: 7 gives
// 00000000-0000-4000-8000-000000000007. Distinct numbers give distinct ids, so a card can be
// traced back to its page or position. n must not be negative, as a minus sign would spoil the
// UUID text.
QUuid idNumber(int n) {
  return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')));
}

// A card that decodes without failure, so a test that changes one key knows that key to be the
// cause. It also carries keys that the checks below don't look at, such as "small" and
// "legalities", which must not disturb decoding.
nlohmann::json cardJson(const QUuid& id, const std::string& name = "Forest") {
  return {
      {"object", "card"},
      {"id", uuidTextLower(id).toStdString()},
      {"name", name},
      {"set", "khm"},
      {"set_name", "Kaldheim"},
      {"collector_number", "393"},
      {"rarity", "common"},
      {"oracle_text", "({T}: Add {G}.)"},
      {"type_line", "Basic Land — Forest"},
      {"mana_cost", ""},
      {"cmc", 0.0},
      {"image_uris",
       {{"small", "https://cards.scryfall.io/small/front/a.jpg"},
        {"normal", "https://cards.scryfall.io/normal/front/a.jpg"},
        {"large", "https://cards.scryfall.io/large/front/a.jpg"},
        {"art_crop", "https://cards.scryfall.io/art_crop/front/a.jpg"}}},
      {"prints_search_uri",
       "https://api.scryfall.com/cards/search?order=released&q=oracleid%3Aab&unique=prints"},
      {"released_at", "2021-02-05"},
      {"legalities", {{"commander", "legal"}}},
  };
}

// Builds one reply page. The extra keys go in first, so "object" and "data" win if both are given.
// Without extras the page has no has_more and therefore ends the paging.
std::string list(const std::vector<nlohmann::json>& items,
                 const nlohmann::json& extra = nlohmann::json::object()) {
  nlohmann::json page = extra;
  page["object"] = "list";
  page["data"] = items;
  return page.dump();
}

nlohmann::json readFixture(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

// Gives the kind of the decoding error, or nothing if f succeeds, so one comparison covers both
// "failed" and "failed for the right reason". Exceptions of other types pass through and fail the
// test.
template <class F>
std::optional<Kind> decodingFailure(F&& f) {
  try {
    f();
  } catch (const DecodingError& e) {
    return e.kind();
  }
  return std::nullopt;
}

TEST(ScryfallCard, DecodingRules) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    std::optional<Kind> failure;
    std::function<void(const Card&)> check;
  };
  // Image addresses are lenient: a missing or null image_uris, or a text that is no URL, leaves
  // the address absent. A wrong JSON type there is still an error, and so is a prints_search_uri
  // that is no URL. For required keys, a missing key gives keyNotFound while an explicit null
  // gives valueNotFound.
  const Case cases[] = {
      {"complete", [](auto&) {}, std::nullopt,
       [](const Card& c) {
         EXPECT_EQ(c.id, idNumber(1));
         EXPECT_EQ(c.name, "Forest");
         EXPECT_EQ(c.setCode, "khm");
         EXPECT_EQ(c.setName, "Kaldheim");
         EXPECT_EQ(c.collectorNumber, "393");
         EXPECT_EQ(c.rarity, "common");
         EXPECT_EQ(c.oracleText, "({T}: Add {G}.)");
         EXPECT_EQ(c.typeLine, "Basic Land — Forest");
         // An empty mana cost is a value of its own and must not turn into an absent one.
         EXPECT_EQ(c.manaCost, "");
         EXPECT_EQ(c.cmc, 0.0);
         EXPECT_EQ(c.imageNormalURL, QUrl("https://cards.scryfall.io/normal/front/a.jpg"));
         EXPECT_EQ(c.imageLargeURL, QUrl("https://cards.scryfall.io/large/front/a.jpg"));
         EXPECT_EQ(c.imageArtCropURL, QUrl("https://cards.scryfall.io/art_crop/front/a.jpg"));
         EXPECT_EQ(
             c.printsSearchURL,
             QUrl("https://api.scryfall.com/cards/search?order=released&q=oracleid%3Aab&unique=prints"));
         EXPECT_EQ(c.releasedAt, "2021-02-05");
       }},
      {"no image_uris", [](auto& j) { j.erase("image_uris"); }, std::nullopt,
       [](const Card& c) { EXPECT_FALSE(c.imageNormalURL || c.imageLargeURL || c.imageArtCropURL); }},
      {"null image_uris", [](auto& j) { j["image_uris"] = nullptr; }, std::nullopt,
       [](const Card& c) { EXPECT_FALSE(c.imageNormalURL || c.imageLargeURL || c.imageArtCropURL); }},
      {"image_uris without large", [](auto& j) { j["image_uris"].erase("large"); }, std::nullopt,
       [](const Card& c) {
         EXPECT_FALSE(c.imageLargeURL);
         EXPECT_TRUE(c.imageNormalURL && c.imageArtCropURL);
       }},
      {"image text that is no URL", [](auto& j) { j["image_uris"]["normal"] = "not a url"; }, std::nullopt,
       [](const Card& c) {
         EXPECT_FALSE(c.imageNormalURL);
         EXPECT_TRUE(c.imageLargeURL);
       }},
      {"image_uris not an object", [](auto& j) { j["image_uris"] = "https://x.example/a.jpg"; },
       Kind::typeMismatch, nullptr},
      {"image_uris entry not a text", [](auto& j) { j["image_uris"]["large"] = 5; }, Kind::typeMismatch,
       nullptr},
      {"prints_search_uri no URL", [](auto& j) { j["prints_search_uri"] = "not a url"; }, Kind::dataCorrupted,
       nullptr},
      {"no collector_number", [](auto& j) { j.erase("collector_number"); }, Kind::keyNotFound, nullptr},
      {"no rarity", [](auto& j) { j.erase("rarity"); }, Kind::keyNotFound, nullptr},
      {"null name", [](auto& j) { j["name"] = nullptr; }, Kind::valueNotFound, nullptr},
      {"id no UUID", [](auto& j) { j["id"] = "c1e0f201"; }, Kind::dataCorrupted, nullptr},
      {"cmc zero", [](auto& j) { j["cmc"] = 0; }, std::nullopt, [](const Card& c) { EXPECT_EQ(c.cmc, 0.0); }},
      {"cmc fraction", [](auto& j) { j["cmc"] = 2.5; }, std::nullopt,
       [](const Card& c) { EXPECT_EQ(c.cmc, 2.5); }},
      {"cmc as text", [](auto& j) { j["cmc"] = "3"; }, Kind::typeMismatch, nullptr},
      {"type_line as number", [](auto& j) { j["type_line"] = 1; }, Kind::typeMismatch, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one case's change doesn't leak into the next.
    nlohmann::json j = cardJson(idNumber(1));
    c.change(j);
    // Cases that expect a failure carry a null check, which must not be called; this branch keeps
    // it from being reached.
    if (c.failure) {
      EXPECT_EQ(decodingFailure([&] { decodeJson<Card>(j); }), c.failure);
    } else {
      c.check(decodeJson<Card>(j));
    }
  }
}

TEST(ScryfallCard, OptionalKeysMissingOrNullAreAbsent) {
  // Pairs each JSON key with a test for the matching field, so a key read into the wrong field is
  // noticed as well.
  const std::pair<const char*, std::function<bool(const Card&)>> keys[] = {
      {"set_name", [](const Card& c) { return c.setName.has_value(); }},
      {"oracle_text", [](const Card& c) { return c.oracleText.has_value(); }},
      {"type_line", [](const Card& c) { return c.typeLine.has_value(); }},
      {"mana_cost", [](const Card& c) { return c.manaCost.has_value(); }},
      {"cmc", [](const Card& c) { return c.cmc.has_value(); }},
      {"prints_search_uri", [](const Card& c) { return c.printsSearchURL.has_value(); }},
      {"released_at", [](const Card& c) { return c.releasedAt.has_value(); }},
  };
  for (const auto& [key, present] : keys) {
    SCOPED_TRACE(key);
    nlohmann::json missing = cardJson(idNumber(2));
    missing.erase(key);
    nlohmann::json null = cardJson(idNumber(2));
    null[key] = nullptr;
    EXPECT_FALSE(present(decodeJson<Card>(missing)));
    EXPECT_FALSE(present(decodeJson<Card>(null)));
    // The counter-check: with the key in place the field is filled. Without it, a field that was
    // never read would pass the two lines above.
    EXPECT_TRUE(present(decodeJson<Card>(cardJson(idNumber(2)))));
  }
}

TEST(ScryfallCard, DecodingStopsAtTheFirstFailingKeyInOrder) {
  nlohmann::json j = cardJson(idNumber(3));
  // Two faults with different kinds: the missing rarity would give keyNotFound, the numeric name
  // gives typeMismatch. Getting the latter with the path "name" proves that name is decoded before
  // rarity and that decoding ends there.
  j.erase("rarity");
  j["name"] = 7;
  try {
    decodeJson<Card>(j);
    FAIL() << "decoded";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), Kind::typeMismatch);
    EXPECT_EQ(e.codingPath(), QStringList{"name"});
  }
}

TEST(ScryfallCard, CodingKeysAreTheThirteenJsonKeys) {
  const char* texts[] = {
      "id",        "name",      "set", "set_name",   "collector_number",  "rarity",     "oracle_text",
      "type_line", "mana_cost", "cmc", "image_uris", "prints_search_uri", "released_at"};
  for (const char* text : texts) {
    const auto key = Card::codingKey(QString::fromLatin1(text));
    // Asserted, not just expected, because the next line reads the key out of the optional.
    ASSERT_TRUE(key) << text;
    EXPECT_EQ(Card::keyText(*key), QLatin1String(text));
  }
  // Field names of the C++ type and the keys nested inside image_uris must not be taken for
  // top-level keys.
  for (const char* other : {"setCode", "normal", "large", "art_crop", "imageNormalURL", ""})
    EXPECT_FALSE(Card::codingKey(QString::fromLatin1(other))) << other;
}

TEST(ScryfallCard, DecodesRealCardObjects) {
  QM_REQUIRE_FIXTURE(path, "scryfall/cards-88.json");
  const nlohmann::json cards = readFixture(path);
  int withImage = 0;
  for (const auto& j : cards) {
    const Card c = decodeJson<Card>(j);
    EXPECT_EQ(uuidTextLower(c.id).toStdString(), j["id"].get<std::string>());
    EXPECT_TRUE(c.printsSearchURL);
    if (c.imageNormalURL) ++withImage;
  }
  // Cards drawn per face keep their images inside the faces, which the client does not read.
  EXPECT_EQ(withImage, static_cast<int>(std::count_if(cards.begin(), cards.end(), [](const auto& j) {
              return j.contains("image_uris");
            })));
}

class ScryfallAPITest : public ::testing::Test {
 protected:
  // Makes a new client for each call, with its endpoints at the fake server. The HTTP client and
  // the server belong to the fixture and so outlive it.
  ScryfallAPI api() const { return ScryfallAPI(client, http::Endpoints::allAt(server.baseUrl())); }

  http::HttpClient client;
  FakeHttpServer server;
};

TEST_F(ScryfallAPITest, CardIsFetchedByItsLowerCaseId) {
  // A QUuid keeps no letter case, so the lower-case path must come from the way the client writes
  // the id. The reply is registered under that spelling alone.
  const QUuid id(QStringLiteral("C1E0F201-42CB-46A1-901A-65BB4FC18F6C"));
  server.on("GET", "/cards/c1e0f201-42cb-46a1-901a-65bb4fc18f6c",
            FakeReply::json(cardJson(id, "Urza's Saga").dump()));
  const Card card = api().card(id);
  EXPECT_EQ(card.id, id);
  EXPECT_EQ(card.name, "Urza's Saga");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // A GET carries no body, so it must not announce a content type.
  EXPECT_EQ(seen[0].header("Content-Type"), std::nullopt);
}

TEST_F(ScryfallAPITest, AnErrorReplyFailsAsADecodingError) {
  server.on("GET", "/cards/00000000-0000-4000-8000-000000000009",
            FakeReply::json(R"({"object":"error","code":"not_found","status":404,"details":"No card found"})",
                            404));
  try {
    api().card(idNumber(9));
    FAIL() << "decoded";
  } catch (const DecodingError& e) {
    // The error object is decoded as if it were a card. It has no "id", the first key read, so the
    // 404 shows up as keyNotFound at "id" and not as an HTTP error.
    EXPECT_EQ(e.kind(), Kind::keyNotFound);
    EXPECT_EQ(e.codingPath(), QStringList{"id"});
  }
}

TEST_F(ScryfallAPITest, RealCardRulingsAndSymbolReplies) {
  QM_REQUIRE_FIXTURE(cardPath, "scryfall/card-single.json");
  QM_REQUIRE_FIXTURE(rulingsPath, "scryfall/rulings.json");
  QM_REQUIRE_FIXTURE(symbolsPath, "scryfall/symbology-page1.json");
  const QUuid id(QStringLiteral("c1e0f201-42cb-46a1-901a-65bb4fc18f6c"));
  server.on("GET", "/cards/c1e0f201-42cb-46a1-901a-65bb4fc18f6c", FakeReply::file(cardPath));
  server.on("GET", "/cards/c1e0f201-42cb-46a1-901a-65bb4fc18f6c/rulings", FakeReply::file(rulingsPath));
  server.on("GET", "/symbology", FakeReply::file(symbolsPath));

  const Card card = api().card(id);
  EXPECT_EQ(card.name, "Urza's Saga");
  EXPECT_EQ(card.setCode, "mh2");
  EXPECT_EQ(card.setName, "Modern Horizons 2");
  EXPECT_EQ(card.collectorNumber, "259");
  EXPECT_EQ(card.rarity, "rare");
  EXPECT_EQ(card.typeLine, "Enchantment Land — Urza's Saga");
  EXPECT_EQ(card.manaCost, "");
  EXPECT_EQ(card.cmc, 0.0);
  EXPECT_EQ(card.releasedAt, "2021-06-18");
  ASSERT_TRUE(card.printsSearchURL);
  // Compared in fully encoded form, so the "%3A" inside the query must survive; a client that
  // decoded the address and built it again could change the search.
  EXPECT_EQ(card.printsSearchURL->query(QUrl::FullyEncoded),
            "order=released&q=oracleid%3A4c6a0c30-b547-4eff-8ff4-0ca25803c076&unique=prints");
  EXPECT_TRUE(card.imageNormalURL && card.imageLargeURL && card.imageArtCropURL);

  const auto rulings = api().rulings(id);
  ASSERT_EQ(rulings.size(), 2u);
  EXPECT_EQ(rulings[0].publishedAt, "2016-06-08");
  EXPECT_EQ(rulings[0].source, "wotc");
  // The identity is the date directly followed by the comment, with no separator and without the
  // source.
  EXPECT_EQ(rulings[0].identity(), rulings[0].publishedAt + rulings[0].comment);

  const auto symbols = api().symbology();
  ASSERT_EQ(symbols.size(), 10u);
  EXPECT_EQ(symbols[0], (ScryfallAPI::Symbol{"{T}", QUrl("https://svgs.scryfall.io/card-symbols/T.svg"),
                                             QStringLiteral("tap this permanent")}));
}

TEST_F(ScryfallAPITest, RulingsAndSymbolsDecodingRules) {
  // The first ruling lacks "source" and the second has it as null; both must end up absent. The
  // second one's identity is "2020-01-02" plus "B".
  server.on("GET", "/cards/00000000-0000-4000-8000-000000000001/rulings",
            FakeReply::json(list({{{"published_at", "2020-01-01"}, {"comment", "A"}},
                                  {{"published_at", "2020-01-02"}, {"comment", "B"}, {"source", nullptr}}})));
  const auto rulings = api().rulings(idNumber(1));
  ASSERT_EQ(rulings.size(), 2u);
  EXPECT_EQ(rulings[0], (ScryfallAPI::Ruling{"2020-01-01", "A", std::nullopt}));
  EXPECT_EQ(rulings[1].identity(), "2020-01-02B");
  EXPECT_FALSE(rulings[1].source);

  const nlohmann::json plain = {{"symbol", "{W}"}, {"svg_uri", "https://svgs.example/W.svg"}};
  server.on("GET", "/symbology", FakeReply::json(list({plain})));
  EXPECT_EQ(api().symbology(),
            (std::vector<ScryfallAPI::Symbol>{{"{W}", QUrl("https://svgs.example/W.svg"), std::nullopt}}));

  nlohmann::json noSvg = plain;
  noSvg.erase("svg_uri");
  // A good symbol before the bad one doesn't help: the call fails as a whole and returns no
  // partial list.
  server.on("GET", "/symbology", FakeReply::json(list({plain, noSvg})));
  EXPECT_EQ(decodingFailure([&] { api().symbology(); }), Kind::keyNotFound);

  // The error object has no "data", so even a rate-limit reply appears as a missing key.
  server.on("GET", "/symbology", FakeReply::json(R"({"object":"error","status":429})", 429));
  EXPECT_EQ(decodingFailure([&] { api().symbology(); }), Kind::keyNotFound);
}

TEST_F(ScryfallAPITest, PrintsFollowPagesUntilTheLimitIsReached) {
  // Pages of 175: the limit is tested before each fetch, and a page is kept whole.
  std::vector<nlohmann::json> page1, page2, page3;
  // The number ranges start at 0, 1000 and 2000, so an id tells which page its card came from.
  for (int i = 0; i < 175; ++i) {
    page1.push_back(cardJson(idNumber(i)));
    page2.push_back(cardJson(idNumber(1000 + i)));
    page3.push_back(cardJson(idNumber(2000 + i)));
  }
  // next_page holds a full address, so the client can use it as it stands, without joining it to
  // its base.
  server.on("GET", "/p1",
            FakeReply::json(
                list(page1, {{"has_more", true}, {"next_page", server.baseUrl().toStdString() + "/p2"}})));
  server.on("GET", "/p2",
            FakeReply::json(
                list(page2, {{"has_more", true}, {"next_page", server.baseUrl().toStdString() + "/p3"}})));
  server.on("GET", "/p3", FakeReply::json(list(page3, {{"has_more", false}})));

  struct Case {
    std::int64_t limit;
    std::size_t cards;
    std::size_t requests;
  };
  // With limit 200, 0 is below it, so page 1 is fetched; 175 still is, so page 2 follows; 350
  // isn't, so it stops after two requests with 350 cards. Limit 175 stops after one page, and 176
  // needs a second. At 1000 the pages run out first, at 525. Zero and negative limits send no
  // request.
  for (const Case& c : {Case{200, 350, 2}, Case{175, 175, 1}, Case{176, 350, 2}, Case{1000, 525, 3},
                        Case{1, 175, 1}, Case{0, 0, 0}, Case{-5, 0, 0}}) {
    SCOPED_TRACE(c.limit);
    // The server goes on recording from case to case, so the requests of one case are the
    // difference.
    const std::size_t before = server.requests().size();
    const auto cards = api().prints(server.url("/p1"), c.limit);
    EXPECT_EQ(cards.size(), c.cards);
    EXPECT_EQ(server.requests().size() - before, c.requests);
    if (c.cards > 175) {
      // Index 174 is the last card of page 1 and 175 the first of page 2, which shows that pages
      // are joined in order without a gap or an overlap.
      EXPECT_EQ(cards[174].id, idNumber(174));
      EXPECT_EQ(cards[175].id, idNumber(1000));
    }
  }
}

TEST_F(ScryfallAPITest, PagingEndsWithoutAUsableContinuation) {
  const std::string next = server.baseUrl().toStdString() + "/p2";
  // has_more must be the boolean true: null, the text "true" and the number 1 don't count. With
  // has_more true, next_page must also be a usable address. An unfit value of either key ends the
  // paging quietly and raises no error, unlike a bad card.
  const nlohmann::json endings[] = {
      nlohmann::json::object(),
      {{"has_more", nullptr}, {"next_page", next}},
      {{"has_more", "true"}, {"next_page", next}},
      {{"has_more", 1}, {"next_page", next}},
      {{"has_more", true}},
      {{"has_more", true}, {"next_page", nullptr}},
      {{"has_more", true}, {"next_page", "not a url"}},
      {{"has_more", true}, {"next_page", 42}},
      // A continuation is followed only over https (http for loopback).
      {{"has_more", true}, {"next_page", "http://api.scryfall.com/cards/search?page=2"}},
  };
  // Page 2 is ready to answer, so a continuation followed by mistake would show up as a second
  // card and as a recorded request.
  server.on("GET", "/p2", FakeReply::json(list({cardJson(idNumber(2))})));
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.dump());
    server.on("GET", "/p1", FakeReply::json(list({cardJson(idNumber(1))}, ending)));
    // The limit of 200 is far from reached, so the ending of the page is the only reason to stop.
    EXPECT_EQ(api().prints(server.url("/p1"), 200).size(), 1u);
  }
  EXPECT_TRUE(server.requests("GET", "/p2").empty());
}

TEST_F(ScryfallAPITest, ABadCardOnALaterPageFailsTheWholeCall) {
  nlohmann::json bad = cardJson(idNumber(5));
  // The first page and the first card of the second one are good, yet the caller gets the error
  // and none of those cards.
  bad.erase("collector_number");
  server.on(
      "GET", "/p1",
      FakeReply::json(list({cardJson(idNumber(1))},
                           {{"has_more", true}, {"next_page", server.baseUrl().toStdString() + "/p2"}})));
  server.on("GET", "/p2", FakeReply::json(list({cardJson(idNumber(2)), bad})));
  EXPECT_EQ(decodingFailure([&] { api().prints(server.url("/p1"), 200); }), Kind::keyNotFound);
}

TEST_F(ScryfallAPITest, RealSearchPagesAreFollowed) {
  QM_REQUIRE_FIXTURE(page1Path, "scryfall/search-forests-page1.json");
  QM_REQUIRE_FIXTURE(page2Path, "scryfall/search-forests-page2.json");
  nlohmann::json page1 = readFixture(page1Path);
  // The recorded page is changed so that its continuation leads back to the fake server, where the
  // second recorded page waits.
  page1["next_page"] = server.baseUrl().toStdString() + "/cards/search?page=2";
  // Both pages share one path and differ in the query, so the handler decides by the full target.
  // It refers to locals of this test, so no request may arrive after the test body ends.
  server.on("GET", "/cards/search", [&](const test::RecordedRequest& r) {
    return r.target == "/cards/search?page=2" ? FakeReply::file(page2Path) : FakeReply::json(page1.dump());
  });
  const auto cards = api().prints(server.url("/cards/search?q=forest"), 200);
  ASSERT_EQ(cards.size(), 20u);
  EXPECT_EQ(cards[0].name, "Arctic Treeline");
  EXPECT_EQ(cards[1].setCode, "vma");
}

// Answers collection requests with a card for each requested id, except those in `unknown`.
void serveCollection(FakeHttpServer& server, std::set<QUuid> unknown = {}) {
  server.on("POST", "/cards/collection", [unknown](const test::RecordedRequest& r) {
    const auto body = nlohmann::json::parse(r.body);
    std::vector<nlohmann::json> found;
    // Made an array at once, so it is written as [] and not as null when every id is known.
    nlohmann::json notFound = nlohmann::json::array();
    for (const auto& ident : body["identifiers"]) {
      const QUuid id(QString::fromStdString(ident["id"].get<std::string>()));
      if (unknown.count(id)) {
        notFound.push_back(ident);
      } else {
        found.push_back(cardJson(id));
      }
    }
    return FakeReply::json(list(found, {{"not_found", notFound}}));
  });
}

// Counts the identifiers in each recorded request, in the order in which the server lists them.
std::vector<std::size_t> batchSizes(const FakeHttpServer& server) {
  std::vector<std::size_t> sizes;
  for (const auto& r : server.requests("POST", "/cards/collection"))
    sizes.push_back(nlohmann::json::parse(r.body)["identifiers"].size());
  return sizes;
}

TEST_F(ScryfallAPITest, CollectionSendsSeventyFivePerRequest) {
  struct Case {
    int ids;
    std::vector<std::size_t> batches;
  };
  // 75 ids still fit one request and 76 need a second one for the last id; 151 split into 75, 75
  // and 1. An empty list sends nothing.
  for (const Case& c :
       {Case{0, {}}, Case{1, {1}}, Case{75, {75}}, Case{76, {75, 1}}, Case{151, {75, 75, 1}}}) {
    SCOPED_TRACE(c.ids);
    // A new server for each case starts with no recorded requests, so the batch list needs no
    // correction. The client is built by hand because api() points at the fixture's server.
    FakeHttpServer fresh;
    serveCollection(fresh);
    std::vector<QUuid> ids;
    for (int i = 0; i < c.ids; ++i) ids.push_back(idNumber(i));
    const auto cards = ScryfallAPI(client, http::Endpoints::allAt(fresh.baseUrl())).collection(ids);
    ASSERT_EQ(cards.size(), ids.size());
    // The numbers run on across batches, so this also proves that the replies are joined in the
    // order of the requests.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(cards[i].id, ids[i]);
    EXPECT_EQ(batchSizes(fresh), c.batches);
  }
}

TEST_F(ScryfallAPITest, CollectionRequestForm) {
  serveCollection(server);
  const QUuid upper(QStringLiteral("ABCDEF01-2345-4678-89AB-CDEF01234567"));
  api().collection({upper, idNumber(7)});
  const auto seen = server.requests("POST", "/cards/collection");
  ASSERT_EQ(seen.size(), 1u);
  // Compared as exact text: ids in lower case and in the order given, no spaces, and no key
  // besides "identifiers".
  EXPECT_EQ(
      seen[0].body,
      R"({"identifiers":[{"id":"abcdef01-2345-4678-89ab-cdef01234567"},{"id":"00000000-0000-4000-8000-000000000007"}]})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
}

TEST_F(ScryfallAPITest, CollectionLeavesOutUnknownIdsAndKeepsReplyOrder) {
  serveCollection(server, {idNumber(2), idNumber(4)});
  // Ids 2 and 4 come back under not_found and are left out without an error, so the result can be
  // shorter than the request and must not be matched by index. Id 1 is asked for twice and
  // returned twice, as duplicates aren't merged.
  const auto cards = api().collection({idNumber(1), idNumber(2), idNumber(3), idNumber(4), idNumber(1)});
  std::vector<QUuid> got;
  for (const Card& c : cards) got.push_back(c.id);
  EXPECT_EQ(got, (std::vector<QUuid>{idNumber(1), idNumber(3), idNumber(1)}));
}

TEST_F(ScryfallAPITest, AFailedBatchFailsTheWholeCollection) {
  std::atomic<int> calls{0};
  server.on("POST", "/cards/collection", [&calls](const test::RecordedRequest& r) {
    // The counter is raised before the comparison, so exactly the second request gets the error
    // reply.
    if (++calls == 2) return FakeReply::json(R"({"object":"error","code":"rate_limited","status":429})", 429);
    std::vector<nlohmann::json> found;
    const nlohmann::json request = nlohmann::json::parse(r.body);
    for (const auto& ident : request["identifiers"])
      found.push_back(cardJson(QUuid(QString::fromStdString(ident["id"].get<std::string>()))));
    return FakeReply::json(list(found));
  });
  std::vector<QUuid> ids;
  // 151 ids make three batches, so there is a good one before the failing one and another still to
  // come.
  for (int i = 0; i < 151; ++i) ids.push_back(idNumber(i));
  EXPECT_EQ(decodingFailure([&] { api().collection(ids); }), Kind::keyNotFound);
  // Two requests, not three: the batches run one after another, and the failure stops the rest.
  // The 75 cards of the first batch are dropped with it.
  EXPECT_EQ(server.requests("POST", "/cards/collection").size(), 2u);
}

TEST_F(ScryfallAPITest, TransferFailuresPassThroughUnchanged) {
  // The server lives just as long as the lambda runs, so the client that is returned points to an
  // address where it no longer listens.
  ScryfallAPI gone = [&] {
    FakeHttpServer temporary;
    return ScryfallAPI(client, http::Endpoints::allAt(temporary.baseUrl()));
  }();
  // A reply that never arrives keeps its HttpError, so callers can tell a failed transfer from a
  // reply that couldn't be decoded.
  EXPECT_THROW(gone.symbology(), http::HttpError);
  EXPECT_THROW(gone.collection({idNumber(1)}), http::HttpError);
  // Even with no server there, an empty list succeeds, as no request is sent for it.
  EXPECT_NO_THROW(gone.collection({}));
}

}  // namespace
}  // namespace qm
