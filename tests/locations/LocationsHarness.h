/*
 * Gives the location tests a prepared database, a view on top of it and waits for the view's
 * asynchronous work. A test first adds locations and rows, then opens the view, and only then
 * inspects a location, since inspecting goes through the open view. Each wait sets up its signal
 * spy before the action that ends in the signal, so a fast reply is not missed. The view and the
 * test share one scripted save dialog, which lets answers be queued after the view exists.
 */
#pragma once

#include "../sheets/SheetHarness.h"
#include "locations/BoxRow.h"
#include "locations/BoxesView.h"
#include "locations/LocationCardList.h"
#include "locations/LocationDetailSheet.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <deque>

namespace qm::locations::test {

using sheets::test::FixtureScryfall;

// A save dialog that answers from a script instead of asking anyone.
class ScriptedSaveDialog : public design::SaveDialog {
 public:
  std::deque<std::optional<QString>> answers;
  std::vector<design::SaveRequest> asked;
  // Calls `done` before returning, so a caller sees the answer synchronously. With no scripted
  // answer left it passes nullopt, which is the same as cancelling.
  void choosePath(QWidget*, const design::SaveRequest& request,
                  std::function<void(std::optional<QString>)> done) override {
    asked.push_back(request);
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    done(answer);
  }
};

// The card detail sheet's test database and fake Scryfall, emptied of library rows, with
// helpers that add locations, priced printings and rows.
class LocationsTest : public sheets::test::SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // A skipped or failed base set-up may leave no database to clear, so nothing below may run.
    if (IsSkipped() || HasFatalFailure()) return;
    db().exec("DELETE FROM cards");
    dialog = std::make_shared<ScriptedSaveDialog>();
  }

  void TearDown() override {
    // The view refers to the environment, so it has to go before the base class tears that down.
    view.reset();
    SheetTest::TearDown();
  }

  std::int64_t addBox(const QString& name) { return env->boxStore()->createBox(name); }

  // A catalogue printing with a regular price (none for an empty text) and a row of it.
  std::int64_t addPriced(const QString& name, const std::string& price, std::int64_t quantity,
                         std::int64_t box, QString set = QStringLiteral("tst"), QString number = {}) {
    const QUuid id = QUuid::createUuid();
    // Numbers count up from "1" within a test, so printings added without a number stay distinct
    // in the same set.
    if (number.isEmpty()) number = QString::number(++numbers);
    db().exec(
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity, price_usd) "
        "VALUES ('" +
        idText(id) + "', '" + set.toStdString() + "', '" + number.toStdString() + "', 'x', 'common', " +
        (price.empty() ? std::string("NULL") : "'" + price + "'") + ")");
    return addRow(id, name, set, number, quantity, box);
  }

  // The returned reference is valid until the next openView() or TearDown(), as the fixture owns
  // the view.
  BoxesView& openView() {
    view = std::make_unique<BoxesView>(*env, dialog);
    view->resize(1400, 900);
    QSignalSpy reloaded(view.get(), &BoxesView::reloadFinished);
    view->show();
    EXPECT_TRUE(reloaded.wait(15000));
    return *view;
  }

  // The spy starts listening here, so call this straight after starting a reload, before the event
  // loop has run.
  bool reloadOnce() {
    QSignalSpy reloaded(view.get(), &BoxesView::reloadFinished);
    return reloaded.wait(15000);
  }

  bool actionThenReload(const std::function<void()>& action) {
    QSignalSpy done(view.get(), &BoxesView::actionFinished);
    QSignalSpy reloaded(view.get(), &BoxesView::reloadFinished);
    action();
    // The reload may finish before or after the action. wait() only notices a new signal, so one
    // that has already arrived is looked up by count first.
    return done.wait(15000) && (reloaded.count() > 0 || reloaded.wait(15000));
  }

  bool action(const std::function<void()>& act) {
    QSignalSpy done(view.get(), &BoxesView::actionFinished);
    act();
    return done.wait(15000);
  }

  // Opens `box` in the screen's inspector and waits for its rows.
  LocationDetailSheet& inspect(std::int64_t boxId) {
    Box box;
    for (const Box& b : env->boxStore()->listBoxes())
      if (b.id == boxId) box = b;
    view->openDetail(box);
    LocationDetailSheet* sheet = view->inspector();
    EXPECT_TRUE(sheet);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->isLoading(); }, 15000));
    return *sheet;
  }

  std::shared_ptr<ScriptedSaveDialog> dialog;
  std::unique_ptr<BoxesView> view;
  int numbers = 0;
};

}  // namespace qm::locations::test
