#pragma once

#include "database/Database.h"
#include "model/CardRow.h"
#include "platform/pg/PgTypes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

// The library's side of cloud sync: which rows changed, which server cards stand for each
// row (cloud_links), and how a server card's change lands in the library. Every write that
// touches a row and its links runs in one transaction. Thread-safe; operations block and
// throw the database client's errors.
class LibrarySyncStore {
 public:
  struct Row {
    CardRow row;
    pg::Timestamp changedAt{};
  };

  LibrarySyncStore(std::shared_ptr<Database> database, QString thumbnailsDir);

  // The key links are kept under: the server address without trailing slashes, its scheme
  // and host in lower case, then the user id.
  static QString accountKey(const QUrl& server, std::int64_t userId);

  // Every row, by id.
  std::vector<Row> allRows();
  // Rows changed here after `since`, oldest change first.
  std::vector<Row> rowsChanged(pg::Timestamp since);

  // The server cards to send for a row, its links written (unconfirmed) first: a row never
  // linked gets a fresh random id below 2^53 that no link of the account uses; a linked row
  // re-sends every link with its quantity spread over them. With `onlyChanged`, a row whose
  // confirmed links already say what it holds gives nothing. Each card is the row with the
  // link's id, box id 0, the link's share and no thumbnail path.
  std::vector<CardRow> prepareSend(const QString& account, const CardRow& row, bool onlyChanged);
  // The server's reply: the link stands for what was sent.
  void confirmSent(const QString& account, const CardRow& sent);

  // Writes one server card into the library; true when the library changed. An unknown card
  // goes into the Unassigned row of its printing and foil flag and is linked; for a linked
  // card the change of quantity, printing or foil is applied to that link's share, location
  // kept. A card whose row was deleted here, or whose own change here is still unsent, is
  // left alone. Nothing written is stamped as a local change.
  bool applyPulled(const QString& account, const CardRow& card, std::int64_t unassignedBoxId);

  // Splits `total` over links that last stood for `shares`: each keeps its share, the first
  // takes an increase, a decrease is taken from the last ones first (none below 0).
  static std::vector<std::int64_t> spread(std::int64_t total, const std::vector<std::int64_t>& shares);

 private:
  std::vector<Row> query(std::string_view where, const std::vector<pg::Param>& params);

  std::shared_ptr<Database> database_;
  QString thumbnailsDir_;
};

}  // namespace qm
