/*
 * Turns a queued card change into its JSON payload and back, with both directions using the same
 * date coding.
 */
#include "sync/Mutation.h"

#include "model/JsonWriter.h"
#include "model/QuiremarkJSON.h"

namespace qm {

QByteArray Mutation::encode() const {
  const nlohmann::json payload{{"upsertCard", {{"_0", toJson(card_, DateCoding::referenceSeconds())}}}};
  return QByteArray::fromStdString(JsonWriter::compact(payload));
}

Mutation Mutation::decode(const QByteArray& payload) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(payload);
  const JsonReader reader(root, DateCoding::referenceSeconds());
  // Checked on the root before the reader descends, so an array, a scalar or an object without
  // this member gets this error.
  if (!root.is_object() || !root.contains("upsertCard"))
    throw DecodingError(DecodingError::Kind::typeMismatch, {},
                        QStringLiteral("Invalid number of keys found, expected one."));
  const JsonReader value = reader.member("upsertCard");
  value.requireObject("Mutation");
  return Mutation(value.member("_0").as<CardRow>());
}

}  // namespace qm
