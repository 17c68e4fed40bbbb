#pragma once

#include "catalogue/BulkDataFetcher.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// Completes catalogue rows from Scryfall's web API without a re-import: colour identities
// and type lines through the card collection endpoint, set names through the list of sets.
// Only gaps are filled: a non-null colour identity or type line, or a set name that is
// neither null nor empty, is never changed. Runs on the fetcher's database, HTTP client,
// endpoints and logger; holds no state, so it may run alongside an import. Each operation
// stops at its first failure and throws it unchanged (a transfer error, a DecodingError for
// a reply of the wrong shape, including Scryfall's error replies, or a database error);
// updates already made stay.
class Backfiller {
 public:
  // One element of a collection reply's "data".
  struct CollectionCard {
    QUuid id;
    std::optional<std::vector<QString>> color_identity;
    std::optional<QString> type_line;
    bool operator==(const CollectionCard&) const = default;
  };
  // One element of the sets reply's "data".
  struct SetEntry {
    QString code;
    QString name;
    bool operator==(const SetEntry&) const = default;
  };

  explicit Backfiller(const BulkDataFetcher& fetcher);

  // Asks Scryfall, 75 ids per request, for every row lacking a colour identity or a type
  // line, and fills the missing one of the two. Returns the number of cards Scryfall
  // answered for (each got one update), not the number of rows changed.
  std::int64_t backfillColorsAndTypes() const;
  // Fills empty set names from Scryfall's list of sets, matching set codes ignoring case.
  // Returns the number of sets in the list.
  std::int64_t backfillSetNames() const;

  static std::vector<CollectionCard> decodeCollectionReply(const QByteArray& body);
  static std::vector<SetEntry> decodeSetsReply(const QByteArray& body);

 private:
  const BulkDataFetcher& fetcher_;
};

}  // namespace qm
