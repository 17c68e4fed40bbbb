/*
 * Pins down what CardExport writes for lists of card rows. Most expected results are complete
 * strings, so a changed space, key order or line end fails a test; where only values matter, the
 * JSON is parsed and its members are compared. Rows start from the shared sample record with a few
 * fields replaced. The backup tests call jsonBackup with a fixed time to get a repeatable text,
 * whereas exportRows with the json format stamps the current time and can only be checked against
 * clock readings taken around the call.
 */
#include "model/CardExport.h"
#include "ModelSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qm {
namespace {

using test::at;
using namespace std::chrono_literals;

// Fields without a parameter keep the sample's values, and the detailed CSV texts below rely on
// that: "common", the id starting 0000579f and a false review flag all come from sampleRow().
CardRow row(const char* name, const char* set, const char* number, std::int64_t qty, bool foil) {
  CardRow r = test::sampleRow();
  r.name = QString::fromUtf8(name);
  r.setCode = QString::fromUtf8(set);
  r.collectorNumber = QString::fromUtf8(number);
  r.quantity = qty;
  r.foil = foil;
  return r;
}

// The table's order is part of the check, since entry i is compared with allCases()[i]. Reordering
// the formats therefore fails here even if their texts stay the same.
TEST(CardExportFormats, TitlesExtensionsAndBlurbs) {
  const struct {
    CardExport::Format format;
    const char *raw, *title, *ext, *blurb;
  } cases[] = {
      {CardExport::Format::simpleCSV, "simpleCSV", "CSV (name + quantity)", "csv", "Name and quantity"},
      {CardExport::Format::detailedCSV, "detailedCSV", "CSV (detailed)", "csv",
       "All metadata, set, foil, IDs"},
      {CardExport::Format::deckList, "deckList", "Deck list (Moxfield / Archidekt)", "txt",
       "Drop-in import for deck builders"},
      {CardExport::Format::json, "json", "JSON (full backup)", "json",
       "Lossless \xE2\x80\x94 re-importable, full schema"},
  };
  // This must be an ASSERT, because the loop indexes allCases() by the table's length and would
  // read past the end of a shorter list.
  ASSERT_EQ(CardExport::Format::allCases().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(CardExport::Format::allCases()[i], c.format);
    EXPECT_EQ(c.format.rawValue(), QString::fromUtf8(c.raw));
    EXPECT_EQ(c.format.title(), QString::fromUtf8(c.title));
    EXPECT_EQ(c.format.fileExtension(), QString::fromUtf8(c.ext));
    // The json blurb holds an em dash as three UTF-8 bytes, so the expected text has to go through
    // fromUtf8; a Latin-1 conversion would turn it into three characters.
    EXPECT_EQ(c.format.blurb(), QString::fromUtf8(c.blurb));
    EXPECT_EQ(CardExport::Format::fromRawValue(QString::fromUtf8(c.raw)), c.format);
  }
  // "csv" is the file extension shared by two formats, not a raw value, so the lookup yields
  // nothing.
  EXPECT_FALSE(CardExport::Format::fromRawValue(u"csv"));
}

// The same rows go through each format to show how they treat awkward text. Both CSV forms wrap a
// field in quotes when it holds a comma, a quote or a line break and double the quotes inside it.
// The deck list never quotes and flattens line breaks to spaces instead.
TEST(CardExportText, ThreeTextFormatsByteForByte) {
  CardRow quoted = row("Kongming, \"Sleeping Dragon\"", "ptk", "1", 1, false);
  // Given in upper case because the detailed CSV is expected to write ids in lower case.
  quoted.scryfallId = QUuid::fromString(QStringLiteral("ABCDEF01-2345-6789-ABCD-EF0123456789"));
  quoted.needsReview = true;
  // Collector number and rarity go through the same quoting rule as the name.
  CardRow oddColumns = row("Opt", "xln", "65,b", 1, false);
  oddColumns.rarity = QStringLiteral("\"mythic\"");
  const std::vector<CardRow> rows{
      row("Lightning Bolt", "lea", "161", 4, false),
      row("Lightning Bolt", "lea", "161", 2, true),  // same printing, other finish: its own line
      quoted,
      row("Line\nBreak", "x,y", "7a", 3, false),
      row("Plain \t Tab\r", "abc", "5", 1, false),
      oddColumns,
      row("Two\r\nLines", "ab\nc", "9\r", 1, false),
  };
  // Rows are not merged by name: the two Lightning Bolt rows stay as 4 and 2. The tab row is
  // quoted because of its trailing carriage return.
  EXPECT_EQ(CardExport::exportRows(rows, CardExport::Format::simpleCSV),
            QString::fromUtf8("Name,Quantity\n"
                              "Lightning Bolt,4\n"
                              "Lightning Bolt,2\n"
                              "\"Kongming, \"\"Sleeping Dragon\"\"\",1\n"
                              "\"Line\nBreak\",3\n"
                              "\"Plain \t Tab\r\",1\n"
                              "Opt,1\n"
                              "\"Two\r\nLines\",1\n"));
  // Set codes are written in upper case, and a code with a comma is quoted too, so "x,y" becomes
  // "X,Y" inside quotes. The rarity shows the doubling: its own two quotes become four, and the
  // wrapping adds one at each end, which gives three on either side of mythic.
  EXPECT_EQ(CardExport::exportRows(rows, CardExport::Format::detailedCSV),
            QString::fromUtf8(
                "Name,Set,CollectorNumber,Rarity,Quantity,Foil,ScryfallID,NeedsReview\n"
                "Lightning Bolt,LEA,161,common,4,false,0000579f-7b35-4ed3-b44c-db2a538066fe,false\n"
                "Lightning Bolt,LEA,161,common,2,true,0000579f-7b35-4ed3-b44c-db2a538066fe,false\n"
                "\"Kongming, \"\"Sleeping Dragon\"\"\",PTK,1,common,1,false,"
                "abcdef01-2345-6789-abcd-ef0123456789,true\n"
                "\"Line\nBreak\",\"X,Y\",7a,common,3,false,0000579f-7b35-4ed3-b44c-db2a538066fe,false\n"
                "\"Plain \t Tab\r\",ABC,5,common,1,false,0000579f-7b35-4ed3-b44c-db2a538066fe,false\n"
                "Opt,XLN,\"65,b\",\"\"\"mythic\"\"\",1,false,0000579f-7b35-4ed3-b44c-db2a538066fe,false\n"
                "\"Two\r\nLines\",\"AB\nC\",\"9\r\",common,1,false,0000579f-7b35-4ed3-b44c-db2a538066fe,"
                "false\n"));
  // A CR LF pair becomes one space, as in "Two Lines", and a lone CR also becomes one. That is why
  // "Tab" is followed by two spaces, one from the CR and one before the bracket, and why the last
  // line ends in a space. Tabs stay as they are, and *F* marks the foil row.
  EXPECT_EQ(CardExport::exportRows(rows, CardExport::Format::deckList),
            QString::fromUtf8("4 Lightning Bolt (LEA) 161\n"
                              "2 Lightning Bolt (LEA) 161 *F*\n"
                              "1 Kongming, \"Sleeping Dragon\" (PTK) 1\n"
                              "3 Line Break (X,Y) 7a\n"
                              "1 Plain \t Tab  (ABC) 5\n"
                              "1 Opt (XLN) 65,b\n"
                              "1 Two Lines (AB C) 9 \n"));
}

// The CSV forms still write their header line with its newline. The deck list has no header, so
// its result is empty, and the backup stays a complete object with a count of 0.
TEST(CardExportText, EmptyListGivesHeadersOnly) {
  EXPECT_EQ(CardExport::exportRows({}, CardExport::Format::simpleCSV), QStringLiteral("Name,Quantity\n"));
  EXPECT_EQ(CardExport::exportRows({}, CardExport::Format::detailedCSV),
            QStringLiteral("Name,Set,CollectorNumber,Rarity,Quantity,Foil,ScryfallID,NeedsReview\n"));
  EXPECT_EQ(CardExport::exportRows({}, CardExport::Format::deckList), QString());
  EXPECT_EQ(CardExport::jsonBackup({}, at()),
            QStringLiteral(
                "{\n  \"cardCount\" : 0,\n  \"cards\" : [],\n  \"exportedAt\" : \"2025-03-01T14:05:09Z\",\n"
                "  \"schemaVersion\" : 1\n}"));
}

// Fixes the backup's layout: sorted keys, two-space indent, a space on both sides of the colon,
// slashes escaped as \/ and no newline at the end. Non-ASCII letters are written as themselves.
// The second row has no optional values, and their keys are left out rather than written as null.
TEST(CardExportBackup, PrettySortedAndExact) {
  CardRow full = test::sampleRow();
  full.name = QString::fromUtf8("Æther Vial / \"Test\"");
  const std::vector<CardRow> rows{full, test::bareRow()};
  const QString expected = QString::fromUtf8(
      "{\n"
      "  \"cardCount\" : 2,\n"
      "  \"cards\" : [\n"
      "    {\n"
      "      \"boxId\" : 2,\n"
      "      \"collectorNumber\" : \"161\",\n"
      "      \"colorIdentity\" : \"R\",\n"
      "      \"firstScannedAt\" : \"2025-03-01T14:05:09Z\",\n"
      "      \"foil\" : false,\n"
      "      \"id\" : 7,\n"
      "      \"lastScannedAt\" : \"2025-03-01T14:05:09Z\",\n"
      "      \"name\" : \"Æther Vial \\/ \\\"Test\\\"\",\n"
      "      \"needsReview\" : false,\n"
      "      \"priceUSD\" : 1.25,\n"
      "      \"quantity\" : 4,\n"
      "      \"rarity\" : \"common\",\n"
      "      \"rawOcr\" : \"Lightning Bolt\\nLEA 161\",\n"
      "      \"scryfallId\" : \"0000579F-7B35-4ED3-B44C-DB2A538066FE\",\n"
      "      \"setCode\" : \"lea\",\n"
      "      \"thumbnailPath\" : \"\\/thumbs\\/a.png\",\n"
      "      \"typeLine\" : \"Instant\"\n"
      "    },\n"
      "    {\n"
      "      \"boxId\" : 2,\n"
      "      \"collectorNumber\" : \"161\",\n"
      "      \"firstScannedAt\" : \"2025-03-01T14:05:09Z\",\n"
      "      \"foil\" : false,\n"
      "      \"id\" : 7,\n"
      "      \"lastScannedAt\" : \"2025-03-01T14:05:09Z\",\n"
      "      \"name\" : \"Lightning Bolt\",\n"
      "      \"needsReview\" : false,\n"
      "      \"quantity\" : 4,\n"
      "      \"rarity\" : \"common\",\n"
      "      \"scryfallId\" : \"0000579F-7B35-4ED3-B44C-DB2A538066FE\",\n"
      "      \"setCode\" : \"lea\"\n"
      "    }\n"
      "  ],\n"
      "  \"exportedAt\" : \"2025-03-01T14:05:09Z\",\n"
      "  \"schemaVersion\" : 1\n"
      "}");
  // The 999 ms are cut off, not rounded up, so exportedAt still ends in 09Z.
  EXPECT_EQ(CardExport::jsonBackup(rows, at(999ms)), expected);
}

// Compares with plain equality on purpose: the written digits must give back the identical double,
// for very small and very large values as well. The 0.0 case shows that a zero price is written
// and not taken for an absent one.
TEST(CardExportBackup, PricesReadBackExactly) {
  CardRow r = test::sampleRow();
  for (double price : {0.1, 1e-7, 123456789.123, 1e21, 0.0}) {
    r.priceUSD = price;
    const auto j = nlohmann::json::parse(CardExport::jsonBackup({r}, at()).toStdString());
    EXPECT_EQ(j["cards"][0]["priceUSD"].get<double>(), price);
  }
}

// JSON has no notation for NaN or infinity. Such a price loses its key, while the card itself, the
// count and the following card are still exported.
TEST(CardExportBackup, NonFinitePriceIsWrittenAsNoPrice) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    CardRow broken = test::sampleRow();
    broken.priceUSD = bad;
    const std::vector<CardRow> rows{broken, test::sampleRow()};
    const auto j =
        nlohmann::json::parse(CardExport::exportRows(rows, CardExport::Format::json).toStdString());
    EXPECT_EQ(j["cardCount"], 2);
    EXPECT_FALSE(j["cards"][0].contains("priceUSD"));
    EXPECT_EQ(j["cards"][1]["priceUSD"], 1.25);
    EXPECT_EQ(CardExport::exportRows(rows, CardExport::Format::simpleCSV),
              QStringLiteral("Name,Quantity\nLightning Bolt,4\nLightning Bolt,4\n"));
  }
}

TEST(CardExportBackup, ExportedAtIsNowInWholeSeconds) {
  // Rounded down because exportedAt drops its fraction: an export at 09.7 s is written as 09,
  // which would lie before an unrounded reading of 09.6.
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto j = nlohmann::json::parse(CardExport::exportRows({}, CardExport::Format::json).toStdString());
  const auto after = std::chrono::system_clock::now();
  const auto text = QString::fromStdString(j["exportedAt"].get<std::string>());
  const auto t = decodeJson<Timestamp>(j["exportedAt"]);
  EXPECT_TRUE(text.endsWith(u'Z')) << text.toStdString();
  // Twenty characters is the length of 2025-03-01T14:05:09Z, which leaves no room for a fraction
  // or a numeric offset.
  EXPECT_EQ(text.size(), 20);
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
}

}  // namespace
}  // namespace qm
