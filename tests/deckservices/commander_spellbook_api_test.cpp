/*
 * Runs the client for the combo search against a loopback server and checks the request it sends,
 * the results it decodes and the error it raises. Each test registers a reply for the search path,
 * calls the client and then looks at the recorded request, the result or the caught APIError.
 * Replies are either stored files or JSON built from one minimal combo, which a test extends or
 * damages at a single point. Failures are told apart by kind: decoding, HTTP status or network.
 */
#include "DeckServicesTestSupport.h"
#include "decks/services/CommanderSpellbookAPI.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using Kind = CommanderSpellbookAPI::APIError::Kind;
using Combo = CommanderSpellbookAPI::Combo;

// A server with a client pointed at it. The order of the members matters: api is built from http
// and from the server's address, so both have to be declared before it. Table tests make a new one
// for each case, so no reply is left over from the case before.
struct Client {
  FakeHttpServer server;
  http::HttpClient http;
  CommanderSpellbookAPI api{http, http::Endpoints::allAt(server.baseUrl())};

  // Sends a minimal deck without commanders, for tests in which only the reply matters.
  CommanderSpellbookAPI::FindResult find() { return api.findMyCombos({QStringLiteral("Sol Ring")}, {}); }
};

// Runs the call and hands back the APIError it threw. When nothing is thrown the test is marked as
// failed and the result is empty, so callers assert on it before reading it. Exceptions of another
// type are not caught here.
std::optional<CommanderSpellbookAPI::APIError> apiErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommanderSpellbookAPI::APIError& e) {
    return e;
  }
  ADD_FAILURE() << "no APIError";
  return std::nullopt;
}

// The result lists a reply has to contain, even when they are empty. The same names serve to build
// a full reply and to remove one list at a time.
const char* kLists[] = {"included",
                        "almostIncluded",
                        "includedByChangingCommanders",
                        "almostIncludedByAddingColors",
                        "almostIncludedByChangingCommanders",
                        "almostIncludedByAddingColorsAndChangingCommanders"};

// A reply with `combo` as the only included combo and the other lists empty.
nlohmann::json replyWith(const nlohmann::json& combo) {
  nlohmann::json results = {{"identity", "UB"}};
  for (const char* key : kLists) results[key] = nlohmann::json::array();
  results["included"].push_back(combo);
  return {{"count", 1}, {"next", nullptr}, {"previous", nullptr}, {"results", results}};
}

// A combo with nothing but the required members; tests add the optional ones or take a required
// one away.
const nlohmann::json kBareCombo =
    nlohmann::json::parse(R"({"id":"12-34","uses":[{"card":{"id":5,"name":"Sol Ring"}}],
  "produces":[{"feature":{"id":2,"name":"Infinite mana"}}]})");

// Names are trimmed before they are counted, so three spellings of "Sol Ring" that differ in outer
// whitespace become quantity 3, while "sol ring" keeps its own entry because case matters. Names
// that are empty or only whitespace are dropped, including the no-break space and the U+2028
// separator. Commanders are trimmed and filtered too but not merged, so Atraxa is sent twice.
TEST(CommanderSpellbookAPI, SendsTheCountedDeck) {
  Client t;
  t.server.on("POST", "/find-my-combos/", FakeReply::json(replyWith(kBareCombo).dump()));
  t.api.findMyCombos(
      {QStringLiteral("Sol Ring"), QStringLiteral(" Sol Ring\t"), QStringLiteral("Opt"),
       QStringLiteral(" \n\u00A0"), QStringLiteral("sol ring"), QStringLiteral("Sol Ring\r\n"), QString()},
      {QStringLiteral("Atraxa"), QStringLiteral("\u2028"), QStringLiteral(" Atraxa ")});
  ASSERT_EQ(t.server.requests().size(), 1u);
  const test::RecordedRequest r = t.server.requests()[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/find-my-combos/");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Accept"), "application/json");
  // Members in the order the service reads them; entries in order of first appearance.
  EXPECT_EQ(
      r.body,
      R"({"main":[{"card":"Sol Ring","quantity":3},{"card":"Opt","quantity":1},{"card":"sol ring","quantity":1}],)"
      R"("commanders":[{"card":"Atraxa"},{"card":"Atraxa"}]})");
  // Without any cards both members are still sent, as empty arrays.
  EXPECT_EQ(CommanderSpellbookAPI::requestBody({}, {}), QByteArray(R"({"main":[],"commanders":[]})"));
}

TEST(CommanderSpellbookAPI, DecodesTheStoredReplies) {
  struct Case {
    const char* file;
    // Expected list lengths, in the order in which the array below is filled from the result.
    std::array<std::size_t, 6> sizes;
  };
  for (const Case& c :
       std::vector<Case>{{"web/spellbook-find-my-combos-bgu.json", {0, 3, 0, 2, 0, 0}},
                         {"web/spellbook-find-my-combos-limit5.json", {4, 1, 0, 0, 0, 0}},
                         {"web/spellbook-find-my-combos-bogus-name.json", {1, 2, 0, 0, 0, 0}}}) {
    SCOPED_TRACE(c.file);
    QM_REQUIRE_FIXTURE(path, c.file);
    Client t;
    t.server.on("POST", "/find-my-combos/", FakeReply::file(path));
    const auto r = t.find();
    const std::array<std::size_t, 6> sizes{r.included.size(),
                                           r.almostIncluded.size(),
                                           r.includedByChangingCommanders.size(),
                                           r.almostIncludedByAddingColors.size(),
                                           r.almostIncludedByChangingCommanders.size(),
                                           r.almostIncludedByAddingColorsAndChangingCommanders.size()};
    EXPECT_EQ(sizes, c.sizes);
    // These three are the lists that hold combos in at least one of the stored replies; the other
    // three are empty throughout.
    for (const auto* list : {&r.included, &r.almostIncluded, &r.almostIncludedByAddingColors}) {
      for (const Combo& combo : *list) {
        EXPECT_FALSE(combo.id.isEmpty());
        EXPECT_FALSE(combo.uses.empty());
        EXPECT_FALSE(combo.produces.empty());
        // These are optional values, so the check is for presence: a popularity of 0 would pass.
        EXPECT_TRUE(combo.description && combo.popularity && combo.bracketTag);
        for (const auto& u : combo.uses)
          EXPECT_TRUE(u.card.imageUriFrontNormal && u.card.typeLine && u.quantity);
        // Uses has_value() because false is a proper answer here and must not be mistaken for a
        // missing member.
        for (const auto& p : combo.produces) EXPECT_TRUE(p.feature.uncountable.has_value());
      }
    }
  }
}

// One combo carries the optional members and one has none of them, which shows that absent members
// decode to empty values instead of failing. The unknown "extra" members, in the combo and at the
// top level, have to be ignored.
TEST(CommanderSpellbookAPI, DecodesCombos) {
  nlohmann::json full = kBareCombo;
  full["description"] = "Tap.";
  full["popularity"] = 1234;
  full["bracketTag"] = "R";
  full["extra"] = {1, 2};
  full["uses"][0]["quantity"] = 1;
  full["uses"][0]["card"]["typeLine"] = "Artifact";
  full["uses"][0]["card"]["imageUriFrontSmall"] = "https://img/s.jpg";
  full["uses"][0]["card"]["imageUriFrontNormal"] = "https://img/n.jpg";
  full["produces"][0]["feature"]["uncountable"] = true;
  nlohmann::json reply = replyWith(full);
  // The bare combo goes into a different list, so a mix-up between the two lists would show as
  // well.
  reply["results"]["almostIncluded"].push_back(kBareCombo);
  reply["extra"] = "ignored";

  Client t;
  t.server.on("POST", "/find-my-combos/", FakeReply::json(reply.dump()));
  const auto r = t.find();
  const Combo expectedFull{QStringLiteral("12-34"),
                           {{{5, QStringLiteral("Sol Ring"), QStringLiteral("Artifact"),
                              QStringLiteral("https://img/s.jpg"), QStringLiteral("https://img/n.jpg")},
                             1}},
                           {{{2, QStringLiteral("Infinite mana"), true}}},
                           QStringLiteral("Tap."),
                           1234,
                           QStringLiteral("R")};
  const Combo expectedBare{QStringLiteral("12-34"),
                           {{{5, QStringLiteral("Sol Ring"), {}, {}, {}}, {}}},
                           {{{2, QStringLiteral("Infinite mana"), {}}}},
                           {},
                           {},
                           {}};
  EXPECT_EQ(r.included, std::vector<Combo>{expectedFull});
  EXPECT_EQ(r.almostIncluded, std::vector<Combo>{expectedBare});
}

TEST(CommanderSpellbookAPI, UndecodableReplies) {
  std::vector<std::pair<std::string, std::string>> cases;
  // Leaving out any one list is an error; it is not read as an empty list.
  for (const char* key : kLists) {
    nlohmann::json reply = replyWith(kBareCombo);
    reply["results"].erase(key);
    cases.emplace_back(std::string("without ") + key, reply.dump());
  }
  // Types are strict in both directions: a combo id must be text and a feature id a number, so
  // 1234 and "2" are refused instead of converted.
  nlohmann::json numericId = kBareCombo;
  numericId["id"] = 1234;
  cases.emplace_back("numeric combo id", replyWith(numericId).dump());
  nlohmann::json noUses = kBareCombo;
  noUses.erase("uses");
  cases.emplace_back("combo without uses", replyWith(noUses).dump());
  nlohmann::json textFeature = kBareCombo;
  textFeature["produces"][0]["feature"]["id"] = "2";
  cases.emplace_back("feature id as text", replyWith(textFeature).dump());
  // The list is present but at the top level, outside the "results" object where it belongs.
  cases.emplace_back("no results", R"({"included":[]})");
  cases.emplace_back("not JSON", "<html></html>");
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    Client t;
    t.server.on("POST", "/find-my-combos/", FakeReply::json(body));
    const auto e = apiErrorOf([&] { t.find(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::decoding);
    // Only the prefix is compared, because the rest of the message describes the particular
    // decoding problem.
    EXPECT_TRUE(e->description().startsWith(QStringLiteral("Spellbook decode error: ")));
  }
}

TEST(CommanderSpellbookAPI, FailedRequests) {
  struct Case {
    FakeReply reply;
    int status;
    QString description;
  };
  // The description is the status followed by the body. An empty body still leaves the colon and
  // space after 404, but bytes that are not valid UTF-8 drop that part, so 500 stands alone. Valid
  // UTF-8 is decoded, which turns the bytes c3 a9 into é.
  const std::vector<Case> cases = {
      {FakeReply::text("", 404), 404, QStringLiteral("Spellbook HTTP 404: ")},
      {FakeReply::text("\xff\xfe broken", 500), 500, QStringLiteral("Spellbook HTTP 500")},
      {FakeReply::json(R"({"detail":"Throttled"})", 429), 429,
       QStringLiteral(R"(Spellbook HTTP 429: {"detail":"Throttled"})")},
      {FakeReply::text("Gateway \xc3\xa9rror", 502), 502,
       QStringLiteral("Spellbook HTTP 502: Gateway érror")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Client t;
    t.server.on("POST", "/find-my-combos/", c.reply);
    const auto e = apiErrorOf([&] { t.find(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind(), Kind::http);
    EXPECT_EQ(e->status(), c.status);
    EXPECT_EQ(e->description(), c.description);
  }

  http::HttpClient http;
  // Nothing listens at this address any more, so the connection itself fails and there is no
  // status to report. The error has to be of the network kind and carry the HTTP layer's own
  // description after the prefix.
  const CommanderSpellbookAPI api(http, http::Endpoints::allAt(test::closedBase()));
  const auto e = apiErrorOf([&] { api.findMyCombos({QStringLiteral("Sol Ring")}, {}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind(), Kind::network);
  EXPECT_EQ(e->description(), QStringLiteral("Spellbook network error: ") +
                                  http::HttpError(http::HttpError::Code::cannotConnectToHost).description());
}

}  // namespace
}  // namespace qm
