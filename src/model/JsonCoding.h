#pragma once

#include "model/Timestamp.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

// Why a JSON value could not be read into a record. The coding path names the member (and
// array index) where reading stopped, so callers can tell which member was wrong.
class DecodingError : public std::runtime_error {
 public:
  enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

  DecodingError(Kind kind, QStringList codingPath, QString debugDescription);

  Kind kind() const { return kind_; }
  const QStringList& codingPath() const { return codingPath_; }
  const QString& debugDescription() const { return debugDescription_; }
  QString text() const { return QString::fromUtf8(what()); }

 private:
  Kind kind_;
  QStringList codingPath_;
  QString debugDescription_;
};

// A value JSON cannot hold (a floating-point number that is not finite).
class EncodingError : public std::runtime_error {
 public:
  EncodingError(QStringList codingPath, QString debugDescription);

  const QStringList& codingPath() const { return codingPath_; }
  const QString& debugDescription() const { return debugDescription_; }
  QString text() const { return QString::fromUtf8(what()); }

 private:
  QStringList codingPath_;
  QString debugDescription_;
};

// How a coder writes and reads timestamps.
class DateCoding {
 public:
  enum class Form {
    // ISO-8601 internet date-time in UTC, whole seconds, "Z"; read with or without a fraction.
    iso8601,
    // A JSON number of seconds since 2001-01-01T00:00:00Z, fraction included.
    referenceSeconds,
  };

  static DateCoding iso8601() { return DateCoding(Form::iso8601); }
  static DateCoding referenceSeconds() { return DateCoding(Form::referenceSeconds); }

  Form form() const { return form_; }
  nlohmann::json encode(Timestamp t) const;
  // Throws DecodingError at `codingPath`.
  Timestamp decode(const nlohmann::json& value, const QStringList& codingPath) const;

 private:
  explicit DateCoding(Form f) : form_(f) {}
  Form form_;
};

// Reads one JSON value at a known coding path. Records specialise `as<T>()`.
class JsonReader {
 public:
  JsonReader(const nlohmann::json& value, DateCoding dates, QStringList codingPath = {});

  const nlohmann::json& value() const { return *value_; }
  const DateCoding& dates() const { return dates_; }
  const QStringList& codingPath() const { return path_; }

  // Fails with typeMismatch unless the value is an object.
  void requireObject(const char* typeName) const;
  // The member `key`; keyNotFound when it is missing. Call requireObject first.
  JsonReader member(const char* key) const;
  // True when the member exists and is not null.
  bool hasValue(const char* key) const;

  template <class T>
  T as() const;

  template <class T>
  std::vector<T> asArray() const {
    requireArray();
    std::vector<T> out;
    out.reserve(value_->size());
    for (std::size_t i = 0; i < value_->size(); ++i) out.push_back(element(i).as<T>());
    return out;
  }

  template <class T>
  T required(const char* key) const {
    return member(key).as<T>();
  }
  template <class T>
  std::vector<T> requiredArray(const char* key) const {
    return member(key).asArray<T>();
  }
  // A missing member or a null gives nothing.
  template <class T>
  std::optional<T> optional(const char* key) const {
    if (!hasValue(key)) return std::nullopt;
    return member(key).as<T>();
  }

  [[noreturn]] void failTypeMismatch(const char* expected) const;
  [[noreturn]] void failDataCorrupted(const QString& description) const;

 private:
  void requireArray() const;
  JsonReader element(std::size_t index) const;

  const nlohmann::json* value_;
  DateCoding dates_;
  QStringList path_;
};

template <>
QString JsonReader::as<QString>() const;
template <>
std::int64_t JsonReader::as<std::int64_t>() const;
template <>
bool JsonReader::as<bool>() const;
template <>
double JsonReader::as<double>() const;
template <>
QUuid JsonReader::as<QUuid>() const;
template <>
Timestamp JsonReader::as<Timestamp>() const;

// Builds one JSON object for a record, member by member.
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(const DateCoding& dates) : dates_(dates), object_(nlohmann::json::object()) {}

  void put(const char* key, const QString& v);
  void put(const char* key, std::int64_t v);
  void put(const char* key, bool v);
  void put(const char* key, double v);
  void put(const char* key, const QUuid& v);  // upper-case hyphenated text
  void put(const char* key, Timestamp v);
  void put(const char* key, nlohmann::json v);
  void put(const char* key, const char* v) = delete;  // would silently pick the bool overload

  // Absent values are left out, never written as null.
  template <class T>
  void putIfPresent(const char* key, const std::optional<T>& v) {
    if (v) put(key, *v);
  }

  nlohmann::json take() { return std::move(object_); }

 private:
  DateCoding dates_;
  nlohmann::json object_;
};

template <class T>
nlohmann::json toJson(const std::vector<T>& values, const DateCoding& dates = DateCoding::iso8601()) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& v : values) out.push_back(toJson(v, dates));
  return out;
}

// Reads a whole record (or list of records) from a JSON value.
template <class T>
T decodeJson(const nlohmann::json& value, const DateCoding& dates = DateCoding::iso8601()) {
  return JsonReader(value, dates).as<T>();
}
template <class T>
std::vector<T> decodeJsonArray(const nlohmann::json& value, const DateCoding& dates = DateCoding::iso8601()) {
  return JsonReader(value, dates).asArray<T>();
}

}  // namespace qm
