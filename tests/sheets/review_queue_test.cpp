/*
 * Puts flagged cards into the test database, opens a ReviewQueueSheet on them and checks the
 * counter, the lookups made, and what using, deleting or skipping a row leaves behind. flag() must
 * run before open(), because the sheet loads its queue when shown. Lookups and writes end
 * asynchronously, so the tests wait on rowPrepared, lookupFinished and writeFinished, and close
 * lookupGate where they need a lookup held midway. Outcomes are read from both the sheet's state
 * and the cards table, since the queue in memory can hold rows the database no longer has.
 */
#include "AddReviewHarness.h"
#include "sheets/RadioPrintingRow.h"
#include "sheets/ReviewQueueSheet.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace qm::sheets::test {
namespace {

// One card for flag() to insert. An empty thumbnail or rawOcr is stored as NULL, while an empty
// name, set or number stays an empty string.
struct Flagged {
  Flagged(std::string name, std::string set, std::string number, int quantity = 1, std::string thumbnail = {},
          std::string rawOcr = {})
      : name(std::move(name)),
        set(std::move(set)),
        number(std::move(number)),
        quantity(quantity),
        thumbnail(std::move(thumbnail)),
        rawOcr(std::move(rawOcr)) {}
  std::string name;
  std::string set;
  std::string number;
  int quantity;
  std::string thumbnail;  // empty: none
  std::string rawOcr;     // empty: none
};

class ReviewQueueTest : public AddReviewTest {
 protected:
  void SetUp() override {
    AddReviewTest::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that call, so it has to be
    // checked here before services is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(thumbs.isValid());
    services->thumbs = thumbs.path();
  }
  void TearDown() override {
    sheet.reset();
    AddReviewTest::TearDown();
  }

  // Rows in queue order: the first is the most recently scanned.
  std::vector<std::int64_t> flag(const std::vector<Flagged>& rows) {
    std::vector<std::int64_t> ids;
    int age = 0;
    for (const Flagged& r : rows) {
      auto opt = [](const std::string& v) { return v.empty() ? std::string("NULL") : "'" + v + "'"; };
      // Ages grow by a minute per row: the first was scanned 1 minute ago, the second 2, which
      // makes the newest-first queue follow the order of the argument.
      const std::string when = "now() - interval '" + std::to_string(++age) + " minutes'";
      ids.push_back(std::stoll(db().scalar(
          "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
          "box_id, "
          "needs_review, thumbnail_path, raw_ocr, first_scanned_at, last_scanned_at) VALUES "
          "(gen_random_uuid(), '" +
          r.name + "', '" + r.set + "', '" + r.number + "', 'common', " + std::to_string(r.quantity) +
          ", false, " + std::to_string(unassigned()) + ", true, " + opt(r.thumbnail) + ", " + opt(r.rawOcr) +
          ", " + when + ", " + when + ") RETURNING id")));
    }
    return ids;
  }

  void open(bool waitReady = true) {
    sheet = std::make_unique<ReviewQueueSheet>(services, [this] { ++closes; });
    sheet->resize(900, 700);
    // Set up before show(), which starts the loading. An empty queue signals rowPrepared too, so
    // waiting also works with no rows.
    QSignalSpy prepared(sheet.get(), &ReviewQueueSheet::rowPrepared);
    sheet->show();
    if (waitReady) {
      ASSERT_TRUE(prepared.wait(10000));
      ASSERT_FALSE(sheet->state().loading);
    }
  }
  // Runs `act` and waits for the signal it ends with.
  template <typename Signal>
  void after(Signal signal, const std::function<void()>& act) {
    // wait() counts only signals emitted while it runs, so the action must end from the event
    // loop; one that signalled inside act() would time out here.
    QSignalSpy spy(sheet.get(), signal);
    act();
    ASSERT_TRUE(spy.wait(10000));
  }
  template <typename T>
  T* find(const char* name) {
    return sheet->findChild<T*>(QLatin1String(name));
  }
  QString counter() {
    return find<QLabel>("counter")->isVisible() ? find<QLabel>("counter")->text() : QString();
  }
  // Returns quantity and needs_review as one text, such as "2 false", or "gone" when the row does
  // not exist.
  std::string quantityOf(std::int64_t id) {
    return db().scalar("SELECT coalesce((SELECT quantity || ' ' || needs_review FROM cards WHERE id = " +
                       std::to_string(id) + "), 'gone')");
  }

  QTemporaryDir thumbs;
  std::unique_ptr<ReviewQueueSheet> sheet;
  int closes = 0;
};

TEST_F(ReviewQueueTest, EmptyQueueAndTheCounterWhileTheFirstRowPrepares) {
  open();
  EXPECT_TRUE(sheet->state().queue.empty());
  EXPECT_TRUE(counter().isEmpty());
  EXPECT_TRUE(sheet->findChild<QLabel*>()->window()->isVisible());
  sheet.reset();

  flag({{"Lightning Bolt", "zzz", "1"}, {"Opt", "zzz", "2"}, {"Opt", "zzz", "3"}});
  // Holds the first row's lookup so the counter can be seen while the sheet is still loading.
  services->lookupGate.close();
  open(false);
  QTRY_COMPARE_WITH_TIMEOUT(counter(), QStringLiteral("(1 of 3)"), 10000);
  EXPECT_TRUE(sheet->state().loading);
  QSignalSpy prepared(sheet.get(), &ReviewQueueSheet::rowPrepared);
  services->lookupGate.open();
  ASSERT_TRUE(prepared.wait(10000));
  EXPECT_FALSE(sheet->state().loading);
  EXPECT_EQ(sheet->state().printings.size(), 2u);  // found by the OCR'd name
}

TEST_F(ReviewQueueTest, AtMost500RowsAreLoaded) {
  db().exec(
      "INSERT INTO cards (scryfall_id, name, set_code, collector_number, rarity, quantity, foil_flag, "
      "box_id, "
      "needs_review, first_scanned_at, last_scanned_at) SELECT gen_random_uuid(), 'Row ' || n, 'zzz', "
      "n::text, "
      "'common', 1, false, " +
      std::to_string(unassigned()) + ", true, now(), now() FROM generate_series(1, 501) n");
  open();
  EXPECT_EQ(counter(), QStringLiteral("(1 of 500)"));
}

TEST_F(ReviewQueueTest, EachRowRunsItsLookupsUntilOneFinds) {
  struct Case {
    Flagged row;
    int byNumber, byName;
    std::size_t printings;
    std::optional<QString> status;
    bool ocrButton;
  };
  // The set and number decide the first row, so its wrong name is never searched. The blank row
  // still makes one lookup by number, but no name search, and gives no message. "Unknown" is
  // searched twice by name, yet its OCR button stays off. The last is found by its first name
  // search, in lower case, with two printings.
  const Case cases[] = {
      {{"Wrong Name", "m11", "146"}, 1, 0, 1, std::nullopt, true},
      {{"", "", ""}, 1, 0, 0, std::nullopt, false},
      {{"Unknown", "", ""}, 1, 2, 0, QStringLiteral("No matches for \"Unknown\"."), false},
      {{"lightning bolt", "", ""}, 1, 1, 2, std::nullopt, true},
  };
  for (const Case& c : cases) {
    db().exec("DELETE FROM cards");
    services = std::make_shared<CountingServices>(*env);
    flag({c.row});
    open();
    SCOPED_TRACE(c.row.name);
    EXPECT_EQ(services->count("lookupPrinting"), c.byNumber);
    EXPECT_EQ(services->count("searchByName"), c.byName);
    EXPECT_EQ(sheet->state().printings.size(), c.printings);
    EXPECT_EQ(sheet->state().selectedPrinting.has_value(), c.printings > 0);
    EXPECT_EQ(sheet->state().status, c.status);
    EXPECT_EQ(find<QPushButton>("tryOcrName")->isEnabled(), c.ocrButton);
    sheet.reset();
  }
}

TEST_F(ReviewQueueTest, SummaryTextsAndACaptureOutsideTheThumbnailsFolderIsNeverShown) {
  QImage image(60, 84, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  const QString inside = thumbs.filePath("a.png");
  ASSERT_TRUE(image.save(inside));
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath("b.png");
  ASSERT_TRUE(image.save(outside));
  const std::string longOcr(600, 'x');
  flag({{"", "m21", "123", 1, inside.toStdString(), longOcr},
        {"Opt", "m21", "124", 1, outside.toStdString()}});
  open();
  QTRY_VERIFY_WITH_TIMEOUT(!find<QLabel>("captureBox")->pixmap().isNull(), 10000);
  EXPECT_EQ(find<QLabel>("ocrName")->text(), QStringLiteral("(no name read)"));
  EXPECT_EQ(find<QLabel>("parsed")->text(), QStringLiteral("Parsed M21 123"));
  auto* raw = find<QLabel>("rawOcr");
  EXPECT_TRUE(raw->isVisible());
  EXPECT_LE(raw->height(), raw->fontMetrics().lineSpacing() * 3);

  // The second capture is a saved image too, so only its place outside the thumbnails folder can
  // make the sheet treat it as missing.
  sheet->advance();
  QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>("captureBox")->text(), QStringLiteral("No capture stored"), 10000);
  EXPECT_TRUE(find<QLabel>("captureBox")->pixmap().isNull());
  EXPECT_FALSE(raw->isVisible());
}

TEST_F(ReviewQueueTest, SkippingPastTheEndKeepsTheCount) {
  flag({{"Opt", "", ""}, {"Opt", "", ""}});
  open();
  sheet->advance();
  // This moves beyond the last row: current() turns null while the counter stays at 2 of 2.
  sheet->advance();
  EXPECT_EQ(counter(), QStringLiteral("(2 of 2)"));
  EXPECT_EQ(sheet->current(), nullptr);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE needs_review"), "2");
}

TEST_F(ReviewQueueTest, UsingAPrintingKeepsEveryCopyThroughMergesAndDeletes) {
  // A, B and C all read as the m11 Bolt; C is not in the catalogue by number.
  const auto ids = flag({{"Lightning Bolt", "m11", "146", 2, thumbs.filePath("a.png").toStdString()},
                         {"Lightning Bolt", "m11", "146", 3},
                         {"Lightning Bolt", "m11", "146", 4}});
  QImage(4, 4, QImage::Format_RGB32).save(thumbs.filePath("a.png"));
  open();
  // No reviewed row of this printing exists yet, so A keeps its id and copies, loses its flag and
  // has its thumbnail path cleared.
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->usePrinting(); });  // A in place
  EXPECT_EQ(quantityOf(ids[0]), "2 false");
  EXPECT_EQ(
      db().scalar("SELECT coalesce(thumbnail_path, 'none') FROM cards WHERE id = " + std::to_string(ids[0])),
      "none");
  // The write can end before the next row's lookup does, and usePrinting() needs a selected
  // printing.
  QTRY_VERIFY_WITH_TIMEOUT(sheet->state().selectedPrinting.has_value(), 10000);
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->usePrinting(); });  // B merges into A
  // B's 3 copies join A's 2, and B's row is removed.
  EXPECT_EQ(quantityOf(ids[0]), "5 false");
  EXPECT_EQ(quantityOf(ids[1]), "gone");
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->deleteCurrent(); });  // C: back to B
  // B's row is already gone from the table, but the queue still holds it, so this delete only
  // takes it off the queue.
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->deleteCurrent(); });  // B: back to A
  ASSERT_NE(sheet->current(), nullptr);
  EXPECT_EQ(sheet->current()->id, ids[0]);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->state().selectedPrinting.has_value(), 10000);
  // A is already reviewed, so it is itself the row to merge into. Its 5 copies must neither double
  // to 10 nor vanish.
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->usePrinting(); });
  EXPECT_EQ(quantityOf(ids[0]), "5 false");
  EXPECT_FALSE(sheet->state().error.has_value());
}

TEST_F(ReviewQueueTest, DeletingInTheMiddleAtTheEndAndTheOnlyRow) {
  const auto ids = flag({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}});
  open();
  sheet->advance();
  // With A, B, C queued and B current, deleting B brings C into its place, 2 of 2. Deleting C, now
  // the last, then steps back to A.
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->deleteCurrent(); });
  EXPECT_EQ(sheet->current()->id, ids[2]);
  EXPECT_EQ(counter(), QStringLiteral("(2 of 2)"));
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->deleteCurrent(); });
  EXPECT_EQ(sheet->current()->id, ids[0]);
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->deleteCurrent(); });
  EXPECT_EQ(sheet->current(), nullptr);
  EXPECT_TRUE(counter().isEmpty());
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards"), "0");
}

TEST_F(ReviewQueueTest, AFailedResolutionsErrorStaysThroughSkip) {
  const auto ids = flag({{"Opt", "m11", "146"}, {"Opt", "", ""}});
  open();
  // Removes the row behind the sheet's back, so that using its printing has nothing to update and
  // must report an error.
  db().exec("DELETE FROM cards WHERE id = " + std::to_string(ids[0]));
  after(&ReviewQueueSheet::writeFinished, [&] { sheet->usePrinting(); });
  ASSERT_TRUE(sheet->state().error.has_value());
  EXPECT_EQ(sheet->current()->id, ids[0]);
  sheet->advance();
  EXPECT_TRUE(find<QLabel>("error")->isVisible());
}

TEST_F(ReviewQueueTest, ALookupHeldPastASkipNeverSelectsOnTheNewRow) {
  flag({{"", "m11", "146"}, {"", "", ""}});
  open();
  ASSERT_TRUE(sheet->state().selectedPrinting.has_value());
  // Closed only after the first row is prepared, so the lookup caught is the one asked for by
  // tryParsedSetNumber().
  services->lookupGate.close();
  sheet->tryParsedSetNumber();
  QTRY_COMPARE_WITH_TIMEOUT(services->lookupGate.waiting(), 1, 5000);
  sheet->advance();
  EXPECT_FALSE(sheet->state().selectedPrinting.has_value());
  QSignalSpy prepared(sheet.get(), &ReviewQueueSheet::rowPrepared);
  services->lookupGate.open();
  ASSERT_TRUE(prepared.wait(10000));
  QTRY_COMPARE_WITH_TIMEOUT(services->lookupGate.waiting(), 0, 5000);
  // Lets a late answer for the first row be finished and delivered before the check; without this
  // the test could pass merely because the answer had not come yet.
  app::ioThreadPool()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(sheet->state().selectedPrinting.has_value());
  EXPECT_FALSE(find<QPushButton>("usePrinting")->isEnabled());
  // With no printing selected and the lookup fields empty, Return must not change any row.
  QTest::keyClick(sheet.get(), Qt::Key_Return);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards WHERE needs_review"), "2");
}

TEST_F(ReviewQueueTest, KeysAndTheManualLookup) {
  const auto ids = flag({{"", "", ""}, {"", "", ""}, {"", "m11", "146"}});
  open();
  auto* lookup = find<QPushButton>("lookup");
  auto* set = find<QLineEdit>("setField");
  auto* num = find<QLineEdit>("numField");
  auto* search = find<QLineEdit>("searchField");
  EXPECT_FALSE(set->hasFocus() || num->hasFocus() || search->hasFocus());
  EXPECT_FALSE(lookup->isEnabled());
  set->setText(QStringLiteral(" \t "));
  num->setText(QStringLiteral("12"));
  EXPECT_FALSE(lookup->isEnabled());

  // Return in a field does nothing; outside it, with nothing selected, it looks up.
  set->setText(QStringLiteral(" abc "));
  EXPECT_EQ(set->font().capitalization(), QFont::AllUppercase);
  // Capitals are only a matter of the font here: the state keeps the typed case and spaces, while
  // the message further down shows the cleaned "ABC 12".
  EXPECT_EQ(sheet->state().manualSet, QStringLiteral(" abc "));
  set->setFocus();
  QTest::keyClick(set, Qt::Key_Return);
  QTest::keyClick(set, Qt::Key_Right);
  // The one lookup is from preparing the row: Return added none, and Right did not skip.
  EXPECT_EQ(services->count("lookupPrinting"), 1);
  EXPECT_EQ(sheet->current()->id, ids[0]);
  sheet->setFocus();
  after(&ReviewQueueSheet::lookupFinished, [&] { QTest::keyClick(sheet.get(), Qt::Key_Return); });
  EXPECT_EQ(services->count("searchByName"), 0);
  EXPECT_EQ(sheet->state().status, QStringLiteral("No printing found for ABC 12."));

  // Ctrl+Return finds, also from the search field.
  search->setText(QStringLiteral(" bolt lightning "));
  search->setFocus();
  after(&ReviewQueueSheet::lookupFinished,
        [&] { QTest::keyClick(search, Qt::Key_Return, Qt::ControlModifier); });
  EXPECT_EQ(sheet->state().status, QStringLiteral("No matches for \"bolt lightning\"."));

  // Right Arrow skips outside the fields.
  sheet->setFocus();
  after(&ReviewQueueSheet::rowPrepared, [&] { QTest::keyClick(sheet.get(), Qt::Key_Right); });
  EXPECT_EQ(sheet->current()->id, ids[1]);
  after(&ReviewQueueSheet::rowPrepared, [&] { QTest::keyClick(sheet.get(), Qt::Key_Right); });
  // Return uses the printing found for the last row.
  ASSERT_TRUE(find<QPushButton>("usePrinting")->isEnabled());
  after(&ReviewQueueSheet::writeFinished, [&] { QTest::keyClick(sheet.get(), Qt::Key_Return); });
  EXPECT_EQ(quantityOf(ids[2]), "1 false");
  // Using the last row leaves it in the queue, so the counter still says 3 of 3 rather than
  // shrinking as it does after a delete.
  EXPECT_EQ(counter(), QStringLiteral("(3 of 3)"));

  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace qm::sheets::test
