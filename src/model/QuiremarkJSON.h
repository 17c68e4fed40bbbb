#pragma once

#include "model/JsonCoding.h"
#include "model/Timestamp.h"

#include <QByteArray>

#include <vector>

// The JSON coders of the sync server channel: dates as ISO-8601 text in UTC with whole
// seconds, keys sorted, compact output, "/" escaped; dates read with or without a fraction.
namespace qm::QuiremarkJSON {

class Encoder {
 public:
  const DateCoding& dates() const { return dates_; }

  template <class T>
  QByteArray encode(const T& value) const {
    return encodeValue(toJson(value, dates_));
  }
  // Throws EncodingError for a floating-point value that is not finite.
  QByteArray encodeValue(const nlohmann::json& value) const;

 private:
  DateCoding dates_ = DateCoding::iso8601();
};

class Decoder {
 public:
  const DateCoding& dates() const { return dates_; }

  // Throw DecodingError naming the member that failed.
  template <class T>
  T decode(const QByteArray& data) const {
    const nlohmann::json root = parse(data);
    return JsonReader(root, dates_).as<T>();
  }
  template <class T>
  std::vector<T> decodeArray(const QByteArray& data) const {
    const nlohmann::json root = parse(data);
    return JsonReader(root, dates_).asArray<T>();
  }

  // The JSON value of `data`; dataCorrupted when it is not JSON.
  static nlohmann::json parse(const QByteArray& data);

 private:
  DateCoding dates_ = DateCoding::iso8601();
};

// A new encoder for each call.
Encoder makeEncoder();
inline Encoder encoder() { return makeEncoder(); }
Decoder decoder();

// The date rule: a text in ISO-8601 with a fraction, else without; any other text fails
// with dataCorrupted "Invalid ISO 8601 date: " followed by the text as received.
Timestamp decodeISO8601Date(const JsonReader& value);

}  // namespace qm::QuiremarkJSON
