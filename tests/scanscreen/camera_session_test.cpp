/*
 * Runs CameraSession on a fake backend and checks which camera it picks, which backend calls it
 * makes and which frames it passes on. The session does its camera work on a capture queue, so a
 * test calls start, stop, restart or deliver, then settle, and only then looks at the session or
 * the log. The log is shared between the fixture and the backend, which the session owns, so the
 * test can still read it and push frames through it.
 */
#include "FakeCameraBackend.h"
#include "platform/preferences/Preferences.h"
#include "recognition/CameraSession.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace qm {
namespace {

using Kind = CameraDevice::Kind;
using test::FakeCameraBackend;
using test::FakeCameraLog;

class CameraSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // The backend keeps the log that is current at this moment; replacing the fixture's log later
  // affects only sessions made afterwards. Device ids in failing make configure throw.
  std::unique_ptr<CameraSession> session(std::vector<CameraDevice> devices, std::set<QString> failing = {}) {
    return std::make_unique<CameraSession>(
        std::make_unique<FakeCameraBackend>(std::move(devices), log, failing), &preferences);
  }
  // The order matters: the queue is drained first, so that whatever its work posted to this thread
  // is already waiting when the events are processed.
  static void settle(CameraSession& s) {
    s.waitForCaptureQueue();
    QCoreApplication::processEvents();
  }
  // One flat shade per frame, so a single pixel tells which frame arrived.
  static QImage frame(int shade) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(shade, shade, shade));
    return image;
  }

  // Declared before preferences, whose file path comes from it; members are destroyed in reverse,
  // so the folder goes last.
  QTemporaryDir dir;
  Preferences preferences{{}, dir.filePath("settings.ini")};
  std::shared_ptr<FakeCameraLog> log = std::make_shared<FakeCameraLog>();
};

TEST_F(CameraSessionTest, PickOrderPrefersTheChosenCameraThenTheKinds) {
  const CameraDevice phone{"p", "Quinn's iPhone Camera", Kind::continuityCamera};
  const CameraDevice usb{"u", "USB Camera", Kind::external};
  const CameraDevice laptop{"b", "Integrated Camera", Kind::builtIn};
  const CameraDevice loop{"o", "Dummy video device", Kind::other};
  struct Row {
    std::vector<CameraDevice> present;
    std::optional<QString> preferred;
    std::optional<QString> picked;
  };
  // A present preferred camera beats the kinds, as b does over p and u. An unplugged one is
  // ignored and the kinds decide, giving u. With no camera at all the result is empty even when a
  // preference is set.
  const Row rows[] = {
      {{laptop, usb, phone}, std::nullopt, "p"},
      {{laptop, usb}, std::nullopt, "u"},
      {{laptop}, std::nullopt, "b"},
      {{loop, laptop}, std::nullopt, "o"},
      {{laptop, usb, phone}, QString("b"), "b"},
      {{laptop, usb}, QString("unplugged"), "u"},
      {{}, QString("b"), std::nullopt},
  };
  for (const Row& r : rows) {
    const auto picked = CameraSession::pickDevice(r.present, r.preferred);
    EXPECT_EQ(picked ? std::optional(picked->id) : std::nullopt, r.picked) << r.present.size();
  }
}

TEST_F(CameraSessionTest, KindsComeFromOurRuleAndRoundTripTheirTexts) {
  // Seven rows pass false, so their differing kinds come from the name alone. A name like HD Pro
  // Webcam C920 counts as external.
  const std::tuple<QString, bool, Kind> rows[] = {
      {"Quinn's iPhone Camera", false, Kind::continuityCamera},
      {"Continuity Camera", false, Kind::continuityCamera},
      {"Integrated Camera: Integrated C", false, Kind::builtIn},
      {"FaceTime HD Camera", false, Kind::builtIn},
      {"Front camera", true, Kind::builtIn},
      {"OBS Virtual Camera", false, Kind::other},
      {"Dummy video device (0x0000)", false, Kind::other},
      {"HD Pro Webcam C920", false, Kind::external},
  };
  for (const auto& [name, mounted, kind] : rows)
    EXPECT_EQ(CameraDevice::kindFor(name, mounted), kind) << name.toStdString();

  const std::pair<Kind, const char*> texts[] = {{Kind::continuityCamera, "iPhone (Continuity Camera)"},
                                                {Kind::external, "External / USB"},
                                                {Kind::builtIn, "Built-in"},
                                                {Kind::other, "Other"}};
  for (const auto& [kind, text] : texts) {
    EXPECT_EQ(CameraDevice::rawValue(kind), text);
    EXPECT_EQ(CameraDevice::kindFromRaw(text), kind);
  }
  // An unlisted text gives no kind rather than falling back to other.
  EXPECT_EQ(CameraDevice::kindFromRaw("Webcam"), std::nullopt);
}

TEST_F(CameraSessionTest, StartsOnTheCaptureThreadOrReportsWhyNot) {
  {
    auto s = session({});
    s->start();
    settle(*s);
    EXPECT_EQ(s->lastError(), "No camera found.");
    EXPECT_FALSE(s->isRunning());
  }
  {
    // configure throws for this id, and the text of that error becomes lastError; the session
    // stays stopped.
    auto s = session({test::webcam("busy")}, {"busy"});
    s->start();
    settle(*s);
    EXPECT_EQ(s->lastError(), "The device is in use by another application.");
    EXPECT_FALSE(s->isRunning());
  }
  // A fresh log, since the busy session wrote its configure call into the old one and the exact
  // list below would not match.
  log = std::make_shared<FakeCameraLog>();
  auto s = session({test::webcam()});
  QSignalSpy running(s.get(), &CameraSession::isRunningChanged);
  s->start();
  settle(*s);
  EXPECT_TRUE(s->isRunning());
  EXPECT_EQ(s->deviceName(), "HD Pro Webcam C920");
  EXPECT_EQ(s->lastError(), std::nullopt);
  EXPECT_EQ(running.count(), 1);
  EXPECT_EQ(log->callsSoFar(), QStringList({"configure:usb-1", "start"}));
  // The backend must be called on the capture thread only, never on the test's own.
  for (const QString& name : log->threadNames) EXPECT_EQ(name, "brenvik.camera.queue");

  s->stop();
  settle(*s);
  EXPECT_FALSE(s->isRunning());
  s->start();
  settle(*s);
  EXPECT_TRUE(s->isRunning());
  EXPECT_EQ(log->outputs, 1) << "stop and start keep exactly one output";
}

TEST_F(CameraSessionTest, RestartTearsDownThenPicksTheNewPreferredCamera) {
  // Both cameras are external and no preference is stored yet, so the first listed, a, is used.
  auto s = session({test::webcam("a"), test::webcam("b")});
  s->start();
  settle(*s);
  int announced = 0;
  // Stores the choice and calls back once; the running session changes camera through the restart
  // below.
  CameraSession::setPreferredCamera(preferences, QString("b"), [&] { ++announced; });
  EXPECT_EQ(preferences.preferredCameraID(), "b");
  s->restart();
  settle(*s);
  // The old camera is torn down before the new one is configured, so the two never share the
  // pipeline.
  EXPECT_EQ(log->callsSoFar(), QStringList({"configure:a", "start", "teardown", "configure:b", "start"}));
  EXPECT_TRUE(s->isRunning());

  // No value and an empty text both remove the key instead of storing an empty id. A separate
  // QSettings reads the file to prove it, and both calls still announce, which makes three in all.
  for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>("")}) {
    CameraSession::setPreferredCamera(preferences, none, [&] { ++announced; });
    EXPECT_FALSE(QSettings(dir.filePath("settings.ini"), QSettings::IniFormat)
                     .contains(Preferences::name(Preferences::Key::preferredCameraUniqueID)));
  }
  EXPECT_EQ(announced, 3);
}

TEST_F(CameraSessionTest, FramesAreConvertedOnlyForAnAttachedStreamWhichKeepsTheNewest) {
  auto s = session({test::webcam()});
  s->start();
  settle(*s);

  log->deliver(frame(10));
  settle(*s);
  EXPECT_EQ(log->conversions, 0) << "no consumer: not converted";

  auto stream = std::make_shared<CameraFrameStream>();
  s->attachContinuation(stream);
  QSignalSpy available(stream.get(), &CameraFrameStream::frameAvailable);
  for (int shade : {20, 30, 40}) {
    // Each frame is settled before the next, so 30 replaces 20 and 40 replaces 30 in the single
    // slot. Nobody takes an image in between, so the slot is filled from empty once and gives one
    // notice.
    log->deliver(frame(shade));
    settle(*s);
  }
  auto newest = stream->take();
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->pixelColor(0, 0), QColor(40, 40, 40));
  EXPECT_FALSE(stream->take()) << "only one image waits";
  EXPECT_EQ(available.count(), 1) << "one notice per filled slot";

  // A newer stream replaces the old one; the old one ending leaves the new one attached.
  auto newer = std::make_shared<CameraFrameStream>();
  s->attachContinuation(newer);
  // Ending a stream must detach it only if it is still the attached one; otherwise a late finish
  // would cut off its successor.
  stream->finish();
  EXPECT_TRUE(s->hasContinuation());
  log->deliver(frame(50));
  settle(*s);
  ASSERT_TRUE(newer->take());

  // Compared with the count after the next frame, so the check does not depend on how many were
  // converted earlier.
  const int before = log->conversions;
  newer->finish();
  EXPECT_FALSE(s->hasContinuation());
  log->deliver(frame(60));
  settle(*s);
  EXPECT_EQ(log->conversions, before) << "after the stream ended frames are dropped unconverted";
}

}  // namespace
}  // namespace qm
