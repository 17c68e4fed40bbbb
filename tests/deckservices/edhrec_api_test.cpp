/*
 * Runs EDHRECAPI from a commander name to a slug, from the slug to the page request, and from the
 * reply to card lists or an APIError, against a fake server. Client ties the server, the HTTP
 * client and the API together, and a test registers its reply before the call unless the request
 * is meant to fail. Errors are told apart by kind: notFound, http, network and decoding. Slug
 * building and the inclusion rate are plain calculations, checked without a server.
 */
#include "DeckServicesTestSupport.h"
#include "decks/services/EDHRECAPI.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using Kind = EDHRECAPI::APIError::Kind;

struct Client {
  FakeHttpServer server;
  http::HttpClient http;
  // Built from http and server, so both have to stay declared above it.
  EDHRECAPI api{http, http::Endpoints::allAt(server.baseUrl())};
};

std::optional<EDHRECAPI::APIError> apiErrorOf(const std::function<void()>& f) {
  try {
    // Exceptions of other types aren't caught, so a test that uses this helper also shows that the
    // API has wrapped lower-level errors in APIError.
    f();
  } catch (const EDHRECAPI::APIError& e) {
    return e;
  }
  ADD_FAILURE() << "no APIError";
  return std::nullopt;
}

std::string page(const std::string& jsonDict) {
  return R"({"header":"x","container":{"json_dict":)" + jsonDict + "}}";
}

TEST(EDHRECAPI, CommanderSlug) {
  // Apostrophes, commas and full stops vanish without a gap, so B.F.M. becomes bfm, while runs of
  // spaces, dashes, slashes or emoji collapse into one hyphen, with none left at the ends. Accents
  // go, whether part of the letter or a combining mark, but æ has no base letter to fall back to
  // and stays. A name of punctuation only gives an empty slug.
  const std::vector<std::pair<const char16_t*, const char16_t*>> cases = {
      {u"Atraxa, Praetors\u2019 Voice", u"atraxa-praetors-voice"},
      {u"Lim-Dûl the Necromancer", u"lim-dul-the-necromancer"},
      {u"Esika, God of the Tree // The Prismatic Bridge", u"esika-god-of-the-tree-the-prismatic-bridge"},
      {u"Yuriko, the Tiger's Shadow", u"yuriko-the-tigers-shadow"},
      {u"  \u201CAbsolutely Real!\u201D  ", u"absolutely-real"},
      {u"Rock - Paper & Scissors", u"rock-paper-scissors"},
      {u"Ghave, Guru of Spores!", u"ghave-guru-of-spores"},
      {u"Mr. Orfeo ( the ) Boulder", u"mr-orfeo-the-boulder"},
      {u"Borborygmos and Fblthp", u"borborygmos-and-fblthp"},
      {u"Æther Snap 2", u"æther-snap-2"},
      {u"JÖTUN Grunt", u"jotun-grunt"},
      {u"Se\u0301ance", u"seance"},
      {u"\U0001F525Fire\U0001F525Ice", u"fire-ice"},
      {u"B.F.M. (Big Furry Monster)", u"bfm-big-furry-monster"},
      {u"!!!", u""},
      {u"", u""},
  };
  for (const auto& [name, slug] : cases)
    EXPECT_EQ(EDHRECAPI::commanderSlug(QString::fromUtf16(name)), QString::fromUtf16(slug))
        << QString::fromUtf16(name).toStdString();
}

TEST(EDHRECAPI, ReadsTheStoredCommanderPage) {
  QM_REQUIRE_FIXTURE(path, "web/edhrec-commander-angus-mackenzie.json");
  Client c;
  c.server.on("GET", "/pages/commanders/angus-mackenzie.json", FakeReply::file(path));
  const EDHRECAPI::CommanderPage p = c.api.commanderPageNamed(QStringLiteral("Angus Mackenzie"));
  EXPECT_EQ(p.slug, QStringLiteral("angus-mackenzie"));
  ASSERT_EQ(p.lists.size(), 12u);
  EXPECT_EQ(p.lists.front().tag, QStringLiteral("newcards"));
  EXPECT_EQ(p.lists.front().header, QStringLiteral("New Cards"));
  EXPECT_EQ(p.lists.back().tag, QStringLiteral("lands"));
  std::size_t cards = 0;
  for (const auto& list : p.lists) {
    cards += list.cardviews.size();
    for (const auto& v : list.cardviews) {
      EXPECT_FALSE(v.name.isEmpty());
      EXPECT_FALSE(v.sanitized.isEmpty());
      // Tests presence, not value, so a synergy of 0 passes. It has to hold before the counts are
      // dereferenced below.
      ASSERT_TRUE(v.numDecks && v.potentialDecks && v.synergy && v.url);
      EXPECT_EQ(v.inclusion, v.numDecks);  // the service sends a deck count here
      EXPECT_DOUBLE_EQ(*v.inclusionRate(), double(*v.numDecks) / double(*v.potentialDecks));
    }
  }
  EXPECT_EQ(cards, 342u);
}

TEST(EDHRECAPI, DecodesRepliesInTheirShapes) {
  const std::string card =
      R"({"name":"Sol Ring","sanitized":"sol-ring","url":"/cards/sol-ring","synergy":-0.05,
    "inclusion":7,"num_decks":7,"potential_decks":28,"label":"extra"})";
  const EDHRECAPI::CardView full{QStringLiteral("Sol Ring"),
                                 QStringLiteral("sol-ring"),
                                 QStringLiteral("/cards/sol-ring"),
                                 -0.05,
                                 7,
                                 7,
                                 28};
  // Optional fields read the same whether they are null, like url, or absent, like inclusion.
  const EDHRECAPI::CardView bare{QStringLiteral("Opt"), QStringLiteral("opt"), {}, {}, {}, {}, {}};
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::vector<EDHRECAPI::CardList>> lists;  // nothing: a decoding error
  };
  // cardlists may be absent or null and then gives an empty page, but container and json_dict must
  // be there. A card without sanitized, a list without header or a count sent as text fails the
  // whole page instead of being skipped.
  const std::vector<Case> cases = {
      {"lists",
       page(R"({"cardlists":[{"tag":"topcards","header":"Top Cards","cardviews":[)" + card + "," +
            R"({"name":"Opt","sanitized":"opt","url":null,"synergy":null,"num_decks":null}]}]})"),
       std::vector<EDHRECAPI::CardList>{
           {QStringLiteral("topcards"), QStringLiteral("Top Cards"), {full, bare}}}},
      {"no cardlists", page(R"({"card":{}})"), std::vector<EDHRECAPI::CardList>{}},
      {"null cardlists", page(R"({"cardlists":null})"), std::vector<EDHRECAPI::CardList>{}},
      {"no json_dict", R"({"container":{"title":"x"}})", std::nullopt},
      {"null json_dict", R"({"container":{"json_dict":null}})", std::nullopt},
      {"no container", R"({"json_dict":{}})", std::nullopt},
      {"card without sanitized",
       page(R"({"cardlists":[{"tag":"t","header":"h","cardviews":[{"name":"Opt"}]}]})"), std::nullopt},
      {"list without header", page(R"({"cardlists":[{"tag":"t","cardviews":[]}]})"), std::nullopt},
      {"number sent as text",
       page(
           R"({"cardlists":[{"tag":"t","header":"h","cardviews":[{"name":"Opt","sanitized":"opt","num_decks":"12"}]}]})"),
       std::nullopt},
      {"not JSON", "<!DOCTYPE html><html></html>", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client t;
    t.server.on("GET", "/pages/commanders/opt.json", FakeReply::json(c.body));
    if (c.lists) {
      // The slug in the result comes from the argument, since the replies don't carry it.
      EXPECT_EQ(t.api.commanderPage(QStringLiteral("opt")),
                (EDHRECAPI::CommanderPage{QStringLiteral("opt"), *c.lists}));
      continue;
    }
    const auto e = apiErrorOf([&] { t.api.commanderPage(QStringLiteral("opt")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::decoding);
    EXPECT_TRUE(e->description().startsWith(QStringLiteral("EDHREC decode: ")))
        << e->description().toStdString();
  }
}

TEST(EDHRECAPI, FailedRequests) {
  {
    // No route is registered, so the lookup ends as notFound, and the message shows the slug that
    // was asked for, not the name.
    Client t;
    const auto e =
        apiErrorOf([&] { t.api.commanderPageNamed(QStringLiteral("Atraxa, Praetors\u2019 Voice")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::notFound);
    EXPECT_EQ(e->description(),
              QStringLiteral("EDHREC has no page for 'atraxa-praetors-voice' — check the commander name"));
  }
  {
    Client t;
    // The body alone would decode to an empty page, so this shows that the status takes precedence
    // over it.
    t.server.on("GET", "/pages/commanders/x.json", FakeReply::json(page(R"({"cardlists":null})"), 503));
    const auto e = apiErrorOf([&] { t.api.commanderPage(QStringLiteral("x")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::http);
    EXPECT_EQ(e->status(), 503);
    EXPECT_EQ(e->description(), QStringLiteral("EDHREC HTTP 503"));
  }
  {
    http::HttpClient http;
    // With no connection there is no status to report; the transfer error is wrapped and its own
    // text follows the prefix.
    const EDHRECAPI api(http, http::Endpoints::allAt(test::closedBase()));
    const auto e = apiErrorOf([&] { api.commanderPage(QStringLiteral("x")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::network);
    EXPECT_EQ(e->description(),
              QStringLiteral("EDHREC network: ") +
                  http::HttpError(http::HttpError::Code::cannotConnectToHost).description());
  }
}

TEST(EDHRECAPI, SlugIsOnePathSegment) {
  // The slug is escaped as a single segment: / becomes %2F, ? becomes %3F and # becomes %23, so it
  // can't add path levels or start a query. Dots stay as they are, and an empty slug still sends a
  // request.
  const std::vector<std::pair<const char16_t*, std::string>> cases = {
      {u"\u00E6ther-snap", "/pages/commanders/%C3%A6ther-snap.json"},
      {u"../../admin?x#y", "/pages/commanders/..%2F..%2Fadmin%3Fx%23y.json"},
      {u"", "/pages/commanders/.json"},
  };
  for (const auto& [slug, target] : cases) {
    Client t;
    // No route is registered, so the call throws, but the server has recorded the request by then
    // and its target is what matters here.
    EXPECT_THROW(t.api.commanderPage(QString::fromUtf16(slug)), EDHRECAPI::APIError);
    ASSERT_EQ(t.server.requests().size(), 1u);
    EXPECT_EQ(t.server.requests()[0].target, target);
  }
}

TEST(EDHRECAPI, InclusionRate) {
  struct Case {
    std::optional<std::int64_t> numDecks;
    std::optional<std::int64_t> potentialDecks;
    std::optional<double> rate;
  };
  // Both counts must be known and potentialDecks above zero, which rules out a division by zero. A
  // card in 0 of 1 decks has the rate 0.0, which isn't the same as having no rate.
  for (const Case& c : std::vector<Case>{{25, 100, 0.25},
                                         {0, 1, 0.0},
                                         {5, 0, std::nullopt},
                                         {5, -3, std::nullopt},
                                         {std::nullopt, 10, std::nullopt},
                                         {5, std::nullopt, std::nullopt}}) {
    EDHRECAPI::CardView v;
    v.numDecks = c.numDecks;
    v.potentialDecks = c.potentialDecks;
    EXPECT_EQ(v.inclusionRate(), c.rate);
  }
}

}  // namespace
}  // namespace qm
