#pragma once

#include "model/CardRow.h"
#include "platform/pg/PgTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace qm {

// One change of the user's cards that is still to reach the sync server. There is one kind:
// a card to send to the server's card upsert.
class Mutation {
 public:
  static Mutation upsertCard(CardRow card) { return Mutation(std::move(card)); }

  // Stored beside the payload in the queue.
  QString kind() const { return QStringLiteral("card_upsert"); }
  const CardRow& card() const { return card_; }

  // The queue's payload: {"upsertCard":{"_0":<card>}}, dates as seconds since
  // 2001-01-01T00:00:00Z. Throws EncodingError for a price that is not finite.
  QByteArray encode() const;
  // Throws DecodingError; other top-level members than "upsertCard" are ignored.
  static Mutation decode(const QByteArray& payload);

  bool operator==(const Mutation&) const = default;

 private:
  explicit Mutation(CardRow card) : card_(std::move(card)) {}
  CardRow card_;
};

// A queued Mutation with its queue bookkeeping.
struct PendingMutation {
  std::int64_t id = 0;
  Mutation mutation;
  pg::Timestamp createdAt{};
  std::int64_t attempts = 0;
  std::optional<QString> lastError;

  bool operator==(const PendingMutation&) const = default;
};

}  // namespace qm
