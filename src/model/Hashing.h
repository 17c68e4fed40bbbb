#pragma once

#include "model/Timestamp.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Field-by-field hashing for the value records, consistent with their defaulted equality.
namespace qm::hashing {

inline void combine(std::size_t& seed, std::size_t h) {
  seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t of(const QString& v) { return ::qHash(v); }
inline std::size_t of(const QUuid& v) { return ::qHash(v); }
inline std::size_t of(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
inline std::size_t of(bool v) { return v ? 0x51ed27u : 0x2c1b3cu; }
// 0.0 and -0.0 compare equal, so they must hash alike.
inline std::size_t of(double v) { return v == 0.0 ? 0u : std::hash<double>{}(v); }
inline std::size_t of(Timestamp v) { return of(std::int64_t(v.time_since_epoch().count())); }

template <class T>
std::size_t of(const std::optional<T>& v) {
  return v ? of(*v) * 31u + 1u : 0x7f4a7c15u;
}

template <class... T>
std::size_t all(std::size_t seed, const T&... values) {
  (combine(seed, of(values)), ...);
  return seed;
}

}  // namespace qm::hashing
