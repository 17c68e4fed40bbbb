/*
 * Runs the card detail sheet against a fake card server and a test database and checks what a load
 * leaves behind. Opening a sheet requests the card first, and its rulings and pages of printings
 * only once the card has arrived; the tests read the outcome from the sheet's state and from its
 * named child widgets. Replies that differ from the defaults are registered before the step that
 * requests them. Later tests switch or re-resolve the printing, which starts another load, and
 * wait for the sheet to go idle before checking.
 */
#include "SheetHarness.h"

#include "sheets/PrintingRow.h"
#include "sheets/PrintingsSection.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace qm::sheets::test {
namespace {

class CardDetailLoadTest : public SheetTest {
 protected:
  std::vector<std::string> printingOrder() {
    std::vector<std::string> out;
    for (const auto& p : sheet->state().printings)
      out.push_back((p.setCode + " " + p.collectorNumber).toStdString());
    return out;
  }
  // Asks whether the widget would show if the sheet itself were on screen, so the answer doesn't
  // depend on the sheet's own window being visible. A name that isn't found counts as not shown.
  bool shown(const char* name) {
    auto* w = find<QWidget>(name);
    return w && w->isVisibleTo(sheet.get());
  }
  // Waits up to 15 seconds for the shared pool to run dry. A timeout fails the test but returns
  // only from this helper; the caller carries on.
  void waitForWorkers() {
    ASSERT_TRUE(QTest::qWaitFor([] { return app::ioThreadPool()->activeThreadCount() == 0; }, 15000));
    // Workers that have ended may have left results queued for this thread; they must be delivered
    // before the caller checks that nothing changed.
    QCoreApplication::processEvents();
  }
};

TEST_F(CardDetailLoadTest, LoadsTheCardItsRulingsAndBothPrintingPagesNewestFirst) {
  open(rowId);
  const auto& s = sheet->state();
  ASSERT_TRUE(s.apiCard.has_value());
  EXPECT_EQ(s.apiCard->name, "Urza's Saga");
  EXPECT_TRUE(shown("priceRow"));
  EXPECT_EQ(find<QLabel>("typeLine")->text(), "Enchantment Land — Urza's Saga");
  EXPECT_TRUE(shown("oracleText"));
  EXPECT_FALSE(shown("manaCost"));  // an empty cost draws nothing

  const auto rulings = readJson(fixtures + "rulings.json")["data"];
  ASSERT_EQ(s.rulings.size(), rulings.size());
  for (std::size_t i = 0; i < rulings.size(); ++i)
    EXPECT_EQ(s.rulings[i].comment.toStdString(), rulings[i]["comment"].get<std::string>());
  EXPECT_EQ(sheet->findChildren<QWidget*>("rulingRow").size(), rulings.size());

  // Both pages, newest first; equal dates keep the order received (the two Unfinity and
  // the two Ravnica printings on page two, Revised before the Foreign Black Border across pages).
  EXPECT_EQ(printingOrder(),
            (std::vector<std::string>{"unf 286", "unf 537",   "sld 132", "khm 249", "prm 72311",
                                      "rna 246", "prna 246p", "exp 15",  "vma 293", "prm 43604",
                                      "gtc 240", "me4 242",   "me3 204", "dis 172", "sum 283",
                                      "3ed 283", "fbb 283",   "2ed 279", "leb 279", "lea 278"}));
  EXPECT_EQ(scryfall->server.requests("GET", "/prints/1").size(), 1u);
  EXPECT_EQ(scryfall->server.requests("GET", "/prints/2").size(), 1u);
  EXPECT_FALSE(shown("errorLine"));

  // No scroll bars, but the wheel scrolls the column.
  auto* scroll = find<QScrollArea>("sheetScroll");
  // Only 400 pixels high, so the loaded column is taller than the viewport and has something to
  // scroll.
  sheet->resize(CardDetailSheet::kMinimumWidth, 400);
  QCoreApplication::processEvents();
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  const QPoint at = scroll->viewport()->rect().center();
  // Qt counts 120 units to a wheel notch and negative means towards the user, so -240 is two
  // notches down and the bar's value must grow from 0.
  QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(scroll->viewport(), &wheel);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(CardDetailLoadTest, AFailingCardLeavesNoDetailsRulingsOrPrintingsAndNoError) {
  scryfall->server.on("GET", "/cards/" + idText(cardId),
                      FakeReply::json(R"({"object":"error","status":404})", 404));
  open(rowId);
  EXPECT_FALSE(sheet->state().apiCard.has_value());
  EXPECT_FALSE(shown("cardDetails"));
  EXPECT_TRUE(shown("noRulings"));
  EXPECT_TRUE(shown("noPrintings"));
  EXPECT_FALSE(shown("errorLine"));
  // Both follow-up requests hang on the card's reply, so a 404 there must keep them from being
  // sent at all.
  EXPECT_TRUE(scryfall->server.requests("GET", "/cards/" + idText(cardId) + "/rulings").empty());
  EXPECT_TRUE(scryfall->server.requests("GET", "/prints/1").empty());
  // The editor still works.
  QTest::keyClicks(find<QLineEdit>("nameField"), "!");
  EXPECT_TRUE(host.dirty);
}

TEST_F(CardDetailLoadTest, FailingRulingsReadAsNoneAndFailingPrintingsKeepTheOldList) {
  scryfall->server.on("GET", "/cards/" + idText(cardId) + "/rulings",
                      FakeReply::text("<html>busy</html>", 503, "text/html"));
  open(rowId);
  EXPECT_TRUE(shown("noRulings"));
  EXPECT_EQ(find<QLabel>("noRulings")->text(), "No rulings published.");
  // The rulings and the printings fail independently: a 503 for the first still leaves all 20
  // printings from both pages.
  ASSERT_EQ(sheet->state().printings.size(), 20u);

  // The next printing's list cannot be read: the old one stays.
  serveForest("khm", "249", {}, url("/prints/broken"));
  // The spy has to exist before the click, or a load that ends early would go unnoticed and the
  // wait would time out.
  QSignalSpy loaded(sheet.get(), &CardDetailSheet::detailsFinished);
  // Index 3 is the fourth newest printing, khm 249, whose card was just served with a list address
  // that has no usable reply.
  find<PrintingsSection>("printingsSection")->visibleRows()[3]->useButton()->click();
  ASSERT_TRUE(loaded.wait(15000));
  EXPECT_EQ(sheet->state().apiCard->setCode, "khm");
  EXPECT_EQ(scryfall->server.requests("GET", "/prints/broken").size(), 1u);
  EXPECT_EQ(sheet->state().printings.size(), 20u);
  // The ruling belongs to the new printing, so the list of printings is the only thing carried
  // over from the old one.
  EXPECT_EQ(sheet->state().rulings.size(), 1u);
}

TEST_F(CardDetailLoadTest, TwoQuickSwitchesLeaveOnlyTheLastPrintingsResults) {
  open(rowId);
  // The 400 ms delay makes the first choice answer after the second, which is the order that could
  // overwrite newer results with older ones.
  const QUuid slow = serveForest("unf", "286", std::chrono::milliseconds(400));
  const QUuid fast = serveForest("sld", "132");
  auto rows = find<PrintingsSection>("printingsSection")->visibleRows();
  ASSERT_GE(rows.size(), 3u);
  rows[0]->useButton()->click();  // unf 286, answered late
  rows[2]->useButton()->click();  // sld 132
  // Makes sure the slow request really reached the server. Then the sheet goes idle and the
  // workers run out, so the late answer has had its chance to do harm before the checks below.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !scryfall->server.requests("GET", "/cards/" + idText(slow)).empty(); }, 15000));
  ASSERT_TRUE(waitIdle());
  waitForWorkers();

  EXPECT_EQ(sheet->edits().scryfallId, fast);
  ASSERT_TRUE(sheet->state().apiCard.has_value());
  EXPECT_EQ(sheet->state().apiCard->id, fast);
  ASSERT_EQ(sheet->state().rulings.size(), 1u);
  EXPECT_EQ(sheet->state().rulings[0].comment, "Ruling of sld 132");
  // The overtaken load ends with its card reply: its rulings are not even requested.
  EXPECT_TRUE(scryfall->server.requests("GET", "/cards/" + idText(slow) + "/rulings").empty());
  EXPECT_EQ(sheet->state().resolveStatus, "Switched to Secret Lair Drop");
  EXPECT_FALSE(sheet->state().printingsExpanded);
}

class ReResolveTest : public CardDetailLoadTest {
 protected:
  void catalogue(const QUuid& id, const std::string& set, const std::string& number,
                 const std::string& name) {
    db().exec("INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES ('" +
              idText(id) + "', '" + set + "', '" + number + "', '" + name + "', 'common')");
  }
  // Types both fields as a user would and clicks. The status and the working flag are checked
  // before the event loop runs again, so they must be set by the click itself and not by the
  // lookup's answer.
  void reResolve(const char* set, const char* number) {
    for (auto [field, text] : {std::pair{"setCodeField", set}, std::pair{"collectorNumberField", number}}) {
      auto* edit = find<QLineEdit>(field);
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    find<QAbstractButton>("reResolveButton")->click();
    EXPECT_EQ(sheet->state().resolveStatus, "Looking up…");
    EXPECT_TRUE(sheet->state().working);
    ASSERT_TRUE(waitIdle());
  }
};

TEST_F(ReResolveTest, FoundPrintingIsLoadedOnceAndNotFoundOrFailingSayWhy) {
  // Set beforehand so that the false expected after resolving proves the flag was cleared, not
  // merely never set.
  db().exec("UPDATE cards SET needs_review = true WHERE id = " + std::to_string(rowId));
  const QUuid elves = serveForest("khm", "249");
  // The catalogue files this id under abc 12 while the server calls the same card khm 249. Finding
  // it by abc 12 shows that the lookup goes through the local table, and the edits must keep the
  // resolved code, ABC, after the card has loaded.
  catalogue(elves, "abc", "12", "Llanowar Elves");
  open(rowId);

  reResolve("abc", "12");
  EXPECT_EQ(sheet->state().resolveStatus, "Resolved to Llanowar Elves");
  EXPECT_EQ(sheet->edits().scryfallId, elves);
  EXPECT_EQ(sheet->edits().name, "Llanowar Elves");
  EXPECT_EQ(sheet->edits().setCode, "ABC");
  EXPECT_FALSE(sheet->edits().needsReview);
  ASSERT_TRUE(sheet->state().apiCard.has_value());
  EXPECT_EQ(sheet->state().apiCard->id, elves);
  EXPECT_EQ(scryfall->server.requests("GET", "/cards/" + idText(elves)).size(), 1u);

  // Resolving to the printing it already has loads that printing again.
  reResolve("abc", "12");
  EXPECT_EQ(scryfall->server.requests("GET", "/cards/" + idText(elves)).size(), 2u);

  // The trailing space isn't trimmed, so abc 12 no longer matches. The message keeps it too: "ABC
  // " plus the separating space gives two spaces before 12.
  reResolve("abc ", "12");
  EXPECT_EQ(sheet->state().resolveStatus, "No printing found for ABC  12");
  EXPECT_FALSE(find<QWidget>("errorLine")->isVisibleTo(sheet.get()));

  // Without its table the lookup query fails instead of finding nothing. That case must drop the
  // "Looking up…" status and use the error line, whereas a printing not found uses the status and
  // no error.
  db().exec("ALTER TABLE scryfall_cards RENAME TO scryfall_cards_gone");
  reResolve("abc", "12");
  EXPECT_FALSE(sheet->state().resolveStatus.has_value());
  EXPECT_FALSE(find<QWidget>("resolveStatus")->isVisibleTo(sheet.get()));
  EXPECT_TRUE(find<QWidget>("errorLine")->isVisibleTo(sheet.get()));
  EXPECT_FALSE(find<QLabel>("errorLine")->text().isEmpty());
}

}  // namespace
}  // namespace qm::sheets::test
