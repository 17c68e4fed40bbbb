/*
 * Runs the scan screen: it takes camera frames, has them processed asynchronously, feeds the
 * outcomes to the pending batch and stores the batch on request. Frames go from stream_ through
 * pumpFrames, processFrame and finishFrame, which leads back to pumpFrames, so one processing call
 * runs at a time. The batch's changed signal redraws the header, the list and the commit bar.
 * Showing the widget starts the camera and the loop, and hiding it stops both. A commit works on a
 * snapshot while scanning may go on, and tracker_ settles the difference.
 */
#include "recognition/ui/ScanView.h"

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "design/ErrorTextView.h"
#include "env/Async.h"
#include "env/TextInput.h"
#include "platform/preferences/Preferences.h"
#include "recognition/PendingBatch.h"
#include "recognition/ui/CameraPreview.h"
#include "recognition/ui/EditorialPendingTileRow.h"
#include "recognition/ui/NewLocationSheet.h"
#include "recognition/ui/PendingCommitTracker.h"
#include "recognition/ui/ScanButton.h"
#include "recognition/ui/ScanDestinationRow.h"
#include "recognition/ui/ScanStartOverlay.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

Q_LOGGING_CATEGORY(lcScan, "brenvik.scan")

namespace qm::scan {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

// The side column's paper, resolved against the current appearance when painted.
class PaperColumn : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
  }
};

// A line one pixel thick that stretches along its length; the thickness is fixed in the other
// direction so the layout cannot widen it.
QWidget* rule(QWidget* parent, Qt::Orientation orientation) {
  auto* r = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, parent);
  if (orientation == Qt::Horizontal) {
    r->setFixedHeight(1);
    r->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    r->setFixedWidth(1);
    r->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  return r;
}

// Adds `w` to a column with the padding the layout asks for around it.
void addPadded(QVBoxLayout* column, QWidget* w, QMargins padding) {
  auto* box = new QVBoxLayout;
  box->setContentsMargins(padding);
  box->addWidget(w);
  column->addLayout(box);
}

// The environment's frame processor.
ScanView::Process environmentProcessor(app::AppEnvironment& env) {
  // The returned function shares ownership of the processor, so it stays alive while a call is
  // running. Without a processor the function is empty, which processFrame handles as a frame with
  // nothing found.
  std::shared_ptr<FrameProcessor> processor = env.frameProcessor();
  if (!processor) return {};
  return [processor](const QImage& frame, const FrameProcessor::NextFrame& next) {
    return processor->process(frame, nullptr, next);
  };
}

}  // namespace

// `options` may bring its own frame processor and sound player; where one is empty, the
// environment's processor or a ScanSounds child of this widget takes its place. The columns have
// to be built before the first refresh, because the refresh methods write straight to the widgets
// made there.
ScanView::ScanView(app::AppEnvironment& env, Options options, QWidget* parent)
    : QWidget(parent),
      env_(env),
      batch_(env.pendingBatch()),
      camera_(std::make_unique<CameraSession>(std::move(options.cameraBackend), &env.preferences())),
      process_(options.process ? std::move(options.process) : environmentProcessor(env)),
      playSound_(std::move(options.playSound)),
      soundsEnabled_(env.preferences().scanSoundsEnabled()) {
  setObjectName(QStringLiteral("scanView"));
  if (!playSound_) {
    sounds_ = new ScanSounds(this);
    playSound_ = [sounds = sounds_](ScanSound s) { sounds->play(s); };
  }

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(buildCameraColumn(), 1);
  row->addWidget(rule(this, Qt::Vertical));
  row->addWidget(buildSideColumn());

  sheet_ = new NewLocationSheet(this);
  connect(sheet_, &NewLocationSheet::submitted, this, &ScanView::createLocation);
  // Cancel and Escape arrive here. closeNewLocationSheet hides the sheet instead, which does not
  // emit rejected, so that method clears the flag itself.
  connect(sheet_, &QDialog::rejected, this, [this] { showNewLocationSheet_ = false; });

  auto* pause = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(pause, &QShortcut::activated, this, &ScanView::toggleScanning);
  // Return and the keypad's Enter have different key codes, so both need a shortcut of their own.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* commit = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    // Inert while the button is disabled (an empty batch or a commit under way).
    connect(commit, &QShortcut::activated, this, [this] {
      if (commit_->isEnabled()) commitBatch();
    });
  }

  connect(camera_.get(), &CameraSession::isRunningChanged, this, &ScanView::refreshCamera);
  connect(camera_.get(), &CameraSession::lastErrorChanged, this, &ScanView::refreshCamera);
  connect(camera_.get(), &CameraSession::previewFrameAvailable, this, [this] {
    if (auto frame = camera_->takePreviewFrame()) preview_->setFrame(*frame);
  });
  connect(&env_.notifications(), &app::AppNotifications::preferredCameraChanged, this,
          &ScanView::onCameraChanged);
  connect(&batch_, &PendingBatch::changed, this, [this] {
    refreshHeader();
    refreshTiles();
    refreshCommitBar();
  });

  // The widgets hold no real content until their first refresh, so every part is brought in line
  // with the current state once here.
  preview_->updateOverlay(std::nullopt, false, kRecognitionZone);
  refreshCamera();
  refreshHeader();
  refreshSession();
  refreshTiles();
  refreshCommitBar();
  refreshError();
  shownTileCount_ = batch_.tiles().size();
  shownNewestId_ = batch_.tiles().empty() ? std::nullopt : std::optional(batch_.tiles().back().id);
}

// The loop ends while the camera still exists, because finishing the stream detaches it from the
// camera.
ScanView::~ScanView() {
  stopFrameLoop();
  // The camera's capture thread ends before the widgets it reports to.
  camera_.reset();
}

// ---------------------------------------------------------------- layout

QWidget* ScanView::buildCameraColumn() {
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("cameraColumn"));
  auto* stack = new QGridLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  preview_ = new CameraPreview(column);
  // The picture, the status text and the overlay share one grid cell and so lie on top of each
  // other. Siblings created later are stacked higher, so the picture has to be created first.
  stack->addWidget(preview_, 0, 0);
  // The camera's own failure text, or the connecting line, in white over the picture.
  cameraStatus_ = new design::ErrorTextView(column);
  cameraStatus_->setObjectName(QStringLiteral("cameraStatus"));
  cameraStatus_->setAlignment(Qt::AlignHCenter);
  cameraStatus_->setColor(Qt::white);
  stack->addWidget(cameraStatus_, 0, 0, Qt::AlignCenter);
  overlay_ = new ScanStartOverlay(column);
  stack->addWidget(overlay_, 0, 0, Qt::AlignCenter);
  connect(overlay_, &ScanStartOverlay::startRequested, this, &ScanView::startScanningFromOverlay);
  return column;
}

QWidget* ScanView::buildSideColumn() {
  auto* side = new PaperColumn(this);
  side->setObjectName(QStringLiteral("scanSideColumn"));
  side->setFixedWidth(380);
  auto* column = new QVBoxLayout(side);
  sideLayout_ = column;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  masthead_ =
      new design::EditorialMasthead(QStringLiteral("Scan"), design::EditorialMasthead::todayText(), side);
  // The masthead has to stay the first entry of the column: onAppear finds its wrapping layout
  // through itemAt(0) when it swaps the masthead.
  addPadded(column, masthead_, QMargins(20, 20, 20, 0));

  // Pending header: the tile count with its caption and review badge, the sound toggle and
  // START/PAUSE.
  auto* header = new QWidget(side);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* countColumn = new QVBoxLayout;
  countColumn->setSpacing(0);
  tileCount_ =
      new EditorialLabel(QStringLiteral("0"), editorialFont(56, FontWeight::Heavy, FontDesign::Serif),
                         EditorialColor::Ink, header);
  tileCount_->setObjectName(QStringLiteral("tileCount"));
  countColumn->addWidget(tileCount_);
  auto* captionRow = new QHBoxLayout;
  captionRow->setSpacing(8);
  captionRow->addWidget(
      new EditorialLabel(tr("PENDING TILES"), editorialFont(9, FontWeight::Bold, FontDesign::Default, 2.5),
                         EditorialColor::InkSecondary, header),
      0, Qt::AlignVCenter);
  ScanButton::Look badge;
  badge.font = editorialFont(9, FontWeight::Bold, FontDesign::Default, 2);
  badge.ink = ScanInk::of(EditorialColor::Accent);
  badge.padding = QMargins(5, 2, 5, 2);
  badge.outlineWidth = 1;
  reviewBadge_ = new ScanButton(badge, header);
  reviewBadge_->setObjectName(QStringLiteral("reviewCountBadge"));
  reviewBadge_->setBadge(true);
  captionRow->addWidget(reviewBadge_, 0, Qt::AlignVCenter);
  captionRow->addStretch(1);
  countColumn->addLayout(captionRow);
  headerRow->addLayout(countColumn);
  headerRow->addStretch(1);

  ScanButton::Look sound;
  sound.symbolSize = 12;
  sound.ink = ScanInk::of(EditorialColor::InkSecondary);
  sound.frame = QSize(28, 28);
  soundToggle_ = new ScanButton(sound, header);
  soundToggle_->setObjectName(QStringLiteral("soundToggle"));
  connect(soundToggle_, &QAbstractButton::clicked, this, &ScanView::toggleScanSounds);
  headerRow->addWidget(soundToggle_, 0, Qt::AlignBottom);

  // Starts with an empty look; refreshHeader fills in symbol, text and colour, as they depend on
  // isScanning_.
  startPause_ = new ScanButton({}, header);
  startPause_->setObjectName(QStringLiteral("startPauseButton"));
  connect(startPause_, &QAbstractButton::clicked, this, &ScanView::toggleScanning);
  headerRow->addWidget(startPause_, 0, Qt::AlignBottom);
  addPadded(column, header, QMargins(20, 16, 20, 0));

  destination_ = new ScanDestinationRow(side);
  connect(destination_, &ScanDestinationRow::targetChosen, this, &ScanView::chooseTarget);
  connect(destination_, &ScanDestinationRow::newLocationRequested, this, &ScanView::openNewLocationSheet);
  addPadded(column, destination_, QMargins(20, 16, 20, 0));

  // Session row: the counters while scanning, the paused indicator otherwise.
  auto* session = new QWidget(side);
  auto* sessionBox = new QVBoxLayout(session);
  sessionBox->setContentsMargins(0, 0, 0, 0);
  counters_ = new QWidget(session);
  counters_->setObjectName(QStringLiteral("sessionCounters"));
  auto* countersRow = new QHBoxLayout(counters_);
  countersRow->setContentsMargins(0, 0, 0, 0);
  countersRow->setSpacing(16);
  // Builds one number with its caption and hands the number's label back through `value`, so that
  // refreshSession can write to it later.
  auto counterCell = [&](const QString& label, EditorialLabel*& value) {
    auto* cell = new QHBoxLayout;
    cell->setSpacing(6);
    value = new EditorialLabel(QStringLiteral("0"), editorialFont(14, FontWeight::Heavy, FontDesign::Serif),
                               EditorialColor::Ink, counters_);
    cell->addWidget(value, 0, Qt::AlignVCenter);
    cell->addWidget(
        new EditorialLabel(label.toUpper(), editorialFont(9, FontWeight::Bold, FontDesign::Default, 2),
                           EditorialColor::InkSecondary, counters_),
        0, Qt::AlignVCenter);
    countersRow->addLayout(cell);
  };
  counterCell(tr("Scans"), scansValue_);
  counterCell(tr("Dropped"), droppedValue_);
  countersRow->addStretch(1);
  ScanButton::Look reset;
  reset.symbol = QStringLiteral("arrow.counterclockwise");
  reset.symbolSize = 10;
  reset.ink = ScanInk::of(EditorialColor::InkSecondary);
  reset.padding = QMargins(2, 2, 2, 2);
  resetCounters_ = new ScanButton(reset, counters_);
  resetCounters_->setObjectName(QStringLiteral("resetCountersButton"));
  resetCounters_->setToolTip(tr("Reset session counters"));
  connect(resetCounters_, &QAbstractButton::clicked, this, &ScanView::resetCounters);
  countersRow->addWidget(resetCounters_, 0, Qt::AlignVCenter);
  sessionBox->addWidget(counters_);

  paused_ = new QWidget(session);
  paused_->setObjectName(QStringLiteral("pausedIndicator"));
  auto* pausedRow = new QHBoxLayout(paused_);
  pausedRow->setContentsMargins(0, 0, 0, 0);
  pausedRow->setSpacing(8);
  auto* dot =
      new design::EditorialShape(design::EditorialShape::Kind::Circle, EditorialColor::InkTertiary, paused_);
  dot->setFixedSize(6, 6);
  pausedRow->addWidget(dot, 0, Qt::AlignVCenter);
  pausedRow->addWidget(
      new EditorialLabel(tr("PAUSED"), editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                         EditorialColor::InkTertiary, paused_),
      0, Qt::AlignVCenter);
  pausedRow->addStretch(1);
  sessionBox->addWidget(paused_);
  addPadded(column, session, QMargins(20, 12, 20, 0));

  column->addSpacing(16);
  column->addWidget(rule(side, Qt::Horizontal));

  // The pending list, newest tile first.
  list_ = new QScrollArea(side);
  list_->setObjectName(QStringLiteral("pendingList"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setWidgetResizable(true);
  list_->viewport()->setAutoFillBackground(false);
  listContent_ = new QWidget;
  listLayout_ = new QVBoxLayout(listContent_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  emptyList_ = new EditorialLabel(tr("Pending tiles appear here once you start scanning."), editorialFont(11),
                                  EditorialColor::InkTertiary, listContent_);
  emptyList_->setObjectName(QStringLiteral("emptyListText"));
  emptyList_->setWordWrap(true);
  emptyList_->setAlignment(Qt::AlignHCenter);
  emptyList_->setContentsMargins(20, 24, 20, 24);
  listLayout_->addWidget(emptyList_);
  // The stretch keeps a short list at the top. refreshTiles inserts rows from index 0, so the
  // placeholder and this stretch stay behind them.
  listLayout_->addStretch(1);
  list_->setWidget(listContent_);
  listContent_->setAutoFillBackground(false);  // setWidget turns it on; the paper shows through
  column->addWidget(list_, 1);

  column->addWidget(rule(side, Qt::Horizontal));

  // Commit bar.
  auto* bar = new QWidget(side);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 0, 0);
  ScanButton::Look discard;
  discard.text = tr("DISCARD");
  discard.font = editorialFont(11, FontWeight::Bold, FontDesign::Default, 2);
  discard.ink = ScanInk::of(EditorialColor::InkSecondary);
  discard_ = new ScanButton(discard, bar);
  discard_->setObjectName(QStringLiteral("discardButton"));
  connect(discard_, &QAbstractButton::clicked, this, &ScanView::discardAll);
  barRow->addWidget(discard_, 0, Qt::AlignVCenter);
  barRow->addStretch(1);
  // Gets its text and colours from refreshCommitBar, which the constructor calls after both
  // columns are built.
  commit_ = new ScanButton({}, bar);
  commit_->setObjectName(QStringLiteral("commitBatchButton"));
  connect(commit_, &QAbstractButton::clicked, this, &ScanView::commitBatch);
  barRow->addWidget(commit_, 0, Qt::AlignVCenter);
  addPadded(column, bar, QMargins(20, 16, 20, 16));

  errorLine_ = new design::ErrorTextView(side);
  errorLine_->setFont(editorialFont(11, FontWeight::Medium));
  errorLine_->setColorRole(QPalette::Link);  // the Editorial accent in our palettes
  errorLine_->setObjectName(QStringLiteral("commitErrorLine"));
  addPadded(column, errorLine_, QMargins(20, 0, 20, 12));
  return side;
}

// ---------------------------------------------------------------- refresh

void ScanView::refreshCamera() {
  // The status text and the overlay are never visible together: the first needs a stopped camera,
  // the second a running one with scanning off. An error that is still set while the camera runs
  // stays hidden.
  const bool running = camera_->isRunning();
  cameraStatus_->setText(camera_->lastError().value_or(tr("Connecting to camera…")));
  cameraStatus_->setVisible(!running);
  overlay_->setVisible(running && !isScanning_);
}

void ScanView::refreshHeader() {
  const auto& tiles = batch_.tiles();
  tileCount_->setText(QString::number(tiles.size()));
  const auto review =
      std::count_if(tiles.begin(), tiles.end(), [](const PendingTile& t) { return t.kind.isUnknown(); });
  // Two unknown tiles give "2 REVIEW". With none the badge is hidden, so its old text can stay as
  // it is.
  if (review > 0) {
    ScanButton::Look look = reviewBadge_->look();
    look.text = QString::number(review) + QStringLiteral(" REVIEW");
    reviewBadge_->setLook(look);
  }
  reviewBadge_->setVisible(review > 0);

  ScanButton::Look sound = soundToggle_->look();
  sound.symbol = soundsEnabled_ ? QStringLiteral("speaker.wave.2") : QStringLiteral("speaker.slash");
  soundToggle_->setLook(sound);
  soundToggle_->setToolTip(soundsEnabled_ ? tr("Mute scan sounds") : tr("Enable scan sounds"));

  ScanButton::Look start;
  start.symbol = isScanning_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
  start.symbolSize = 10;
  start.text = isScanning_ ? tr("PAUSE") : tr("START");
  start.font = editorialFont(11, FontWeight::Bold, FontDesign::Default, 2);
  start.ink = ScanInk::of(isScanning_ ? EditorialColor::InkSecondary : EditorialColor::Accent);
  start.padding = QMargins(14, 8, 14, 8);
  start.outlineWidth = 1;
  start.spacing = 6;
  startPause_->setLook(start);
}

void ScanView::refreshSession() {
  counters_->setVisible(isScanning_);
  paused_->setVisible(!isScanning_);
  scansValue_->setText(QString::number(framesScanned_));
  droppedValue_->setText(QString::number(framesDropped_));
  // More than three dropped frames for each scan turn the number to the accent: with 2 scans, 6
  // dropped stay in ink and 7 change colour. Before the first scan a single dropped frame is
  // enough.
  droppedValue_->setColor(framesDropped_ > 3 * framesScanned_ ? EditorialColor::Accent : EditorialColor::Ink);
}

void ScanView::refreshTiles() {
  const auto& tiles = batch_.tiles();
  // Rows keep their identity by tile id; the newest tile is drawn first.
  std::vector<EditorialPendingTileRow*> next;
  next.reserve(tiles.size());
  for (auto it = tiles.rbegin(); it != tiles.rend(); ++it) {
    // A reused row has its slot in rows_ set to null, so what is left there after the loop belongs
    // to tiles that are gone. If the rows show C, B, A and the batch now holds A, B, D, then D
    // gets a new row, B and A keep theirs and C is left over.
    auto found =
        std::find_if(rows_.begin(), rows_.end(), [&](auto* r) { return r && r->tile().id == it->id; });
    if (found != rows_.end()) {
      (*found)->setTile(*it);
      next.push_back(*found);
      *found = nullptr;
    } else {
      next.push_back(new EditorialPendingTileRow(*it, batch_, listContent_));
    }
  }
  // Deletion is deferred because the change may have begun in a click on the very row that goes,
  // whose handler is then still running.
  for (auto* gone : rows_)
    if (gone) gone->deleteLater();
  // The rows are all taken out and put back, since an insertion alone would not move a kept row to
  // its new position.
  for (auto* r : next) listLayout_->removeWidget(r);
  for (std::size_t i = 0; i < next.size(); ++i) listLayout_->insertWidget(int(i), next[i]);
  rows_ = std::move(next);
  // A child created while its parent is already visible starts out hidden, so new rows have to be
  // shown explicitly.
  for (auto* r : rows_) r->show();
  emptyList_->setVisible(tiles.empty());

  const std::optional<QUuid> newest = tiles.empty() ? std::nullopt : std::optional(tiles.back().id);
  // A change of quantity alone leaves the scroll position as it is. A different count, or a new id
  // on the newest tile with the same count, moves the list back to the top.
  if (tiles.size() != shownTileCount_ || newest != shownNewestId_) {
    shownTileCount_ = tiles.size();
    shownNewestId_ = newest;
    scrollToNewestTile();
  }
}

void ScanView::refreshCommitBar() {
  const bool hasTiles = !batch_.tiles().empty();
  ScanButton::Look look;
  look.text = tr("COMMIT BATCH");
  look.font = editorialFont(11, FontWeight::Bold, FontDesign::Default, 2);
  look.ink = ScanInk::of(hasTiles ? EditorialColor::Accent : EditorialColor::InkTertiary);
  look.padding = QMargins(16, 9, 16, 9);
  look.outlineWidth = 1;
  commit_->setLook(look);
  // Disabled while a commit runs, so a second press cannot store the same tiles again.
  commit_->setEnabled(hasTiles && !isCommitting());
}

void ScanView::refreshError() {
  errorLine_->setText(commitError_.value_or(QString()));
  errorLine_->setVisible(commitError_.has_value());
}

std::vector<EditorialPendingTileRow*> ScanView::tileRows() const { return rows_; }

void ScanView::scrollToNewestTile() {
  if (batch_.tiles().empty()) return;
  QScrollBar* bar = list_->verticalScrollBar();
  auto* animation = new QPropertyAnimation(bar, "value", this);
  animation->setDuration(150);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  animation->setStartValue(bar->value());
  // The newest tile is drawn first, so the end point is the top of the list, whatever its length.
  animation->setEndValue(bar->minimum());
  connect(animation, &QAbstractAnimation::finished, this, &ScanView::scrolledToNewestTile);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------- lifecycle and loop

void ScanView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag pairs each onAppear with one onDisappear: a second show event without a hide between
  // them must not start the camera and the loop again.
  if (appeared_) return;
  appeared_ = true;
  onAppear();
}

void ScanView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!appeared_) return;
  appeared_ = false;
  onDisappear();
}

// Runs on every showing, not just the first, so the loop gets a fresh stream and the locations are
// read again each time.
void ScanView::onAppear() {
  camera_->setPreviewEnabled(true);
  camera_->start();
  startFrameLoop();
  loadBoxes();
  // The masthead carries the date of the latest showing.
  const QString today = design::EditorialMasthead::todayText();
  if (masthead_->dateLabelText() != today) {
    auto* fresh = new design::EditorialMasthead(QStringLiteral("Scan"), today, masthead_->parentWidget());
    if (auto* box = qobject_cast<QVBoxLayout*>(sideLayout_->itemAt(0)->layout())) {
      // replaceWidget takes the old masthead out of the layout but does not delete it, so that is
      // done here before the pointer moves on to the new one.
      box->replaceWidget(masthead_, fresh);
      masthead_->deleteLater();
      masthead_ = fresh;
    }
  }
}

// Undoes onAppear. A frame already being processed is not cancelled: its outcome still reaches
// finishFrame and the batch, while the extra frames it took are dropped with their stream.
void ScanView::onDisappear() {
  stopFrameLoop();
  camera_->stop();
  camera_->setPreviewEnabled(false);
}

void ScanView::onCameraChanged() { camera_->restart(); }

void ScanView::startFrameLoop() {
  // Ends an earlier stream first, so frames from it cannot mix with those of the new one.
  stopFrameLoop();
  stream_ = std::make_shared<CameraFrameStream>();
  // Connected before the camera gets the stream, so the notice for the first frame cannot be
  // missed.
  connect(stream_.get(), &CameraFrameStream::frameAvailable, this, &ScanView::pumpFrames);
  camera_->attachContinuation(stream_);
}

void ScanView::stopFrameLoop() {
  // Frames taken early belong to the stream that ends here and must not be processed under the
  // next one.
  taken_.clear();
  if (!stream_) return;
  // Disconnected before finish, so nothing the stream emits while it ends can call pumpFrames.
  stream_->disconnect(this);
  stream_->finish();  // detaches it from the camera
  stream_.reset();
}

void ScanView::pumpFrames() {
  // Whatever stops this loop also has a way to restart it: a new stream reports its frames,
  // finishFrame follows a running call, and the timer ends the slinger's pause. Calls that come in
  // between return without doing anything.
  while (stream_ && !processing_ && !resting_) {
    // Frames the processor took early come first, in the order taken, as they would have from
    // the stream.
    std::optional<QImage> image;
    if (taken_.empty()) {
      image = stream_->take();
    } else {
      image = std::move(taken_.front());
      taken_.pop_front();
    }
    // Nothing is waiting; frameAvailable calls this method again when a frame arrives.
    if (!image) return;
    if (!isScanning_) continue;  // paused: dropped before any work, nothing else changes
    processFrame(std::move(*image));
  }
}

void ScanView::processFrame(QImage image) {
  // Set before any work starts, because pumpFrames relies on it to keep a second frame from being
  // started.
  processing_ = true;
  if (!process_) {
    // Without a processor the frame counts as a miss, and finishFrame clears processing_ at once.
    finishFrame(std::nullopt, {}, stream_);
    return;
  }
  // The processor may take the next frames early, on its own threads, until it returns; with
  // the slinger's pause between frames there is nothing to gain.
  struct Taken {
    std::mutex mutex;
    std::vector<QImage> frames;
  };
  // Shared by the processor's calls to takeNext and the two callbacks below. The lock covers
  // pushes from several threads; the callbacks move the list out without it, because the processor
  // has returned by then and takes no more frames.
  auto taken = std::make_shared<Taken>();
  FrameProcessor::NextFrame takeNext;
  if (!env_.preferences().slingerMode())
    takeNext = [stream = stream_, taken]() -> std::optional<QImage> {
      std::optional<QImage> frame = stream ? stream->take() : std::nullopt;
      if (frame) {
        std::lock_guard lock(taken->mutex);
        // QImage is implicitly shared, so keeping a copy here does not duplicate the pixels. The
        // copy is what lets pumpFrames process the frame in its own turn later.
        taken->frames.push_back(*frame);
      }
      return frame;
    };
  app::runAsync(
      this,
      [process = process_, image = std::move(image), takeNext = std::move(takeNext)] {
        return process(image, takeNext);
      },
      [this, taken, stream = stream_](FrameProcessor::Result result) {
        // The stream the frame came from goes along, so finishFrame can tell whether it is still
        // the current one.
        finishFrame(result, std::move(taken->frames), stream);
      },
      [this, taken, stream = stream_](const app::Failure& failure) {
        const QString& error = failure.text;
        qCWarning(lcScan).noquote() << "frame not processed:" << error;
        // A failure is logged and then counted as a frame without text, so one bad frame does not
        // stop the loop.
        finishFrame(std::nullopt, std::move(taken->frames), stream);
      });
}

void ScanView::finishFrame(const std::optional<FrameProcessor::Result>& result, std::vector<QImage> taken,
                           const std::shared_ptr<CameraFrameStream>& from) {
  // Frames taken from a stream that has ended since are dropped with it.
  if (stream_ && stream_ == from)
    for (QImage& frame : taken) taken_.push_back(std::move(frame));
  // A missing result, from a failure or from having no processor, is treated as NoText and so
  // counts as dropped.
  const FrameProcessor::Outcome outcome =
      result ? result->outcome : FrameProcessor::Outcome(FrameProcessor::NoText{});
  std::optional<QRectF> box;
  bool inZone = false;
  if (result && result->detection) {
    box = result->detection->boundingBox;
    inZone = result->detection->inZone;
  }
  handleFrameResult(outcome, box, inZone);
  // Cleared only after the outcome has been handled, so a call to pumpFrames during the handling
  // cannot start the next frame before this one is counted.
  processing_ = false;
  emit frameHandled();
  if (env_.preferences().slingerMode() && isScanning_) {
    // While this is set, newly arriving frames start nothing. The timer is bound to this widget,
    // so it does not fire after the widget is destroyed.
    resting_ = true;
    QTimer::singleShot(kSlingerPause, this, [this] {
      resting_ = false;
      pumpFrames();
    });
    return;
  }
  pumpFrames();
}

void ScanView::handleFrameResult(const FrameProcessor::Outcome& outcome, const std::optional<QRectF>& box,
                                 bool inZone) {
  lastDetectedBox_ = box;
  lastDetectionInZone_ = inZone;
  preview_->updateOverlay(box, inZone, kRecognitionZone);

  // Taken before the outcome is ingested, to find out afterwards whether the batch has really
  // grown.
  const std::int64_t before = batch_.totalQuantity();
  std::optional<ScanSound> sound;
  if (const auto* u = std::get_if<FrameProcessor::Unknown>(&outcome)) {
    batch_.ingestUnknown(u->name, u->setCode, u->collectorNumber, u->rawOcr, u->capturedImagePath);
    sound = ScanSound::funk;
  } else if (const auto* r = std::get_if<FrameProcessor::Recognized>(&outcome)) {
    batch_.ingestRecognized(r->card, r->parsedSet, r->parsedCollectorNumber, std::nullopt);
    sound = ScanSound::tink;
  } else {
    batch_.consecutiveMisses += 1;
    // A run of misses means that the card has left the picture, so its tile is no longer the
    // active one. A few misses below the limit leave it active.
    if (batch_.consecutiveMisses >= kMissesToRelease) batch_.activeSessionTileId.reset();
    framesDropped_ += 1;
  }
  // An ingest may leave the total as it was. Going from 5 to 6 counts as a scan and plays the
  // sound; staying at 5 does neither, and it does not count as dropped either.
  if (sound && batch_.totalQuantity() > before) {
    framesScanned_ += 1;
    if (env_.preferences().scanSoundsEnabled()) play(*sound);
  }
  refreshSession();
}

void ScanView::play(ScanSound sound) {
  if (playSound_) playSound_(sound);
}

// ---------------------------------------------------------------- commit and locations

void ScanView::commitBatch() {
  if (isCommitting()) return;
  std::vector<PendingTile> snapshot = batch_.tiles();
  // Tiles and target are both fixed at this point, so scanning on or choosing another location
  // while the commit runs does not change what is stored or where.
  const std::optional<std::int64_t> target = targetBoxId_;
  // The tracker starts from the same tiles that are stored and watches the batch from here on. A
  // tile stored with quantity 3 that has grown to 5 by the end stays pending with 2.
  tracker_ = std::make_unique<PendingCommitTracker>(batch_, snapshot);
  refreshCommitBar();
  app::runAsync(
      this,
      [store = env_.cardStore(), snapshot = std::move(snapshot), target] { store->commit(snapshot, target); },
      [this] {
        // The store's commit is one transaction: on success every snapshot tile is stored.
        tracker_->committed();
        // committed can change the batch while the tracker still exists, so the commit bar is
        // refreshed once more after the tracker is gone.
        tracker_.reset();
        refreshCommitBar();
        emit commitFinished(true);
      },
      [this](const app::Failure& failure) {
        const QString& error = failure.text;
        // Nothing was stored, so every tile stays pending and committing again is safe.
        qCWarning(lcScan).noquote() << "commit failed:" << error;
        // The tracker is dropped without calling committed, so the batch keeps its tiles,
        // including those added meanwhile.
        tracker_.reset();
        commitError_ = error;
        refreshError();
        refreshCommitBar();
        emit commitFinished(false);
      });
}

void ScanView::loadBoxes(std::function<void()> then) {
  // Used for success and failure alike. A failed load applies an empty list, so `then` still runs
  // and boxesApplied is still emitted.
  auto apply = [this, then](std::vector<Box> boxes) {
    applyLoadedBoxes(std::move(boxes));
    if (then) then();
  };
  app::runAsync(
      this, [store = env_.boxStore()] { return store->listBoxes(); }, apply,
      [apply](const app::Failure&) { apply({}); });
}

void ScanView::applyLoadedBoxes(std::vector<Box> boxes) {
  boxes_ = std::move(boxes);
  // A target that is already set is kept through a reload, even if the new list lacks it.
  // Otherwise the unassigned location is taken, then the first in the list, and with an empty list
  // there is no target.
  if (!targetBoxId_) {
    auto unassigned = std::find_if(boxes_.begin(), boxes_.end(), [](const Box& b) { return b.isUnassigned; });
    if (unassigned != boxes_.end())
      targetBoxId_ = unassigned->id;
    else if (!boxes_.empty())
      targetBoxId_ = boxes_.front().id;
  }
  destination_->setBoxes(boxes_);
  destination_->setTarget(targetBoxId_);
  emit boxesApplied();
}

// Only the batch is changed here; the widgets follow through its changed signal, connected in the
// constructor.
void ScanView::discardAll() { batch_.setTiles({}); }

void ScanView::chooseTarget(std::int64_t boxId) {
  targetBoxId_ = boxId;
  destination_->setTarget(targetBoxId_);
}

void ScanView::openNewLocationSheet() {
  // Clearing a name left from the last time also disables Create again, through the field's
  // textChanged.
  sheet_->nameField()->clear();
  showNewLocationSheet_ = true;
  // open returns at once, so the outcome arrives later through submitted or rejected.
  sheet_->open();
  sheet_->nameField()->setFocus();
}

void ScanView::closeNewLocationSheet() {
  showNewLocationSheet_ = false;
  sheet_->hide();
}

void ScanView::createLocation(const QString& typed) {
  const QString name = app::trimSpaces(typed);
  // A name of nothing but spaces is ignored and the sheet stays open.
  if (name.isEmpty()) return;
  app::runAsync(
      this, [store = env_.boxStore(), name] { return store->createBox(name); },
      [this](std::int64_t id) {
        // The list is read again before the new id is chosen, because the destination row can only
        // show a name that is in its list. The sheet stays open until both are done.
        loadBoxes([this, id] {
          chooseTarget(id);
          closeNewLocationSheet();
          emit locationCreationFinished();
        });
      },
      [this](const app::Failure& failure) {
        const QString& error = failure.text;
        // The failure appears in the same line as a failed commit. The target stays as it was, and
        // the sheet closes as it does on success.
        commitError_ = error;
        refreshError();
        closeNewLocationSheet();
        emit locationCreationFinished();
      });
}

// ---------------------------------------------------------------- small actions

void ScanView::toggleScanSounds() {
  soundsEnabled_ = !soundsEnabled_;
  // handleFrameResult reads the preference for each sound, so writing it here takes effect from
  // the next scan.
  env_.preferences().setScanSoundsEnabled(soundsEnabled_);
  refreshHeader();
}

void ScanView::toggleScanning() {
  // The counters belong to one run of scanning, so they are set to zero on starting and kept on
  // pausing.
  if (!isScanning_) {
    framesScanned_ = 0;
    framesDropped_ = 0;
  }
  isScanning_ = !isScanning_;
  refreshHeader();
  refreshSession();
  refreshCamera();
  // Goes on with a frame that may already be waiting instead of relying on the next notice from
  // the stream.
  if (isScanning_) pumpFrames();
}

void ScanView::resetCounters() {
  framesScanned_ = 0;
  framesDropped_ = 0;
  refreshSession();
}

void ScanView::startScanningFromOverlay() {
  // Sets the flag instead of flipping it as toggleScanning does, so a repeated request cannot
  // pause scanning.
  isScanning_ = true;
  refreshHeader();
  refreshSession();
  refreshCamera();
  pumpFrames();
}

}  // namespace qm::scan
