/*
 * Gives the deck screen tests a real application environment that runs against a temporary
 * database and a local fake web server. The fixture starts the server, points the configuration at
 * both, and boots the environment before a test body runs; its helpers then write rows and decks
 * through the environment's own client and store. Gate lets a test hold a fake reply back to fix
 * the order of events, and RecordingOpener keeps the URLs instead of opening them.
 */
#pragma once

#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/DeckStore.h"
#include "decks/screens/PageOpener.h"
#include "env/AppEnvironment.h"
#include "httpfake/FakeHttpServer.h"
#include "model/ImportedCard.h"
#include "platform/pg/PgClient.h"
#include "support/Fixtures.h"
#include "support/PgTestDatabase.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTest>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qm::test {

// Records the pages a screen asks to open.
struct RecordingOpener : decks::PageOpener {
  void open(const QUrl& url) override { opened.push_back(url); }
  std::vector<QUrl> opened;
};

// Holds fake replies until the test lets them go.
class Gate {
 public:
  // There is no way to close the gate again: once open, later passes go straight through.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // The server's side: waits for the test (a bound only so a broken test cannot hang for ever).
  void pass() {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a gate opened earlier does not block. The
    // result is ignored: after 60 seconds the reply goes out anyway.
    cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

inline std::string readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable " + path);
  return f.readAll().toStdString();
}

// A migrated database of its own with a booted environment whose web services all point at
// one loopback fake server.
class DeckScreensTest : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip or fatal failure in the base returns only from the base's SetUp, so it has to be
    // checked here before db() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    server = std::make_unique<FakeHttpServer>();
    app::AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(db().server().host);
    c.port = db().server().port;
    c.username = QString::fromStdString(db().server().user);
    c.database = QString::fromStdString(db().name());
    o.loadConfig = [c] { return c; };
    o.endpoints = http::Endpoints::allAt(server->baseUrl());
    // Empty backfills keep startup from filling in card data behind the test's back.
    o.backfillSetNames = [](app::AppEnvironment&) {};
    o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    env = std::make_unique<app::AppEnvironment>(o);
    auto boot = env->bootstrap();
    // qWaitFor keeps the event loop running, so boot steps that need this thread can still finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
  }
  void TearDown() override {
    // The environment uses both the server and the database, so it goes first. Resetting an empty
    // pointer is harmless, which covers a SetUp that returned early.
    env.reset();
    server.reset();
    PgTest::TearDown();
  }

  static const QLoggingCategory& log() {
    static const QLoggingCategory category("test.deckscreens", QtWarningMsg);
    return category;
  }
  pg::Client& client() { return *env->database()->client(); }
  DeckStore& decks() { return *env->deckStore(); }

  QUuid addPrinting(const QString& name, QUuid id = QUuid::createUuid()) {
    client().execute(log(),
                     "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) "
                     "VALUES ($1, 'tst', '1', $2, 'common')",
                     {pg::bind(id), pg::bind(name)});
    return id;
  }
  void own(const QString& name, std::int64_t quantity) {
    client().execute(
        log(),
        "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
        "box_id) VALUES ($1, $2, 'tst', '1', 'common', $3, false, $4)",
        {pg::bind(QUuid::createUuid()), pg::bind(name), pg::bind(quantity),
         pg::bind(env->unassignedBoxId())});
  }
  static ImportedCard card(const QString& name, std::int64_t quantity,
                           const QString& board = QStringLiteral("main")) {
    ImportedCard c;
    c.name = name;
    c.quantity = quantity;
    c.board = board;
    return c;
  }
  // The deck is created first because its lines need the id. An empty card list gives a deck
  // without lines.
  std::int64_t addDeck(const QString& name, const std::vector<ImportedCard>& cards,
                       std::optional<QString> format = std::nullopt, QString source = QStringLiteral("plain"),
                       std::optional<QString> url = std::nullopt) {
    const auto id = decks().createDeck(name, format, source, url);
    decks().replaceCards(id, cards);
    return id;
  }
  // Reads the deck from the store on each call, so it reflects the latest write and throws once
  // the deck has been deleted.
  Deck deck(std::int64_t id) {
    for (const Deck& d : decks().listDecks())
      if (d.id == id) return d;
    throw std::runtime_error("no deck");
  }

  // Declared before env, so that destruction in reverse order also takes the environment down
  // first.
  std::unique_ptr<FakeHttpServer> server;
  std::unique_ptr<app::AppEnvironment> env;
};

}  // namespace qm::test
