#pragma once

#include "platform/pg/PgTypes.h"

#include <libpq-fe.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace qm::pg {

// Decoders of one column. Supported: std::int64_t (int8, also int4/int2), QString and
// std::string (text, varchar), bool, QUuid, Timestamp, double (float8, float4, numeric),
// and std::optional of each (NULL reads as nullopt). Any other column type, or NULL in a
// non-optional column, throws DecodeError naming the column.
template <typename T>
struct ColumnDecoder;

class Row;

// The rows of one statement, read in full before the call returns.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r);

  int size() const;
  bool empty() const { return size() == 0; }
  int columns() const;
  Row operator[](int row) const;
  // Rows affected by a writing statement (INSERT/UPDATE/DELETE); 0 when not applicable.
  std::int64_t affectedRows() const;

  // Every row decoded by position into the given types; the first row that fails throws,
  // and no partial result is returned.
  template <typename... Ts>
  std::vector<std::tuple<Ts...>> decode() const;

  // The single value of the first row, or nullopt when there is no row.
  template <typename T>
  std::optional<T> scalar() const;

  PGresult* raw() const { return res_.get(); }

 private:
  template <typename... Ts, std::size_t... I>
  static std::tuple<Ts...> decodeRow(const Row& row, std::index_sequence<I...>) {
    return std::tuple<Ts...>{ColumnDecoder<Ts>::decode(row, int(I))...};
  }

  std::shared_ptr<PGresult> res_;
};

class Row {
 public:
  Row(const Result* result, int row) : result_(result), row_(row) {}
  template <typename T>
  T get(int column) const {
    return ColumnDecoder<T>::decode(*this, column);
  }
  bool isNull(int column) const;
  Oid type(int column) const;
  std::string text(int column) const;  // raw text form of the value
  std::string columnName(int column) const;
  int columns() const;

 private:
  const Result* result_;
  int row_;
};

[[noreturn]] void throwDecode(const Row& row, int column, const std::string& why);
void expectType(const Row& row, int column, std::initializer_list<Oid> accepted, const char* what);

template <>
struct ColumnDecoder<std::int64_t> {
  static std::int64_t decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<QString> {
  static QString decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<std::string> {
  static std::string decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<bool> {
  static bool decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<QUuid> {
  static QUuid decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<Timestamp> {
  static Timestamp decode(const Row& r, int c);
};
template <>
struct ColumnDecoder<double> {
  static double decode(const Row& r, int c);
};
template <typename T>
struct ColumnDecoder<std::optional<T>> {
  static std::optional<T> decode(const Row& r, int c) {
    if (r.isNull(c)) return std::nullopt;
    return ColumnDecoder<T>::decode(r, c);
  }
};

template <typename... Ts>
std::vector<std::tuple<Ts...>> Result::decode() const {
  std::vector<std::tuple<Ts...>> out;
  const int n = size();
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    Row row((*this)[i]);
    if (row.columns() < static_cast<int>(sizeof...(Ts)))
      throwDecode(row, row.columns(), "row has fewer columns than expected");
    out.push_back(decodeRow<Ts...>(row, std::index_sequence_for<Ts...>{}));
  }
  return out;
}

template <typename T>
std::optional<T> Result::scalar() const {
  if (empty()) return std::nullopt;
  return (*this)[0].template get<T>(0);
}

}  // namespace qm::pg
