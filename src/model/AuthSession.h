#pragma once

#include "model/Hashing.h"
#include "model/JsonCoding.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

// The sync server's session, as returned by sign-up, sign-in and password reset.
struct AuthSession {
  QString token;
  std::int64_t userID = 0;
  std::optional<QString> email;

  bool operator==(const AuthSession&) const = default;
};

std::size_t qHash(const AuthSession& session, std::size_t seed = 0) noexcept;

nlohmann::json toJson(const AuthSession& session, const DateCoding& dates = DateCoding::iso8601());
template <>
AuthSession JsonReader::as<AuthSession>() const;

}  // namespace qm

template <>
struct std::hash<qm::AuthSession> {
  std::size_t operator()(const qm::AuthSession& v) const noexcept { return qm::qHash(v); }
};
