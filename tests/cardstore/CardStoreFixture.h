#pragma once

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/Migrator.h"
#include "support/PgTestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qm::test {

// A migrated test database with a card store over it, and a thumbnails folder of its own.
class CardStoreTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    if (IsSkipped()) return;
    DatabaseConfig config{QString::fromStdString(db().server().host), db().server().port,
                          QString::fromStdString(db().server().user), std::nullopt,
                          QString::fromStdString(db().name())};
    database = std::make_shared<Database>(config);
    Migrator(database, QStringLiteral(QM_SOURCE_DIR "/src/database/migrations")).migrate();
    boxes = std::make_shared<BoxStore>(database);
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("thumbs"));
    thumbs = root.filePath("thumbs");
    store = std::make_unique<CardStore>(database, boxes, thumbs);
  }

  void TearDown() override {
    store.reset();
    boxes.reset();
    database.reset();
    PgTest::TearDown();
  }

  std::int64_t unassigned() { return boxes->unassignedBoxId(); }
  std::int64_t newBox(const QString& name) { return boxes->createBox(name); }

  // A catalogue printing; a null pointer leaves the column NULL.
  void addPrinting(const QUuid& id, const std::string& set, const std::string& number,
                   const std::string& name, const char* price = nullptr, const char* foilPrice = nullptr,
                   const char* typeLine = nullptr, const char* colors = nullptr,
                   const char* setName = nullptr) {
    auto lit = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
    db().exec(
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, image_uri, "
        "price_usd, price_usd_foil, set_name, color_identity, type_line) VALUES ('" +
        id.toString(QUuid::WithoutBraces).toStdString() + "', '" + set + "', '" + number + "', '" + name +
        "', 'rare', 'https://img.example/" + number + ".jpg', " + lit(price) + ", " + lit(foilPrice) + ", " +
        lit(setName) + ", " + lit(colors) + ", " + lit(typeLine) + ")");
  }

  // Adds copies through the store and returns the id of the row that holds them.
  std::int64_t addRow(const QUuid& id, const QString& name, std::int64_t quantity, std::int64_t box,
                      bool foil = false, const QString& set = "tst", const QString& number = "1",
                      const QString& rarity = "rare") {
    store->addCard(id, name, set, number, rarity, quantity, foil, box);
    return std::stoll(db().scalar(
        "SELECT id FROM cards WHERE scryfall_id = '" + id.toString(QUuid::WithoutBraces).toStdString() +
        "' AND box_id = " + std::to_string(box) + " AND foil_flag = " + (foil ? "true" : "false")));
  }

  // The category of statements a test sends through the store's client itself.
  static const QLoggingCategory& log() {
    static const QLoggingCategory category("qm.test.cardstore");
    return category;
  }

  // Waits until some statement of this test's database waits for a lock (another session
  // holds it); false when none did within about half a minute.
  bool sawLockWaiter() {
    for (int i = 0; i < 3000; ++i) {
      if (db().scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock'") != "0")
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string cell(const std::string& column, std::int64_t rowId) {
    return db().scalar("SELECT " + column + " FROM cards WHERE id = " + std::to_string(rowId));
  }
  std::int64_t rowCount() { return std::stoll(db().scalar("SELECT count(*) FROM cards")); }

  // A file of its own under the test's folder (relative to it), created with content.
  QString makeFile(const QString& relative) {
    const QString path = root.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
    return path;
  }

  static QUuid uuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
  }

  std::shared_ptr<Database> database;
  std::shared_ptr<BoxStore> boxes;
  std::unique_ptr<CardStore> store;
  QTemporaryDir root;
  QString thumbs;
};

}  // namespace qm::test
