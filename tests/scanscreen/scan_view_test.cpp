/*
 * Tests the scan screen and its smaller parts with scripted recognition results in place of a real
 * processor. The screen tests queue a result, deliver a camera frame and then compare the view's
 * counters, labels and sounds with the pending batch that view and environment share. Frames are
 * processed only while scanning is on, so those tests start it first; the list tests feed the
 * batch directly. Two tests hold the processor on a latch or on semaphores to fix which frame is
 * waiting at each step. The tests after the fixture's use the tile row, commit tracker, preview,
 * sounds and trimming on their own.
 */
#include "ScanScreenTestSupport.h"
#include "app/help/HelpComponents.h"
#include "app/help/HelpPageBuilder.h"
#include "app/help/HelpPages.h"
#include "design/EditorialLabel.h"
#include "design/ErrorTextView.h"
#include "env/Async.h"
#include "env/TextInput.h"
#include "recognition/ui/CameraPreview.h"
#include "recognition/ui/EditorialPendingTileRow.h"
#include "recognition/ui/NewLocationSheet.h"
#include "recognition/ui/PendingCommitTracker.h"
#include "recognition/ui/ScanButton.h"
#include "recognition/ui/ScanDestinationRow.h"
#include "recognition/ui/ScanSounds.h"
#include "recognition/ui/ScanStartOverlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>

#include <map>
#include <set>

#include <latch>
#include <semaphore>

namespace qm::scan {
namespace {

using design::EditorialColor;
using test::noCard;
using test::printing;
using test::recognized;
using test::unknown;

// The order of the members matters: the screen is built from env and the script, and view and
// batch are references into objects made before them. Destruction runs the other way round, so the
// screen goes before the environment it uses.
class ScanViewTest : public ::testing::Test {
 protected:
  app::AppEnvironment env{test::offlineEnvironment()};
  test::ScriptedProcessor script;
  test::ScanScreen screen{env, script.function()};
  ScanView& view = *screen.view;
  PendingBatch& batch = env.pendingBatch();

  // Each result is queued just before its own frame, so the nth frame gets the nth result.
  void frames(std::initializer_list<FrameProcessor::Result> results) {
    for (const auto& r : results) {
      script.push(r);
      screen.frame();
    }
  }
  void misses(int n) {
    for (int i = 0; i < n; ++i) frames({noCard()});
  }
  // at() throws on a missing tile, so a wrong index fails the test instead of reading past the
  // end.
  std::int64_t qty(std::size_t i) const { return batch.tiles().at(i).quantity; }
};

// Follows one card through the counting rule: reads of the active tile's card add nothing, and
// only after six misses in a row does the same card count as a new appearance.
TEST_F(ScanViewTest, LoopCountsAppearancesMissesAndPlaysTheirSounds) {
  screen.show();
  view.startScanningFromOverlay();
  const auto bolt = printing("Lightning Bolt");

  frames({recognized(bolt), recognized(bolt), recognized(bolt)});
  ASSERT_EQ(batch.tiles().size(), 1u);
  EXPECT_EQ(qty(0), 1) << "a card held in view counts once";
  EXPECT_EQ(view.framesScanned(), 1);
  EXPECT_EQ(screen.sounds, std::vector{ScanSound::tink});
  EXPECT_EQ(view.lastDetectedBox(), QRectF(0.3, 0.2, 0.4, 0.6));
  EXPECT_TRUE(view.lastDetectionInZone());

  // Five misses stay one short of the release. The hit after them starts the run of misses again,
  // so six more are needed below.
  misses(5);
  frames({recognized(bolt)});
  EXPECT_EQ(qty(0), 1) << "five misses keep the active tile";
  EXPECT_EQ(view.lastDetectedBox(), QRectF(0.3, 0.2, 0.4, 0.6));

  misses(6);
  EXPECT_EQ(batch.activeSessionTileId, std::nullopt) << "the sixth miss releases it";
  EXPECT_EQ(view.lastDetectedBox(), std::nullopt);
  // The tile is no longer active, so the same card raises its quantity from 1 to 2 and counts as
  // the second scan, without adding a tile.
  frames({recognized(bolt)});
  EXPECT_EQ(qty(0), 2);
  EXPECT_EQ(view.framesScanned(), 2);
  // The five misses and the later six add up to 11; the reads of a card already in view are
  // neither scans nor drops.
  EXPECT_EQ(view.framesDropped(), 11);

  // A failing process is a miss; an unknown card plays the other sound; with the sounds off
  // nothing plays but the counter still grows.
  script.push(std::nullopt);
  screen.frame();
  EXPECT_EQ(view.framesDropped(), 12);
  // The last hit had put the run of misses back to zero, so this one stands at 1 although 12
  // frames were dropped in total.
  EXPECT_EQ(batch.consecutiveMisses, 1);
  frames({unknown("Blurry Card")});
  EXPECT_EQ(screen.sounds, (std::vector{ScanSound::tink, ScanSound::tink, ScanSound::funk}));
  view.toggleScanSounds();
  EXPECT_FALSE(QSettings().value(Preferences::name(Preferences::Key::scannerSoundsEnabled)).toBool());
  frames({recognized(printing("Opt"))});
  EXPECT_EQ(batch.tiles().size(), 3u);
  // Two appearances of Lightning Bolt, the unknown card and Opt make four scans; the sound list
  // stays at three because Opt came after the mute.
  EXPECT_EQ(view.framesScanned(), 4);
  EXPECT_EQ(screen.sounds.size(), 3u);

  // A card outside the zone: the processor reports no text with the outline kept.
  frames({{FrameProcessor::NoText{}, FrameProcessor::Detection{QRectF(0, 0, 0.5, 0.5), 0.8f, false}}});
  EXPECT_EQ(view.lastDetectedBox(), QRectF(0, 0, 0.5, 0.5));
  EXPECT_FALSE(view.lastDetectionInZone());
  // The frame counts as dropped even though its outline is shown: the counter follows the missing
  // text, not the detection.
  EXPECT_EQ(view.framesDropped(), 13);
}

TEST_F(ScanViewTest, PausedFramesAreDroppedUnprocessedAndStartZeroesTheCounters) {
  screen.show();
  // Delivered while scanning is still off, so the processor must not be called and the frame must
  // not count as dropped either.
  screen.droppedFrame();
  EXPECT_EQ(script.calls(), 0);
  EXPECT_EQ(view.framesDropped(), 0);
  EXPECT_TRUE(batch.tiles().empty());

  // Ctrl+P is START/PAUSE.
  QApplication::setActiveWindow(&view);
  // Shortcuts are matched only in the active window; without this wait the key press could arrive
  // too early and do nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  QTest::keyClick(&view, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(view.isScanning());
  frames({recognized(printing("Opt")), noCard(), noCard()});
  EXPECT_EQ(view.framesScanned(), 1);
  EXPECT_EQ(view.framesDropped(), 2);

  QTest::keyClick(&view, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(view.isScanning());
  EXPECT_TRUE(view.pausedRow()->isVisibleTo(&view));
  EXPECT_FALSE(view.countersRow()->isVisibleTo(&view));
  screen.droppedFrame();
  // The three calls are Opt and the two misses; the frame delivered after the pause adds none.
  EXPECT_EQ(script.calls(), 3) << "pause stops processing";
  EXPECT_EQ(view.framesDropped(), 2) << "pausing keeps the counters";

  // START SCANNING on the overlay resumes without zeroing; the header's START zeroes.
  view.startOverlay()->findChild<ScanButton*>("startScanningButton")->click();
  EXPECT_TRUE(view.isScanning());
  EXPECT_EQ(view.framesScanned(), 1);
  EXPECT_EQ(view.framesDropped(), 2);
  // Pauses first, so that the click on the header button is a START and not a PAUSE.
  view.toggleScanning();
  view.startPauseButton()->click();
  EXPECT_EQ(view.framesScanned(), 0);
  EXPECT_EQ(view.framesDropped(), 0);
}

// Holds the processor on frame 1 while frames 2, 3 and 4 arrive, then lets it go: only 4 may
// follow, since each newer frame takes the place of the one waiting.
TEST_F(ScanViewTest, OneFrameIsProcessedAtATimeAndTheNewestComesNext) {
  // The latch, the counter and the list are declared before the screen because its processor uses
  // them by reference and they have to outlive it.
  std::latch release(1);
  std::atomic<int> calls{0};
  std::vector<int> seen;
  std::mutex seenMutex;
  test::ScanScreen busy(env, [&](const QImage& image, const FrameProcessor::NextFrame&) {
    {
      // The red value of the first pixel is the number of the frame, so the list shows which
      // frames got through and in what order. The lock is needed because the processor does not
      // run on the test's thread.
      std::lock_guard lock(seenMutex);
      seen.push_back(qRed(image.pixel(0, 0)));
    }
    // The increment yields the old value, so only the first call waits. It comes after the frame
    // was recorded, so once calls reads 1 frame 1 is already in the list.
    if (calls++ == 0) release.wait();
    return noCard();
  });
  busy.show();
  busy.view->startScanningFromOverlay();
  QSignalSpy handled(busy.view.get(), &ScanView::frameHandled);
  auto shade = [](int red) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(red, 0, 0));
    return image;
  };
  busy.camera->deliver(shade(1));
  // Frame 1 must be inside the processor before the others are sent; otherwise a newer frame could
  // replace it while it is still waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10000));
  for (int red : {2, 3, 4}) {
    busy.camera->deliver(shade(red));
    // Lets the capture queue take in each frame before the next is delivered, so 4 is certain to
    // be the newest.
    busy.view->camera().waitForCaptureQueue();
  }
  QCoreApplication::sendPostedEvents();  // the stream's notices: the screen sees the frames
  EXPECT_EQ(calls, 1) << "nothing else runs while a frame is processed";
  release.count_down();
  // Four frames were delivered but only two are handled: 1, which was running, and 4, which was
  // waiting last.
  ASSERT_TRUE(QTest::qWaitFor([&] { return handled.count() == 2; }, 10000));
  // A screen that queued frames would have handed the next one on at once.
  EXPECT_FALSE(busy.view->isProcessingFrame());
  EXPECT_EQ(handled.count(), 2);
  EXPECT_EQ(seen, (std::vector{1, 4})) << "stale frames were replaced, not queued";
}

TEST_F(ScanViewTest, FramesTheProcessorTakesWhileBusyComeNextUnlessScanningPaused) {
  // Frame 1 takes the waiting frame twice while it is processed, frame 5 once; the results are
  // handled in the order of the frames, and the frame taken while scanning was paused is not
  // processed.
  std::counting_semaphore<> go(0), took(0);
  // Guards the list of seen frames, which the processor appends to while the test thread asks for
  // its size.
  std::mutex seenMutex;
  // takenAhead is written without the lock, so the test reads it only at the end, when all four
  // processed frames have been handled.
  std::vector<int> seen, takenAhead;
  auto red = [](const QImage& image) { return qRed(image.pixel(0, 0)); };
  // The processor moves only when the test lets it: each permit of go allows one step, and took
  // tells the test that a waiting frame has been taken. That fixes which frame is waiting at every
  // call of next.
  test::ScanScreen busy(env, [&](const QImage& image, const FrameProcessor::NextFrame& next) {
    const int r = red(image);
    {
      std::lock_guard lock(seenMutex);
      seen.push_back(r);
    }
    const int takes = r == 1 ? 2 : r == 5 ? 1 : 0;
    for (int i = 0; i < takes; ++i) {
      go.acquire();
      const std::optional<QImage> ahead = next();
      // Frames are numbered from 1, so 0 can stand for a call that found no frame waiting.
      takenAhead.push_back(ahead ? red(*ahead) : 0);
      took.release();
    }
    // A frame that took others ahead needs one more permit before it returns. Frame 1 therefore
    // uses three permits and frame 5 two, which are the five releases in the test below.
    if (takes > 0) go.acquire();
    // The frame number travels in the x of the outline: frame 3 gives 0.3, and the handler below
    // gets 3 back by multiplying by ten and rounding.
    return FrameProcessor::Result{FrameProcessor::NoText{},
                                  FrameProcessor::Detection{QRectF(r / 10.0, 0.2, 0.4, 0.6), 0.9f, true}};
  });
  // A loop that loses a frame leaves the processor waiting: it is let go when the test ends.
  struct LetGo {
    std::counting_semaphore<>& gate;
    // First gives permits to a processor that still waits, then blocks until the pool is idle; in
    // the other order the wait could not end.
    ~LetGo() {
      gate.release(4);
      app::ioThreadPool()->waitForDone();
    }
  };
  // Declared after the screen and the semaphores, so it is destroyed before them and the pool is
  // drained while they still exist.
  const LetGo letGo{go};
  busy.show();
  busy.view->startScanningFromOverlay();
  std::vector<int> handledOrder;
  QObject::connect(busy.view.get(), &ScanView::frameHandled,
                   [&] { handledOrder.push_back(int(std::lround(busy.view->lastDetectedBox()->x() * 10))); });
  // Takes the same lock as the processor, because the list can grow during the call.
  auto seenCount = [&] {
    std::lock_guard lock(seenMutex);
    return seen.size();
  };
  // Hands over the frames one by one, each taken in by the capture queue before the next, and then
  // runs the posted notices so that the screen knows the newest frame before a permit is given.
  auto deliver = [&](std::initializer_list<int> reds) {
    for (int r : reds) {
      QImage image(8, 8, QImage::Format_RGB32);
      image.fill(QColor(r, 0, 0));
      busy.camera->deliver(image);
      busy.view->camera().waitForCaptureQueue();
    }
    QCoreApplication::sendPostedEvents();  // the stream's notices: the screen sees the frames
  };

  deliver({1});
  ASSERT_TRUE(QTest::qWaitFor([&] { return seenCount() == 1; }, 10000));
  // Both arrive before the first permit, so 3 replaces 2 and the first take yields 3.
  deliver({2, 3});
  go.release();
  took.acquire();
  // The first take emptied the waiting place, so 4 fills it without replacing anything and the
  // second take yields 4.
  deliver({4});
  go.release();
  took.acquire();
  // Frame 5 waits in the ordinary way while 3 and 4 are already taken ahead. The third permit lets
  // frame 1 return, and the order after it must be 3, 4, 5.
  deliver({5});
  EXPECT_EQ(seenCount(), 1u) << "nothing else runs while a frame is processed";
  go.release();
  // Four frames seen means that 3 and 4 went through without a permit and that 5 is now held, so 6
  // will be the frame it takes ahead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seenCount() == 4; }, 10000));
  deliver({6});
  go.release();
  took.acquire();
  // The pause falls between the taking of 6 and the return of 5. The result of 5 is still handled,
  // which makes four in all, while 6 is never given to the processor.
  busy.view->toggleScanning();
  go.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return handledOrder.size() == 4; }, 10000));
  EXPECT_FALSE(busy.view->isProcessingFrame());
  EXPECT_EQ(takenAhead, (std::vector{3, 4, 6}));
  EXPECT_EQ(seen, (std::vector{1, 3, 4, 5}))
      << "the frames taken ahead come next, the stale one was replaced";
  EXPECT_EQ(handledOrder, (std::vector{1, 3, 4, 5}));
}

TEST_F(ScanViewTest, CameraColumnShowsStatusOrOverlay) {
  // Before the camera runs: the status text and no overlay, scanning off or not.
  test::ScanScreen noCamera(env, script.function(), {});
  noCamera.view->show();
  EXPECT_EQ(noCamera.view->cameraStatusLabel()->text(), "Connecting to camera…");
  // This screen has no camera to open, so the status ends in an error instead of a running
  // picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return noCamera.view->camera().lastError().has_value(); }, 10000));
  // The error can be set before the screen has dealt with the notice of it, so waiting events are
  // run before the label is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(noCamera.view->cameraStatusLabel()->text(), "No camera found.");
  EXPECT_TRUE(noCamera.view->cameraStatusLabel()->isVisible());
  EXPECT_FALSE(noCamera.view->startOverlay()->isVisible());
  noCamera.view->toggleScanning();
  EXPECT_FALSE(noCamera.view->startOverlay()->isVisible());

  // The fixture's own screen does have a camera, so with scanning off the overlay takes the place
  // of the status text.
  screen.show();
  EXPECT_FALSE(view.cameraStatusLabel()->isVisible());
  EXPECT_TRUE(view.startOverlay()->isVisible());
  EXPECT_TRUE(view.pausedRow()->isVisible());
  EXPECT_EQ(view.startPauseButton()->look().text, "START");
  EXPECT_EQ(view.startPauseButton()->look().symbol, "play.fill");
  EXPECT_EQ(view.startPauseButton()->look().ink, ScanInk::of(EditorialColor::Accent));
  view.toggleScanning();
  EXPECT_FALSE(view.startOverlay()->isVisible());
  EXPECT_TRUE(view.countersRow()->isVisible());
  EXPECT_EQ(view.startPauseButton()->look().text, "PAUSE");
  EXPECT_EQ(view.startPauseButton()->look().symbol, "pause.fill");
  EXPECT_EQ(view.startPauseButton()->look().ink, ScanInk::of(EditorialColor::InkSecondary));

  // Dropped is highlighted while it exceeds three times Scans.
  struct Row {
    int scans, drops;
    bool highlighted;
  };
  // The rows sit on both sides of the limit: with 2 scans 6 drops are still plain and 7 are
  // highlighted; with no scans a single drop is enough, and 0 of 0 is plain.
  for (const Row& r : {Row{2, 6, false}, Row{2, 7, true}, Row{0, 1, true}, Row{0, 0, false}}) {
    // Scanning stays on from the toggle above, so only the counters have to be cleared between the
    // rows.
    view.resetCounters();
    for (int i = 0; i < r.scans; ++i) {
      // Every card gets a name of its own, such as "Card 7 0" and "Card 7 1"; the same card twice
      // would be held in view and count as one scan.
      script.push(recognized(printing(QString("Card %1 %2").arg(r.drops).arg(i))));
      screen.frame();
    }
    for (int i = 0; i < r.drops; ++i) {
      script.push(noCard());
      screen.frame();
    }
    EXPECT_EQ(view.droppedValueLabel()->text(), QString::number(r.drops));
    EXPECT_EQ(view.droppedValueLabel()->color(), r.highlighted ? EditorialColor::Accent : EditorialColor::Ink)
        << r.scans << "/" << r.drops;
  }
}

// Changes the batch directly, without frames, and checks that the header, the list and the commit
// bar follow.
TEST_F(ScanViewTest, HeaderListAndCommitBarFollowTheBatch) {
  screen.show();
  EXPECT_EQ(view.tileCountLabel()->text(), "0");
  EXPECT_FALSE(view.reviewBadge()->isVisible());
  EXPECT_TRUE(view.emptyListLabel()->isVisible());
  EXPECT_EQ(view.emptyListLabel()->text(), "Pending tiles appear here once you start scanning.");
  EXPECT_FALSE(view.commitButton()->isEnabled());
  EXPECT_EQ(view.commitButton()->look().ink, ScanInk::of(EditorialColor::InkTertiary));

  batch.ingestRecognized(printing("Opt"), std::nullopt, std::nullopt, std::nullopt);
  // Ends the session of the first tile, so the unknown card below starts a second tile.
  batch.activeSessionTileId.reset();
  QSignalSpy scrolled(&view, &ScanView::scrolledToNewestTile);
  batch.ingestUnknown("", "", "", "raw", std::nullopt);
  // The labels are read without running the event loop, so the view has to follow the batch within
  // the ingest call itself.
  EXPECT_EQ(view.tileCountLabel()->text(), "2");
  EXPECT_TRUE(view.reviewBadge()->isVisible());
  EXPECT_EQ(view.reviewBadge()->look().text, "1 REVIEW");
  EXPECT_FALSE(view.emptyListLabel()->isVisible());
  ASSERT_EQ(view.tileRows().size(), 2u);
  // The rows run opposite to the batch: row 0 shows the batch's tile 1, the newest, and row 1
  // shows tile 0.
  EXPECT_EQ(view.tileRows()[0]->titleLabel()->text(), "Needs review") << "newest first";
  EXPECT_EQ(view.tileRows()[1]->titleLabel()->text(), "Opt");
  EXPECT_TRUE(view.commitButton()->isEnabled());
  EXPECT_EQ(view.commitButton()->look().ink, ScanInk::of(EditorialColor::Accent));
  EXPECT_TRUE(scrolled.wait(2000)) << "a new tile scrolls the list to it";

  // A quantity change alone does not scroll.
  scrolled.clear();
  batch.setQuantity(batch.tiles()[0].id, 5);
  // The list decides at once: a scroll would be an animation running now.
  const auto animations = view.findChildren<QPropertyAnimation*>();
  EXPECT_TRUE(std::none_of(animations.begin(), animations.end(),
                           [](auto* a) { return a->state() == QAbstractAnimation::Running; }));
  EXPECT_EQ(scrolled.count(), 0);
  EXPECT_EQ(view.tileCountLabel()->text(), "2");

  // Sound toggle: symbol, help text and the stored preference.
  EXPECT_EQ(view.soundToggle()->look().symbol, "speaker.wave.2");
  EXPECT_EQ(view.soundToggle()->toolTip(), "Mute scan sounds");
  // The click has to change the button, its help text and the stored value together; the second
  // click brings the stored value back to true.
  view.soundToggle()->click();
  EXPECT_EQ(view.soundToggle()->look().symbol, "speaker.slash");
  EXPECT_EQ(view.soundToggle()->toolTip(), "Enable scan sounds");
  EXPECT_EQ(QSettings().value(Preferences::name(Preferences::Key::scannerSoundsEnabled)), QVariant(false));
  view.soundToggle()->click();
  EXPECT_EQ(QSettings().value(Preferences::name(Preferences::Key::scannerSoundsEnabled)), QVariant(true));

  view.discardButton()->click();
  EXPECT_TRUE(batch.tiles().empty());
  EXPECT_TRUE(view.tileRows().empty());
  EXPECT_FALSE(view.commitButton()->isEnabled());
  QApplication::setActiveWindow(&view);
  // The key press below proves something only if the window is active, since an inactive one would
  // ignore the shortcut in any case.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  QSignalSpy commits(&view, &ScanView::commitFinished);
  QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
  // The shortcut is handled within the key press: a commit would be under way by now.
  EXPECT_FALSE(view.isCommitting()) << "Ctrl+Return is inert on an empty batch";
  EXPECT_EQ(commits.count(), 0);
}

// Covers how a destination is picked when none was chosen, how a choice survives reloading, and
// what the menu offers.
TEST_F(ScanViewTest, DefaultDestinationAndTheMenu) {
  const Box unassigned{1, "Unassigned", {}, true}, binder{2, "Binder & Co", {}, false},
      attic{3, "Attic", {}, false};
  struct Row {
    std::vector<Box> boxes;
    std::optional<std::int64_t> expected;
  };
  // Unassigned is preferred even when it is last in the list; without it the first entry is taken,
  // here the binder with id 2; an empty list leaves no destination.
  for (const Row& r : {Row{{attic, binder, unassigned}, 1}, Row{{binder, attic}, 2}, Row{{}, std::nullopt}}) {
    // A new screen for every row, so that no destination from the row before is carried over.
    test::ScanScreen fresh(env, script.function());
    fresh.view->applyLoadedBoxes(r.boxes);
    EXPECT_EQ(fresh.view->targetBoxId(), r.expected);
  }

  view.applyLoadedBoxes({attic, binder, unassigned});
  view.chooseTarget(2);
  // The chosen location is missing from this list. The id stays 2 while the row shows Unassigned,
  // and the name returns once a later list contains the location again.
  view.applyLoadedBoxes({attic, unassigned});
  EXPECT_EQ(view.targetBoxId(), 2) << "a chosen destination is kept on reload";
  EXPECT_EQ(view.destinationRow()->targetName(), "Unassigned") << "missing from the list";
  view.applyLoadedBoxes({attic, binder, unassigned});
  EXPECT_EQ(view.destinationRow()->targetName(), "Binder & Co");

  QMenu* menu = view.destinationRow()->menu();
  const QList<QAction*> actions = menu->actions();
  // Three locations, a separator and the entry for a new location.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), "Attic");
  // Qt menus read a single ampersand as the mark of a mnemonic, so the name carries two in order
  // to show one.
  EXPECT_EQ(actions[1]->text(), "Binder && Co") << "shown verbatim, no mnemonic";
  EXPECT_TRUE(actions[0]->icon().isNull());
  EXPECT_FALSE(actions[1]->icon().isNull()) << "the chosen location is checked";
  EXPECT_TRUE(actions[3]->isSeparator());
  EXPECT_EQ(actions[4]->text(), "New location…");
  actions[0]->trigger();
  EXPECT_EQ(view.targetBoxId(), 3);

  // The menu is fetched again instead of using the actions from before the choice, so the test
  // does not rely on those still being the current ones.
  view.destinationRow()->menu()->actions()[4]->trigger();
  EXPECT_TRUE(view.showNewLocationSheet());
  NewLocationSheet* sheet = view.newLocationSheet();
  EXPECT_TRUE(sheet->nameField()->text().isEmpty());
  sheet->nameField()->setText(" \t ");
  EXPECT_FALSE(sheet->createButton()->isEnabled()) << "a blank name cannot be created";
  // Called directly, past the disabled button, to show that creating a location checks the name
  // itself too.
  view.createLocation(" \t ");
  EXPECT_TRUE(view.showNewLocationSheet()) << "a blank name leaves the sheet open";
  sheet->cancelButton()->click();
  EXPECT_FALSE(view.showNewLocationSheet());
}

// Without a mouse: Tab reaches every control of the screen and Space presses it; the keys the
// help window lists for this screen are the ones it binds.
TEST_F(ScanViewTest, EveryControlIsReachedWithTabAndPressedWithSpace) {
  screen.show();
  // One recognised and one unknown tile bring up the row buttons and enable the commit, so these
  // are part of the round as well.
  batch.ingestRecognized(printing("Opt"), std::nullopt, std::nullopt, std::nullopt);
  batch.activeSessionTileId.reset();
  batch.ingestUnknown("", "", "", "raw", std::nullopt);
  QApplication::processEvents();
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

  std::set<QAbstractButton*> controls;
  // Only buttons a user could press count: hidden, disabled and mouse-transparent ones are left
  // out.
  for (QAbstractButton* b : view.findChildren<QAbstractButton*>())
    if (b->isVisibleTo(&view) && b->isEnabled() && !b->testAttribute(Qt::WA_TransparentForMouseEvents))
      controls.insert(b);
  // Guards the loops below, which would pass without checking anything if no button had been
  // found.
  ASSERT_GE(controls.size(), 6u);
  std::set<QAbstractButton*> reached;
  view.setFocus();
  // Tab also stops at widgets that are not buttons, so up to four presses per button are allowed.
  // The loop ends early once all are reached, and the limit ends it if one never is.
  for (std::size_t i = 0; i < 4 * controls.size() && reached.size() < controls.size(); ++i) {
    // The key goes to whichever widget has the focus now, so each press carries on from where the
    // last one led.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); b && controls.count(b))
      reached.insert(b);
  }
  for (QAbstractButton* b : controls)
    EXPECT_TRUE(reached.count(b)) << b->objectName().toStdString() << " " << b->text().toStdString();

  view.soundToggle()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(view.soundToggle(), Qt::Key_Space);
  EXPECT_EQ(view.soundToggle()->look().symbol, "speaker.slash");

  // Used as a set of key texts: reading a missing entry creates it. The native form is used so the
  // texts can be compared with those on the help page.
  std::map<QString, QStringList> bound;
  for (const QShortcut* s : view.findChildren<QShortcut*>())
    bound[s->key().toString(QKeySequence::NativeText)];
  std::unique_ptr<QWidget> page(app::buildHelpPage(app::helpPage(app::HelpTopic::shortcuts)));
  int listed = 0;
  for (const auto* row : page->findChildren<app::ShortcutRow*>()) {
    const QList<QLabel*> labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // The first label is the action and the second its keys; rows for other actions are passed
    // over.
    if (labels[0]->text() != "Pause / start scanning" && labels[0]->text() != "Commit pending batch")
      continue;
    EXPECT_TRUE(bound.count(labels[1]->text())) << labels[1]->text().toStdString();
    ++listed;
  }
  // Both rows must have been found; otherwise a renamed entry would be skipped above and the test
  // would still pass.
  EXPECT_EQ(listed, 2);
}

// The rows cover the no-break space, the em space and the ideographic space beside plain blanks
// and tabs. The line break row is what tells this function from QString::trimmed, which would
// remove those too.
TEST(ScanTrimTest, RemovesSpaceSeparatorsAndTabsButNotLineBreaks) {
  const std::pair<QString, QString> rows[] = {
      {"  Binder  ", "Binder"},
      {"\tTrade box\u00A0", "Trade box"},
      {"\u2003Shelf\u3000", "Shelf"},
      {"\nBox\n", "\nBox\n"},
      {" \t ", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(app::trimSpaces(in), out) << in.toStdString();
}

TEST(PendingTileRowTest, ShowsTheTileAndStepsItsQuantity) {
  PendingBatch batch;
  batch.ingestRecognized(printing("Lightning Bolt", "khm", "0123"), std::nullopt, std::nullopt, std::nullopt);
  batch.activeSessionTileId.reset();
  batch.ingestUnknown("", "", "", "raw", std::nullopt);
  // Copies, not references, so both tiles keep their first state while the batch changes below.
  const PendingTile known = batch.tiles()[0];
  const PendingTile review = batch.tiles()[1];

  // The set code and the rarity are put in capitals, while the number keeps its leading zero.
  EXPECT_EQ(EditorialPendingTileRow::detailText(known), "KHM \u00B7 0123 \u00B7 RARE");
  // Empty parts keep their separators, and a missing rarity becomes a dash.
  EXPECT_EQ(EditorialPendingTileRow::detailText(review), " \u00B7  \u00B7 \u2014");
  EXPECT_EQ(EditorialPendingTileRow::quantityText(12), "\u00D712");

  EditorialPendingTileRow row(known, batch);
  EXPECT_EQ(row.titleLabel()->text(), "Lightning Bolt");
  // The row is never shown, so isVisible would be false in any case; isHidden tells whether the
  // badge itself was hidden.
  EXPECT_TRUE(row.reviewBadge()->isHidden());
  EXPECT_EQ(row.accentBarWidth(), 0);
  EXPECT_EQ(row.detailLabel()->color(), EditorialColor::InkSecondary);
  row.minusButton()->click();
  EXPECT_EQ(batch.tiles()[0].quantity, 1) << "never below one";
  // Hands the row the tile's current state, as nothing else passes changes of the batch on to it
  // here; plus then steps from 1 to 2.
  row.setTile(batch.tiles()[0]);
  row.plusButton()->click();
  EXPECT_EQ(batch.tiles()[0].quantity, 2);

  EditorialPendingTileRow reviewRow(review, batch);
  EXPECT_EQ(reviewRow.titleLabel()->text(), "Needs review");
  EXPECT_FALSE(reviewRow.reviewBadge()->isHidden());
  EXPECT_EQ(reviewRow.accentBarWidth(), 3);
  EXPECT_EQ(reviewRow.detailLabel()->color(), EditorialColor::Accent);

  // A long name gives way; the badge and the buttons stay whole.
  PendingTile longTile = review;
  // A title of 120 wide letters cannot fit into the 380 pixels given to the row below.
  longTile.kind = PendingTile::Kind::unknown(QString(120, QChar('W')), "khm", "1", "raw");
  EditorialPendingTileRow longRow(longTile, batch);
  longRow.resize(380, longRow.sizeHint().height());
  longRow.show();
  QCoreApplication::processEvents();
  EXPECT_LE(longRow.titleLabel()->width() + longRow.reviewBadge()->width(), 380);
  EXPECT_EQ(longRow.reviewBadge()->width(), longRow.reviewBadge()->sizeHint().width());
  // Together the two limits keep the right edge of the button between 300 and 380, so it is
  // neither pushed out of the row nor drawn far in.
  EXPECT_GE(longRow.removeButton()->geometry().right(), 300);
  EXPECT_LE(longRow.removeButton()->geometry().right(), 380);

  QSignalSpy changes(&batch, &PendingBatch::changed);
  reviewRow.removeTile();
  // The tile that is left is the recognised one; the second removal names an id that is gone and
  // must not touch it.
  EXPECT_EQ(batch.tiles().size(), 1u);
  reviewRow.removeTile();
  EXPECT_EQ(changes.count(), 2) << "one change per removal, also when nothing was left to remove";
}

// Checks that a finished commit subtracts the stored quantities from a batch that went on changing
// in the meantime.
TEST(PendingCommitTrackerTest, TakesOutExactlyWhatWasStored) {
  PendingBatch batch;
  const auto a = printing("Opt"), b = printing("Shock");
  batch.ingestRecognized(a, std::nullopt, std::nullopt, std::nullopt);
  batch.activeSessionTileId.reset();
  batch.ingestUnknown("Blurry", "", "", "raw", std::nullopt);
  batch.activeSessionTileId.reset();
  batch.ingestRecognized(b, std::nullopt, std::nullopt, std::nullopt);
  // Shock starts at 2 so that it can later be lowered to 1, below the amount being committed.
  batch.setQuantity(batch.tiles()[2].id, 2);

  // Created before the changes that follow: the tiles passed here, Opt 1, Blurry 1 and Shock 2,
  // are the amounts taken out at the end.
  PendingCommitTracker tracker(batch, batch.tiles());
  // While the commit runs: Opt is seen again, the unknown tile is upgraded in place by a
  // confident read (a new id) and seen once more, Shock is lowered, and a new card arrives.
  batch.ingestRecognized(a, std::nullopt, std::nullopt, std::nullopt);
  batch.ingestRecognized(printing("Blurry"), QString("khm"), QString("7"), std::nullopt);
  // Ends the session of the upgraded tile, so the next read of Blurry is a new appearance and
  // makes its quantity 2.
  batch.activeSessionTileId.reset();
  batch.ingestRecognized(printing("Blurry"), std::nullopt, std::nullopt, std::nullopt);
  batch.setQuantity(batch.tiles()[2].id, 1);
  batch.activeSessionTileId.reset();
  batch.ingestRecognized(printing("Ponder"), std::nullopt, std::nullopt, std::nullopt);
  // Opt goes from 2 to 1 and Blurry from 2 to 1. Shock has 1 left against 2 stored, so its tile
  // disappears instead of going negative, and Ponder was not part of the commit and keeps its 1.
  tracker.committed();

  ASSERT_EQ(batch.tiles().size(), 3u);
  EXPECT_EQ(batch.tiles()[0].kind.recognizedCard()->name, "Opt");
  EXPECT_EQ(batch.tiles()[0].quantity, 1) << "the growth stays pending";
  EXPECT_EQ(batch.tiles()[1].kind.recognizedCard()->name, "Blurry");
  EXPECT_EQ(batch.tiles()[1].quantity, 1) << "the upgraded tile keeps only its growth";
  EXPECT_EQ(batch.tiles()[2].kind.recognizedCard()->name, "Ponder");
  EXPECT_EQ(batch.tiles()[2].quantity, 1);
}

TEST(CameraPreviewTest, MapsNormalisedRectanglesIntoTheFittedPicture) {
  // A 16:9 picture in a 1000 × 1000 view is letterboxed: 1000 × 562.5 from y 218.75.
  const QRectF picture = CameraPreview::fitted(QSizeF(1280, 720), QRectF(0, 0, 1000, 1000));
  // The scale is the smaller of 1000/1280 and 1000/720, which is 0.78125; 720 times that is 562.5,
  // and half of the remaining 437.5 is the top margin.
  EXPECT_EQ(picture, QRectF(0, 218.75, 1000, 562.5));
  EXPECT_EQ(CameraPreview::toView(QRectF(0, 0, 1, 1), picture), picture);
  // The origin is at the lower left: a box at the bottom of the picture lands at its bottom.
  EXPECT_EQ(CameraPreview::toView(QRectF(0, 0, 0.5, 0.25), QRectF(0, 0, 100, 100)), QRectF(0, 75, 50, 25));
  const QRectF card(100, 200, 300, 400);
  // The title band starts at the card's top left corner and takes 0.82 of its width and 0.15 of
  // its height: 246 of 300 and 60 of 400.
  EXPECT_EQ(CameraPreview::titleBand(card), QRectF(100, 200, 246, 60));
  // The bottom band ends at the card's lower edge: it is 0.16 of 400 high, which is 64, so it
  // starts at 200 + 400 - 64 = 536. Its width is 0.36 of 300.
  EXPECT_EQ(CameraPreview::bottomBand(card), QRectF(100, 536, 108, 64));

  CameraPreview preview;
  preview.resize(1000, 1000);
  EXPECT_EQ(preview.zoneRect(), std::nullopt) << "nothing before the first update";
  preview.setFrame(QImage(1280, 720, QImage::Format_RGB32));
  // The outline covers the whole unit square, so in the view it must equal the fitted picture
  // computed above.
  preview.updateOverlay(QRectF(0, 0, 1, 1), true, ScanView::kRecognitionZone);
  EXPECT_EQ(preview.outlineRect(), picture);
  EXPECT_EQ(preview.currentZoneColor(), CameraPreview::zoneColor(true));
  EXPECT_NEAR(CameraPreview::zoneColor(true).alphaF(), 0.85, 0.01);
  EXPECT_NEAR(CameraPreview::zoneColor(false).alphaF(), 0.7, 0.01);
  // Without a detection the outline and both bands go, but the zone stays and changes to its other
  // colour.
  preview.updateOverlay(std::nullopt, false, ScanView::kRecognitionZone);
  EXPECT_EQ(preview.outlineRect(), std::nullopt);
  EXPECT_EQ(preview.titleBandRect(), std::nullopt);
  EXPECT_EQ(preview.bottomBandRect(), std::nullopt);
  ASSERT_TRUE(preview.zoneRect());
  EXPECT_EQ(preview.currentZoneColor(), CameraPreview::zoneColor(false));
  preview.resize(500, 1000);
  // No new overlay update was made, so the zone must be worked out from the current size: the
  // picture is now 500 wide and the zone takes 0.76 of that, 380.
  EXPECT_NEAR(preview.zoneRect()->width(), 0.76 * 500, 1e-9) << "the overlay follows the new size";
}

TEST(ScanSoundsTest, PlayingWithoutAnAudioDeviceDoesNothingHarmful) {
  ScanSounds sounds;
  // The second tink follows directly on the first, so a repeat before the sound has finished or
  // even loaded is covered too.
  for (ScanSound s : {ScanSound::funk, ScanSound::tink, ScanSound::tink}) sounds.play(s);
  QCoreApplication::processEvents();
  EXPECT_NE(ScanSounds::source(ScanSound::funk), ScanSounds::source(ScanSound::tink));
  for (ScanSound s : {ScanSound::funk, ScanSound::tink}) {
    // The source is a resource URL; its path with a colon in front is the form in which QFile
    // opens the same resource.
    QFile file(":" + ScanSounds::source(s).path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // A WAV file begins with these four bytes, so this shows that the resource is built in and
    // holds such a file.
    EXPECT_TRUE(file.read(4) == "RIFF");
  }
  // Both samples end loaded or refused; none is left half read when the player goes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sounds.loading(); }, 20000));
}

}  // namespace
}  // namespace qm::scan
