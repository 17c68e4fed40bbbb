/*
 * Covers decks, their card lines and the coverage figures that compare needed with owned copies.
 * The first tests build coverage lines from plain numbers and check the arithmetic per line, per
 * deck and per board. The later ones check equality and hashing, then the JSON form, including
 * which keys appear and how a decoding error reports its place inside nested records.
 */
#include "ModelSamples.h"
#include "model/Deck.h"
#include "model/DeckCard.h"
#include "model/DeckCoverage.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::at;
using test::deckLine;
using namespace std::chrono_literals;

// The needed count becomes the quantity of the deck card, while the owned count is stored beside
// it in the coverage line.
DeckCoverage::Line line(std::int64_t id, std::int64_t needed, std::int64_t owned,
                        const QString& board = DeckBoard::main) {
  return DeckCoverage::Line{deckLine(id, needed, board), owned};
}

TEST(DeckCoverageValues, LineMissingAndComplete) {
  // A surplus does not make missing() negative: 4 needed and 6 owned gives 0. A line that needs
  // nothing is complete.
  const struct {
    std::int64_t needed, owned, missing;
    bool complete;
  } cases[] = {{4, 6, 0, true}, {4, 4, 0, true}, {4, 1, 3, false}, {0, 0, 0, true}, {2, 0, 2, false}};
  for (const auto& c : cases) {
    const auto l = line(1, c.needed, c.owned);
    EXPECT_EQ(l.missing(), c.missing) << c.needed << "/" << c.owned;
    EXPECT_EQ(l.isComplete(), c.complete) << c.needed << "/" << c.owned;
  }
}

TEST(DeckCoverageValues, TotalsAndRatio) {
  // Owned copies are capped at each line's need before they are added up. For lines needing 2 and
  // 2 with 5 and 0 owned, the total is 2 + 0 = 2 of 4, a ratio of 0.5, where a plain sum would
  // give 5 of 4. If nothing is needed the ratio is 0.0 instead of a division by zero.
  const struct {
    const char* what;
    std::vector<DeckCoverage::Line> lines;
    std::int64_t needed, owned;
    double ratio;
  } cases[] = {
      {"empty", {}, 0, 0, 0.0},
      {"nothing needed, copies owned", {line(1, 0, 3), line(2, 0, 1)}, 0, 0, 0.0},
      {"surplus does not cover a shortfall", {line(1, 2, 5), line(2, 2, 0)}, 4, 2, 0.5},
      {"all complete", {line(1, 4, 6), line(2, 1, 1)}, 5, 5, 1.0},
      {"partial", {line(1, 4, 1)}, 4, 1, 0.25},
  };
  for (const auto& c : cases) {
    const DeckCoverage cov{c.lines};
    EXPECT_EQ(cov.totalNeeded(), c.needed) << c.what;
    EXPECT_EQ(cov.totalOwned(), c.owned) << c.what;
    EXPECT_DOUBLE_EQ(cov.ratio(), c.ratio) << c.what;
  }
}

TEST(DeckCoverageValues, BoardCountsMatchTheBoardTextExactly) {
  std::vector<DeckCoverage::Line> lines{line(1, 1, 0, DeckBoard::commander)};
  for (int i = 0; i < 11; ++i) lines.push_back(line(10 + i, 9, 0, DeckBoard::main));  // 99 main copies
  lines.push_back(line(30, 3, 3, DeckBoard::side));
  // These two board texts differ from the real one only by a capital and a trailing space, so
  // their copies must stay out of sideboardCount().
  lines.push_back(line(31, 2, 0, QStringLiteral("Side")));
  lines.push_back(line(32, 5, 0, QStringLiteral("side ")));
  lines.push_back(line(33, 7, 1, DeckBoard::maybe));
  const DeckCoverage cov{lines};
  // The commander counts towards the main deck: 11 lines of 9 copies plus 1 make 100.
  EXPECT_EQ(cov.mainCount(), 100);
  EXPECT_EQ(cov.quantity(DeckBoard::commander), 1);
  EXPECT_EQ(cov.sideboardCount(), 3);
  EXPECT_EQ(cov.maybeboardCount(), 7);
  EXPECT_EQ(cov.quantity(QStringLiteral("Side")), 2);
  EXPECT_EQ(cov.quantity(QStringLiteral("nowhere")), 0);
  // Lines on no known board still count in the totals.
  EXPECT_EQ(cov.totalNeeded(), 100 + 3 + 2 + 5 + 7);

  const DeckCoverage empty;
  EXPECT_EQ(empty.mainCount() + empty.sideboardCount() + empty.maybeboardCount(), 0);
}

TEST(DeckRecordEquality, FieldsAndLineOrderCount) {
  const Deck deck{1,
                  QStringLiteral("Jeskai"),
                  QStringLiteral("commander"),
                  DeckSource::archidekt,
                  QStringLiteral("https://archidekt.com/decks/1"),
                  std::nullopt,
                  at(),
                  at()};
  Deck touched = deck;
  touched.updatedAt += 1s;
  EXPECT_NE(touched, deck);
  Deck noted = deck;
  // An empty text is still a present value, so it differs from the std::nullopt in the original.
  noted.notes = QString();
  EXPECT_NE(noted, deck);
  // The plain copy merges with the original in the set, while the deck with the later time stays
  // separate.
  EXPECT_EQ(QSet<Deck>({deck, Deck(deck), touched}).size(), 2);

  DeckCard card = deckLine(1, 4, DeckBoard::main);
  DeckCard resolved = card;
  resolved.scryfallID = test::sampleUuid();
  EXPECT_NE(card, resolved);
  EXPECT_EQ(qHash(card), qHash(DeckCard(card)));

  // Both hold the same two lines in opposite order, and that alone makes them unequal.
  const DeckCoverage ab{{line(1, 1, 1), line(2, 1, 0)}};
  const DeckCoverage ba{{line(2, 1, 0), line(1, 1, 1)}};
  EXPECT_NE(ab, ba);
  EXPECT_EQ(ab, DeckCoverage(ab));
  EXPECT_NE(line(1, 1, 1), line(1, 1, 2));
}

TEST(DeckRecordJson, MembersKeysAndRoundTrip) {
  const DeckCard bare = deckLine(5, 2, DeckBoard::side);
  const nlohmann::json jb = toJson(bare);
  // The absent id, set code and collector number leave no key behind.
  EXPECT_EQ(jb, nlohmann::json::parse(
                    R"({"id":5,"deckID":1,"name":"Card 5","quantity":2,"board":"side","foil":false})"));
  EXPECT_EQ(decodeJson<DeckCard>(jb), bare);

  DeckCard full = bare;
  full.scryfallID = test::sampleUuid();
  full.setCode = QStringLiteral("m21");
  full.collectorNumber = QStringLiteral("12");
  const nlohmann::json jf = toJson(full);
  EXPECT_EQ(jf["scryfallID"], "0000579F-7B35-4ED3-B44C-DB2A538066FE");
  EXPECT_EQ(decodeJson<DeckCard>(jf), full);

  const Deck deck{9,
                  QStringLiteral("Pasted"),
                  std::nullopt,
                  DeckSource::plain,
                  std::nullopt,
                  QStringLiteral("notes"),
                  at(),
                  at(2s)};
  nlohmann::json jd = toJson(deck);
  // Deck has eight members and two of them are absent here, so six keys remain.
  EXPECT_EQ(jd.size(), 6u);
  EXPECT_TRUE(jd.contains("source") && jd.contains("notes") && !jd.contains("sourceURL"));
  EXPECT_EQ(decodeJson<Deck>(jd), deck);
  // Null counts as absent for an optional member, whereas a required one such as updatedAt must be
  // there or decoding throws.
  jd["notes"] = nullptr;
  EXPECT_FALSE(decodeJson<Deck>(jd).notes);
  jd.erase("updatedAt");
  EXPECT_THROW(decodeJson<Deck>(jd), DecodingError);

  const DeckCoverage cov{{DeckCoverage::Line{full, 3}, DeckCoverage::Line{bare, 0}}};
  const nlohmann::json jc = toJson(cov);
  EXPECT_EQ(jc["lines"][0]["card"], jf);
  EXPECT_EQ(jc["lines"][0]["owned"], 3);
  EXPECT_EQ(decodeJson<DeckCoverage>(jc), cov);
  nlohmann::json broken = jc;
  broken["lines"][1]["card"].erase("board");
  try {
    decodeJson<DeckCoverage>(broken);
    ADD_FAILURE() << "decoded";
  } catch (const DecodingError& e) {
    // The path runs from the outermost key to the missing one and includes the array index, so the
    // bad line can be found in a long deck.
    EXPECT_EQ(e.codingPath().join(u'.'), QStringLiteral("lines.1.card.board"));
  }
}

}  // namespace
}  // namespace qm
