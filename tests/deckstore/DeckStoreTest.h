/*
 * Gives each deck store test a migrated PostgreSQL database and a DeckStore working on it. SetUp
 * connects with the server details from PgTest, migrates and then builds the store; TearDown lets
 * go in the reverse order. A test seeds rows through client() or the add helpers, acts through
 * store(), and can check the tables directly through db(), all on the same database.
 */
#pragma once

#include "database/Database.h"
#include "database/DeckStore.h"
#include "database/Migrator.h"
#include "support/PgTestDatabase.h"

#include <QLoggingCategory>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace qm {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in qm, the namespace of
// DeckStore, and not move into qm::test.
inline void PrintTo(const DeckStore::MaterializeResult& r, std::ostream* os) {
  *os << "{copies " << r.copiesAdded << ", lines " << r.linesAdded << ", unresolved " << r.unresolvedLines
      << "}";
}
}  // namespace qm

namespace qm::test {

// A migrated database of its own with a deck store on it, and seeding helpers that write
// with bound values (card names carry quotes).
class DeckStoreTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip or fatal failure inside PgTest::SetUp returns only from that function, so it must be
    // checked here before db() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    DatabaseConfig config;
    config.host = QString::fromStdString(db().server().host);
    config.port = db().server().port;
    config.username = QString::fromStdString(db().server().user);
    config.database = QString::fromStdString(db().name());
    database_ = std::make_shared<Database>(config);
    // The tables must exist before a test sends its first query.
    Migrator(database_).migrate();
    store_ = std::make_unique<DeckStore>(database_);
  }

  void TearDown() override {
    // The store goes before the Database it uses. After a skipped SetUp both pointers are null and
    // the resets do nothing.
    store_.reset();
    database_.reset();
    PgTest::TearDown();
  }

  static const QLoggingCategory& log() {
    static const QLoggingCategory category("test.deckstore");
    return category;
  }

  DeckStore& store() { return *store_; }
  pg::Client& client() { return *database_->client(); }
  std::shared_ptr<Database> database() { return database_; }

  // Returns the random id, so a test can tie library rows to this printing or expect it as the
  // result of a lookup.
  QUuid addPrinting(const QString& setCode, const QString& number, const QString& name,
                    const QString& rarity = QStringLiteral("common")) {
    const QUuid id = QUuid::createUuid();
    client().execute(log(),
                     "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) "
                     "VALUES ($1, $2, $3, $4, $5)",
                     {pg::bind(id), pg::bind(setCode), pg::bind(number), pg::bind(name), pg::bind(rarity)});
    return id;
  }

  std::int64_t addBox(const QString& name) {
    return *client()
                .query(log(), "INSERT INTO boxes (name) VALUES ($1) RETURNING id", {pg::bind(name)})
                .scalar<std::int64_t>();
  }

  // Set code, number and rarity are fixed at 'tst', '1' and 'common' whatever the printing has.
  // Tests use this to tell a row that grew from one that was newly added.
  void addLibraryRow(const QUuid& printing, const QString& name, std::int64_t quantity, bool foil,
                     std::int64_t boxID) {
    client().execute(
        log(),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, "
        "foil_flag, box_id) VALUES ($1, $2, 'tst', '1', 'common', $3, $4, $5)",
        {pg::bind(printing), pg::bind(name), pg::bind(quantity), pg::bind(foil), pg::bind(boxID)});
  }

  // The arguments are ordered by how often tests need them, not in the field order of
  // ImportedCard, where set code and number come before the quantity.
  static ImportedCard card(const QString& name, std::int64_t quantity = 1,
                           const QString& board = QStringLiteral("main"), bool foil = false,
                           std::optional<QString> setCode = std::nullopt,
                           std::optional<QString> number = std::nullopt) {
    return ImportedCard{name, std::move(setCode), std::move(number), quantity, board, foil};
  }

 private:
  std::shared_ptr<Database> database_;
  std::unique_ptr<DeckStore> store_;
};

}  // namespace qm::test
