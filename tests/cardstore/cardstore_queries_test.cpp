/*
 * Checks the card store queries that return rows or look up printings and owned cards, against a
 * real database. Each test puts its data in through the fixture's helpers or a store commit,
 * adjusts columns with direct SQL where it needs fixed values, and then reads back through the
 * store. The expectations cover decoding, filtering and order together, so the order in which a
 * test adds its rows is often part of the check.
 */
#include "CardStoreFixture.h"

#include "platform/pg/PgTypes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm::test {
namespace {

class CardStoreQueriesTest : public CardStoreTest {
 protected:
  // Keeps the order and the duplicates of the result, so one comparison of names checks filter and
  // sorting at once.
  static std::vector<QString> names(const std::vector<CardRow>& rows) {
    std::vector<QString> out;
    for (const CardRow& r : rows) out.push_back(r.name);
    return out;
  }
  // The text is spliced into the statement, so it must be a plain timestamp without quotes.
  // Callers give an explicit +00 offset, which keeps the stored instant independent of the
  // session's time zone.
  void setLastScanned(std::int64_t rowId, const std::string& when) {
    db().exec("UPDATE cards SET last_scanned_at = '" + when + "' WHERE id = " + std::to_string(rowId));
  }
};

TEST_F(CardStoreQueriesTest, DecodesEveryFieldOfARow) {
  addPrinting(uuid(1), "tst", "1", "Bolt", "0.25", "1.50", "Instant", "R");
  const std::int64_t box = newBox("Binder");
  store->commit(
      {PendingTile{QUuid::createUuid(),
                   2,
                   QString("/t/x.png"),
                   {},
                   {},
                   PendingTile::Kind::recognized(RecognizedCard{uuid(1), "Bolt", "tst", "1", "rare", true})}},
      box);
  // Fixed times make an exact comparison possible, and the digits down to .000001 would show any
  // loss of microseconds. No WHERE is needed because the single commit above leaves one row.
  db().exec(
      "UPDATE cards SET first_scanned_at = '2024-03-01 10:00:00.123456+00', "
      "last_scanned_at = '2024-03-02 11:30:00.000001+00', raw_ocr = 'raw'");
  const std::vector<CardRow> rows = store->allRows();
  ASSERT_EQ(rows.size(), 1u);
  // The tile is foil, so the expected price is 1.5 from the foil column and not 0.25 from the
  // normal one.
  const CardRow expected{std::stoll(db().scalar("SELECT id FROM cards")),
                         uuid(1),
                         "Bolt",
                         "tst",
                         "1",
                         "rare",
                         2,
                         true,
                         QString("/t/x.png"),
                         pg::parseTimestamp("2024-03-01 10:00:00.123456+00"),
                         pg::parseTimestamp("2024-03-02 11:30:00.000001+00"),
                         box,
                         false,
                         QString("raw"),
                         1.5,
                         QString("Instant"),
                         QString("R")};
  EXPECT_EQ(rows.front(), expected);
}

TEST_F(CardStoreQueriesTest, CatalogueValuesReachTheRowIntactOrAbsent) {
  // The members up to inCatalogue are the input and the last three are the expected row values.
  // The underscore only keeps the expected type line apart from the input of the same name.
  struct Case {
    const char* price;
    const char* foilPrice;
    const char* typeLine;
    const char* colors;
    bool foil;
    bool inCatalogue;
    std::optional<double> priceUSD;
    std::optional<QString> typeLine_;
    std::optional<QString> colorIdentity;
  };
  // A foil row never falls back to the normal price: 1.50 without a foil price gives no price. "0"
  // is a real price of 0.0, while an empty text, a comma or a space at either end gives none.
  // Empty type lines and colours also come back as absent.
  const Case cases[] = {
      {"0", nullptr, "Land", "", false, true, 0.0, QString("Land"), std::nullopt},  // colourless
      {"1.50", nullptr, "Creature", "W,U", false, true, 1.5, QString("Creature"), QString("W,U")},
      {"1.50", nullptr, nullptr, nullptr, true, true, std::nullopt, std::nullopt,
       std::nullopt},  // no foil price
      {"1.50", "", nullptr, nullptr, true, true, std::nullopt, std::nullopt, std::nullopt},
      {" 1.50", nullptr, "", nullptr, false, true, std::nullopt, std::nullopt, std::nullopt},
      {"1.50 ", nullptr, nullptr, nullptr, false, true, std::nullopt, std::nullopt, std::nullopt},
      {"1,50", nullptr, nullptr, nullptr, false, true, std::nullopt, std::nullopt, std::nullopt},
      {"", nullptr, nullptr, nullptr, false, true, std::nullopt, std::nullopt, std::nullopt},
      // A "|" in the type line stays in the type line.
      {"2", nullptr, "Creature | Kindred|Odd", "B,G", false, true, 2.0, QString("Creature | Kindred|Odd"),
       QString("B,G")},
      {"9", nullptr, "Land", "G", false, false, std::nullopt, std::nullopt, std::nullopt},  // placeholder id
  };
  const std::int64_t box = unassigned();
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    // The last case gets no catalogue row, so its "9", "Land" and "G" must not appear in the
    // result.
    if (c.inCatalogue)
      addPrinting(uuid(n), "tst", std::to_string(n), "Card", c.price, c.foilPrice, c.typeLine, c.colors);
    addRow(uuid(n), QString("Card %1").arg(n, 2, 10, QLatin1Char('0')), 1, box, c.foil);
  }
  // allRows gives the rows in the order they were added, which is what lets rows[i] be compared
  // with cases[i]. The name in the trace counts from one, so "Card 04" is cases[3].
  const std::vector<CardRow> rows = store->allRows();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name.toStdString());
    EXPECT_EQ(rows[i].priceUSD, cases[i].priceUSD);
    EXPECT_EQ(rows[i].typeLine, cases[i].typeLine_);
    EXPECT_EQ(rows[i].colorIdentity, cases[i].colorIdentity);
  }
}

// "Lightning Bolt" is added first but must come last, because it only contains the text; "Bolt
// Bend" and "Boltwave" start with it.
TEST_F(CardStoreQueriesTest, SearchRanksExactThenPrefixThenContainsAndIgnoresBlankText) {
  const std::int64_t a = unassigned();
  const std::int64_t b = newBox("Binder");
  addRow(uuid(1), "Lightning Bolt", 1, a);
  addRow(uuid(2), "Bolt Bend", 1, a);
  // The same printing in two locations stays two rows. The one in the new box is added first, so
  // plain insertion order would not put the unassigned one ahead.
  addRow(uuid(3), "Bolt", 1, b);
  addRow(uuid(3), "Bolt", 1, a);
  addRow(uuid(4), "Shock", 1, a);
  addRow(uuid(5), "Boltwave", 1, a);
  const std::vector<CardRow> rows = store->search("  bOLt \n");
  EXPECT_EQ(names(rows), (std::vector<QString>{"Bolt", "Bolt", "Bolt Bend", "Boltwave", "Lightning Bolt"}));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].boxId, std::min(a, b));  // same name: the location with the smaller id first
  // Blank text must be caught after trimming, since an empty text between wildcards would match
  // every card.
  EXPECT_TRUE(store->search(" \n\t ").empty());
  // The text is a LIKE pattern: "%" matches anything.
  EXPECT_EQ(names(store->search("s%k")), std::vector<QString>{"Shock"});
}

TEST_F(CardStoreQueriesTest, ListQueriesFilterAndOrderAsTheyPromise) {
  const std::int64_t a = unassigned();
  const std::int64_t b = newBox("Binder");
  const std::int64_t r9 = addRow(uuid(1), "Nine", 1, a, false, "m20", "9");
  const std::int64_t r10 = addRow(uuid(2), "Ten", 1, a, false, "m20", "10");
  const std::int64_t rA = addRow(uuid(3), "Alpha", 1, a, false, "a10", "5");
  const std::int64_t rB = addRow(uuid(4), "Other", 1, b);
  // Scan times of 3, 1, 2 and 2 seconds differ from the insertion order, so a query sorting by the
  // wrong one is noticed.
  setLastScanned(r9, "2024-01-01 00:00:03+00");
  setLastScanned(r10, "2024-01-01 00:00:01+00");
  setLastScanned(rA, "2024-01-01 00:00:02+00");
  setLastScanned(rB, "2024-01-01 00:00:02+00");
  db().exec("UPDATE cards SET needs_review = TRUE WHERE id IN (" + std::to_string(r10) + ", " +
            std::to_string(r9) + ")");

  EXPECT_EQ(names(store->allRows()), (std::vector<QString>{"Nine", "Ten", "Alpha", "Other"}));
  // Text order of collector numbers: 10 before 9.
  EXPECT_EQ(names(store->rowsInBox(a)), (std::vector<QString>{"Alpha", "Ten", "Nine"}));
  // Strictly after the time; equal times by id.
  EXPECT_EQ(names(store->rowsChanged(pg::parseTimestamp("2024-01-01 00:00:01+00"))),
            (std::vector<QString>{"Alpha", "Other", "Nine"}));
  // Newest scan first. Alpha and Other tie for second place at 2 seconds, so only the first row is
  // checked by name.
  const std::vector<CardRow> recent = store->recentRows(2);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].name, "Nine");
  EXPECT_TRUE(store->recentRows(0).empty());
  EXPECT_EQ(store->recentRows(100000).size(), 4u);
  EXPECT_EQ(names(store->reviewQueue(500)), (std::vector<QString>{"Nine", "Ten"}));
  EXPECT_EQ(names(store->reviewQueue(1)), std::vector<QString>{"Nine"});
}

// The collector number must match exactly: neither "12A" nor a leading space finds "12a".
TEST_F(CardStoreQueriesTest, LookupPrintingFoldsTheSetCodeOnlyAndOwnedLookupsFoldNames) {
  addPrinting(uuid(1), "mh2", "12a", "Tarmogoyf");
  EXPECT_EQ(store->lookupPrinting("MH2", "12a"),
            (CardStore::ScryfallEntry{uuid(1), "Tarmogoyf", "mh2", "12a", "rare",
                                      QString("https://img.example/12a.jpg")}));
  EXPECT_EQ(store->lookupPrinting("mh2", "12A"), std::nullopt);
  EXPECT_EQ(store->lookupPrinting("mh2", " 12a"), std::nullopt);

  const std::int64_t a = unassigned();
  const std::int64_t b = newBox("Binder");
  addRow(uuid(1), "Tarmogoyf", 1, a);
  addRow(uuid(2), "TARMOGOYF", 1, b);
  const QUuid placeholder = CardStore::placeholderScryfallId("", "", "tarmogoyf");
  const std::int64_t empty = addRow(placeholder, "tarmogoyf", 1, b);
  addRow(uuid(3), "Gone", 1, a);
  // The empty quantities separate the two owned lookups. "Gone" drops out of ownedNames, but
  // ownedScryfallIds still returns the placeholder's id although its row holds 0 copies.
  db().exec("UPDATE cards SET quantity = 0 WHERE name = 'Gone' OR id = " + std::to_string(empty));

  EXPECT_EQ(store->ownedNames(), QSet<QString>{"tarmogoyf"});
  EXPECT_EQ(store->ownedScryfallIds("tarmoGOYF"), (QSet<QUuid>{uuid(1), uuid(2), placeholder}));
  EXPECT_TRUE(store->ownedScryfallIds("Bolt").isEmpty());
}

}  // namespace
}  // namespace qm::test
