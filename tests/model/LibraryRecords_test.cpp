/*
 * Checks the records of the card library: rows, boxes, recognized cards, pending tiles and the
 * text form of their ids. The tests start from sample records, change one thing at a time and look
 * at derived values, equality, hashing and JSON. Two date codings matter here: the default one
 * writes text with whole seconds, so round trips with a fraction need an adjusted expectation,
 * while the coding in reference seconds keeps the fraction.
 */
#include "ModelSamples.h"
#include "model/Box.h"
#include "model/CardRow.h"
#include "model/PendingTile.h"
#include "model/RecognizedCard.h"
#include "model/UuidText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qm {
namespace {

using test::at;
using test::bareRow;
using test::sampleRow;
using namespace std::chrono_literals;

// Each argument is one entire set element, so an entry like "W\n" can be expressed; it is not
// split into characters.
QSet<QString> set(std::initializer_list<const char*> letters) {
  QSet<QString> out;
  for (const char* l : letters) out.insert(QString::fromUtf8(l));
  return out;
}

// The sample costs 1.25 and has 4 copies, hence 5.0. Without a price the result is exactly 0,
// whatever the quantity.
TEST(CardRowValues, LineValueIsPriceTimesQuantityAndZeroWithoutPrice) {
  CardRow r = sampleRow();
  EXPECT_DOUBLE_EQ(r.lineValueUSD(), 5.0);
  r.priceUSD.reset();
  r.quantity = 9;
  EXPECT_EQ(r.lineValueUSD(), 0.0);
  r.priceUSD = 0.1;
  r.quantity = -3;  // no lower bound, no rounding to cents
  EXPECT_DOUBLE_EQ(r.lineValueUSD(), -0.30000000000000004);
}

// The type words are tried in a fixed order, ignoring case, and the first one contained in the
// text wins, wherever it stands. So "Legendary Artifact Creature" is a Creature although Artifact
// comes earlier in the text, and "Enchantment Land" is a Land. An absent type line gives no
// bucket, while an empty or unmatched one gives Other.
TEST(CardRowValues, PrimaryTypeTakesFirstWordFoundInOrder) {
  const struct {
    std::optional<QString> typeLine;
    std::optional<QString> bucket;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {QString(), QStringLiteral("Other")},
      {QStringLiteral("Legendary Artifact Creature — Golem"), QStringLiteral("Creature")},
      {QStringLiteral("LEGENDARY CREATURE — ELF"), QStringLiteral("Creature")},
      {QStringLiteral("Enchantment Land — Urza's Saga"), QStringLiteral("Land")},
      {QStringLiteral("Kindred Instant — Faerie"), QStringLiteral("Instant")},
      {QStringLiteral("Legendary Planeswalker — Jace"), QStringLiteral("Planeswalker")},
      {QStringLiteral("Battle — Siege"), QStringLiteral("Battle")},
      {QStringLiteral("Sorcery"), QStringLiteral("Sorcery")},
      {QStringLiteral("Enchantment Artifact"), QStringLiteral("Enchantment")},
      {QStringLiteral("Artifact — Equipment"), QStringLiteral("Artifact")},
      {QStringLiteral("Wasteland Scout"), QStringLiteral("Land")},  // substring, not whole word
      {QStringLiteral("Tribal Conspiracy"), QStringLiteral("Other")},
  };
  for (const auto& c : cases) {
    CardRow r = sampleRow();
    r.typeLine = c.typeLine;
    EXPECT_EQ(r.primaryType(), c.bucket) << c.typeLine.value_or(QStringLiteral("<absent>")).toStdString();
  }
}

// The text is split at commas, each piece loses surrounding spaces, tabs and no-break spaces,
// empty pieces are dropped and the rest is upper-cased. The three predicates depend on the number
// of distinct entries, so "W,W" is mono. Letters are not checked against the five colours: "X"
// counts as one.
TEST(CardRowValues, ColorSetSplitsTrimsAndUpperCases) {
  const struct {
    std::optional<QString> identity;
    QSet<QString> colors;
    int kind;  // 0 colourless, 1 mono, 2 multi
  } cases[] = {
      {std::nullopt, {}, 0},
      {QString(), {}, 0},
      {QStringLiteral(",,"), {}, 0},
      {QStringLiteral("W,U"), set({"W", "U"}), 2},
      {QStringLiteral("W,W"), set({"W"}), 1},
      {QStringLiteral(" w ,\tu\u00a0"), set({"W", "U"}), 2},
      {QStringLiteral(",W,,U,"), set({"W", "U"}), 2},
      {QStringLiteral("X"), set({"X"}), 1},
      {QStringLiteral("W\n"), set({"W\n"}), 1},  // line breaks are not trimmed
  };
  for (const auto& c : cases) {
    CardRow r = sampleRow();
    r.colorIdentity = c.identity;
    const std::string label = c.identity.value_or(QStringLiteral("<absent>")).toStdString();
    EXPECT_EQ(r.colorSet(), c.colors) << label;
    EXPECT_EQ(r.isColorless(), c.kind == 0) << label;
    EXPECT_EQ(r.isMonoColored(), c.kind == 1) << label;
    EXPECT_EQ(r.isMultiColored(), c.kind == 2) << label;
  }
}

TEST(LibraryRecordEquality, EveryFieldCountsAndEqualRecordsHashAlike) {
  const CardRow base = sampleRow();
  // One entry for each field, some with two, so that a field forgotten in the comparison shows up
  // as a failure. A new CardRow field needs an entry here. The time changes are as small as a
  // microsecond, finer than the default JSON form can hold.
  const std::vector<std::function<void(CardRow&)>> changes = {
      [](CardRow& r) { r.id = 8; },
      [](CardRow& r) { r.scryfallId = QUuid::createUuid(); },
      [](CardRow& r) { r.name = QStringLiteral("lightning bolt"); },  // case matters
      [](CardRow& r) { r.setCode = QStringLiteral("LEA"); },
      [](CardRow& r) { r.collectorNumber = QStringLiteral("161a"); },
      [](CardRow& r) { r.rarity = QStringLiteral("rare"); },
      [](CardRow& r) { r.quantity = 5; },
      [](CardRow& r) { r.foil = true; },
      [](CardRow& r) { r.thumbnailPath.reset(); },
      [](CardRow& r) { r.firstScannedAt += 1us; },
      [](CardRow& r) { r.lastScannedAt += 1ms; },
      [](CardRow& r) { r.boxId = 3; },
      [](CardRow& r) { r.needsReview = true; },
      [](CardRow& r) { r.rawOcr = QString(); },
      [](CardRow& r) { r.priceUSD = 0.0; },
      [](CardRow& r) { r.priceUSD.reset(); },
      [](CardRow& r) { r.typeLine = QStringLiteral("Creature"); },
      [](CardRow& r) { r.colorIdentity.reset(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // A fresh copy for every change keeps the changes from adding up, so each one must break
    // equality by itself.
    CardRow other = base;
    changes[i](other);
    EXPECT_NE(other, base) << "change " << i;
  }
  CardRow copy = base;
  EXPECT_EQ(copy, base);
  EXPECT_EQ(std::hash<CardRow>{}(copy), std::hash<CardRow>{}(base));
  CardRow noPrice = bareRow(), zeroPrice = bareRow();
  zeroPrice.priceUSD = 0.0;
  // No price and a price of zero are different states, even though both give a line value of 0.
  EXPECT_NE(noPrice, zeroPrice);
  CardRow negZero = zeroPrice;
  negZero.priceUSD = -0.0;
  EXPECT_EQ(negZero, zeroPrice);
  // -0.0 == 0.0 holds for doubles although their bits differ. Equal records must hash alike or a
  // QSet could hold both, so the hash cannot be taken from the raw bits.
  EXPECT_EQ(qHash(negZero), qHash(zeroPrice));

  // base and copy collapse into one element, and noPrice is the second.
  EXPECT_EQ(QSet<CardRow>({base, copy, noPrice}).size(), 2);
  const Box box{1, QStringLiteral("Unassigned"), at(), true};
  // The extra parentheses keep the macro from splitting the braced initializer at its commas.
  EXPECT_NE(box, (Box{1, QStringLiteral("Unassigned"), at(1us), true}));
  EXPECT_EQ(QSet<Box>({box, box}).size(), 1);
  const RecognizedCard card{test::sampleUuid(),   QStringLiteral("Opt"),    QStringLiteral("xln"),
                            QStringLiteral("65"), QStringLiteral("common"), false};
  RecognizedCard foil = card;
  foil.foil = true;
  EXPECT_NE(card, foil);
  EXPECT_EQ(QSet<RecognizedCard>({card, foil, card}).size(), 2);
}

// A kind holds either a recognized card or the fields of an unknown one. The accessor for the case
// that is not held returns a null pointer, so callers must test before they dereference.
TEST(PendingTileRecord, KindHoldsOneCaseAndTakesPartInEquality) {
  const RecognizedCard card{test::sampleUuid(),   QStringLiteral("Opt"),    QStringLiteral("xln"),
                            QStringLiteral("65"), QStringLiteral("common"), false};
  const PendingTile recognized{
      QUuid::createUuid(), 1, std::nullopt, at(), at(), PendingTile::Kind::recognized(card)};
  ASSERT_TRUE(recognized.kind.isRecognized());
  EXPECT_EQ(*recognized.kind.recognizedCard(), card);
  EXPECT_EQ(recognized.kind.unknownCard(), nullptr);

  // The copy keeps the tile's id and times, so the inequality below can come only from the kind.
  PendingTile unknown = recognized;
  unknown.kind =
      PendingTile::Kind::unknown(QStringLiteral("Opt"), QStringLiteral("XLN"), QStringLiteral("65"), {});
  ASSERT_TRUE(unknown.kind.isUnknown());
  EXPECT_EQ(unknown.kind.unknownCard()->setCode, QStringLiteral("XLN"));
  EXPECT_NE(unknown, recognized);
  PendingTile same = unknown;
  EXPECT_EQ(same, unknown);
  EXPECT_EQ(qHash(same), qHash(unknown));
}

// ---- JSON forms -------------------------------------------------------------------------

nlohmann::json parse(const char* text) { return nlohmann::json::parse(text); }

TEST(LibraryRecordJson, CardRowRoundTripsAndLeavesAbsentOptionalsOut) {
  const CardRow full = sampleRow();
  const nlohmann::json j = toJson(full);
  // CardRow has 17 members and all are set in the sample. The bare row further down lacks the five
  // optional ones, which leaves 12.
  EXPECT_EQ(j.size(), 17u);
  EXPECT_EQ(j["scryfallId"], "0000579F-7B35-4ED3-B44C-DB2A538066FE");
  EXPECT_EQ(j["firstScannedAt"], "2025-03-01T14:05:09Z");
  // The JSON types are checked as well as the values, because the decoder refuses a number given
  // as text or a flag given as 0 or 1.
  EXPECT_TRUE(j["priceUSD"].is_number_float());
  EXPECT_TRUE(j["id"].is_number_integer());
  EXPECT_TRUE(j["foil"].is_boolean());

  CardRow expected = full;
  // The sample's last scan lies half a second past the full second, so without this line the
  // comparison would fail.
  expected.lastScannedAt = at();  // the coder keeps whole seconds
  EXPECT_EQ(decodeJson<CardRow>(j), expected);

  const nlohmann::json bare = toJson(bareRow());
  EXPECT_EQ(bare.size(), 12u);
  for (const char* key : {"thumbnailPath", "rawOcr", "priceUSD", "typeLine", "colorIdentity"})
    EXPECT_FALSE(bare.contains(key)) << key;
}

// Null and a missing key mean the same for an optional member. Unknown keys do no harm, and an id
// in lower case is accepted although the encoder writes upper case.
TEST(LibraryRecordJson, NullOrMissingOptionalIsAbsentAndOtherKeysAreIgnored) {
  nlohmann::json j = toJson(sampleRow());
  j["rawOcr"] = nullptr;
  j.erase("typeLine");
  j["somethingElse"] = 3;
  j["scryfallId"] = "0000579f-7b35-4ed3-b44c-db2a538066fe";
  const CardRow r = decodeJson<CardRow>(j);
  EXPECT_FALSE(r.rawOcr);
  EXPECT_FALSE(r.typeLine);
  EXPECT_EQ(r.scryfallId, test::sampleUuid());
  EXPECT_EQ(r.thumbnailPath, QStringLiteral("/thumbs/a.png"));
}

// Each case damages one member of a good record and expects the matching kind of error, with that
// member as the whole path. A missing key gives keyNotFound, null for a required value gives
// valueNotFound, and a wrong JSON type gives typeMismatch. The right type with unusable content
// gives dataCorrupted: 1 << 63 is an integer, but one more than std::int64_t can hold.
TEST(LibraryRecordJson, DecodingErrorsNameTheMember) {
  const nlohmann::json good = toJson(sampleRow());
  const struct {
    const char* what;
    std::function<void(nlohmann::json&)> change;
    DecodingError::Kind kind;
    const char* member;
  } cases[] = {
      {"missing boxId", [](nlohmann::json& j) { j.erase("boxId"); }, DecodingError::Kind::keyNotFound,
       "boxId"},
      {"null name", [](nlohmann::json& j) { j["name"] = nullptr; }, DecodingError::Kind::valueNotFound,
       "name"},
      {"text quantity", [](nlohmann::json& j) { j["quantity"] = "4"; }, DecodingError::Kind::typeMismatch,
       "quantity"},
      {"float id", [](nlohmann::json& j) { j["id"] = 7.5; }, DecodingError::Kind::typeMismatch, "id"},
      {"number foil", [](nlohmann::json& j) { j["foil"] = 1; }, DecodingError::Kind::typeMismatch, "foil"},
      {"text price", [](nlohmann::json& j) { j["priceUSD"] = "1.25"; }, DecodingError::Kind::typeMismatch,
       "priceUSD"},
      {"braced uuid", [](nlohmann::json& j) { j["scryfallId"] = "{0000579f-7b35-4ed3-b44c-db2a538066fe}"; },
       DecodingError::Kind::dataCorrupted, "scryfallId"},
      {"bad date", [](nlohmann::json& j) { j["lastScannedAt"] = "2025-03-01"; },
       DecodingError::Kind::dataCorrupted, "lastScannedAt"},
      {"huge id", [](nlohmann::json& j) { j["id"] = std::uint64_t(1) << 63; },
       DecodingError::Kind::dataCorrupted, "id"},
  };
  for (const auto& c : cases) {
    nlohmann::json j = good;
    c.change(j);
    try {
      decodeJson<CardRow>(j);
      // Reached only if nothing was thrown. ADD_FAILURE records the problem without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
      EXPECT_EQ(e.codingPath(), QStringList{QString::fromUtf8(c.member)}) << c.what;
      EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.member))) << c.what << ": " << e.what();
    }
  }
  // A bad record fails the array that holds it, and the path says which element.
  nlohmann::json list = nlohmann::json::array({good, good});
  // Damages the second element only, so the expected path starts with index 1.
  list[1].erase("needsReview");
  try {
    decodeJsonArray<CardRow>(list);
    ADD_FAILURE() << "array decoded";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.codingPath(), (QStringList{QStringLiteral("1"), QStringLiteral("needsReview")}));
  }
  // A value of the wrong kind is named with its article.
  const struct {
    // Holding the call in a std::function lets one loop run decoders with different result types.
    std::function<void()> decode;
    const char* text;
  } wrongKinds[] = {
      {[] { decodeJson<CardRow>(parse("[]")); }, "Expected to decode CardRow but found an array instead."},
      {[] { decodeJsonArray<CardRow>(parse("{}")); },
       "Expected to decode Array but found a dictionary instead."},
  };
  for (const auto& w : wrongKinds) {
    try {
      w.decode();
      ADD_FAILURE() << w.text << ": decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
      EXPECT_EQ(e.debugDescription(), QString::fromUtf8(w.text));
    }
  }
}

// None of these members may be absent: removing one key from either record makes decoding throw.
TEST(LibraryRecordJson, BoxAndRecognizedCardHaveOnlyRequiredMembers) {
  const Box box{3, QStringLiteral("Binder/1"), at(250ms), false};
  const nlohmann::json jb = toJson(box);
  EXPECT_EQ(jb,
            parse(R"({"id":3,"name":"Binder/1","createdAt":"2025-03-01T14:05:09Z","isUnassigned":false})"));
  // The box was created with 250 ms, which the default date text drops, so the decoded record
  // equals one made with at().
  EXPECT_EQ(decodeJson<Box>(jb), (Box{3, QStringLiteral("Binder/1"), at(), false}));
  nlohmann::json noFlag = jb;
  noFlag.erase("isUnassigned");
  EXPECT_THROW(decodeJson<Box>(noFlag), DecodingError);

  const RecognizedCard card{test::sampleUuid(),   QStringLiteral("Opt"),    QStringLiteral("xln"),
                            QStringLiteral("65"), QStringLiteral("common"), true};
  const nlohmann::json jc = toJson(card);
  EXPECT_EQ(jc.size(), 6u);
  EXPECT_EQ(decodeJson<RecognizedCard>(jc), card);
  nlohmann::json noRarity = jc;
  noRarity.erase("rarity");
  EXPECT_THROW(decodeJson<RecognizedCard>(noRarity), DecodingError);
}

// Dates are written here as a number of seconds since the start of 2001. The same coding must be
// given to both calls, because the default one reads and writes text.
TEST(LibraryRecordJson, ReferenceSecondsDatesKeepTheFraction) {
  const DateCoding dates = DateCoding::referenceSeconds();
  const CardRow r = sampleRow();
  const nlohmann::json j = toJson(r, dates);
  // 2025-03-01T14:05:09Z is 762530709 s after 2001-01-01T00:00:00Z.
  EXPECT_DOUBLE_EQ(j["firstScannedAt"].get<double>(), 762530709.0);
  // Half a second is exact in binary, so the fraction survives and the full record compares equal
  // without the correction the default coding needs.
  EXPECT_DOUBLE_EQ(j["lastScannedAt"].get<double>(), 762530709.5);
  EXPECT_EQ(decodeJson<CardRow>(j, dates), r);
}

// Reading accepts upper, lower and mixed case, but only with hyphens in the 8-4-4-4-12 places.
TEST(UuidText, StrictHyphenatedFormInEitherCase) {
  EXPECT_EQ(uuidText(test::sampleUuid()), QStringLiteral("0000579F-7B35-4ED3-B44C-DB2A538066FE"));
  EXPECT_EQ(uuidTextLower(test::sampleUuid()), QStringLiteral("0000579f-7b35-4ed3-b44c-db2a538066fe"));
  EXPECT_EQ(parseUuid(u"0000579F-7B35-4ED3-b44c-db2a538066fe"), test::sampleUuid());
  // The rejected texts are an empty one, one in braces, one without hyphens, one with the non-hex
  // digit g, and one of the right length with a hyphen in the wrong place. The last shows that
  // checking length and characters would not be enough.
  for (const char16_t* bad :
       {u"", u"{0000579f-7b35-4ed3-b44c-db2a538066fe}", u"0000579f7b354ed3b44cdb2a538066fe",
        u"0000579f-7b35-4ed3-b44c-db2a538066fg", u"0000579f-7b35-4ed3-b44cdb2a-538066fe"})
    EXPECT_FALSE(parseUuid(QStringView(bad))) << QString::fromUtf16(bad).toStdString();
}

}  // namespace
}  // namespace qm
