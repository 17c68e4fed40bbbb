#pragma once

#include "env/AppEnvironment.h"
#include "model/Box.h"
#include "recognition/CameraSession.h"
#include "recognition/FrameProcessor.h"
#include "recognition/ui/ScanButton.h"
#include "recognition/ui/ScanSounds.h"

#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qm::design {
class EditorialLabel;
class ErrorTextView;
class EditorialMasthead;
}  // namespace qm::design

namespace qm::scan {

class CameraPreview;
class EditorialPendingTileRow;
class NewLocationSheet;
class PendingCommitTracker;
class ScanDestinationRow;
class ScanStartOverlay;

// The Scan tab: the camera picture with what the last frame found, and beside it the pending
// batch with its destination, counters and commit bar. While scanning is on, the newest camera
// frame is handed to the frame processor, one at a time and off the GUI thread, and each
// outcome goes to the pending batch; the batch is committed into the chosen location. The
// processor may take the newest frames while it is busy with one (to search them ahead): they
// are the ones handed to it next, in the order taken.
class ScanView : public QWidget {
  Q_OBJECT
 public:
  using Process = std::function<FrameProcessor::Result(const QImage&, const FrameProcessor::NextFrame&)>;

  struct Options {
    std::unique_ptr<CameraBackend> cameraBackend;  // the platform's cameras when empty
    Process process;                               // the environment's frame processor when empty
    ScanSoundPlayer playSound;                     // the bundled sounds when empty
  };

  static constexpr QRectF kRecognitionZone = FrameProcessor::hotZone;
  static constexpr int kMissesToRelease = 6;
  static constexpr std::chrono::milliseconds kSlingerPause{200};

  explicit ScanView(app::AppEnvironment& env, Options options = {}, QWidget* parent = nullptr);
  ~ScanView() override;

  // --- State ---
  CameraSession& camera() { return *camera_; }
  bool isScanning() const { return isScanning_; }
  // A frame is with the processor now.
  bool isProcessingFrame() const { return processing_; }
  std::int64_t framesScanned() const { return framesScanned_; }
  std::int64_t framesDropped() const { return framesDropped_; }
  const std::optional<QRectF>& lastDetectedBox() const { return lastDetectedBox_; }
  bool lastDetectionInZone() const { return lastDetectionInZone_; }
  bool soundsEnabled() const { return soundsEnabled_; }
  const std::vector<Box>& boxes() const { return boxes_; }
  std::optional<std::int64_t> targetBoxId() const { return targetBoxId_; }
  const std::optional<QString>& commitError() const { return commitError_; }
  bool showNewLocationSheet() const { return showNewLocationSheet_; }
  bool isCommitting() const { return tracker_ != nullptr; }

  // --- Lifecycle and loop ---
  void onAppear();
  void onDisappear();
  void onCameraChanged();
  void handleFrameResult(const FrameProcessor::Outcome& outcome, const std::optional<QRectF>& box,
                         bool inZone);

  // --- Actions ---
  void commitBatch();
  // Lists the locations, then applies them; `then` runs afterwards, also after a failure.
  void loadBoxes(std::function<void()> then = {});
  void applyLoadedBoxes(std::vector<Box> boxes);
  void discardAll();
  void chooseTarget(std::int64_t boxId);
  void openNewLocationSheet();
  void closeNewLocationSheet();
  void createLocation(const QString& typed);
  void toggleScanSounds();
  void toggleScanning();
  void resetCounters();
  void startScanningFromOverlay();

  // --- Pieces, for tests and screenshots ---
  CameraPreview* preview() const { return preview_; }
  design::ErrorTextView* cameraStatusLabel() const { return cameraStatus_; }
  ScanStartOverlay* startOverlay() const { return overlay_; }
  design::EditorialLabel* tileCountLabel() const { return tileCount_; }
  ScanButton* reviewBadge() const { return reviewBadge_; }
  ScanButton* soundToggle() const { return soundToggle_; }
  ScanButton* startPauseButton() const { return startPause_; }
  QWidget* countersRow() const { return counters_; }
  QWidget* pausedRow() const { return paused_; }
  design::EditorialLabel* scansValueLabel() const { return scansValue_; }
  design::EditorialLabel* droppedValueLabel() const { return droppedValue_; }
  ScanButton* resetCountersButton() const { return resetCounters_; }
  ScanDestinationRow* destinationRow() const { return destination_; }
  NewLocationSheet* newLocationSheet() const { return sheet_; }
  QScrollArea* pendingList() const { return list_; }
  QLabel* emptyListLabel() const { return emptyList_; }
  // Rows from the top of the list (newest tile first).
  std::vector<EditorialPendingTileRow*> tileRows() const;
  ScanButton* discardButton() const { return discard_; }
  ScanButton* commitButton() const { return commit_; }
  design::ErrorTextView* commitErrorLabel() const { return errorLine_; }

 signals:
  // After every processed frame has been handled.
  void frameHandled();
  void commitFinished(bool succeeded);
  void boxesApplied();
  void locationCreationFinished();
  // The list scrolled to its newest tile.
  void scrolledToNewestTile();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildCameraColumn();
  QWidget* buildSideColumn();
  void startFrameLoop();
  void stopFrameLoop();
  void pumpFrames();
  void processFrame(QImage image);
  // `taken`: the frames the processor took while busy, from the stream they were taken from.
  void finishFrame(const std::optional<FrameProcessor::Result>& result, std::vector<QImage> taken,
                   const std::shared_ptr<CameraFrameStream>& from);
  void refreshCamera();
  void refreshHeader();
  void refreshSession();
  void refreshTiles();
  void refreshCommitBar();
  void refreshError();
  void scrollToNewestTile();
  void play(ScanSound sound);

  app::AppEnvironment& env_;
  PendingBatch& batch_;
  std::unique_ptr<CameraSession> camera_;
  Process process_;
  ScanSoundPlayer playSound_;
  ScanSounds* sounds_ = nullptr;

  // The frame loop: the stream the camera feeds, and whether a frame is in processing or the
  // slinger pause runs.
  std::shared_ptr<CameraFrameStream> stream_;
  std::deque<QImage> taken_;  // taken from the stream by the processor, not yet processed
  bool appeared_ = false;
  bool processing_ = false;
  bool resting_ = false;

  bool isScanning_ = false;
  std::optional<QRectF> lastDetectedBox_;
  bool lastDetectionInZone_ = false;
  bool soundsEnabled_ = true;
  std::vector<Box> boxes_;
  std::optional<std::int64_t> targetBoxId_;
  std::optional<QString> commitError_;
  bool showNewLocationSheet_ = false;
  std::int64_t framesScanned_ = 0;
  std::int64_t framesDropped_ = 0;
  std::unique_ptr<PendingCommitTracker> tracker_;

  // What the list showed after its last refresh, to scroll only when a tile came or went.
  std::size_t shownTileCount_ = 0;
  std::optional<QUuid> shownNewestId_;

  CameraPreview* preview_ = nullptr;
  design::ErrorTextView* cameraStatus_ = nullptr;
  ScanStartOverlay* overlay_ = nullptr;
  design::EditorialMasthead* masthead_ = nullptr;
  QVBoxLayout* sideLayout_ = nullptr;
  design::EditorialLabel* tileCount_ = nullptr;
  ScanButton* reviewBadge_ = nullptr;
  ScanButton* soundToggle_ = nullptr;
  ScanButton* startPause_ = nullptr;
  ScanDestinationRow* destination_ = nullptr;
  QWidget* counters_ = nullptr;
  QWidget* paused_ = nullptr;
  design::EditorialLabel* scansValue_ = nullptr;
  design::EditorialLabel* droppedValue_ = nullptr;
  ScanButton* resetCounters_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* listContent_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QLabel* emptyList_ = nullptr;
  std::vector<EditorialPendingTileRow*> rows_;  // top to bottom
  ScanButton* discard_ = nullptr;
  ScanButton* commit_ = nullptr;
  design::ErrorTextView* errorLine_ = nullptr;
  NewLocationSheet* sheet_ = nullptr;
};

}  // namespace qm::scan
