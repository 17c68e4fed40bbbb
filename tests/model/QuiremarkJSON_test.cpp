/*
 * Checks the JSON coders in both directions: parsing and printing of ISO 8601 dates, the wire form
 * of AuthSession and CardRow, and the exact text that JsonWriter produces. Failures are judged by
 * the kind, description and coding path carried by the exception. In those tests an ADD_FAILURE
 * follows the call that has to throw, so a call that quietly succeeds is reported too.
 */
#include "model/QuiremarkJSON.h"
#include "ModelSamples.h"
#include "model/AuthSession.h"
#include "model/CardRow.h"
#include "model/Iso8601.h"
#include "model/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace qm {
namespace {

using test::at;
using namespace std::chrono_literals;

// Wraps the text in a JSON string value, so the date tables go through the decoder's own date
// function and see its errors unchanged.
Timestamp decodeDate(const std::string& text) {
  const nlohmann::json v = text;
  return QuiremarkJSON::decodeISO8601Date(JsonReader(v, DateCoding::iso8601()));
}

// The offset is subtracted to reach UTC: 09:35:09.250-04:30 becomes 14:05:09.250. Fraction digits
// past the sixth are cut, so .123456789 gives 123456 microseconds. The last two rows are the ends
// of the range: the first instant of year 1 and the last microsecond of year 9999.
TEST(Iso8601Dates, AcceptedForms) {
  const struct {
    const char* text;
    Timestamp expected;
  } cases[] = {
      {"2025-03-01T14:05:09Z", at()},
      {"2025-03-01T14:05:09.123Z", at(123ms)},
      {"2025-03-01T14:05:09.5Z", at(500ms)},
      {"2025-03-01T14:05:09.123456789Z", at(123456us)},
      {"2025-03-01T16:05:09+02:00", at()},
      {"2025-03-01T09:35:09.250-04:30", at(250ms)},
      {"2024-02-29T00:00:00Z", Timestamp{std::chrono::sys_days{2024y / 2 / 29}}},
      {"1969-12-31T23:59:59Z", Timestamp{-1s}},
      {"0001-01-01T01:00:00+01:00", Timestamp{std::chrono::sys_days{1y / 1 / 1}}},
      {"9999-12-31T23:59:59.999999Z", Timestamp{std::chrono::sys_days{10000y / 1 / 1}} - 1us},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeDate(c.text), c.expected) << c.text;
}

// The offset can push a date over either end: 0001-01-01T00:30 at +01:00 is 23:30 in year 0, and
// 9999-12-31T23:30 at -01:00 is 00:30 in year 10000. The other rows each break one point of the
// form, such as the colon in the offset, the seconds or a real calendar day.
TEST(Iso8601Dates, RejectedFormsNameTheText) {
  for (const char* text :
       {"2025-03-01", "2025-03-01 14:05:09Z", "2025-03-01T14:05:09", "2025-03-01t14:05:09z",
        "2025-03-01T14:05:09.Z", "2025-03-01T14:05Z", "2025-02-29T14:05:09Z", "2025-13-01T14:05:09Z",
        "2025-03-01T24:00:00Z", "2025-03-01T14:05:60Z", "2025-03-01T14:05:09+0200", "2025-03-01T14:05:09+02",
        "2025-03-01T14:05:09Z ", " 2025-03-01T14:05:09Z", "20250301T140509Z", "",
        // outside the years 0001 to 9999 once the offset is applied: no four-digit text for it
        "0000-01-01T00:00:00+01:00", "0000-06-01T00:00:00Z", "0001-01-01T00:30:00+01:00",
        "9999-12-31T23:30:00-01:00"}) {
    try {
      decodeDate(text);
      ADD_FAILURE() << text << " decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted) << text;
      EXPECT_EQ(e.debugDescription(), QStringLiteral("Invalid ISO 8601 date: ") + QString::fromUtf8(text));
    }
  }
  // A value that is no string fails by its type, which keeps it apart from a string with bad text.
  const nlohmann::json number = 762530709;
  try {
    QuiremarkJSON::decodeISO8601Date(JsonReader(number, DateCoding::iso8601()));
    ADD_FAILURE() << "number decoded";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
  }
}

// The fraction is dropped towards the past, not towards zero: -1500 ms is 23:59:58.5 and prints as
// :58, where cutting towards zero would print :59.
TEST(Iso8601Dates, FormatDropsTheFraction) {
  EXPECT_EQ(Iso8601::format(at(999999us)), QStringLiteral("2025-03-01T14:05:09Z"));
  EXPECT_EQ(Iso8601::format(Timestamp{-1500ms}), QStringLiteral("1969-12-31T23:59:58Z"));
  EXPECT_EQ(Iso8601::format(Timestamp{std::chrono::sys_days{1y / 1 / 1}}),
            QStringLiteral("0001-01-01T00:00:00Z"));
}

// The expected bytes fix three rules of the encoder: keys are sorted, a slash is escaped, and an
// absent email is left out instead of being written as null.
TEST(QuiremarkJSONCoders, AuthSessionWireForm) {
  const auto encoder = QuiremarkJSON::makeEncoder();
  EXPECT_EQ(encoder.encode(AuthSession{QStringLiteral("tok/1"), 42, std::nullopt}),
            QByteArray(R"({"token":"tok\/1","userID":42})"));
  EXPECT_EQ(encoder.encode(AuthSession{QStringLiteral("t"), 42, QStringLiteral("a@b.example")}),
            QByteArray(R"({"email":"a@b.example","token":"t","userID":42})"));

  // Decoding is more lenient than encoding: a null email counts as absent, and an unknown key is
  // ignored.
  const auto decoder = QuiremarkJSON::decoder();
  EXPECT_EQ(decoder.decode<AuthSession>(R"({"token":"t","userID":7,"email":null,"extra":[1]})"),
            (AuthSession{QStringLiteral("t"), 7, std::nullopt}));
  EXPECT_EQ(decoder.decode<AuthSession>(R"({"token":"t","userID":7,"email":"x@y.example"})").email,
            QStringLiteral("x@y.example"));

  // Numbers are not converted: "7" and 7.5 both fail as a userID. Text that is not JSON is
  // dataCorrupted, while valid JSON of the wrong shape, such as [], is a typeMismatch.
  const struct {
    const char* body;
    DecodingError::Kind kind;
  } bad[] = {
      {R"({"userID":7})", DecodingError::Kind::keyNotFound},
      {R"({"token":"t"})", DecodingError::Kind::keyNotFound},
      {R"({"token":"t","userID":"7"})", DecodingError::Kind::typeMismatch},
      {R"({"token":"t","userID":7.5})", DecodingError::Kind::typeMismatch},
      {R"({"token":"t","userID":7,"email":3})", DecodingError::Kind::typeMismatch},
      {R"({"token":"t",)", DecodingError::Kind::dataCorrupted},
      {R"([])", DecodingError::Kind::typeMismatch},
  };
  for (const auto& b : bad) {
    try {
      decoder.decode<AuthSession>(QByteArray(b.body));
      ADD_FAILURE() << b.body << " decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind(), b.kind) << b.body;
    }
  }
}

// Encoding writes whole seconds, so 14:05:09.123 comes back as 14:05:09 and the row is not equal
// to the one sent.
TEST(QuiremarkJSONCoders, RecordDatesRoundTripAtWholeSeconds) {
  CardRow r = test::sampleRow();
  r.firstScannedAt = at(123ms);
  const QByteArray body = QuiremarkJSON::encoder().encode(std::vector<CardRow>{r});
  EXPECT_TRUE(body.contains(R"("firstScannedAt":"2025-03-01T14:05:09Z")")) << body.toStdString();
  EXPECT_FALSE(body.contains('\n'));
  const auto back = QuiremarkJSON::decoder().decodeArray<CardRow>(body);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].firstScannedAt, at());

  // A reply with fractional seconds keeps them.
  auto j = nlohmann::json::parse(body.toStdString());
  // The fraction is patched into the parsed body, because the encoder itself never writes one.
  j[0]["lastScannedAt"] = "2025-03-01T14:05:09.123Z";
  const auto withFraction =
      QuiremarkJSON::decoder().decodeArray<CardRow>(QByteArray::fromStdString(j.dump()));
  EXPECT_EQ(withFraction[0].lastScannedAt, at(123ms));

  j[0]["lastScannedAt"] = "2025-03-01 14:05:09Z";
  try {
    QuiremarkJSON::decoder().decodeArray<CardRow>(QByteArray::fromStdString(j.dump()));
    ADD_FAILURE() << "decoded";
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.debugDescription(), QStringLiteral("Invalid ISO 8601 date: 2025-03-01 14:05:09Z"));
    // The path starts with the index in the array, then names the key.
    EXPECT_EQ(e.codingPath().join(u'.'), QStringLiteral("0.lastScannedAt"));
  }
}

// JSON has no text for infinity, so the encoder throws and names the field.
TEST(QuiremarkJSONCoders, NonFiniteNumberFailsTheEncoding) {
  CardRow r = test::sampleRow();
  r.priceUSD = std::numeric_limits<double>::infinity();
  try {
    QuiremarkJSON::encoder().encode(r);
    ADD_FAILURE() << "encoded";
  } catch (const EncodingError& e) {
    EXPECT_EQ(e.codingPath(), QStringList{QStringLiteral("priceUSD")});
  }
}

// Keys sort by code, which puts "B" before "a". 18446744073709551615 is the largest unsigned
// 64-bit value and would lose digits as a double. Control characters are escaped, while é and 𝄞
// stay as they are.
TEST(JsonWriterForms, EscapesSortsAndKeepsNumberKinds) {
  const auto value = nlohmann::json::parse(
      R"({"b":[1,-2,2.5,true,null,{}],"a":"q\"\\/\u0001\t\n\r\b\fé𝄞","B":18446744073709551615,"d":1e300,"c":[]})");
  EXPECT_EQ(JsonWriter::compact(value),
            "{\"B\":18446744073709551615,\"a\":\"q\\\"\\\\\\/"
            "\\u0001\\t\\n\\r\\b\\fé𝄞\",\"b\":[1,-2,2.5,true,null,{}],"
            "\"c\":[],\"d\":1e+300}");
  // The pretty form indents by two spaces and puts a space on both sides of the colon.
  EXPECT_EQ(JsonWriter::pretty(nlohmann::json::parse(R"({"k":[1,{"x":0.5}]})")),
            "{\n  \"k\" : [\n    1,\n    {\n      \"x\" : 0.5\n    }\n  ]\n}");
}

}  // namespace
}  // namespace qm
