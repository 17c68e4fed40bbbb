/*
 * Shows the locations with their totals, lets the user add, rename and delete them, and opens one
 * in an inspector beside the list. Data takes one path: reload reads boxes and buckets on a
 * worker, stores them in boxes_ and stats_, then rebuilds the rows and refreshes the totals. A
 * successful change goes to the store and then through reload, so the rows show what the store
 * holds, while a failed one sets the error line. Rows are discarded at each rebuild, so the rename
 * state lives here in renamingId_ and renameDraft_. build must run before the other methods, which
 * use its widgets.
 */
#include "locations/BoxesView.h"

#include "database/BoxStore.h"
#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "design/EditorialSectionHeader.h"
#include "design/InkButton.h"
#include "env/AppEnvironment.h"
#include "env/TextInput.h"
#include "locations/BoxRow.h"
#include "locations/LocationDetailSheet.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QSequentialAnimationGroup>
#include <QSplitter>
#include <QVBoxLayout>

namespace qm::locations {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;
using design::InkButton;

namespace {

// Fades `widget` in after `delayMs`, optionally rising `rise` pixels by its top margin; the
// effect goes when done.
void fadeIn(QWidget* widget, int delayMs, int ms, int rise) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  // Works together with makeInvisible: a widget without that effect is already visible and is left
  // alone.
  if (!effect) return;
  auto* group = new QSequentialAnimationGroup(widget);
  group->addPause(delayMs);
  // Created without a parent; adding it to the group hands over ownership, and the group deletes
  // itself when it stops.
  auto* fade = new QPropertyAnimation(effect, "opacity");
  fade->setDuration(ms);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  group->addAnimation(fade);
  if (rise > 0) {
    QObject::connect(fade, &QVariantAnimation::valueChanged, widget, [widget, rise, fade](const QVariant&) {
      // The top margin shrinks as the bottom one grows, so their sum stays at `rise` and the
      // content below does not move during the fade. With a rise of 12, half the time gives an
      // eased 0.875, an offset of 1.5 rounded to 2, and margins of 2 and 10.
      const int offset = qRound(rise * (1.0 - fade->easingCurve().valueForProgress(
                                                  double(fade->currentTime()) / fade->duration())));
      widget->setContentsMargins(0, offset, 0, rise - offset);
    });
  }
  QObject::connect(group, &QAbstractAnimation::finished, widget, [widget] {
    // Removing the effect deletes it and lets the widget paint directly again.
    widget->setGraphicsEffect(nullptr);
    widget->setContentsMargins(0, 0, 0, 0);
  });
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Opacity 0 instead of hide(), so the widget keeps its place in the layout and nothing jumps when
// it fades in.
void makeInvisible(QWidget* widget) {
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setOpacity(0);
  widget->setGraphicsEffect(effect);
}

// Builds a value above its caption and hands the value label back through `value`, so that
// refreshTotals can fill it later; the label belongs to the returned widget.
QWidget* figure(const QString& label, EditorialLabel** value, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  *value = new EditorialLabel(QString(), editorialFont(28, FontWeight::Heavy, FontDesign::Serif),
                              EditorialColor::Ink, box);
  (*value)->setAlignment(Qt::AlignRight);
  column->addWidget(*value, 0, Qt::AlignRight);
  column->addWidget(
      new EditorialLabel(label.toUpper(), editorialFont(9, FontWeight::Bold, FontDesign::Default, 2.5),
                         EditorialColor::InkSecondary, box),
      0, Qt::AlignRight);
  return box;
}

}  // namespace

// Without a dialog given, the file save dialog is used. The first rebuild and totals run on empty
// data, which gives zeros and the empty message; loading waits until the view is shown.
BoxesView::BoxesView(app::AppEnvironment& env, std::shared_ptr<design::SaveDialog> saveDialog,
                     QWidget* parent)
    : QWidget(parent), env_(env), saveDialog_(saveDialog ? std::move(saveDialog) : design::fileSaveDialog()) {
  setObjectName(QStringLiteral("boxesView"));
  build();
  rebuildList();
  refreshTotals();
}

BoxesView::~BoxesView() = default;

// The scroll area and its page are set not to fill their background, so the paper colour painted
// here shows through. It is looked up at each paint and follows the theme.
void BoxesView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
}

void BoxesView::build() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Holds the list at index 0 and, once opened, the inspector after it.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  outer->addWidget(splitter_);

  auto* scroll = new QScrollArea(splitter_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(page);
  // On a wide window the content stops growing at 1500.
  content->setMaximumWidth(1500);
  centre->addWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(56, 40, 56, 40);
  column->setSpacing(0);

  column->addWidget(new design::EditorialMasthead(QStringLiteral("Locations"),
                                                  design::EditorialMasthead::todayText(), content));
  column->addSpacing(32);

  strip_ = new QWidget(content);
  auto* strip = new QHBoxLayout(strip_);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(32);
  auto* left = new QVBoxLayout;
  left->setSpacing(-6);
  locationCount_ =
      new EditorialLabel(QStringLiteral("0"), editorialFont(96, FontWeight::Heavy, FontDesign::Serif),
                         EditorialColor::Ink, strip_);
  left->addWidget(locationCount_);
  auto* caption = new QHBoxLayout;
  caption->setContentsMargins(0, 12, 0, 0);
  caption->setSpacing(10);
  auto* bar =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent, strip_);
  bar->setFixedSize(28, 2);
  caption->addWidget(bar, 0, Qt::AlignVCenter);
  caption->addWidget(new EditorialLabel(QStringLiteral("LOCATIONS ON FILE"),
                                        editorialFont(10, FontWeight::Bold, FontDesign::Default, 3),
                                        EditorialColor::InkSecondary, strip_),
                     0, Qt::AlignVCenter);
  caption->addStretch(1);
  left->addLayout(caption);
  left->addStretch(1);
  strip->addLayout(left);
  strip->addStretch(1);
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 8, 0, 0);
  right->setSpacing(10);
  right->addWidget(figure(QStringLiteral("Cards Stored"), &cardsStored_, strip_), 0, Qt::AlignRight);
  right->addWidget(figure(QStringLiteral("Combined Value"), &combinedValue_, strip_), 0, Qt::AlignRight);
  right->addStretch(1);
  strip->addLayout(right);
  column->addWidget(strip_);
  column->addSpacing(40);

  addRow_ = new QWidget(content);
  auto* addColumn = new QVBoxLayout(addRow_);
  addColumn->setContentsMargins(0, 0, 0, 0);
  addColumn->setSpacing(0);
  auto* addLine = new QHBoxLayout;
  addLine->setContentsMargins(0, 14, 0, 14);
  addLine->setSpacing(0);
  addLine->addWidget(new EditorialLabel(QStringLiteral("+ NEW"),
                                        editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                        EditorialColor::Accent, addRow_));
  addLine->addSpacing(16);
  addField_ = new QLineEdit(addRow_);
  addField_->setObjectName(QStringLiteral("newBoxName"));
  addField_->setFrame(false);
  addField_->setPlaceholderText(QStringLiteral("Add a new location…"));
  addField_->setFont(editorialFont(18, FontWeight::Semibold, FontDesign::Serif));
  addLine->addWidget(addField_, 1);
  InkButton::Look look;
  look.symbol = QStringLiteral("arrow.right");
  look.symbolSize = 13;
  look.ink = design::Ink::of(EditorialColor::Accent);
  look.padding = QMargins(8, 4, 8, 4);
  look.disabledOpacity = 0.35;
  addButton_ = new InkButton(look, addRow_);
  addButton_->setObjectName(QStringLiteral("addBox"));
  addLine->addWidget(addButton_);
  addColumn->addLayout(addLine);
  auto* addRule =
      new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, addRow_);
  addRule->setFixedHeight(1);
  addColumn->addWidget(addRule);
  // textEdited fires for typing only, so the setText in setNewBoxName does not come back here.
  connect(addField_, &QLineEdit::textEdited, this, [this](const QString& t) { setNewBoxName(t); });
  connect(addField_, &QLineEdit::returnPressed, this, &BoxesView::submitNewBox);
  connect(addButton_, &QAbstractButton::clicked, this, &BoxesView::submitNewBox);
  // The name starts empty; setNewBoxName enables the button once there is something to add.
  addButton_->setEnabled(false);
  column->addWidget(addRow_);
  column->addSpacing(32);

  column->addWidget(
      new design::EditorialSectionHeader(QStringLiteral("01"), QStringLiteral("All locations"), content));
  column->addSpacing(20);
  // Holds nothing but the rows, since rebuildList empties it completely.
  list_ = new QVBoxLayout;
  list_->setSpacing(0);
  column->addLayout(list_);
  empty_ = new EditorialLabel(QStringLiteral("No locations yet — add one above."), editorialFont(12),
                              EditorialColor::InkTertiary, content);
  empty_->setContentsMargins(0, 24, 0, 24);
  column->addWidget(empty_);
  // A widget rather than layout spacing, so the gap can be hidden along with the error and takes
  // no room without one.
  errorGap_ = new QWidget(content);
  errorGap_->setFixedHeight(20);
  column->addWidget(errorGap_);
  errorLabel_ =
      new EditorialLabel(QString(), editorialFont(12, FontWeight::Medium), EditorialColor::Accent, content);
  errorLabel_->setObjectName(QStringLiteral("boxesError"));
  errorLabel_->setWordWrap(true);
  column->addWidget(errorLabel_);
  errorGap_->hide();
  errorLabel_->hide();
  column->addSpacing(60);
  column->addStretch(1);
  scroll->setWidget(page);
  splitter_->addWidget(scroll);
  splitter_->setStretchFactor(0, 1);

  // Both stay invisible until the first reload has ended, when reveal fades them in.
  makeInvisible(strip_);
  makeInvisible(addRow_);
}

// Every showing reloads, so changes made elsewhere appear when the user comes back.
void BoxesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

// --- Loading ---

void BoxesView::load() {
  reload();
  if (loadedOnce_) return;
  loadedOnce_ = true;
  // Connected after reload has started, which relies on reloadFinished coming later and not from
  // inside that call. Later reloads do not reveal again.
  connect(this, &BoxesView::reloadFinished, this, &BoxesView::reveal, Qt::SingleShotConnection);
}

void BoxesView::reveal() {
  if (revealed_) return;
  revealed_ = true;
  // The figures start first and rise by 12; the add line follows 100 ms later and fades in place.
  fadeIn(strip_, 50, 700, 12);
  fadeIn(addRow_, 150, 600, 0);
}

void BoxesView::reload() {
  struct Result {
    std::optional<std::vector<Box>> boxes;
    std::optional<std::vector<CardStore::Bucket>> buckets;
  };
  // The stores are fetched here and captured, so the worker does not reach into the view.
  auto boxes = env_.boxStore();
  auto cards = env_.cardStore();
  app::runAsync(
      this, reloads_.next(),
      [boxes, cards] {
        Result r;
        // Each failure empties its own part only, without a message.
        try {
          r.boxes = boxes->listBoxes();
        } catch (...) {
        }
        try {
          r.buckets = cards->byLocation();
        } catch (...) {
        }
        return r;
      },
      [this](Result r) {
        // If only the box list failed, the list is empty and the count 0, while the card totals
        // still show the buckets that were read.
        boxes_ = r.boxes.value_or(std::vector<Box>{});
        stats_.clear();
        // Keyed by the bucket's key, which rebuildList looks up by the location's name.
        for (auto& bucket : r.buckets.value_or(std::vector<CardStore::Bucket>{}))
          stats_.insert(bucket.key, bucket);
        rebuildList();
        refreshTotals();
        emit reloadFinished();
      },
      [this](const app::Failure&) { emit reloadFinished(); });
}

// Sums the buckets, not the rows, so cards under a key that matches no listed location are counted
// too.
std::int64_t BoxesView::cardsStored() const {
  std::int64_t total = 0;
  for (const auto& b : stats_) total += b.count;
  return total;
}

double BoxesView::combinedValue() const {
  double total = 0;
  for (const auto& b : stats_) total += b.valueUSD;
  return total;
}

void BoxesView::refreshTotals() {
  locationCount_->setText(QString::number(boxes_.size()));
  cardsStored_->setText(QString::number(cardsStored()));
  combinedValue_->setText(design::compactUSD(combinedValue()));
}

QString BoxesView::locationCountText() const { return locationCount_->text(); }
QString BoxesView::cardsStoredText() const { return cardsStored_->text(); }
QString BoxesView::combinedValueText() const { return combinedValue_->text(); }
QString BoxesView::errorText() const {
  // isVisibleTo asks whether the label would show if this view did, so the answer does not depend
  // on the view being on screen.
  return errorLabel_->isVisibleTo(this) ? errorLabel_->text() : QString();
}

void BoxesView::rebuildList() {
  while (QLayoutItem* item = list_->takeAt(0)) {
    // A rebuild can be started by a click inside one of these rows, as with rename and cancel.
    // deleteLater lets that signal finish before its sender goes; the layout item can go at once
    // and does not take the widget with it.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // The callbacks keep their own copy of the box, so they stay valid when a reload replaces
    // boxes_.
    const Box box = boxes_[i];
    std::optional<CardStore::Bucket> bucket;
    // A location without a bucket passes none, and its row shows zeros.
    if (auto it = stats_.constFind(box.name); it != stats_.constEnd()) bucket = *it;
    BoxRow::Callbacks c;
    c.onTap = [this, box] { openDetail(box); };
    c.onRenameStart = [this, box] { beginRename(box); };
    // Carries only the id; the new name is read from renameDraft_ at commit time.
    c.onRenameCommit = [this, id = box.id] { submitRename(id); };
    c.onRenameCancel = [this] { cancelRename(); };
    c.onDelete = [this, box] { deleteBox(box); };
    c.onDraftChanged = [this](const QString& t) { renameDraft_ = t; };
    // Ranks count from 1, so the first row reads "01". With no rename under way renamingId_ is
    // empty and equals no id, so each row is a display line.
    auto* row = new BoxRow(box, static_cast<std::int64_t>(i) + 1, bucket, renamingId_ == box.id, renameDraft_,
                           std::move(c));
    row->setObjectName(QStringLiteral("boxRow_%1").arg(box.id));
    list_->addWidget(row);
  }
  empty_->setVisible(boxes_.empty());
}

// Reads the layout, not the child widgets: replaced rows that still wait for deletion are no
// longer in it.
std::vector<BoxRow*> BoxesView::rows() const {
  std::vector<BoxRow*> out;
  for (int i = 0; i < list_->count(); ++i)
    if (auto* row = qobject_cast<BoxRow*>(list_->itemAt(i)->widget())) out.push_back(row);
  return out;
}

BoxRow* BoxesView::rowOf(std::int64_t id) const {
  for (BoxRow* row : rows())
    if (row->box().id == id) return row;
  return nullptr;
}

void BoxesView::showError(const QString& text) {
  error_ = text;
  errorLabel_->setText(text);
  errorLabel_->show();
  errorGap_->show();
}

// --- Create ---

void BoxesView::setNewBoxName(const QString& name) {
  newBoxName_ = name;
  // Set only when different, because setting the text again during typing would move the cursor to
  // the end.
  if (addField_->text() != name) addField_->setText(name);
  addButton_->setEnabled(!app::trimSpaces(name).isEmpty());
}

void BoxesView::submitNewBox() {
  const QString name = app::trimSpaces(newBoxName_);
  // Return in the field arrives here even while the button is disabled, so blank names are stopped
  // again.
  if (name.isEmpty()) return;
  createBox(name);
}

void BoxesView::createBox(const QString& name) {
  auto boxes = env_.boxStore();
  app::runAsync(
      this, [boxes, name] { return boxes->createBox(name); },
      [this](std::int64_t) {
        // Cleared only on success; after a failure the typed name stays in the field for another
        // try.
        setNewBoxName(QString());
        reload();
        emit actionFinished();
      },
      [this](const app::Failure& failure) {
        showError(failure.text);
        emit actionFinished();
      });
}

// --- Rename ---

void BoxesView::beginRename(const Box& box) {
  renameDraft_ = box.name;
  renamingId_ = box.id;
  rebuildList();
}

void BoxesView::setRenameDraft(const QString& draft) {
  renameDraft_ = draft;
  // The field's setText does not fire textEdited, so the draft is stored above and not through the
  // row's callback.
  if (renamingId_)
    if (BoxRow* row = rowOf(*renamingId_); row && row->renameField()) row->renameField()->setText(draft);
}

void BoxesView::submitRename(std::int64_t id) {
  const QString name = app::trimSpaces(renameDraft_);
  // A blank name ends the rename and leaves the location as it was.
  if (name.isEmpty()) {
    renamingId_.reset();
    rebuildList();
    return;
  }
  commitRename(id, name);
}

void BoxesView::commitRename(std::int64_t id, const QString& name) {
  auto boxes = env_.boxStore();
  app::runAsync(
      this, [boxes, id, name] { boxes->renameBox(id, name); },
      [this] {
        renamingId_.reset();
        renameDraft_.clear();
        // Closes the editor at once, still with the old name in boxes_; the reload then brings the
        // new one. After a failure the editor stays open with its draft.
        rebuildList();
        reload();
        emit actionFinished();
      },
      [this](const app::Failure& failure) {
        showError(failure.text);
        emit actionFinished();
      });
}

void BoxesView::cancelRename() {
  renamingId_.reset();
  renameDraft_.clear();
  rebuildList();
}

// --- Delete ---

void BoxesView::deleteBox(const Box& box) {
  auto boxes = env_.boxStore();
  // Copied, since the row whose callback holds the box may be gone before the worker runs.
  const std::int64_t id = box.id;
  app::runAsync(
      this, [boxes, id] { boxes->deleteBox(id); },
      [this] {
        reload();
        emit actionFinished();
      },
      [this](const app::Failure& failure) {
        // The refusal to delete a location that still holds cards gets its own wording; other
        // failures show their own text.
        const auto e = failure.as<BoxStore::Error>();
        showError(e && e->kind() == BoxStore::Error::Kind::boxNotEmpty
                      ? QStringLiteral("Location is not empty — move its cards out first.")
                      : failure.text);
        emit actionFinished();
      });
}

// --- Inspector ---

void BoxesView::openDetail(const Box& box) {
  // The same location is already open: keep the sheet and its state, and renew only the stored
  // copy.
  if (detailBox_ && detailBox_->id == box.id && inspector_) {
    detailBox_ = box;
    return;
  }
  // A closure with its own copy of the box, because guardDirty may run it later, after the click
  // that led here has ended.
  auto open = [this, box] {
    detailBox_ = box;
    // Checked again at this point, since the sheet may have closed while the question was open.
    if (inspector_) inspector_->deleteLater();
    auto* sheet = new LocationDetailSheet(
        box, env_, [this] { closeDetail(); }, [this] { locationRenamed(); }, saveDialog_);
    inspector_ = sheet;
    splitter_->addWidget(sheet);
    const int total = splitter_->width();
    // Half the splitter's width, but not below the minimum nor above the ideal width.
    const int side =
        std::min(LocationDetailSheet::kIdealWidth, std::max(LocationDetailSheet::kMinimumWidth, total / 2));
    // On a splitter narrower than the sheet the list's share is held at 0 instead of going
    // negative.
    splitter_->setSizes({std::max(0, total - side), side});
    sheet->show();
  };
  // A card with unsaved edits in the open inspector asks before it goes.
  if (inspector_)
    inspector_->guardDirty(open);
  else
    open();
}

void BoxesView::closeDetail() {
  detailBox_.reset();
  if (inspector_) {
    // Hidden at once so that the list gets the room. The deletion is deferred because the sheet
    // itself calls this through its close callback.
    inspector_->hide();
    inspector_->deleteLater();
    inspector_ = nullptr;
  }
}

void BoxesView::locationRenamed() { reload(); }

}  // namespace qm::locations
