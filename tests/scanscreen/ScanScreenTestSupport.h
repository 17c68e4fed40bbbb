#pragma once

#include "FakeCameraBackend.h"
#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "env/AppEnvironment.h"
#include "platform/preferences/Preferences.h"
#include "recognition/FrameProcessor.h"
#include "recognition/PendingBatch.h"
#include "recognition/ui/ScanView.h"

#include <gtest/gtest.h>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <memory>
#include <mutex>

namespace qm::test {

using scan::ScanSound;
using scan::ScanView;

inline RecognizedCard printing(const QString& name, const QString& set = "khm",
                               const QString& number = "123") {
  return RecognizedCard{
      QUuid::createUuidV5(QUuid(), name + "/" + set + "/" + number), name, set, number, "rare", false};
}

inline FrameProcessor::Result recognized(const RecognizedCard& card, bool inZone = true) {
  return {FrameProcessor::Recognized{card, card.setCode, card.collectorNumber},
          FrameProcessor::Detection{QRectF(0.3, 0.2, 0.4, 0.6), 0.9f, inZone}};
}

inline FrameProcessor::Result unknown(const QString& name, const QString& set = {},
                                      const QString& number = {}) {
  return {FrameProcessor::Unknown{name, set, number, "raw text", std::nullopt},
          FrameProcessor::Detection{QRectF(0.3, 0.2, 0.4, 0.6), 0.9f, true}};
}

inline FrameProcessor::Result noCard() { return {FrameProcessor::NoText{}, std::nullopt}; }

// Frame results handed out in order, one per processed frame; an empty script, or a scripted
// failure, throws as a failing frame processor would.
class ScriptedProcessor {
 public:
  void push(std::optional<FrameProcessor::Result> r) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(r));
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  ScanView::Process function() {
    return [this](const QImage&, const FrameProcessor::NextFrame&) {
      std::lock_guard lock(mutex_);
      ++calls_;
      if (script_.empty()) throw std::runtime_error("no scripted result");
      auto r = std::move(script_.front());
      script_.pop_front();
      if (!r) throw std::runtime_error("the catalogue is unreachable");
      return *r;
    };
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<FrameProcessor::Result>> script_;
  int calls_ = 0;
};

// An environment whose database is unreachable: the screen works, its store calls fail.
inline app::AppEnvironment::Options offlineEnvironment() {
  app::AppEnvironment::Options o;
  o.loadConfig = [] {
    DatabaseConfig c = DatabaseConfig::defaults();
    c.host = "127.0.0.1";
    c.port = 1;
    return c;
  };
  return o;
}

// A scan screen on a fake camera that is running, with the sound preference cleared.
struct ScanScreen {
  ScanScreen(app::AppEnvironment& env, ScanView::Process process,
             std::vector<CameraDevice> cameras = {webcam()}) {
    QSettings().remove(Preferences::name(Preferences::Key::scannerSoundsEnabled));
    QSettings().remove(Preferences::name(Preferences::Key::slingerMode));
    QSettings().remove(Preferences::name(Preferences::Key::preferredCameraUniqueID));
    ScanView::Options o;
    o.cameraBackend = std::make_unique<FakeCameraBackend>(std::move(cameras), camera);
    o.process = std::move(process);
    o.playSound = [this](ScanSound s) { sounds.push_back(s); };
    view = std::make_unique<ScanView>(env, std::move(o));
    view->resize(1280, 800);
  }
  ~ScanScreen() {
    view.reset();
    QSettings().remove(Preferences::name(Preferences::Key::scannerSoundsEnabled));
    QSettings().remove(Preferences::name(Preferences::Key::slingerMode));
  }

  // Shows the screen and waits for the fake camera to run and the locations to load.
  void show() {
    QSignalSpy boxes(view.get(), &ScanView::boxesApplied);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->camera().isRunning(); }, 10000));
    ASSERT_TRUE(boxes.count() > 0 || boxes.wait(30000));
  }

  // One camera frame; waits until the screen has handled it.
  void frame(const QImage& image = blank()) {
    QSignalSpy handled(view.get(), &ScanView::frameHandled);
    camera->deliver(image);
    ASSERT_TRUE(handled.wait(60000)) << "frame not handled";
  }
  // A frame the screen drops without processing (scanning is off).
  void droppedFrame() {
    camera->deliver(blank());
    view->camera().waitForCaptureQueue();
    // The frame is in the stream and its notice posted: handled here, the screen takes the
    // frame and either drops it or hands it to the processor at once.
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(view->isProcessingFrame()) << "a frame went to the processor";
  }
  static QImage blank() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    return image;
  }

  std::shared_ptr<FakeCameraLog> camera = std::make_shared<FakeCameraLog>();
  std::vector<ScanSound> sounds;
  std::unique_ptr<ScanView> view;
};

}  // namespace qm::test
