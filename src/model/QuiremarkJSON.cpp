/*
 * Joins the JSON parser, the compact writer and the ISO date rule into the coders for the sync
 * channel.
 */
#include "model/QuiremarkJSON.h"

#include "model/Iso8601.h"
#include "model/JsonWriter.h"

namespace qm::QuiremarkJSON {

QByteArray Encoder::encodeValue(const nlohmann::json& value) const {
  return QByteArray::fromStdString(JsonWriter::compact(value));
}

nlohmann::json Decoder::parse(const QByteArray& data) {
  try {
    return nlohmann::json::parse(data.begin(), data.end());
  } catch (const nlohmann::json::exception&) {
    // Parser exceptions are translated here, so callers handle one error type. The path is empty
    // because no member has been reached.
    throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                        QStringLiteral("The given data was not valid JSON."));
  }
}

Encoder makeEncoder() { return Encoder(); }

Decoder decoder() { return Decoder(); }

Timestamp decodeISO8601Date(const JsonReader& value) {
  // A date that is not a string fails here as a type mismatch, before either form is tried.
  const QString text = value.as<QString>();
  if (auto t = Iso8601::parseWithFraction(text)) return *t;
  if (auto t = Iso8601::parseWithoutFraction(text)) return *t;
  value.failDataCorrupted(Iso8601::invalidDateMessage(text));
}

}  // namespace qm::QuiremarkJSON
