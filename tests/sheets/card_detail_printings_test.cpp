/*
 * Drives the list of printings in the card detail sheet, and its image panel, through the same
 * buttons and events a user would cause. Each test prepares the server's replies and the stored
 * row, opens the sheet, acts on rows of the list, and compares the widgets, the pending edits and
 * the database. Clicks change the sheet at once, while adding, saving and loading finish later, so
 * checks of the final result come after a wait. The list starts collapsed, and rows further down
 * can be reached only after the toggle is clicked.
 */
#include "SheetHarness.h"

#include "design/InkButton.h"
#include "library/preview/CardHoverPreview.h"
#include "sheets/CardImagePanel.h"
#include "sheets/PrintingRow.h"
#include "sheets/PrintingsSection.h"
#include "sheets/ToggleChip.h"

#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

namespace qm::sheets::test {
namespace {

class CardDetailPrintingsTest : public SheetTest {
 protected:
  // A row of the Bayou of Vintage Masters, whose card lists the forest pages as its printings.
  std::int64_t bayouRow(std::int64_t box) {
    // The card must be served before a sheet opens on the new row, and its id is kept so that
    // tests can find its row in the list.
    bayou = serveForest("vma", "293");
    return addRow(bayou, "Bayou", "vma", "293", 1, box);
  }
  PrintingsSection* section() { return find<PrintingsSection>("printingsSection"); }
  // Looks only among the rows in view, so nullptr can also mean that the printing is hidden by the
  // collapsed list.
  PrintingRow* rowOf(const QUuid& id) {
    for (PrintingRow* r : section()->visibleRows())
      if (r->props().printing.id == id) return r;
    return nullptr;
  }
  // Serves the first `count` printings of page one as the whole list.
  void servePrintings(std::size_t count) {
    // Works on a copy, leaving the shared fixture page whole for the next call. The count must not
    // exceed the entries on page one, since the range is taken without a check.
    nlohmann::json page = scryfall->page1;
    page["data"] = nlohmann::json(std::vector<nlohmann::json>(scryfall->page1["data"].begin(),
                                                              scryfall->page1["data"].begin() + count));
    // With has_more false and no next_page the loader stops here; otherwise page two would add its
    // printings to the shortened list.
    page["has_more"] = false;
    page.erase("next_page");
    scryfall->server.on("GET", "/prints/1", FakeReply::json(page.dump()));
  }
  // Gives an empty string for a hidden toggle, so one comparison covers both its text and its
  // absence.
  std::string toggleText() {
    auto* t = section()->toggle();
    return t->isVisibleTo(sheet.get()) ? t->look().text.toStdString() : "";
  }

  // Null until bayouRow has run.
  QUuid bayou;
};

TEST_F(CardDetailPrintingsTest, AddingACopyOntoTheRowItselfIsNotUndoneByALaterSave) {
  const std::int64_t id = bayouRow(unassigned());
  open(id);
  find<QLineEdit>("rarityField")->selectAll();
  QTest::keyClicks(find<QLineEdit>("rarityField"), "Rare!");
  ASSERT_TRUE(host.dirty);

  // The Bayou, vma 293, is ninth from the newest and the collapsed list shows four rows, so it has
  // to be expanded first.
  section()->toggle()->click();
  PrintingRow* current = rowOf(bayou);
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->props().isCurrent);
  EXPECT_FALSE(current->useButton()->isEnabled());
  EXPECT_EQ(current->useButton()->look().text, "CURRENT");
  // Printing, location and foil all match the stored row, so the copy raises its quantity from 1
  // to 2 and makes no second row.
  current->addButton()->click();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(cell("quantity", id), "2");
  EXPECT_TRUE(rowOf(bayou)->props().owned);
  EXPECT_EQ(sheet->state().resolveStatus, "Added VMA 293 to library");
  // The host cleared its flag on onSaved and learned it again: the rarity is still unsaved.
  EXPECT_EQ(host.calls, std::vector<std::string>{"saved"});
  EXPECT_TRUE(host.dirty);
  // The pending edits must follow the database to 2. Had they stayed at 1, the save below would
  // write the old quantity back along with the rarity.
  EXPECT_EQ(sheet->edits().quantity, 2);

  find<QAbstractButton>("saveButton")->click();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(cell("quantity", id), "2");
  EXPECT_EQ(cell("rarity", id), "Rare!");
}

TEST_F(CardDetailPrintingsTest, ANewPrintingAddedTwiceIsOneRowInTheStoredLocationWithTheTogglesFoil) {
  const std::int64_t binder = env->boxStore()->createBox(QStringLiteral("Binder"));
  open(bayouRow(unassigned()));
  // Unsaved location and foil changes: the copy goes to the stored location, foil as toggled.
  auto* location = find<QComboBox>("locationPicker");
  // The picker is filled after opening; two entries are the unassigned box and the Binder.
  ASSERT_TRUE(QTest::qWaitFor([&] { return location->count() == 2; }, 10000));
  // QComboBox emits activated only for a choice made by the user, not for a change made in code,
  // so the test emits it by hand.
  emit location->activated(location->findText("Binder"));
  find<ToggleChip>("foilToggle")->click();

  const QUuid me4 = idOf(forest("me4", "242"));
  section()->toggle()->click();
  PrintingRow* target = rowOf(me4);
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->props().owned);
  EXPECT_EQ(target->badgeToolTip(), "Not in your library");
  // The row is looked up afresh each time. The first click inserts the library row with quantity
  // 1, the second must find that row and raise it to 2.
  for (int i = 0; i < 2; ++i) {
    rowOf(me4)->addButton()->click();
    ASSERT_TRUE(waitIdle());
  }
  const std::string where = "scryfall_id = '" + idText(me4) + "'";
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE " + where), "1");
  EXPECT_EQ(db().scalar("SELECT quantity FROM cards WHERE " + where), "2");
  EXPECT_EQ(db().scalar("SELECT box_id FROM cards WHERE " + where), std::to_string(unassigned()));
  EXPECT_EQ(db().scalar("SELECT foil_flag FROM cards WHERE " + where), "t");
  EXPECT_EQ(sheet->state().resolveStatus, "Added ME4 242 to library");
  EXPECT_TRUE(rowOf(me4)->props().owned);
  EXPECT_EQ(rowOf(me4)->badgeToolTip(), "You have this printing");
  // Adding a copy of another printing saves neither the location nor the foil change made on this
  // sheet.
  EXPECT_TRUE(host.dirty);
  // If both boxes had the same id, the box_id check above could not tell the stored location from
  // the chosen one.
  EXPECT_NE(binder, unassigned());
}

TEST_F(CardDetailPrintingsTest, WhileWorkingEveryAddButtonIsDisabledAndUseButtonsStayEnabled) {
  open(bayouRow(unassigned()));
  const auto rows = section()->visibleRows();
  ASSERT_EQ(rows.size(), 4u);
  rows[1]->addButton()->click();
  // Checked before the event loop runs, while the add is still under way; waiting first would miss
  // the disabled state.
  ASSERT_TRUE(sheet->state().working);
  for (PrintingRow* r : section()->visibleRows()) {
    EXPECT_FALSE(r->addButton()->isEnabled());
    // Use buttons follow the current printing alone and ignore the working flag.
    EXPECT_EQ(r->useButton()->isEnabled(), !r->props().isCurrent);
  }
  EXPECT_FALSE(find<QAbstractButton>("saveButton")->isEnabled());
  EXPECT_FALSE(find<QAbstractButton>("deleteButton")->isEnabled());
  EXPECT_FALSE(find<QAbstractButton>("reResolveButton")->isEnabled());
  ASSERT_TRUE(waitIdle());
  for (PrintingRow* r : section()->visibleRows()) EXPECT_TRUE(r->addButton()->isEnabled());
}

TEST_F(CardDetailPrintingsTest, TheListCollapsesToTheCountAndOffersTheRest) {
  struct Case {
    std::size_t printings;
    std::int64_t collapsed;
    std::size_t rowsCollapsed;
    std::string toggle;
  };
  // Four printings with a limit of 4 fit exactly, so no toggle is offered; the fifth brings it up.
  // A limit of 0 hides every row but still leaves the toggle, whose text counts the whole list and
  // not just the hidden part.
  const Case cases[] = {
      {4, 4, 4, ""},
      {5, 4, 4, "SHOW ALL 5 PRINTINGS"},
      {5, 0, 0, "SHOW ALL 5 PRINTINGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.printings << " printings, collapsed " << c.collapsed);
    servePrintings(c.printings);
    open(rowId, c.collapsed);
    EXPECT_EQ(section()->visibleRows().size(), c.rowsCollapsed);
    EXPECT_EQ(toggleText(), c.toggle);
    if (c.toggle.empty()) continue;
    EXPECT_EQ(section()->toggle()->look().symbol, "chevron.down");
    section()->toggle()->click();
    EXPECT_EQ(section()->visibleRows().size(), c.printings);
    EXPECT_EQ(toggleText(), "SHOW FEWER");
    EXPECT_EQ(section()->toggle()->look().symbol, "chevron.up");
    // Back to the same number of rows as before, so expanding leaves the limit itself alone.
    section()->toggle()->click();
    EXPECT_EQ(section()->visibleRows().size(), c.rowsCollapsed);
  }
}

TEST_F(CardDetailPrintingsTest, SwitchingCollapsesTheListAndMovesTheCurrentMarkKeepingRows) {
  open(bayouRow(unassigned()));
  section()->toggle()->click();
  const QUuid gtc = idOf(forest("gtc", "240"));
  serveForest("gtc", "240");
  PrintingRow* chosen = rowOf(gtc);
  ASSERT_NE(chosen, nullptr);
  // From here to the wait the checks cover what the click does by itself: the name, code and
  // status come from the entry in the list, before the chosen card's own reply is in. The quantity
  // stays that of the stored copy.
  chosen->useButton()->click();
  EXPECT_FALSE(sheet->state().printingsExpanded);
  EXPECT_EQ(rowOf(gtc), nullptr);  // beyond the first rows, out of sight
  // The edits hold the code as the card spells it; only the field shows it in capitals.
  EXPECT_EQ(sheet->edits().setCode, "gtc");
  EXPECT_EQ(find<QLineEdit>("setCodeField")->text(), "GTC");
  EXPECT_EQ(sheet->edits().name, "Breeding Pool");
  EXPECT_EQ(sheet->edits().quantity, 1);
  EXPECT_EQ(sheet->state().resolveStatus, "Switched to Gatecrash");
  ASSERT_TRUE(waitIdle());
  section()->toggle()->click();
  // Compares addresses: a rebuilt list would show the same printing in a new widget and fail here.
  ASSERT_EQ(rowOf(gtc), chosen);  // the same row, kept while the list collapsed
  EXPECT_TRUE(chosen->props().isCurrent);
  EXPECT_FALSE(rowOf(bayou)->props().isCurrent);
  EXPECT_TRUE(host.dirty);
}

TEST_F(CardDetailPrintingsTest, RestingOnARowHighlightsItAndShowsThatPrintingsImage) {
  open(bayouRow(unassigned()));
  section()->toggle()->click();
  PrintingRow* row = rowOf(bayou);
  ASSERT_NE(row, nullptr);
  auto* preview = row->findChild<library::CardHoverPreview*>();
  ASSERT_NE(preview, nullptr);
  // Sent straight to the row, so the hover needs no real mouse pointer. The three positions are
  // local, window and global.
  QEnterEvent enter(QPointF(4, 4), row->mapToGlobal(QPointF(4, 4)), row->mapToGlobal(QPointF(4, 4)));
  QCoreApplication::sendEvent(row, &enter);
  EXPECT_TRUE(row->isHovering());
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->isShown(); }, 10000));
  EXPECT_EQ(preview->shownId(), bayou);
  // The request may come after the preview shows, hence the second wait. The query is looked for
  // in the target, as the same path also serves the card's data.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& r : scryfall->server.requests("GET", "/cards/" + idText(bayou)))
          if (r.target.find("format=image&version=normal") != std::string::npos) return true;
        return false;
      },
      10000));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(row, &leave);
  EXPECT_FALSE(row->isHovering());
  EXPECT_FALSE(preview->isShown());
}

TEST_F(CardDetailPrintingsTest, TheImagePanelFallsBackToACaptureReadOnlyInsideTheThumbnailsFolder) {
  // The catalogue image is preferred, so it has to fail before the panel turns to the capture.
  scryfall->server.on("GET", "/images/normal.png", FakeReply::json("{}", 404));
  const QString thumbs = env->cardStore()->thumbnailsDir();
  // QTemporaryDir creates its own folder but not the parents, so the thumbnails folder must exist
  // first.
  ASSERT_TRUE(QDir().mkpath(thumbs));
  QTemporaryDir inside(thumbs + "/sheet-XXXXXX");
  QTemporaryDir outside;
  ASSERT_TRUE(inside.isValid() && outside.isValid());
  QImage picture(10, 14, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(inside.filePath("good.png")));
  ASSERT_TRUE(picture.save(outside.filePath("outside.png")));
  {
    QFile junk(inside.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no picture");
  }
  using Shown = CardImagePanel::Shown;
  struct Case {
    const char* what;
    std::optional<QString> path;
    Shown shown;
  };
  // The outside file is a valid picture, so its place alone can be why it isn't shown. A file
  // inside that cannot be decoded has a state of its own, whereas a missing file and a missing
  // path both read as no image.
  const Case cases[] = {
      {"inside", inside.filePath("good.png"), Shown::capture},
      {"missing", inside.filePath("gone.png"), Shown::noImage},
      {"undecodable", inside.filePath("junk.png"), Shown::captureUnreadable},
      {"outside", outside.filePath("outside.png"), Shown::noImage},
      {"none", std::nullopt, Shown::noImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The path is written before opening because the sheet takes it from the stored row.
    db().exec("UPDATE cards SET thumbnail_path = " +
              (c.path ? "'" + c.path->toStdString() + "'" : std::string("NULL")) +
              " WHERE id = " + std::to_string(rowId));
    open(rowId);
    auto* panel = find<CardImagePanel>("imagePanel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->shown() == c.shown; }, 10000))
        << "shows " << int(panel->shown());
  }
}

TEST_F(CardDetailPrintingsTest, TheCatalogueImageIsPreferred) {
  open(rowId);
  auto* panel = find<CardImagePanel>("imagePanel");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return panel->shown() == CardImagePanel::Shown::catalogueImage; }, 10000));
  // A single request: the panel doesn't fetch the picture again while it settles.
  EXPECT_EQ(scryfall->server.requests("GET", "/images/normal.png").size(), 1u);
}

}  // namespace
}  // namespace qm::sheets::test
