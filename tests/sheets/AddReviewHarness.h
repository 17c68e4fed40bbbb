/*
 * Gives tests a booted environment on a migrated database, plus a service object that passes calls
 * on to the real services. A recorded call is noted first, then may wait at a gate or throw, and
 * only then reaches the real service, so a test can catch it halfway and decide how it goes on.
 * Calls may run on pool threads, which is why the records sit behind a mutex and the failure flags
 * are atomic. Teardown has to open the gates before it waits for those threads.
 */
#pragma once

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/DatabaseConfig.h"
#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "model/UuidText.h"
#include "sheets/SheetServices.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace qm::sheets::test {

// Holds the calls it is closed for until opened again.
class Gate {
 public:
  // Stops only calls that reach pass() from now on; one that is already through is not called
  // back.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Wakes every held call, not just one, and does so after the lock is released so that they can
    // take it at once.
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    // With the gate open, the count goes up and down under one hold of the lock, so waiting()
    // never reports a call that was not held.
    ++waiting_;
    // The condition is checked again after waking, so a close() straight after open() can keep a
    // call here.
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  // Poll this until it is above zero to know that a call has really arrived at the closed gate.
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

// The environment's services, counting calls, recording the texts asked for, and able to
// fail a call or hold it back.
class CountingServices : public EnvSheetServices {
 public:
  using EnvSheetServices::EnvSheetServices;

  int count(const std::string& call) {
    // Asking for a call that was never made adds an entry of 0, so this needs the lock and cannot
    // be const.
    std::lock_guard lock(mutex_);
    return counts_[call];
  }
  QStringList asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  QStringList suggestNames(const QString& text, std::int64_t limit) override {
    // Noted before the throw, so failed calls count too.
    note("suggestNames", text);
    if (failSuggest) throw std::runtime_error("catalogue unreachable");
    return EnvSheetServices::suggestNames(text, limit);
  }
  std::vector<RecognizedCard> searchByName(const QString& name, std::int64_t limit) override {
    // Noted before the gate, so count() already includes a call that is still held.
    note("searchByName", name);
    searchGate.pass();
    return EnvSheetServices::searchByName(name, limit);
  }
  std::int64_t unassignedBoxId() override {
    note("unassignedBoxId", {});
    // Throws the store's own error type, so callers take the same path as for a box that is really
    // missing.
    if (noUnassigned) throw BoxStore::Error::notFound();
    return EnvSheetServices::unassignedBoxId();
  }
  void addCard(const RecognizedCard& p, std::int64_t quantity, bool foil, std::int64_t boxId) override {
    note("addCard", p.name);
    addGate.pass();
    // Read after the gate, so a test may set the flag while the call is held. Nothing is written
    // when it throws.
    if (failAdd) throw std::runtime_error("write refused");
    EnvSheetServices::addCard(p, quantity, foil, boxId);
  }
  std::vector<CardRow> reviewQueue(std::int64_t limit) override {
    note("reviewQueue", {});
    return EnvSheetServices::reviewQueue(limit);
  }
  std::optional<CardStore::ScryfallEntry> lookupPrinting(const QString& set, const QString& number) override {
    // Set and number are recorded as one text, for example "m11 146".
    note("lookupPrinting", set + QLatin1Char(' ') + number);
    lookupGate.pass();
    return EnvSheetServices::lookupPrinting(set, number);
  }

  QString thumbnailsDir() const override {
    return thumbs.isEmpty() ? EnvSheetServices::thumbnailsDir() : thumbs;
  }

  // Replaces the environment's folder when not empty. It has no lock, so set it before any call
  // can read it.
  QString thumbs;
  std::atomic<bool> failSuggest = false;
  std::atomic<bool> noUnassigned = false;
  std::atomic<bool> failAdd = false;
  Gate searchGate;
  Gate addGate;
  Gate lookupGate;

 private:
  void note(const std::string& call, const QString& text) {
    std::lock_guard lock(mutex_);
    ++counts_[call];
    // Calls without a text pass a null string and are only counted; an empty string that is not
    // null would still be recorded.
    if (!text.isNull()) asked_ << text;
  }
  std::mutex mutex_;
  std::map<std::string, int> counts_;
  QStringList asked_;
};

// A migrated test database behind a booted environment, with a few catalogue printings.
class AddReviewTest : public qm::test::PgTest {
 protected:
  void SetUp() override {
    qm::test::PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app::AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(db().server().host);
    c.port = db().server().port;
    c.username = QString::fromStdString(db().server().user);
    c.database = QString::fromStdString(db().name());
    // Captures the configuration by value, because the callback is kept in the options beyond this
    // local variable's scope.
    o.loadConfig = [c] { return c; };
    o.migrationsFolder = QStringLiteral(QM_SOURCE_DIR "/src/database/migrations");
    o.backfillSetNames = [](app::AppEnvironment&) {};
    o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    env = std::make_unique<app::AppEnvironment>(o);
    auto boot = env->bootstrap();
    // Runs the event loop while waiting, which a plain blocking wait would not do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
    QCoreApplication::processEvents();
    ASSERT_NE(env->phase().kind, app::AppEnvironment::Phase::Kind::error) << env->phase().text.toStdString();
    // Needs the tables made by the migrations, so it follows the boot. Two printings share the
    // name Lightning Bolt, so a search by name can find more than one.
    db().exec(
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES "
        "('11111111-0000-0000-0000-000000000001', 'm11', '146', 'Lightning Bolt', 'common'),"
        "('11111111-0000-0000-0000-000000000002', '2xm', '129', 'Lightning Bolt', 'uncommon'),"
        "('11111111-0000-0000-0000-000000000003', 'mh2', '259', 'Urza''s Saga', 'rare'),"
        "('11111111-0000-0000-0000-000000000004', 'war', '1', 'Bolas''s Citadel', 'mythic rare'),"
        "('11111111-0000-0000-0000-000000000005', 'm19', '2', 'Boltwave', 'uncommon')");
    services = std::make_shared<CountingServices>(*env);
  }

  void TearDown() override {
    // SetUp() may have stopped before the services were made. Otherwise the gates must open first,
    // or a held call would keep waitForDone() from ever returning.
    if (services) {
      services->searchGate.open();
      services->addGate.open();
      services->lookupGate.open();
    }
    QThreadPool::globalInstance()->waitForDone();
    app::ioThreadPool()->waitForDone();
    // Delivers results the finished work has posted while the environment they may refer to still
    // exists.
    QCoreApplication::processEvents();
    env.reset();
    qm::test::PgTest::TearDown();
  }

  std::int64_t unassigned() { return env->boxStore()->unassignedBoxId(); }
  std::int64_t newBox(const std::string& name) {
    // The name goes into the SQL as it is, so it must not contain a single quote.
    return std::stoll(db().scalar("INSERT INTO boxes (name) VALUES ('" + name + "') RETURNING id"));
  }
  // "quantity foil box_id" of every row of a printing, ordered by id.
  std::string rowsOf(const std::string& uuid) {
    // Two rows might read "2 false 1, 1 true 3". string_agg gives null when there are no rows,
    // which coalesce turns into an empty string.
    return db().scalar(
        "SELECT coalesce(string_agg(quantity || ' ' || foil_flag || ' ' || box_id, ', ' ORDER BY id), '')"
        " FROM cards WHERE scryfall_id = '" +
        uuid + "'");
  }

  std::unique_ptr<app::AppEnvironment> env;
  std::shared_ptr<CountingServices> services;
};

// The first printing inserted by SetUp(): set m11, number 146.
inline const std::string kBoltM11 = "11111111-0000-0000-0000-000000000001";

}  // namespace qm::sheets::test
