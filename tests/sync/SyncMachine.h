/*
 * Bundles what one simulated machine needs to sync: a migrated PostgreSQL database, its stores and
 * a temporary thumbnail folder. Tests change the library through the stores, build a CloudSync
 * over the same database with sync(), and compare machines through the text that rows() and
 * totals() return. Those two read with SQL over a separate connection, so they see committed data
 * and not the stores' own view.
 */
#pragma once

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/Migrator.h"
#include "support/PgTestDatabase.h"
#include "sync/CloudSync.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <string>

namespace qm::test {

// One machine of a sync scenario: a library database of its own with its stores.
struct SyncMachine {
  // The schema has to exist before the stores are built on it, so the migrations run first.
  explicit SyncMachine(const PgServer& server) : db(server) {
    DatabaseConfig config{QString::fromStdString(server.host), server.port,
                          QString::fromStdString(server.user), std::nullopt,
                          QString::fromStdString(db.name())};
    database = std::make_shared<Database>(config);
    Migrator(database, QStringLiteral(QM_SOURCE_DIR "/src/database/migrations")).migrate();
    boxes = std::make_shared<BoxStore>(database);
    store = std::make_unique<CardStore>(database, boxes, thumbs.path());
  }

  CloudSync sync(APIClient& api, std::int64_t userId) {
    return CloudSync(api, database, boxes, userId, thumbs.path());
  }

  std::int64_t add(int printingNo, std::int64_t quantity, std::int64_t box, bool foil = false) {
    const QUuid id = printingId(printingNo);
    store->addCard(id, QStringLiteral("Card %1").arg(printingNo), "tst", QString::number(printingNo), "rare",
                   quantity, foil, box);
    // Finds the row by printing, location and foil flag. If none matches, scalar() returns an
    // empty string and stoll throws.
    return std::stoll(db.scalar(
        "SELECT id FROM cards WHERE scryfall_id = '" + id.toString(QUuid::WithoutBraces).toStdString() +
        "' AND box_id = " + std::to_string(box) + " AND foil_flag = " + (foil ? "true" : "false")));
  }

  // Pads n with zeros to twelve decimal digits, so 7 ends in 000000000007 and the last three
  // characters, which rows() and totals() print, read 007.
  static QUuid printingId(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
  }

  // Every row as "location/printing/foil=quantity", sorted.
  std::string rows() {
    return db.scalar(
        "SELECT string_agg(b.name || '/' || right(c.scryfall_id::text, 3) || '/' || c.foil_flag || '=' || "
        "c.quantity, ' ' ORDER BY b.name, c.scryfall_id, c.foil_flag) FROM cards c JOIN boxes b ON b.id = "
        "c.box_id");
  }
  // Copies per printing and foil flag over all locations, sorted.
  std::string totals() {
    // An empty library aggregates to NULL, which scalar() turns into an empty string.
    return db.scalar(
        "SELECT string_agg(k, ' ' ORDER BY k) FROM (SELECT right(scryfall_id::text, 3) || '/' || foil_flag "
        "|| "
        "'=' || SUM(quantity) AS k FROM cards GROUP BY scryfall_id, foil_flag HAVING SUM(quantity) > 0) t");
  }

  // Declared first and so destroyed last: the stores and this machine's hold on the Database go
  // before the database is dropped.
  PgTestDatabase db;
  QTemporaryDir thumbs;
  std::shared_ptr<Database> database;
  std::shared_ptr<BoxStore> boxes;
  std::unique_ptr<CardStore> store;
};

}  // namespace qm::test
