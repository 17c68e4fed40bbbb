/*
 * Keeps library rows in PostgreSQL and the cards on a sync server in step, with cloud_links
 * recording how many copies of a row each server card stands for. Sending runs through
 * prepareSend, which stores links as unconfirmed and returns the cards, then confirmSent once the
 * server has answered. Pulling runs through applyPulled, which compares the incoming card with its
 * link and carries only the difference into the library. The confirmed flag joins the two
 * directions: while it is false, a pulled card cannot change the row.
 */
#include "sync/LibrarySyncStore.h"

#include "database/CardStoreThumbnails.h"
#include "database/LibraryRowSelect.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <tuple>

Q_LOGGING_CATEGORY(lcLibrarySync, "brenvik.cloudsync")

namespace qm {

namespace {

// The library-row select with the change stamp as an eighteenth column.
std::string selectWithStamp(std::string_view rest) {
  // The stamp goes in before the whitespace character ahead of FROM, so it follows the last column
  // and leaves the earlier positions as libraryrow::decode expects them. The head must contain
  // this exact text; otherwise find returns npos and insert throws std::out_of_range.
  std::string head(libraryrow::kSelectHead);
  const auto from = head.find("FROM cards c");
  head.insert(from - 1, ",\n       c.changed_at");
  return head + std::string(rest);
}

// Ids a JSON number can carry exactly on any client.
constexpr std::int64_t kIdLimit = std::int64_t(1) << 53;

// One cloud_links record. Printing, foil flag and quantity are what was last sent or pulled, not
// what the row holds now; the gap between the two is how a change is noticed. An empty rowId means
// the card is known but has no library row.
struct Link {
  std::int64_t serverId = 0;
  std::optional<std::int64_t> rowId;
  QUuid scryfallId;
  bool foil = false;
  std::int64_t quantity = 0;
  bool confirmed = false;
};

// The fixed order matters because spread() works by position: the same link must get the same
// share on each call. FOR UPDATE holds the links until the transaction ends.
constexpr std::string_view kLinksOfRow =
    "SELECT server_id, row_id, scryfall_id, foil_flag, quantity, confirmed FROM cloud_links\n"
    "WHERE account = $1 AND row_id = $2 ORDER BY server_id FOR UPDATE";
constexpr std::string_view kLinkById =
    "SELECT server_id, row_id, scryfall_id, foil_flag, quantity, confirmed FROM cloud_links\n"
    "WHERE account = $1 AND server_id = $2 FOR UPDATE";

// `key` is bound to $2, so it is a row id with kLinksOfRow and a server id with kLinkById.
std::vector<Link> links(pg::Session& s, std::string_view sql, const QString& account, std::int64_t key) {
  std::vector<Link> out;
  for (const auto& [id, row, uuid, foil, quantity, confirmed] :
       s.query(lcLibrarySync, sql, {pg::bind(account), pg::bind(key)})
           .decode<std::int64_t, std::optional<std::int64_t>, QUuid, bool, std::int64_t, bool>())
    out.push_back(Link{id, row, uuid, foil, quantity, confirmed});
  return out;
}

// Leaves row_id as it is; attaching or detaching a row is done by separate statements.
void writeLink(pg::Session& s, const QString& account, std::int64_t serverId, const QUuid& printing,
               bool foil, std::int64_t quantity, bool confirmed) {
  s.execute(lcLibrarySync,
            "UPDATE cloud_links SET scryfall_id = $3, foil_flag = $4, quantity = $5, confirmed = $6\n"
            "WHERE account = $1 AND server_id = $2",
            {pg::bind(account), pg::bind(serverId), pg::bind(printing), pg::bind(foil), pg::bind(quantity),
             pg::bind(confirmed)});
}

CardRow outgoing(const CardRow& row, std::int64_t serverId, std::int64_t quantity) {
  CardRow c = row;
  c.id = serverId;
  c.boxId = 0;
  c.quantity = quantity;
  // A local path means nothing on another machine and tells the server about this one.
  c.thumbnailPath.reset();
  return c;
}

// Adds copies of a pulled card to the row of its printing and foil flag in `boxId`, making
// that row when there is none; returns the row's id.
std::int64_t addCopies(pg::Session& s, const CardRow& card, std::int64_t boxId, std::int64_t quantity,
                       const std::optional<QString>& thumbnail) {
  // When the row exists, only its quantity and a missing thumbnail change; its name, scan dates
  // and review flag win over the pulled ones. A row of 3 given 2 copies holds 5. DO UPDATE returns
  // the id on a conflict too, which front() below relies on.
  const auto rows =
      s.query(
           lcLibrarySync,
           "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag,\n"
           "                   thumbnail_path, box_id, needs_review, raw_ocr, first_scanned_at, "
           "last_scanned_at)\n"
           "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)\n"
           "ON CONFLICT (scryfall_id, box_id, foil_flag) DO UPDATE SET\n"
           "    quantity = cards.quantity + EXCLUDED.quantity,\n"
           "    thumbnail_path = COALESCE(cards.thumbnail_path, EXCLUDED.thumbnail_path)\n"
           "RETURNING id",
           {pg::bind(card.scryfallId), pg::bind(card.name), pg::bind(card.setCode),
            pg::bind(card.collectorNumber), pg::bind(card.rarity), pg::bind(quantity), pg::bind(card.foil),
            pg::bind(thumbnail), pg::bind(boxId), pg::bind(card.needsReview), pg::bind(card.rawOcr),
            pg::bind(card.firstScannedAt), pg::bind(card.lastScannedAt)})
          .decode<std::int64_t>();
  return std::get<0>(rows.front());
}

// Takes `quantity` copies off a row; a row left with none is deleted and its links let go.
void removeCopies(pg::Session& s, std::int64_t rowId, std::int64_t quantity) {
  // An id that no longer exists updates nothing and leaves `left` empty, so the call ends quietly.
  const auto left =
      s.query(lcLibrarySync, "UPDATE cards SET quantity = quantity - $1 WHERE id = $2 RETURNING quantity",
              {pg::bind(quantity), pg::bind(rowId)})
          .decode<std::int64_t>();
  if (!left.empty() && std::get<0>(left.front()) <= 0) {
    // There is no account condition, so links of other accounts to this row are let go as well.
    // The link records stay: applyPulled then finds the card without a row and does not import it
    // again as unknown.
    s.execute(lcLibrarySync, "UPDATE cloud_links SET row_id = NULL WHERE row_id = $1", {pg::bind(rowId)});
    s.execute(lcLibrarySync, "DELETE FROM cards WHERE id = $1", {pg::bind(rowId)});
  }
}

}  // namespace

LibrarySyncStore::LibrarySyncStore(std::shared_ptr<Database> database, QString thumbnailsDir)
    : database_(std::move(database)), thumbnailsDir_(std::move(thumbnailsDir)) {}

QString LibrarySyncStore::accountKey(const QUrl& server, std::int64_t userId) {
  // User info is dropped so that the same server reached with other credentials keeps its links.
  QUrl url = server.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                             QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
  url.setScheme(url.scheme().toLower());
  url.setHost(url.host().toLower());
  // StripTrailingSlash keeps a lone root slash, which would give one server two keys depending on
  // how it was typed; the loop below removes it.
  QString text = url.toString(QUrl::FullyEncoded);
  while (text.endsWith(u'/')) text.chop(1);
  return text + QStringLiteral(" user ") + QString::number(userId);
}

std::vector<LibrarySyncStore::Row> LibrarySyncStore::query(std::string_view where,
                                                           const std::vector<pg::Param>& params) {
  const pg::Result result = database_->client()->query(lcLibrarySync, selectWithStamp(where), params);
  const std::vector<CardRow> rows = libraryrow::decode(result);
  std::vector<Row> out;
  out.reserve(rows.size());
  // Pairs the two by index, so decode must give one CardRow per result row in the same order.
  // Column 17, counted from 0, is the one selectWithStamp added.
  for (int i = 0; i < int(rows.size()); ++i) out.push_back(Row{rows[i], result[i].get<pg::Timestamp>(17)});
  return out;
}

std::vector<LibrarySyncStore::Row> LibrarySyncStore::allRows() { return query("ORDER BY c.id", {}); }

std::vector<LibrarySyncStore::Row> LibrarySyncStore::rowsChanged(pg::Timestamp since) {
  // The comparison is strict: a row stamped exactly `since` is not returned. The id settles the
  // order of rows with equal stamps.
  return query("WHERE c.changed_at > $1\nORDER BY c.changed_at, c.id", {pg::bind(since)});
}

std::vector<std::int64_t> LibrarySyncStore::spread(std::int64_t total,
                                                   const std::vector<std::int64_t>& shares) {
  // Shares {3, 2} with total 7 give {5, 2}. With total 1 the difference is -4: the last gives 2,
  // the first gives 2, and {1, 0} remains. Negative shares and a negative total count as 0, so a
  // non-empty result adds up to the total.
  std::vector<std::int64_t> out = shares;
  if (out.empty()) return out;
  std::int64_t sum = 0;
  for (auto& v : out) {
    v = std::max<std::int64_t>(v, 0);
    sum += v;
  }
  std::int64_t diff = std::max<std::int64_t>(total, 0) - sum;
  if (diff > 0) out.front() += diff;
  for (auto it = out.rbegin(); diff < 0 && it != out.rend(); ++it) {
    const std::int64_t take = std::min(*it, -diff);
    *it -= take;
    diff += take;
  }
  return out;
}

std::vector<CardRow> LibrarySyncStore::prepareSend(const QString& account, const CardRow& row,
                                                   bool onlyChanged) {
  return database_->client()->transaction(lcLibrarySync, [&](pg::Session& s) {
    const std::vector<Link> current = links(s, kLinksOfRow, account, row.id);
    if (current.empty()) {
      // Row ids repeat across machines and reinstalls, so a new server card gets an id of
      // its own, reserved here before anything is sent.
      for (;;) {
        // The upper bound is exclusive, so ids run from 1 to 2^53 - 1.
        const auto id = std::int64_t(QRandomGenerator::system()->bounded(quint64(1), quint64(kIdLimit)));
        const auto taken =
            s.query(lcLibrarySync,
                    "INSERT INTO cloud_links (account, server_id, row_id, scryfall_id, foil_flag,\n"
                    "                         quantity, confirmed)\n"
                    "VALUES ($1, $2, $3, $4, $5, $6, FALSE)\n"
                    "ON CONFLICT DO NOTHING RETURNING server_id",
                    {pg::bind(account), pg::bind(id), pg::bind(row.id), pg::bind(row.scryfallId),
                     pg::bind(row.foil), pg::bind(row.quantity)});
        // DO NOTHING returns no row when the id is taken, and the loop then draws another.
        if (!taken.empty()) return std::vector<CardRow>{outgoing(row, id, row.quantity)};
      }
    }
    std::vector<std::int64_t> shares;
    for (const Link& l : current) shares.push_back(l.quantity);
    const std::vector<std::int64_t> spread = LibrarySyncStore::spread(row.quantity, shares);
    // `l` refers to the element inside `current`, so the pointer difference is its index and picks
    // the matching share. An unconfirmed link never agrees, which makes a failed send go out again
    // even when nothing else changed.
    const bool agrees = std::all_of(current.begin(), current.end(), [&](const Link& l) {
      const auto i = std::size_t(&l - current.data());
      return l.confirmed && l.scryfallId == row.scryfallId && l.foil == row.foil && l.quantity == spread[i];
    });
    if (onlyChanged && agrees) return std::vector<CardRow>{};
    std::vector<CardRow> out;
    // All links of the row are rewritten and sent, even if one alone differs. A share that fell to
    // 0 is still sent, with quantity 0.
    for (std::size_t i = 0; i < current.size(); ++i) {
      writeLink(s, account, current[i].serverId, row.scryfallId, row.foil, spread[i], false);
      out.push_back(outgoing(row, current[i].serverId, spread[i]));
    }
    return out;
  });
}

void LibrarySyncStore::confirmSent(const QString& account, const CardRow& sent) {
  // Matching on content as well as id guards against a late reply. If 3 copies were sent and
  // prepareSend has since stored 4, the reply for 3 matches nothing and the link stays
  // unconfirmed.
  database_->client()->execute(
      lcLibrarySync,
      "UPDATE cloud_links SET confirmed = TRUE\n"
      "WHERE account = $1 AND server_id = $2 AND scryfall_id = $3 AND foil_flag = $4\n"
      "  AND quantity = $5",
      {pg::bind(account), pg::bind(sent.id), pg::bind(sent.scryfallId), pg::bind(sent.foil),
       pg::bind(sent.quantity)});
}

bool LibrarySyncStore::applyPulled(const QString& account, const CardRow& card,
                                   std::int64_t unassignedBoxId) {
  std::optional<QString> thumbnail;
  if (card.thumbnailPath && cardstore::liesInsideFolder(*card.thumbnailPath, thumbnailsDir_))
    thumbnail = card.thumbnailPath;
  return database_->client()->transaction(lcLibrarySync, [&](pg::Session& s) {
    // The last argument limits the setting to this transaction, so it does not linger on the
    // connection. It has to come before the writes to cards.
    s.execute(lcLibrarySync, "SELECT set_config('quiremark.pulling', 'on', true)");
    const std::vector<Link> found = links(s, kLinkById, account, card.id);
    if (found.empty()) {
      if (card.quantity <= 0) return false;
      // The copies may join a row that already exists, so the link records the card's own
      // quantity, not the row's total: 3 copies pulled onto a row of 2 make a row of 5 and a link
      // of 3.
      const std::int64_t rowId = addCopies(s, card, unassignedBoxId, card.quantity, thumbnail);
      s.execute(lcLibrarySync,
                "INSERT INTO cloud_links (account, server_id, row_id, scryfall_id, foil_flag, quantity, "
                "confirmed)\n"
                "VALUES ($1, $2, $3, $4, $5, $6, TRUE)",
                {pg::bind(account), pg::bind(card.id), pg::bind(rowId), pg::bind(card.scryfallId),
                 pg::bind(card.foil), pg::bind(card.quantity)});
      return true;
    }
    const Link& link = found.front();
    const bool same =
        link.scryfallId == card.scryfallId && link.foil == card.foil && link.quantity == card.quantity;
    if (!link.rowId) return false;  // deleted here: not brought back
    if (!link.confirmed) {
      // A send of ours is under way or failed: its reply arriving late confirms it; a
      // different server state waits for our next push, which replaces it.
      if (same) writeLink(s, account, link.serverId, link.scryfallId, link.foil, link.quantity, true);
      return false;
    }
    if (same) return false;

    // Locks the row so that its box and quantity hold still until commit.
    const auto rows =
        s.query(lcLibrarySync, "SELECT box_id FROM cards WHERE id = $1 FOR UPDATE", {pg::bind(*link.rowId)})
            .decode<std::int64_t>();
    if (rows.empty()) {
      s.execute(lcLibrarySync, "UPDATE cloud_links SET row_id = NULL WHERE account = $1 AND server_id = $2",
                {pg::bind(account), pg::bind(link.serverId)});
      return false;
    }
    const std::int64_t boxId = std::get<0>(rows.front());
    std::optional<std::int64_t> target = link.rowId;
    if (link.scryfallId == card.scryfallId && link.foil == card.foil) {
      // Applying the difference keeps copies this card does not stand for: with the link at 4, the
      // card at 6 and the row at 9, the row becomes 11. Zero cannot occur here, as an equal card
      // has already returned.
      const std::int64_t delta = card.quantity - link.quantity;
      if (delta > 0)
        s.execute(lcLibrarySync, "UPDATE cards SET quantity = quantity + $1 WHERE id = $2",
                  {pg::bind(delta), pg::bind(*link.rowId)});
      else
        removeCopies(s, *link.rowId, -delta);
    } else {
      // Another printing or finish: the share moves to that row in the same location.
      s.execute(lcLibrarySync, "UPDATE cloud_links SET row_id = NULL WHERE account = $1 AND server_id = $2",
                {pg::bind(account), pg::bind(link.serverId)});
      // Only this link's share leaves the old row; the row survives if it holds other copies.
      removeCopies(s, *link.rowId, link.quantity);
      target.reset();
      if (card.quantity > 0) target = addCopies(s, card, boxId, card.quantity, thumbnail);
    }
    // removeCopies may have deleted the target. The subselect then yields NULL, as it does for an
    // empty target, so the link never points at a missing row.
    s.execute(lcLibrarySync,
              "UPDATE cloud_links SET row_id = (SELECT id FROM cards WHERE id = $3), scryfall_id = $4,\n"
              "    foil_flag = $5, quantity = $6, confirmed = TRUE\n"
              "WHERE account = $1 AND server_id = $2",
              {pg::bind(account), pg::bind(link.serverId), pg::bind(target), pg::bind(card.scryfallId),
               pg::bind(card.foil), pg::bind(card.quantity)});
    return true;
  });
}

}  // namespace qm
