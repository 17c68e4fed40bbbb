#pragma once

#include "database/DatabaseConfig.h"
#include "database/Migrator.h"
#include "env/AppEnvironment.h"
#include "library/LibraryTableModel.h"
#include "library/LibraryView.h"
#include "support/PgTestDatabase.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qm::library::test {

// A save dialog that answers from a script instead of asking anyone.
class ScriptedSaveDialog : public design::SaveDialog {
 public:
  // Used from the front, one per question. When the queue is empty the dialog answers nullopt,
  // just as for a scripted nullopt.
  std::deque<std::optional<QString>> answers;
  std::vector<design::SaveRequest> asked;
  void choosePath(QWidget*, const design::SaveRequest& request,
                  std::function<void(std::optional<QString>)> done) override {
    asked.push_back(request);
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    // The answer is given before choosePath returns, so a test needs no waiting for the dialog.
    done(answer);
  }
};

// Stands in for the card detail sheet: counts the sheets made and lets a test report
// unsaved edits, save, or close the way the real sheet would.
struct FakeSheets {
  struct Made {
    CardRow row;
    DetailSheetCallbacks callbacks;
    QWidget* widget = nullptr;
    int setRowCalls = 0;
  };
  std::vector<std::shared_ptr<Made>> made;

  DetailSheetFactory factory() {
    return [this](const CardRow& row, app::AppEnvironment&, DetailSheetCallbacks callbacks, QWidget* parent) {
      // The list and the callback below share the record, so it stays valid for whichever lives
      // longer. The widget inside is a plain pointer that belongs to its parent and is gone once
      // the parent is deleted.
      auto m = std::make_shared<Made>(Made{row, callbacks, new QWidget(parent), 0});
      made.push_back(m);
      return DetailSheet{m->widget, [m](const CardRow& r) {
                           m->row = r;
                           ++m->setRowCalls;
                         }};
    };
  }
  // Needs at least one sheet to have been made; back() on an empty vector is undefined.
  Made& last() { return *made.back(); }
};

// A migrated database of its own, an environment over it and helpers that write rows with
// plain SQL.
class LibraryTest : public qm::test::PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A skip in the base class only returns from its own SetUp, so it has to be checked here
    // before the database is used.
    if (IsSkipped()) return;
    DatabaseConfig config;
    config.host = QString::fromStdString(db().server().host);
    config.port = db().server().port;
    config.username = QString::fromStdString(db().server().user);
    config.database = QString::fromStdString(db().name());
    app::AppEnvironment::Options o;
    // The lambda keeps its own copy of the configuration, because the local one ends with SetUp.
    o.loadConfig = [config] { return config; };
    o.migrationsFolder = QStringLiteral(QM_SOURCE_DIR "/src/database/migrations");
    // Nothing listens there: the card detail sheet's web loads fail at once, offline.
    o.endpoints = http::Endpoints::allAt(QStringLiteral("http://127.0.0.1:1"));
    env = std::make_unique<app::AppEnvironment>(o);
    env->migrator().migrate();
  }
  void TearDown() override {
    // The view was built on the environment and the environment on the test database, so they are
    // taken down in the reverse order.
    view.reset();
    env.reset();
    PgTest::TearDown();
  }

  // One card row with defaults, so a test names only what matters to it. The pointer fields may be
  // null, which stores NULL, and box has to name an existing box.
  struct Seed {
    std::string name = "Card";
    std::string rarity = "common";
    const char* typeLine = "Instant";
    const char* colors = "R";
    const char* price = "1.00";
    int quantity = 1;
    bool review = false;
    bool foil = false;
    std::string box = "Unassigned";
    int minutesAgo = 0;
  };

  static std::string lit(const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); }

  // Makes a new printing and one card of it, and returns the id of the card row. The running
  // number gives every printing of a test its own collector number.
  std::int64_t add(const Seed& s) {
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string number = std::to_string(++printings_);
    db().exec(
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd, "
        "color_identity, type_line) VALUES ('" +
        id + "', 'tst', '" + number + "', '" + s.name + "', '" + s.rarity + "', " + lit(s.price) + ", " +
        lit(s.colors) + ", " + lit(s.typeLine) + ")");
    return addCopy(id, s, number);
  }
  // Adds a further card row for an existing printing, so several rows can share one scryfall id.
  std::int64_t addCopy(const std::string& scryfallId, const Seed& s, const std::string& number = "1") {
    // Both scan times get the same expression: minutesAgo = 5 puts the first and the last scan
    // five minutes back.
    const std::string when = "now() - interval '" + std::to_string(s.minutesAgo) + " minutes'";
    return std::stoll(
        db().scalar("INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, "
                    "foil_flag, box_id, "
                    "needs_review, first_scanned_at, last_scanned_at) VALUES ('" +
                    scryfallId + "', '" + s.name + "', 'tst', '" + number + "', '" + s.rarity + "', " +
                    std::to_string(s.quantity) + ", " + (s.foil ? "true" : "false") +
                    ", (SELECT id FROM boxes WHERE name = '" + s.box + "'), " +
                    (s.review ? "true" : "false") + ", " + when + ", " + when + ") RETURNING id"));
  }
  std::int64_t addBox(const std::string& name) {
    return std::stoll(db().scalar("INSERT INTO boxes (name) VALUES ('" + name + "') RETURNING id"));
  }
  std::string scryfallIdOf(std::int64_t row) {
    return db().scalar("SELECT scryfall_id FROM cards WHERE id = " + std::to_string(row));
  }

  // The screen, shown (which loads it) and loaded.
  LibraryView& open(LibraryView::Options options = {}, bool realSheet = false) {
    if (!options.detailSheet && !realSheet) options.detailSheet = sheets.factory();
    if (!options.saveDialog) options.saveDialog = saves;
    view = std::make_unique<LibraryView>(*env, options);
    // The tester checks the model on every change and aborts on a broken rule. The view owns it,
    // so it ends with the view.
    new QAbstractItemModelTester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 view.get());
    view->resize(1280, 800);
    // The spy has to exist before show() starts the load, or it could miss the signal.
    QSignalSpy loaded(view.get(), &LibraryView::reloadFinished);
    view->show();
    EXPECT_TRUE(loaded.wait(20000));
    return *view;
  }
  // Runs `change` and waits for the reload it starts.
  void reloadAfter(const std::function<void()>& change) {
    // wait() looks for a new signal, so the reload has to finish from the event loop and not
    // inside change() itself.
    QSignalSpy loaded(view.get(), &LibraryView::reloadFinished);
    change();
    ASSERT_TRUE(loaded.wait(20000));
  }
  QStringList names() const {
    QStringList out;
    for (const CardRow& r : view->model()->rows().rows) out << r.name;
    return out;
  }

  std::unique_ptr<app::AppEnvironment> env;
  std::unique_ptr<LibraryView> view;
  FakeSheets sheets;
  // Shared with the view, so a test can add answers and read the questions after opening it.
  std::shared_ptr<ScriptedSaveDialog> saves = std::make_shared<ScriptedSaveDialog>();

 private:
  int printings_ = 0;
};

}  // namespace qm::library::test
