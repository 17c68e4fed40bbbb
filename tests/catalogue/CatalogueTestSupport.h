#pragma once

#include "catalogue/ScryfallBulkCard.h"
#include "database/Database.h"
#include "database/Migrator.h"
#include "support/PgTestDatabase.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace qm::test {

// A migrated test database with a Database on it: the real scryfall_cards table and indexes.
class CatalogueDbTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    database = std::make_shared<Database>(DatabaseConfig{
        QString::fromStdString(db().server().host), db().server().port,
        QString::fromStdString(db().server().user), std::nullopt, QString::fromStdString(db().name())});
    Migrator(database).migrate();
  }
  void TearDown() override {
    database.reset();
    PgTest::TearDown();
  }

  pg::Client& client() { return *database->client(); }

  std::shared_ptr<Database> database;
};

// Makes every insert of a card named "Boom" fail with "boom refused" (SQLSTATE P0001): a write
// failure at a chosen record.
inline void refuseCardsNamedBoom(const PgTestDatabase& db) {
  db.exec(R"(CREATE FUNCTION refuse_boom() RETURNS trigger LANGUAGE plpgsql AS $$
             BEGIN IF NEW.name = 'Boom' THEN RAISE EXCEPTION 'boom refused'; END IF; RETURN NEW; END $$;
             CREATE TRIGGER refuse_boom BEFORE INSERT ON scryfall_cards
             FOR EACH ROW EXECUTE FUNCTION refuse_boom();)");
}

// One catalogue row: scryfall_id, set_code, collector_number, name, rarity, image_uri,
// price_usd, price_usd_foil, set_name, color_identity, type_line.
using CatalogueRow = std::tuple<QUuid, QString, QString, QString, QString, std::optional<QString>,
                                std::optional<QString>, std::optional<QString>, std::optional<QString>,
                                std::optional<QString>, std::optional<QString>>;

inline std::map<QUuid, CatalogueRow> catalogueRows(pg::Executor& db) {
  static const QLoggingCategory log("test.catalogue");
  std::map<QUuid, CatalogueRow> rows;
  const auto result =
      db.query(log,
               "SELECT scryfall_id, set_code, collector_number, name, rarity, image_uri, price_usd,"
               " price_usd_foil, set_name, color_identity, type_line FROM scryfall_cards");
  for (auto& row : result.decode<QUuid, QString, QString, QString, QString, std::optional<QString>,
                                 std::optional<QString>, std::optional<QString>, std::optional<QString>,
                                 std::optional<QString>, std::optional<QString>>())
    rows.emplace(std::get<0>(row), row);
  return rows;
}

// The row a record should leave.
inline CatalogueRow rowOf(const ScryfallBulkCard& c) {
  return {c.id,         c.set,        c.collector_number, c.name,     c.rarity,
          c.imageUri(), c.priceUsd(), c.priceUsdFoil(),   c.set_name, c.joinedColorIdentity(),
          c.type_line};
}

// The table that upserting `cards` one at a time in order would leave, from an empty table.
inline std::map<QUuid, CatalogueRow> lastRecordWins(const std::vector<ScryfallBulkCard>& cards) {
  std::map<QUuid, CatalogueRow> rows;
  for (const auto& c : cards) rows.insert_or_assign(c.id, rowOf(c));
  return rows;
}

}  // namespace qm::test
