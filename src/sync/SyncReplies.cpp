/*
 * Decodes the server's reply bodies into typed values. The public functions pick a type and pass
 * the body to one() or many(), which run the JSON decoder inside decodeOrThrow() so that callers
 * meet a single error type. The as() specialisations hold the field rules for the reply types.
 */
#include "sync/SyncReplies.h"

#include "model/QuiremarkJSON.h"
#include "sync/APIError.h"

namespace qm {

namespace {

struct OkReply {
  bool ok = false;
};

}  // namespace

// The specialisations must stand ahead of the functions that decode these types, since C++ wants
// them declared before a use that would instantiate the template. A reply without an id fails.
template <>
MeResponse JsonReader::as<MeResponse>() const {
  requireObject("MeResponse");
  return MeResponse{required<std::int64_t>("id"), optional<QString>("email"),
                    optional<QString>("displayName")};
}

template <>
HealthStatus JsonReader::as<HealthStatus>() const {
  requireObject("HealthStatus");
  return HealthStatus{required<QString>("status"), required<QString>("service")};
}

template <>
OkReply JsonReader::as<OkReply>() const {
  requireObject("OK");
  return OkReply{required<bool>("ok")};
}

namespace SyncReplies {

namespace {

// Translates DecodingError alone; other exceptions pass through unchanged.
template <class F>
auto decodeOrThrow(F&& decode) -> decltype(decode()) {
  try {
    return decode();
  } catch (const DecodingError& e) {
    throw APIError::decoding(e.text());
  }
}

template <class T>
T one(const QByteArray& body) {
  return decodeOrThrow([&] { return QuiremarkJSON::decoder().decode<T>(body); });
}

template <class T>
std::vector<T> many(const QByteArray& body) {
  return decodeOrThrow([&] { return QuiremarkJSON::decoder().decodeArray<T>(body); });
}

}  // namespace

std::vector<CardRow> cardPage(const QByteArray& body) { return many<CardRow>(body); }
CardRow card(const QByteArray& body) { return one<CardRow>(body); }
AuthSession session(const QByteArray& body) { return one<AuthSession>(body); }
// A false value is a valid answer and is returned; a missing one throws.
bool ok(const QByteArray& body) { return one<OkReply>(body).ok; }
MeResponse me(const QByteArray& body) { return one<MeResponse>(body); }
HealthStatus health(const QByteArray& body) { return one<HealthStatus>(body); }
std::vector<Deck> decks(const QByteArray& body) { return many<Deck>(body); }
std::vector<DeckCard> deckCards(const QByteArray& body) { return many<DeckCard>(body); }

}  // namespace SyncReplies

}  // namespace qm
