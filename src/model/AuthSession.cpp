/*
 * Hashes a session and maps it to and from a JSON object. The key texts are spelled out in both
 * the writer and the reader, so a renamed key must change in both.
 */
#include "model/AuthSession.h"

namespace qm {

std::size_t qHash(const AuthSession& s, std::size_t seed) noexcept {
  return hashing::all(seed, s.token, s.userID, s.email);
}

nlohmann::json toJson(const AuthSession& s, const DateCoding& dates) {
  JsonObjectWriter w(dates);
  w.put("token", s.token);
  w.put("userID", s.userID);
  w.putIfPresent("email", s.email);
  return w.take();
}

template <>
AuthSession JsonReader::as<AuthSession>() const {
  requireObject("AuthSession");
  return AuthSession{required<QString>("token"), required<std::int64_t>("userID"),
                     optional<QString>("email")};
}

}  // namespace qm
