/*
 * Shows one location in a panel with two faces in a stack: the location itself with its figures,
 * export and card list, and an editable card. The first show starts load, whose result goes
 * through setRows into rows_; the figures, the list model and the export are derived from that
 * vector. Opening a row or going back passes guardDirty before setDetailRow swaps the faces, so
 * unsaved edits are asked about first. Store access, text building and file writing go through
 * runAsync, and signals report how they ended.
 */
#include "locations/LocationDetailSheet.h"

#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "design/AccentSpinner.h"
#include "design/CompactUSD.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/FitTextLabel.h"
#include "design/InkButton.h"
#include "design/SymbolIcon.h"
#include "env/AppEnvironment.h"
#include "env/TextInput.h"
#include "library/preview/CardHoverPreview.h"
#include "locations/BoxRow.h"
#include "locations/ClickableRow.h"
#include "locations/LocationCardList.h"
#include "sheets/CardDetailSheet.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm::locations {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FitTextLabel;
using design::FontDesign;
using design::FontWeight;
using design::InkButton;

namespace {

// Milliseconds for the single fade-in of the whole panel; the value below times the slide between
// the two faces.
constexpr int kRevealMs = 450;
constexpr int kFaceMs = 220;

QWidget* rule(QWidget* parent) {
  auto* r = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, parent);
  r->setFixedHeight(1);
  return r;
}

// The margins live on a wrapper, so the content's own layout stays untouched. The content is
// reparented to the wrapper and is destroyed with it, whichever parent it was built with.
QWidget* padded(QWidget* content, QMargins margins, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(margins);
  l->setSpacing(0);
  content->setParent(box);
  l->addWidget(content);
  return box;
}

InkButton* captionButton(const QString& text, EditorialColor color, QWidget* parent) {
  InkButton::Look look;
  look.text = text;
  look.font = editorialFont(10, FontWeight::Bold, FontDesign::Default, 2);
  look.ink = design::Ink::of(color);
  look.padding = QMargins(2, 2, 2, 2);
  return new InkButton(look, parent);
}

// Fades a widget in (or out) and slides it from `dx` pixels; the effect is removed when done
// so the face draws directly again.
void slideIn(QWidget* face, int dx, int ms, QEasingCurve curve) {
  auto* effect = new QGraphicsOpacityEffect(face);
  effect->setOpacity(0);
  face->setGraphicsEffect(effect);
  auto* group = new QParallelAnimationGroup(face);
  auto* fade = new QPropertyAnimation(effect, "opacity", group);
  fade->setDuration(ms);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(curve);
  auto* slide = new QPropertyAnimation(face, "pos", group);
  slide->setDuration(ms);
  // The position at the time of the call is taken as the resting place, so the face must already
  // be where it belongs. From x 0 with a dx of 40 it starts at 40 and ends at 0.
  slide->setStartValue(face->pos() + QPoint(dx, 0));
  slide->setEndValue(face->pos());
  slide->setEasingCurve(curve);
  // The face is the context object as well as the owner of the group, so destroying it in
  // mid-animation also drops this callback.
  QObject::connect(group, &QAbstractAnimation::finished, face, [face] { face->setGraphicsEffect(nullptr); });
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// Replaces the characters that would act as separators in a path: "A/B: trades" becomes "A-B-
// trades". Other characters pass through, and an empty name stays empty.
QString exportBaseName(const QString& locationName) {
  QString name = locationName;
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QLatin1Char(':'), QLatin1Char('-'));
  return name;
}

design::SaveRequest locationExportRequest(const QString& name, CardExport::Format format) {
  design::SaveRequest request;
  request.title = QStringLiteral("Export ") + name;
  request.proposedName = exportBaseName(name) + QLatin1Char('.') + format.fileExtension();
  // The filter is chosen by the file extension, so a format with an extension other than "csv" is
  // offered as plain text.
  const bool csv = format.fileExtension() == QLatin1String("csv");
  request.nameFilter =
      csv ? QStringLiteral("Comma-separated text (*.csv)") : QStringLiteral("Plain text (*.txt)");
  request.defaultSuffix = format.fileExtension();
  return request;
}

// Counts copies, rows and names separately, and an unpriced row adds nothing to the value. Three
// copies of "Island" at 0.50 and one unpriced "island" give 4 cards, 2 rows, 1 distinct name,
// since names are compared in lower case, and a value of 1.50.
LocationDetailSheet::Figures LocationDetailSheet::figuresOf(const std::vector<CardRow>& rows) {
  Figures f;
  QSet<QString> names;
  for (const CardRow& row : rows) {
    f.totalCards += row.quantity;
    names.insert(row.name.toLower());
    if (row.priceUSD) f.totalValue += *row.priceUSD * static_cast<double>(row.quantity);
  }
  f.rows = static_cast<std::int64_t>(rows.size());
  f.distinctNames = names.size();
  return f;
}

// The box parameter has been moved from by the time the draft and the display name are set, which
// is why they read box_. Without a save dialog from the caller the standard file dialog is used.
// The location face is built here, while a card face is built later for the card that is opened.
LocationDetailSheet::LocationDetailSheet(Box box, app::AppEnvironment& env, Action onClose, Action onRenamed,
                                         std::shared_ptr<design::SaveDialog> saveDialog, QWidget* parent)
    : QWidget(parent),
      box_(std::move(box)),
      env_(env),
      onClose_(std::move(onClose)),
      onRenamed_(std::move(onRenamed)),
      saveDialog_(saveDialog ? std::move(saveDialog) : design::fileSaveDialog()),
      renameDraft_(box_.name),
      displayName_(box_.name) {
  setObjectName(QStringLiteral("locationDetailSheet"));
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  faces_ = new QStackedWidget(this);
  layout->addWidget(faces_);
  locationFace_ = buildLocationFace();
  faces_->addWidget(locationFace_);
  // Invisible until the first load has ended.
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(0);
  setGraphicsEffect(effect);
  // The three refreshes touch widgets made by buildLocationFace, so they have to come after it.
  refreshList();
  refreshNameBlock();
  refreshLines();
}

// A popover that has closed deletes itself and leaves the pointer null, and deleting null does
// nothing. One that is still open goes here, ahead of the members and the other children.
LocationDetailSheet::~LocationDetailSheet() { delete popover_.data(); }

void LocationDetailSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
}

void LocationDetailSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again whenever the panel is hidden and shown, but the load and the connection
  // below belong to the first one.
  if (started_) return;
  started_ = true;
  load();
  connect(this, &LocationDetailSheet::loadFinished, this, [this] {
    // The connection stays for later loads, so this flag limits the fade to the first. A failed
    // load emits loadFinished too; without that the panel would stay at opacity 0.
    if (revealed_) return;
    revealed_ = true;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) return;
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(kRevealMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Removing the effect also deletes it, and the panel then paints directly instead of through
    // an offscreen image.
    connect(fade, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    emit revealedChanged();
  });
}

// --- Loading ---

void LocationDetailSheet::load() {
  // Set before refreshList, which reads it to swap the list for the spinner. setRows clears it
  // again, on success and on failure alike.
  loading_ = true;
  refreshList();
  auto cards = env_.cardStore();
  // The worker gets its own copies of the store handle and the id, so it does not touch the panel
  // while it runs.
  const std::int64_t id = box_.id;
  app::runAsync(
      this, loads_.next(), [cards, id] { return cards->rowsInBox(id); },
      [this](std::vector<CardRow> rows) {
        setRows(std::move(rows));
        emit loadFinished();
      },
      [this](const app::Failure&) {
        // A failure ends as an empty result: the figures go to zero, export is switched off and
        // the spinner disappears.
        setRows({});
        emit loadFinished();
      });
}

// The single way new rows enter the panel. The vector is replaced first, then the figures and the
// model follow, and refreshList comes last because it reads both rows_ and loading_.
void LocationDetailSheet::setRows(std::vector<CardRow> rows) {
  rows_ = std::move(rows);
  figures_ = figuresOf(rows_);
  loading_ = false;
  // The address is the same on each call, but the call is still needed: its reset tells the view
  // that the contents have changed.
  model_->setRows(&rows_);
  const Figures& f = figures_;
  const QString texts[] = {QString::number(f.totalCards), QString::number(f.rows),
                           QString::number(f.distinctNames), design::compactUSD(f.totalValue)};
  // The order of the texts must match the labels in buildStatsStrip, and there must not be more
  // labels than the four texts.
  for (std::size_t i = 0; i < figureLabels_.size(); ++i) figureLabels_[i]->setText(texts[i]);
  // The row the open card was opened with follows the reload, so its unsaved-edits state is
  // measured against what is stored now.
  if (detailRow_ && cardSheet_) {
    // The match is by id, since the position may differ after a reload. If the row is no longer
    // there, the open card keeps the row it had.
    for (const CardRow& row : rows_)
      if (row.id == detailRow_->id) {
        detailRow_ = row;
        cardSheet_->setRow(row);
        break;
      }
  }
  refreshList();
}

// Shows exactly one of spinner, list and empty text. Export depends on the rows alone, so during a
// reload the previous rows can still be exported.
void LocationDetailSheet::refreshList() {
  spinnerRow_->setVisible(loading_);
  list_->setVisible(!loading_ && !rows_.empty());
  empty_->setVisible(!loading_ && rows_.empty());
  exportButton_->setEnabled(!rows_.empty());
  InkButton::Look look = exportButton_->look();
  look.ink = design::Ink::of(rows_.empty() ? EditorialColor::InkTertiary : EditorialColor::Accent);
  exportButton_->setLook(look);
}

// --- Faces ---

QWidget* LocationDetailSheet::buildLocationFace() {
  auto* face = new QWidget(faces_);
  face->setObjectName(QStringLiteral("locationFace"));
  auto* column = new QVBoxLayout(face);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(padded(buildTopBar(face), QMargins(24, 24, 24, 0), face));
  column->addSpacing(14);
  column->addWidget(padded(buildNameBlock(face), QMargins(24, 0, 24, 0), face));
  column->addSpacing(24);
  column->addWidget(padded(buildStatsStrip(face), QMargins(24, 0, 24, 0), face));
  column->addSpacing(24);
  column->addWidget(rule(face));
  column->addWidget(padded(buildExportRow(face), QMargins(24, 12, 24, 12), face));
  column->addWidget(rule(face));

  spinnerRow_ = new QWidget(face);
  auto* spinnerLine = new QHBoxLayout(spinnerRow_);
  spinnerLine->setContentsMargins(0, 24, 0, 24);
  spinner_ = new design::AccentSpinner(20, spinnerRow_);
  spinnerLine->addStretch(1);
  spinnerLine->addWidget(spinner_);
  spinnerLine->addStretch(1);
  column->addWidget(spinnerRow_);

  list_ = new QListView(face);
  list_->setObjectName(QStringLiteral("locationCards"));
  list_->setFrameShape(QFrame::NoFrame);
  // The view can measure one row and use that for the rest, which holds because the delegate
  // returns the same height for all of them. Rows of differing height would need this switched
  // off.
  list_->setUniformItemSizes(true);
  list_->setLayoutMode(QListView::Batched);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  list_->setCursor(Qt::PointingHandCursor);
  model_ = new LocationRowsModel(list_);
  list_->setModel(model_);
  delegate_ = new HoverableCardRow(list_);
  list_->setItemDelegate(delegate_);
  // The row is looked up at the time of the click, and an index that no longer has a row is
  // ignored.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const CardRow* row = model_->rowAt(index.row())) openRow(*row);
  });
  // The preview asks for the card's id through this function, and a missing row answers with a
  // null QUuid.
  library::CardHoverPreview::attach(
      list_,
      [this](const QModelIndex& index) {
        const CardRow* row = model_->rowAt(index.row());
        return row ? row->scryfallId : QUuid();
      },
      env_);
  // The list has the stretch factor, so it takes the height that the blocks above and below leave
  // over.
  column->addWidget(list_, 1);

  empty_ = new EditorialLabel(QStringLiteral("No cards in this location yet."), editorialFont(11),
                              EditorialColor::InkTertiary, face);
  empty_->setContentsMargins(24, 24, 24, 24);
  column->addWidget(empty_);
  column->addStretch(0);

  errorLine_ =
      new EditorialLabel(QString(), editorialFont(11, FontWeight::Medium), EditorialColor::Accent, face);
  errorLine_->setObjectName(QStringLiteral("errorLine"));
  errorLine_->setWordWrap(true);
  errorLine_->setContentsMargins(24, 8, 24, 0);
  column->addWidget(errorLine_);

  statusLine_ = new QWidget(face);
  auto* statusRow = new QHBoxLayout(statusLine_);
  statusRow->setContentsMargins(24, 12, 24, 16);
  statusRow->setSpacing(8);
  auto* bar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent,
                                         statusLine_);
  bar->setFixedSize(3, 14);
  statusRow->addWidget(bar);
  statusText_ = new EditorialLabel(QString(), editorialFont(11, FontWeight::Medium),
                                   EditorialColor::InkSecondary, statusLine_);
  statusRow->addWidget(statusText_, 1);
  column->addWidget(statusLine_);
  return face;
}

QWidget* LocationDetailSheet::buildTopBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  auto* line = new QHBoxLayout(bar);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  auto* dot = new design::EditorialShape(design::EditorialShape::Kind::Circle, EditorialColor::Accent, bar);
  dot->setFixedSize(6, 6);
  line->addWidget(dot, 0, Qt::AlignVCenter);
  line->addWidget(new EditorialLabel(QStringLiteral("LOCATION"),
                                     editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                     EditorialColor::InkSecondary, bar),
                  0, Qt::AlignVCenter);
  line->addStretch(1);
  InkButton::Look look;
  look.symbol = QStringLiteral("xmark");
  look.symbolSize = 11;
  look.ink = design::Ink::of(EditorialColor::InkSecondary);
  look.frame = QSize(24, 24);
  close_ = new InkButton(look, bar);
  close_->setToolTip(QStringLiteral("Close"));
  // The callback is optional, so a panel created without one keeps a close button that does
  // nothing.
  connect(close_, &QAbstractButton::clicked, this, [this] {
    if (onClose_) onClose_();
  });
  line->addWidget(close_);
  return bar;
}

QWidget* LocationDetailSheet::buildNameBlock(QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* stack = new QVBoxLayout(block);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  nameDisplay_ = new QWidget(block);
  auto* display = new QVBoxLayout(nameDisplay_);
  display->setContentsMargins(0, 0, 0, 0);
  display->setSpacing(8);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(10);
  name_ = new FitTextLabel(displayName_, editorialFont(36, FontWeight::Heavy, FontDesign::Serif),
                           EditorialColor::Ink, 2, 0.5, nameDisplay_);
  name_->setObjectName(QStringLiteral("locationName"));
  nameLine->addWidget(name_, 1, Qt::AlignBottom);
  // The unassigned location cannot be renamed: it gets a badge instead of the pencil, and
  // refreshNameBlock also refuses to show the editor for it.
  if (!box_.isUnassigned) {
    InkButton::Look look;
    look.symbol = QStringLiteral("pencil");
    look.symbolSize = 11;
    look.ink = design::Ink::of(EditorialColor::InkSecondary);
    look.padding = QMargins(4, 4, 4, 4);
    pencil_ = new InkButton(look, nameDisplay_);
    pencil_->setToolTip(QStringLiteral("Rename"));
    connect(pencil_, &QAbstractButton::clicked, this, &LocationDetailSheet::startRename);
    nameLine->addWidget(pencil_, 0, Qt::AlignBottom);
  } else {
    nameLine->addWidget(BoxRow::makeDefaultBadge(nameDisplay_), 0, Qt::AlignBottom);
  }
  display->addLayout(nameLine);
  if (box_.isUnassigned)
    display->addWidget(new EditorialLabel(QStringLiteral("Default landing place for new scans."),
                                          editorialFont(11), EditorialColor::InkSecondary, nameDisplay_));
  stack->addWidget(nameDisplay_);

  renameEditor_ = new QWidget(block);
  auto* editor = new QHBoxLayout(renameEditor_);
  editor->setContentsMargins(0, 0, 0, 0);
  editor->setSpacing(8);
  renameField_ = new QLineEdit(renameEditor_);
  renameField_->setFrame(false);
  renameField_->setFont(editorialFont(28, FontWeight::Heavy, FontDesign::Serif));
  // textEdited fires for typing but not for setText, so filling the field from code does not write
  // back into the draft.
  connect(renameField_, &QLineEdit::textEdited, this, [this](const QString& t) { renameDraft_ = t; });
  editor->addWidget(renameField_, 1);
  auto* save = captionButton(QStringLiteral("SAVE"), EditorialColor::Accent, renameEditor_);
  auto* cancel = captionButton(QStringLiteral("CANCEL"), EditorialColor::InkSecondary, renameEditor_);
  save->setObjectName(QStringLiteral("renameSave"));
  cancel->setObjectName(QStringLiteral("renameCancel"));
  connect(save, &QAbstractButton::clicked, this, &LocationDetailSheet::commitRename);
  connect(cancel, &QAbstractButton::clicked, this, &LocationDetailSheet::cancelRename);
  editor->addWidget(save);
  editor->addWidget(cancel);
  // Return saves and Escape cancels while the editor shows, wherever the focus is.
  saveShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this, this, &LocationDetailSheet::commitRename);
  cancelShortcut_ =
      new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &LocationDetailSheet::cancelRename);
  // The context covers the panel and its children. refreshNameBlock enables both shortcuts only
  // during a rename; otherwise they would take Return and Escape from the rest of the panel,
  // including the open card.
  for (auto* s : {saveShortcut_, cancelShortcut_}) s->setContext(Qt::WidgetWithChildrenShortcut);
  stack->addWidget(renameEditor_);
  return block;
}

QWidget* LocationDetailSheet::buildStatsStrip(QWidget* parent) {
  auto* strip = new QWidget(parent);
  auto* column = new QVBoxLayout(strip);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(rule(strip));
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 14, 0, 14);
  line->setSpacing(0);
  const QString labels[] = {QStringLiteral("CARDS"), QStringLiteral("ROWS"), QStringLiteral("DISTINCT"),
                            QStringLiteral("VALUE")};
  // Four equal cells with a divider before all but the first. The labels are pushed in this order,
  // and both setRows and figureText find them by index; cell 3 is the value, so it starts as a
  // formatted zero amount.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* divider =
          new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule, strip);
      divider->setFixedSize(1, 36);
      line->addWidget(divider, 0, Qt::AlignVCenter);
    }
    auto* cell = new QWidget(strip);
    auto* cellColumn = new QVBoxLayout(cell);
    cellColumn->setContentsMargins(12, 0, 12, 0);
    cellColumn->setSpacing(4);
    auto* value = new FitTextLabel(i == 3 ? design::compactUSD(0) : QStringLiteral("0"),
                                   editorialFont(18, FontWeight::Heavy, FontDesign::Serif),
                                   EditorialColor::Ink, 1, 0.6, cell);
    figureLabels_.push_back(value);
    cellColumn->addWidget(value);
    cellColumn->addWidget(new EditorialLabel(labels[i],
                                             editorialFont(9, FontWeight::Bold, FontDesign::Default, 2),
                                             EditorialColor::InkSecondary, cell));
    line->addWidget(cell, 1);
  }
  column->addLayout(line);
  column->addWidget(rule(strip));
  return strip;
}

QWidget* LocationDetailSheet::buildExportRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new EditorialLabel(QStringLiteral("EXPORT"),
                                     editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                     EditorialColor::InkSecondary, row),
                  0, Qt::AlignVCenter);
  line->addStretch(1);
  InkButton::Look look;
  look.symbol = QStringLiteral("square.and.arrow.up");
  look.symbolSize = 10;
  look.text = QStringLiteral("EXPORT…");
  look.font = editorialFont(10, FontWeight::Bold, FontDesign::Default, 2);
  // The muted ink matches a location without rows; refreshList switches it to the accent colour
  // once there is something to export.
  look.ink = design::Ink::of(EditorialColor::InkTertiary);
  look.padding = QMargins(12, 8, 12, 8);
  look.outlineWidth = 1;
  look.spacing = 8;
  exportButton_ = new InkButton(look, row);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  connect(exportButton_, &QAbstractButton::clicked, this, &LocationDetailSheet::toggleExportMenu);
  line->addWidget(exportButton_);
  return row;
}

// --- Name block ---

void LocationDetailSheet::refreshNameBlock() {
  const bool editing = isRenaming_ && !box_.isUnassigned;
  nameDisplay_->setVisible(!editing);
  renameEditor_->setVisible(editing);
  saveShortcut_->setEnabled(editing);
  cancelShortcut_->setEnabled(editing);
  name_->setText(displayName_);
  // The back label exists while a card face is open. It shows a shortened text, so the full one is
  // stored as a property for backLabelText. The floor of 40 equals the label's minimum width and
  // keeps a label that has not been laid out from eliding to nothing.
  if (backText_) {
    const QString text = QStringLiteral("BACK TO ") + displayName_.toUpper();
    backText_->setText(
        backText_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, backText_->width())));
    backText_->setProperty("fullText", text);
  }
}

// The draft restarts from the name on display, so text left from an abandoned rename does not come
// back.
void LocationDetailSheet::startRename() {
  renameDraft_ = displayName_;
  isRenaming_ = true;
  renameField_->setText(renameDraft_);
  refreshNameBlock();
}

void LocationDetailSheet::setRenameDraft(const QString& draft) {
  renameDraft_ = draft;
  // Setting equal text again would move the cursor to the end, hence the comparison.
  if (renameField_->text() != draft) renameField_->setText(draft);
}

void LocationDetailSheet::cancelRename() {
  isRenaming_ = false;
  renameDraft_ = displayName_;
  refreshNameBlock();
}

// Return and the SAVE button both lead here, and the first check makes a call outside a rename
// harmless. The name on display changes after the store has accepted the new one, not before.
void LocationDetailSheet::commitRename() {
  if (!isRenaming_) return;
  const QString name = app::trimSpaces(renameDraft_);
  // A name of nothing but spaces ends the editing and keeps the old name. Nothing is written, and
  // listeners hear false.
  if (name.isEmpty()) {
    isRenaming_ = false;
    refreshNameBlock();
    emit renameFinished(false);
    return;
  }
  auto boxes = env_.boxStore();
  const std::int64_t id = box_.id;
  QPointer<LocationDetailSheet> self(this);
  // The presenter hears of a rename even when this panel has gone meanwhile.
  Action onRenamed = onRenamed_;
  // The parent serves as context so that the result is still delivered after the panel has been
  // destroyed. That is why the callbacks go through the guarded pointer instead of capturing this.
  QObject* context = parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
  app::runAsync(
      context, [boxes, id, name] { boxes->renameBox(id, name); },
      [self, name, onRenamed] {
        if (self) {
          self->displayName_ = name;
          self->isRenaming_ = false;
          self->refreshNameBlock();
        }
        // The callback may lead to this panel being destroyed, so the pointer is tested again
        // before the signal. The panel's own state is updated first, so that the callback finds
        // the new name in place.
        if (onRenamed) onRenamed();
        if (self) emit self->renameFinished(true);
      },
      [self](const app::Failure& failure) {
        if (!self) return;
        // The editor stays open with its draft, so the user can try again without typing the name
        // anew.
        self->error_ = failure.text;
        self->refreshLines();
        emit self->renameFinished(false);
      });
}

// --- Lines ---

void LocationDetailSheet::refreshLines() {
  errorLine_->setVisible(error_.has_value());
  errorLine_->setText(error_.value_or(QString()));
  statusLine_->setVisible(lastExportStatus_.has_value());
  statusText_->setText(lastExportStatus_.value_or(QString()));
}

QString LocationDetailSheet::errorLineText() const {
  // isVisibleTo asks whether the line would show if the panel did, so the text can be read while
  // the panel itself is hidden. While the card face is up, the location face is hidden and the
  // answer is empty.
  return errorLine_->isVisibleTo(this) ? errorLine_->text() : QString();
}
QString LocationDetailSheet::statusLineText() const {
  return statusLine_->isVisibleTo(this) ? statusText_->text() : QString();
}
QString LocationDetailSheet::figureText(int cell) const {
  // at() throws for a cell outside 0 to 3.
  return figureLabels_.at(static_cast<std::size_t>(cell))->text();
}
QString LocationDetailSheet::backLabelText() const {
  return backText_ ? backText_->property("fullText").toString() : QString();
}

// --- Card detail ---

void LocationDetailSheet::guardDirty(Action action) {
  if (detailRow_ && cardDetailDirty_) {
    pendingDirtyAction_ = std::move(action);
    showDirtyDialog();
    return;
  }
  action();
}

void LocationDetailSheet::showDirtyDialog() {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard unsaved changes?"),
                              QStringLiteral("Discard unsaved changes?"), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("dirtyDialog"));
  box->setInformativeText(
      QStringLiteral("Your edits to this card haven't been saved. Save first, or discard to continue."));
  QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box->setTextFormat(Qt::PlainText);
  connect(box, &QMessageBox::finished, this, [this, box, discard] {
    // The action is taken out of the member before it runs, so the slot is already free if the
    // action leads to another question.
    Action action = std::move(pendingDirtyAction_);
    pendingDirtyAction_ = nullptr;
    // Discard runs the waiting action. Cancel, or closing the dialog in another way, drops the
    // action and leaves the card open with its edits.
    if (box->clickedButton() == discard) {
      cardDetailDirty_ = false;
      if (action) action();
    }
  });
  // At most one of these dialogs exists: an earlier one is deleted before the new one takes its
  // place.
  delete dialog_.data();
  dialog_ = box;
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  // open() returns immediately, so the answer arrives through the finished handler above and not
  // as a return value.
  box->open();
}

void LocationDetailSheet::openRow(const CardRow& row) {
  // The row is captured by value because a reload can replace rows_ while the dialog waits for an
  // answer.
  guardDirty([this, row] { setDetailRow(row); });
}

void LocationDetailSheet::back() {
  guardDirty([this] { setDetailRow(std::nullopt); });
}

// Swaps the faces without asking about edits; user navigation comes through guardDirty, while the
// card sheet's callbacks clear the dirty flag and call this directly. A card face is built anew
// for each row and dropped on leaving, so no editing state carries over from one card to the next.
void LocationDetailSheet::setDetailRow(std::optional<CardRow> row) {
  detailRow_ = std::move(row);
  if (cardFace_) {
    faces_->removeWidget(cardFace_);
    // This can run inside a click on the back button or a callback of the card sheet, both
    // children of this face. Deleting it on the spot would destroy the caller, so it waits for the
    // event loop. The pointers are cleared now, so that refreshNameBlock and setRows skip the old
    // widgets.
    cardFace_->deleteLater();
    cardFace_ = nullptr;
    cardSheet_ = nullptr;
    back_ = nullptr;
    backText_ = nullptr;
  }
  if (!detailRow_) {
    showFace(locationFace_, false);
    return;
  }
  cardFace_ = new QWidget(faces_);
  cardFace_->setObjectName(QStringLiteral("cardFace"));
  auto* column = new QVBoxLayout(cardFace_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* back = new ClickableRow(cardFace_);
  back->setObjectName(QStringLiteral("backButton"));
  auto* backLine = new QHBoxLayout(back);
  backLine->setContentsMargins(0, 0, 0, 0);
  backLine->setSpacing(8);
  auto* chevron = new QLabel(back);
  chevron->setPixmap(design::symbolPixmap(QStringLiteral("chevron.left"),
                                          design::editorialColor(EditorialColor::Accent, this), 10,
                                          devicePixelRatioF()));
  // The pixmap and the text let the pointer through, so a click on either reaches the row.
  back->adopt(chevron);
  backLine->addWidget(chevron);
  backText_ = new EditorialLabel(QString(), editorialFont(10, FontWeight::Bold, FontDesign::Default, 2.5),
                                 EditorialColor::Accent, back);
  backText_->setMinimumWidth(40);
  // With an ignored width a long location name cannot widen the panel; the text is elided to the
  // space it gets.
  backText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  back->adopt(backText_);
  backLine->addWidget(backText_, 1);
  connect(back, &QAbstractButton::clicked, this, &LocationDetailSheet::back);
  back_ = back;
  column->addWidget(padded(back, QMargins(24, 24, 24, 4), cardFace_));

  QPointer<LocationDetailSheet> self(this);
  cardSheet_ = new sheets::CardDetailSheet(
      *detailRow_, env_,
      [self] {
        if (!self) return;
        self->cardDetailDirty_ = false;
        self->load();
      },
      [self] {
        if (!self) return;
        self->cardDetailDirty_ = false;
        // The card is closed before the reload, so setRows has no open row to look up in the new
        // result.
        self->setDetailRow(std::nullopt);
        self->load();
      },
      [self] {
        // The check on detailRow_ makes a call after the card has been closed do nothing.
        if (!self || !self->detailRow_) return;
        self->cardDetailDirty_ = false;
        self->setDetailRow(std::nullopt);
      },
      kPrintingsCollapsedCount, cardFace_);
  // guardDirty relies on this flag, so it has to follow the sheet's signal for as long as the card
  // is open.
  connect(cardSheet_, &sheets::CardDetailSheet::dirtyOut, this,
          [this](bool dirty) { cardDetailDirty_ = dirty; });
  column->addWidget(cardSheet_, 1);
  faces_->addWidget(cardFace_);
  refreshNameBlock();
  showFace(cardFace_, true);
}

void LocationDetailSheet::showFace(QWidget* face, bool fromTrailing) {
  faces_->setCurrentWidget(face);
  if (face == locationFace_) refreshList();
  // A card comes in from 40 pixels to the right and the location from 40 to the left. A hidden
  // panel switches without animation.
  if (isVisible()) slideIn(face, fromTrailing ? 40 : -40, kFaceMs, QEasingCurve::InOutCubic);
  if (face == cardFace_ && backText_) {
    // The label's width is known once laid out.
    QMetaObject::invokeMethod(
        this, [this] { refreshNameBlock(); }, Qt::QueuedConnection);
  }
}

// --- Export ---

QWidget* LocationDetailSheet::buildExportPopover() {
  // As a Qt popup it closes on a click outside, and it is destroyed on closing, so
  // toggleExportMenu builds a fresh one for each opening.
  auto* popover = new QWidget(this, Qt::Popup);
  popover->setObjectName(QStringLiteral("exportPopover"));
  // A click on EXPORT… that closes the popover must not open it again.
  popover->setAttribute(Qt::WA_NoMouseReplay);
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->setFixedWidth(320);
  popover->setAutoFillBackground(true);
  QPalette p = popover->palette();
  p.setColor(QPalette::Window, design::editorialColor(EditorialColor::Paper, this));
  popover->setPalette(p);
  auto* column = new QVBoxLayout(popover);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new EditorialLabel(QStringLiteral("EXPORT FORMAT"),
                                    editorialFont(9, FontWeight::Bold, FontDesign::Default, 2.5),
                                    EditorialColor::InkSecondary, popover);
  header->setContentsMargins(16, 14, 16, 8);
  column->addWidget(header);
  for (CardExport::Format format : CardExport::Format::allCases()) {
    auto* entry = new ClickableRow(popover);
    entry->setObjectName(QStringLiteral("exportFormat_") + format.rawValue());
    auto* line = new QHBoxLayout(entry);
    line->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title =
        new EditorialLabel(format.title(), editorialFont(14, FontWeight::Semibold, FontDesign::Serif),
                           EditorialColor::Ink, entry);
    auto* blurb = new EditorialLabel(format.blurb().toUpper(),
                                     editorialFont(9, FontWeight::Bold, FontDesign::Default, 1.5),
                                     EditorialColor::InkSecondary, entry);
    entry->adopt(title);
    entry->adopt(blurb);
    texts->addWidget(title);
    texts->addWidget(blurb);
    line->addLayout(texts, 1);
    auto* arrow = new QLabel(entry);
    arrow->setPixmap(design::symbolPixmap(QStringLiteral("arrow.right"),
                                          design::editorialColor(EditorialColor::Accent, this), 10,
                                          devicePixelRatioF()));
    entry->adopt(arrow);
    line->addWidget(arrow, 0, Qt::AlignVCenter);
    // The format is captured by value, since the loop variable is gone by the time of the click.
    connect(entry, &QAbstractButton::clicked, this, [this, format] { chooseExportFormat(format); });
    column->addWidget(entry);
    column->addWidget(rule(popover));
  }
  auto* hint = new EditorialLabel(
      QStringLiteral("Saves a file you can drag into Moxfield, Archidekt, or any spreadsheet."),
      editorialFont(10), EditorialColor::InkTertiary, popover);
  hint->setWordWrap(true);
  hint->setContentsMargins(16, 10, 16, 10);
  column->addWidget(hint);
  return popover;
}

void LocationDetailSheet::toggleExportMenu() {
  if (popover_ && popover_->isVisible()) {
    popover_->close();
    return;
  }
  if (rows_.empty()) return;
  popover_ = buildExportPopover();
  // The size has to be settled before the position is computed from the width. The right edges
  // line up: a button 110 wide and the popover of 320 give an x of -210 from the button's left
  // edge, 4 pixels below it.
  popover_->adjustSize();
  const QPoint below = exportButton_->mapToGlobal(
      QPoint(exportButton_->width() - popover_->width(), exportButton_->height() + 4));
  popover_->move(below);
  popover_->show();
}

// Goes through three steps: build the text on a worker, ask for a path, then write the file. The
// dialog opens after the text is ready, so a failure to build it is reported without asking for a
// path.
void LocationDetailSheet::chooseExportFormat(CardExport::Format format) {
  if (popover_) popover_->close();
  // A reload can have emptied the location while the popover was open.
  if (rows_.empty()) return;
  // The text is built on a worker: a large location would otherwise hold the window.
  auto rows = std::make_shared<const std::vector<CardRow>>(rows_);
  const QString name = box_.name;
  QPointer<LocationDetailSheet> self(this);
  app::runAsync(
      this, [rows, format] { return CardExport::exportRows(*rows, format); },
      [this, name, format](QString text) {
        saveDialog_->choosePath(
            this, locationExportRequest(name, format),
            [self = QPointer<LocationDetailSheet>(this), text](std::optional<QString> path) {
              if (!self) return;
              // No path or an empty one means the user cancelled: listeners hear false, and the
              // error and status lines stay as they were.
              if (!path || path->isEmpty()) {
                emit self->exportFinished(false);
                return;
              }
              self->writeExport(text, *path);
            });
      },
      [this](const app::Failure& failure) {
        error_ = failure.text;
        // Clears an earlier "Saved" message, so that it does not stand beside the new error.
        lastExportStatus_.reset();
        refreshLines();
        emit exportFinished(false);
      });
}

// The write runs on a worker, and exportFinished follows when it has ended. The status shows the
// file name without its folder, so "exports/Binder.csv" is reported as "Saved Binder.csv".
void LocationDetailSheet::writeExport(const QString& text, const QString& path) {
  app::runAsync(
      this, [text, path] { design::writeExportFile(path, text); },
      [this, path] {
        lastExportStatus_ = QStringLiteral("Saved ") + QFileInfo(path).fileName();
        refreshLines();
        emit exportFinished(true);
      },
      [this](const app::Failure& failure) {
        error_ = failure.text;
        lastExportStatus_.reset();
        refreshLines();
        emit exportFinished(false);
      });
}

}  // namespace qm::locations
