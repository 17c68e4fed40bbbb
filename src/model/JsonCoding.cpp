/*
 * Moves values between JSON and typed fields, turning a failure into an error that names the
 * member where it happened. A reader is a view of one JSON value plus its path; stepping to a
 * member or element yields a new reader with a longer path, and the typed reads check the JSON
 * type before fetching. Dates go through the date coding that readers and writers carry, so the
 * form is chosen once at the top. Readers only point at their JSON, which must outlive them.
 */
#include "model/JsonCoding.h"

#include "model/Iso8601.h"
#include "model/QuiremarkJSON.h"
#include "model/UuidText.h"

#include <cmath>
#include <limits>

namespace qm {

namespace {

// A path of "cards", "0", "name" adds " (at cards.0.name)"; a failure at the root adds nothing.
std::string errorText(const QStringList& path, const QString& description) {
  QString text = description;
  if (!path.isEmpty()) text += QStringLiteral(" (at %1)").arg(path.join(u'.'));
  return text.toStdString();
}

// The kind of a JSON value with its article, as the error texts read it ("an array").
const char* jsonTypeName(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return "a bool";
    case T::number_integer:
    case T::number_unsigned:
    case T::number_float:
      return "a number";
    case T::string:
      return "a string";
    case T::array:
      return "an array";
    case T::object:
      return "a dictionary";
    default:
      return "a value";
  }
}

// 2001-01-01T00:00:00Z, the reference date of the number form of dates.
constexpr std::chrono::seconds kReferenceDate{978307200};

}  // namespace

// The base class is initialised first, so the message is built from the path and description
// before they are moved into the members.
DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription)
    : std::runtime_error(errorText(codingPath, debugDescription)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

EncodingError::EncodingError(QStringList codingPath, QString debugDescription)
    : std::runtime_error(errorText(codingPath, debugDescription)),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

nlohmann::json DateCoding::encode(Timestamp t) const {
  switch (form_) {
    case Form::iso8601:
      return Iso8601::format(t).toStdString();
    case Form::referenceSeconds:
      // The difference is in microseconds, so a time 1.5 seconds after the reference date gives
      // 1500000 / 1e6 = 1.5. Earlier times come out negative.
      return double((t.time_since_epoch() - kReferenceDate).count()) / 1e6;
  }
  return nullptr;
}

Timestamp DateCoding::decode(const nlohmann::json& value, const QStringList& codingPath) const {
  // This reader keeps the caller's path, so a failure in either form is reported at the member
  // being decoded.
  JsonReader reader(value, *this, codingPath);
  switch (form_) {
    case Form::iso8601:
      return QuiremarkJSON::decodeISO8601Date(reader);
    case Form::referenceSeconds: {
      const double secs = reader.as<double>();
      // Rounding keeps a product that lands just under a whole microsecond from losing that
      // microsecond in the integer conversion.
      const double micros = std::round(secs * 1e6);
      // The check must precede the conversion, which is undefined for a double outside the integer
      // range. The 9.0e18 limit lies below the 64-bit maximum of about 9.22e18, leaving room to
      // add the reference date, about 9.8e14 microseconds.
      if (!std::isfinite(micros) || std::abs(micros) > 9.0e18)
        reader.failDataCorrupted(QStringLiteral("Date out of range."));
      return Timestamp{std::chrono::microseconds{std::int64_t(micros)} + kReferenceDate};
    }
  }
  reader.failDataCorrupted(QStringLiteral("Unknown date form."));
}

JsonReader::JsonReader(const nlohmann::json& value, DateCoding dates, QStringList codingPath)
    : value_(&value), dates_(dates), path_(std::move(codingPath)) {}

void JsonReader::failTypeMismatch(const char* expected) const {
  // Null gets its own kind, so callers can tell an empty member from one of the wrong type.
  if (value_->is_null()) {
    throw DecodingError(
        DecodingError::Kind::valueNotFound, path_,
        QStringLiteral("Expected %1 value but found null instead.").arg(QLatin1String(expected)));
  }
  throw DecodingError(DecodingError::Kind::typeMismatch, path_,
                      QStringLiteral("Expected to decode %1 but found %2 instead.")
                          .arg(QLatin1String(expected), QLatin1String(jsonTypeName(*value_))));
}

void JsonReader::failDataCorrupted(const QString& description) const {
  throw DecodingError(DecodingError::Kind::dataCorrupted, path_, description);
}

void JsonReader::requireObject(const char* typeName) const {
  if (!value_->is_object()) failTypeMismatch(typeName);
}

void JsonReader::requireArray() const {
  if (!value_->is_array()) failTypeMismatch("Array");
}

bool JsonReader::hasValue(const char* key) const {
  // A value that is not an object counts as having no members, so an optional read from it gives
  // nothing instead of failing.
  if (!value_->is_object()) return false;
  auto it = value_->find(key);
  return it != value_->end() && !it->is_null();
}

JsonReader JsonReader::member(const char* key) const {
  requireObject("Dictionary");
  // The path is extended before the lookup, so a keyNotFound error names the missing key as well
  // as its parents.
  QStringList path = path_;
  path.append(QString::fromUtf8(key));
  auto it = value_->find(key);
  if (it == value_->end()) {
    throw DecodingError(DecodingError::Kind::keyNotFound, path,
                        QStringLiteral("No value associated with key \"%1\".").arg(QString::fromUtf8(key)));
  }
  return JsonReader(*it, dates_, std::move(path));
}

// Needs an array and an index below its size, because the const subscript does not report a bad
// index. asArray ensures both.
JsonReader JsonReader::element(std::size_t index) const {
  QStringList path = path_;
  path.append(QString::number(index));
  return JsonReader((*value_)[index], dates_, std::move(path));
}

template <>
QString JsonReader::as<QString>() const {
  if (!value_->is_string()) failTypeMismatch("String");
  return QString::fromStdString(value_->get_ref<const std::string&>());
}

template <>
std::int64_t JsonReader::as<std::int64_t>() const {
  // The parser stores non-negative integers as unsigned, so these are range-checked first:
  // 9223372036854775807 passes and 9223372036854775808 fails as corrupt data.
  if (value_->is_number_unsigned()) {
    const auto v = value_->get<std::uint64_t>();
    if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      failDataCorrupted(QStringLiteral("Number %1 does not fit in Int64.").arg(v));
    return std::int64_t(v);
  }
  // Only negative or signed-built integers get past this point; a number with a fraction part,
  // even 3.0, is a type mismatch.
  if (!value_->is_number_integer()) failTypeMismatch("Int64");
  return value_->get<std::int64_t>();
}

template <>
bool JsonReader::as<bool>() const {
  if (!value_->is_boolean()) failTypeMismatch("Bool");
  return value_->get<bool>();
}

template <>
double JsonReader::as<double>() const {
  // Integers are accepted too, so 5 reads as 5.0. JsonWriter relies on this, as it writes whole
  // doubles without a point.
  if (!value_->is_number()) failTypeMismatch("Double");
  return value_->get<double>();
}

template <>
QUuid JsonReader::as<QUuid>() const {
  // Reading the text first makes a non-string a type mismatch, while a string that is not a UUID
  // is corrupt data.
  const QString text = as<QString>();
  auto id = parseUuid(text);
  if (!id) failDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
  return *id;
}

template <>
Timestamp JsonReader::as<Timestamp>() const {
  return dates_.decode(*value_, path_);
}

// Putting the same key again replaces the earlier value, here and in the other overloads.
void JsonObjectWriter::put(const char* key, const QString& v) { object_[key] = v.toStdString(); }
void JsonObjectWriter::put(const char* key, std::int64_t v) { object_[key] = v; }
void JsonObjectWriter::put(const char* key, bool v) { object_[key] = v; }
void JsonObjectWriter::put(const char* key, double v) { object_[key] = v; }
void JsonObjectWriter::put(const char* key, const QUuid& v) { object_[key] = uuidText(v).toStdString(); }
void JsonObjectWriter::put(const char* key, Timestamp v) { object_[key] = dates_.encode(v); }
// Takes a value that is already built, such as a nested list. A null passed here is stored as
// null, unlike an absent optional given to putIfPresent.
void JsonObjectWriter::put(const char* key, nlohmann::json v) { object_[key] = std::move(v); }

}  // namespace qm
