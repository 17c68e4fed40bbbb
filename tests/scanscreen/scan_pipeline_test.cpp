// The scan screen end to end: generated camera scenes from a fake camera, the real frame
// processor over a catalogue in PostgreSQL, the pending batch and the card store's commit.

#include "ScanScreenTestSupport.h"
#include "cardgen/SceneRenderer.h"
#include "design/EditorialLabel.h"
#include "design/ErrorTextView.h"
#include "env/Async.h"
#include "recognition/CardDetector.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/ui/NewLocationSheet.h"
#include "recognition/ui/ScanButton.h"
#include "recognition/ui/ScanDestinationRow.h"
#include "support/PgTestDatabase.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>

namespace qm::scan {
namespace {

using namespace qm::cardgen;
using test::printing;

// Gives each test its own running screen over a catalogue filled with the sample faces. Frames go
// from the fake camera to the screen, then on a worker thread to the real processor, and the
// results land in the environment's pending batch. The tests check that batch, the widgets and,
// after a commit, the rows in the database.
class ScanPipelineTest : public test::PgTest {
 protected:
  void SetUp() override {
    test::PgTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the code below would go on without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    app::AppEnvironment::Options o;
    DatabaseConfig c;
    c.host = QString::fromStdString(db().server().host);
    c.port = db().server().port;
    c.username = QString::fromStdString(db().server().user);
    c.database = QString::fromStdString(db().name());
    o.loadConfig = [c] { return c; };
    env = std::make_unique<app::AppEnvironment>(o);
    auto boot = env->bootstrap();
    // The environment must have finished starting before its database client is used for the
    // inserts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));

    static const QLoggingCategory log("test.scanscreen", QtWarningMsg);
    // One catalogue row per sample face, so a rendered card can be looked up by its name, set and
    // number.
    for (const CardFace& face : sampleFaces())
      env->database()->client()->execute(
          log,
          "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) "
          "VALUES ($1, $2, $3, $4, $5)",
          {pg::bind(QUuid::createUuid()), pg::bind(face.setCode), pg::bind(face.collectorNumber),
           pg::bind(face.name), pg::bind(face.rarity)});

    debug = std::make_shared<RecognitionDebug>(folder.path(), folder.filePath("thumbs"));
    processor = std::make_shared<FrameProcessor>(env->scryfallIndex(), debug);
    // Counts each call before passing the frame on, which lets tests show that a frame never
    // reached the processor. The function uses the fixture's processor, so it must not outlive it.
    screen = std::make_unique<test::ScanScreen>(
        *env, [this](const QImage& frame, const FrameProcessor::NextFrame& next) {
          ++processed;
          return processor->process(frame, nullptr, next);
        });
    view = screen->view.get();
    screen->show();
  }
  // GoogleTest calls this even after a skipped SetUp, when the pointers are still empty and
  // resetting them does nothing. The screen goes first, as it hands out work and uses the
  // environment; the database goes last.
  void TearDown() override {
    screen.reset();
    // A frame still being read on a worker thread uses the processor: it ends first.
    app::ioThreadPool()->waitForDone();
    processor.reset();
    debug.reset();
    env.reset();
    test::PgTest::TearDown();
  }

  // Without a face this is the bare background, which serves as a miss. The fixed seed gives the
  // same noise on each run.
  static QImage scene(std::optional<CardFace> face, unsigned seed = 1) {
    SceneSpec sceneSpec;
    sceneSpec.card = std::move(face);
    sceneSpec.rotationDeg = 2;
    sceneSpec.background = Background::Wood;
    sceneSpec.noiseSigma = 1.5;
    std::mt19937 rng(seed);
    return imageFromMat(renderScene(sceneSpec, rng).image).convertToFormat(QImage::Format_RGB32);
  }
  // Looks up by the label a user would see; 0 means that no tile has it.
  std::int64_t quantityOf(const QString& name) const {
    for (const auto& t : env->pendingBatch().tiles())
      if (displayLabel(t) == name) return t.quantity;
    return 0;
  }
  // The spy is made before the click so the signal cannot be missed. False means either a reported
  // failure or no answer within 30 seconds.
  bool commit() {
    QSignalSpy done(view, &ScanView::commitFinished);
    view->commitButton()->click();
    // Checked before the event loop runs again, while the commit is still under way.
    EXPECT_FALSE(view->commitButton()->isEnabled()) << "no second commit while one runs";
    if (!done.wait(30000)) return false;
    return done.at(0).at(0).toBool();
  }

  QTemporaryDir folder;
  std::unique_ptr<app::AppEnvironment> env;
  std::shared_ptr<RecognitionDebug> debug;
  std::shared_ptr<FrameProcessor> processor;
  std::unique_ptr<test::ScanScreen> screen;
  // Owned by the screen, and not valid once the screen is reset.
  ScanView* view = nullptr;
  // Atomic because the worker thread counts while the test thread reads.
  std::atomic<int> processed{0};
};

TEST_F(ScanPipelineTest, ScenesBecomeTilesThatCommitIntoTheChosenLocation) {
  const std::vector<CardFace> faces = sampleFaces();
  const QImage elves = scene(faces[0]), bolt = scene(faces[2], 2), empty = scene(std::nullopt, 3);

  // Scanning starts paused, so this frame must be dropped before the processor is called.
  screen->droppedFrame();
  EXPECT_EQ(processed, 0) << "paused: frames are not processed";

  view->startScanningFromOverlay();
  screen->frame(elves);
  screen->frame(elves);
  ASSERT_EQ(quantityOf("Llanowar Elves"), 1) << "held in view, counted once";
  EXPECT_TRUE(view->lastDetectionInZone());
  for (int i = 0; i < 6; ++i) screen->frame(empty);
  EXPECT_EQ(env->pendingBatch().activeSessionTileId, std::nullopt) << "six misses release the tile";
  screen->frame(elves);
  EXPECT_EQ(quantityOf("Llanowar Elves"), 2);
  screen->frame(bolt);
  EXPECT_EQ(quantityOf("Lightning Bolt"), 1);
  // Ten frames went through: elves twice, six empty, elves, bolt. The six empty ones are dropped.
  // Of the other four, the second elves frame repeats a card in view, leaving three, the same as
  // the quantities 2 + 1.
  EXPECT_EQ(view->framesScanned(), 3);
  EXPECT_EQ(view->framesDropped(), 6);
  EXPECT_EQ(view->tileCountLabel()->text(), "2");

  // A new location through the sheet becomes the destination.
  view->openNewLocationSheet();
  QSignalSpy created(view, &ScanView::locationCreationFinished);
  // The spaces and the tab must be trimmed, since the query below looks for the exact name.
  view->newLocationSheet()->nameField()->setText("  Trade Binder\t");
  view->newLocationSheet()->createButton()->click();
  ASSERT_TRUE(created.wait(30000));
  EXPECT_FALSE(view->showNewLocationSheet());
  const std::string binderId = db().scalar("SELECT id FROM boxes WHERE name = 'Trade Binder'");
  // Stops here if the row is missing; std::stoll would throw on an empty text.
  ASSERT_FALSE(binderId.empty());
  EXPECT_EQ(view->targetBoxId(), std::stoll(binderId));
  EXPECT_EQ(view->destinationRow()->targetName(), "Trade Binder");

  ASSERT_TRUE(commit()) << view->commitError().value_or("").toStdString();
  EXPECT_TRUE(env->pendingBatch().tiles().empty());
  EXPECT_EQ(
      db().scalar("SELECT string_agg(name || ':' || quantity, ',' ORDER BY name) FROM cards WHERE box_id = " +
                  binderId),
      "Lightning Bolt:1,Llanowar Elves:2");
  // Two rows in the whole table, so nothing was stored outside the binder.
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards"), "2");

  // Pausing stops processing.
  view->toggleScanning();
  const int before = processed;
  screen->droppedFrame();
  EXPECT_EQ(processed, before);
}

TEST_F(ScanPipelineTest, AFailingCommitKeepsEveryTileAndStoresNothing) {
  PendingBatch& batch = env->pendingBatch();
  batch.ingestRecognized(printing("Opt"), std::nullopt, std::nullopt, std::nullopt);
  // Releases the first tile, as six misses would, so the next read starts a new appearance.
  batch.activeSessionTileId.reset();
  batch.ingestUnknown("Blurry", "KHM", "7", "raw", std::nullopt);
  // The second row's quantity does not fit the column: the commit fails after its first row.
  batch.setQuantity(batch.tiles()[1].id, 3'000'000'000LL);
  const auto pending = batch.tiles();

  EXPECT_FALSE(commit());
  EXPECT_EQ(batch.tiles(), pending);
  // The first row had been written but is rolled back with the failed one.
  EXPECT_EQ(db().scalar("SELECT count(*) FROM cards"), "0");
  ASSERT_TRUE(view->commitError());
  EXPECT_TRUE(view->commitErrorLabel()->isVisible());
  EXPECT_EQ(view->commitErrorLabel()->text(), *view->commitError());
  EXPECT_TRUE(view->commitButton()->isEnabled());
  // The server's whole text, wrapped in the side column at the window's smallest size.
  view->resize(1000, 660);
  // Lets the layout take in the new size before the label is measured.
  QApplication::processEvents();
  const auto* line = view->commitErrorLabel();
  // The label must be tall enough for its wrapped text, and no line may be wider than the visible
  // area, with one pixel of tolerance.
  EXPECT_GE(line->height(), line->heightForWidth(line->width()));
  EXPECT_LE(line->document()->idealWidth(), line->viewport()->width() + 1);

  // Committing again after the fault is fixed stores each tile once; the error line stays.
  batch.setQuantity(batch.tiles()[1].id, 2);
  ASSERT_TRUE(commit());
  EXPECT_TRUE(batch.tiles().empty());
  // No location was chosen, so both rows go to the unassigned box. The unknown tile is stored too,
  // marked as needing review.
  EXPECT_EQ(
      db().scalar(
          "SELECT string_agg(cards.name || ':' || quantity || ':' || needs_review, ',' ORDER BY cards.name) "
          "FROM cards JOIN boxes ON boxes.id = cards.box_id WHERE boxes.is_unassigned"),
      "Blurry:2:true,Opt:1:false");
  EXPECT_TRUE(view->commitErrorLabel()->isVisible());
}

TEST_F(ScanPipelineTest, ADuplicateLocationNameShowsTheStoreTextAndClosesTheSheet) {
  // Added after the screen loaded its locations.
  db().exec("INSERT INTO boxes (name) VALUES ('Binder')");
  view->openNewLocationSheet();
  // Trimmed to Binder, which collides with the existing row. The sheet closes all the same, and
  // the message appears in the commit error line.
  view->newLocationSheet()->nameField()->setText(" Binder ");
  QSignalSpy created(view, &ScanView::locationCreationFinished);
  view->newLocationSheet()->createButton()->click();
  ASSERT_TRUE(created.wait(30000));
  EXPECT_FALSE(view->showNewLocationSheet());
  EXPECT_EQ(view->commitError(), "A location named 'Binder' already exists. Try a different name.");
  EXPECT_TRUE(view->commitErrorLabel()->isVisible());
  view->openNewLocationSheet();
  // The refused name must not come back when the sheet is opened again.
  EXPECT_TRUE(view->newLocationSheet()->nameField()->text().isEmpty());
}

}  // namespace
}  // namespace qm::scan
