#pragma once

#include "model/AuthSession.h"
#include "model/CardRow.h"
#include "model/Deck.h"
#include "model/DeckCard.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// The signed-in account as the server describes it.
struct MeResponse {
  std::int64_t id = 0;
  std::optional<QString> email;
  std::optional<QString> displayName;
  bool operator==(const MeResponse&) const = default;
};

struct HealthStatus {
  QString status;
  QString service;
  bool operator==(const HealthStatus&) const = default;
};

// The decoders of the sync server's 2xx reply bodies, with the channel's date rule. Each
// throws APIError::decoding with the decoder's text; none trusts anything in the bytes.
namespace SyncReplies {

std::vector<CardRow> cardPage(const QByteArray& body);
CardRow card(const QByteArray& body);
AuthSession session(const QByteArray& body);
// The reset request's {"ok": …}.
bool ok(const QByteArray& body);
MeResponse me(const QByteArray& body);
HealthStatus health(const QByteArray& body);
std::vector<Deck> decks(const QByteArray& body);
std::vector<DeckCard> deckCards(const QByteArray& body);

}  // namespace SyncReplies

}  // namespace qm
