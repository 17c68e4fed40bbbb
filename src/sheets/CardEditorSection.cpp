/*
 * Lays out the form that edits the sheet's working copy and keeps it in step with that copy. User
 * input goes straight from each control to a setter of the sheet, and stateChanged brings the
 * result back through refresh, which writes the edits into the controls. The section holds no
 * edits of its own apart from the box ids behind the location list. The way back must not look
 * like user input, so the connections listen to user signals and the list is filled with its
 * signals blocked.
 */
#include "sheets/CardEditorSection.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/InkButton.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/QuantityStepper.h"
#include "sheets/SheetPieces.h"
#include "sheets/ToggleChip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qm::sheets {

using design::EditorialColor;
using design::editorialFont;
using design::EditorialLabel;
using design::FontDesign;
using design::FontWeight;

namespace {

// One fixed caption width for all rows, so that the controls start at the same x.
constexpr int kLabelWidth = 110;

// The outlined button label of re-resolve, Delete and Save.
design::InkButton* chipButton(const QString& symbol, const QString& title, EditorialColor color,
                              const char* objectName, QWidget* parent) {
  // The title is upper-cased here, so callers pass it in normal case; an empty symbol, as for
  // Save, is allowed.
  design::InkButton::Look look;
  look.symbol = symbol;
  look.symbolSize = 10;
  look.text = title.toUpper();
  look.font = captionFont(10, 2);
  look.ink = design::Ink::of(color);
  look.padding = QMargins(12, 8, 12, 8);
  look.outlineWidth = 1;
  look.disabledOpacity = 0.4;
  auto* button = new design::InkButton(look, parent);
  button->setObjectName(QLatin1String(objectName));
  return button;
}

// Shows `text` unless the field already does, so typing keeps its cursor.
void showText(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

CardEditorSection::CardEditorSection(CardDetailSheet& sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("editor"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  name_ = addField(QStringLiteral("Name"), "nameField");
  // textEdited fires for typing but not for setText, so refresh can fill the fields without
  // calling the sheet's setters.
  connect(name_, &QLineEdit::textEdited, &sheet_, &CardDetailSheet::setName);
  setCode_ = addField(QStringLiteral("Set code"), "setCodeField");
  connect(setCode_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Typing stores capitals; what code puts in stays as delivered and only shows upper-cased.
    const int cursor = setCode_->cursorPosition();
    // The cursor was read before this call because replacing the text moves it to the end. Typing
    // "m" between "L" and "A" gives "LmA" with the cursor at 2; the field then shows "LMA" and the
    // cursor goes back to 2. The min below keeps the position within the text should it be
    // shorter.
    sheet_.setSetCode(text.toUpper());
    showText(setCode_, text.toUpper());
    setCode_->setCursorPosition(std::min<int>(cursor, setCode_->text().size()));
  });
  number_ = addField(QStringLiteral("Collector #"), "collectorNumberField");
  connect(number_, &QLineEdit::textEdited, &sheet_, &CardDetailSheet::setCollectorNumber);
  rarity_ = addField(QStringLiteral("Rarity"), "rarityField");
  connect(rarity_, &QLineEdit::textEdited, &sheet_, &CardDetailSheet::setRarity);

  quantity_ = new QuantityStepper(this);
  quantity_->setObjectName(QStringLiteral("quantityStepper"));
  connect(quantity_, &QuantityStepper::stepped, &sheet_, &CardDetailSheet::setQuantity);
  addRuled(labelled(QStringLiteral("Quantity"), quantity_));

  location_ = new QComboBox(this);
  location_->setObjectName(QStringLiteral("locationPicker"));
  location_->setMaximumWidth(240);
  location_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // `activated` comes from the user only: filling the list never writes the location.
  connect(location_, &QComboBox::activated, this, [this](int index) {
    // The list index is turned into a box id through listedBoxIds_, which fillLocations keeps in
    // the same order as the entries. The range check also covers -1, the index for no selection.
    if (index >= 0 && index < int(listedBoxIds_.size())) sheet_.setBoxId(listedBoxIds_[index]);
  });
  addRuled(labelled(QStringLiteral("Location"), location_));

  auto* toggles = new QWidget(this);
  auto* toggleRow = new QHBoxLayout(toggles);
  toggleRow->setContentsMargins(0, 14, 0, 14);
  toggleRow->setSpacing(24);
  foil_ = new ToggleChip(QStringLiteral("Foil"), toggles);
  foil_->setObjectName(QStringLiteral("foilToggle"));
  needsReview_ = new ToggleChip(QStringLiteral("Needs review"), toggles);
  needsReview_->setObjectName(QStringLiteral("needsReviewToggle"));
  connect(foil_, &ToggleChip::clicked, &sheet_, &CardDetailSheet::setFoil);
  connect(needsReview_, &ToggleChip::clicked, &sheet_, &CardDetailSheet::setNeedsReview);
  toggleRow->addWidget(foil_);
  toggleRow->addWidget(needsReview_);
  toggleRow->addStretch(1);
  column->addWidget(toggles);
  column->addWidget(hairline(this));

  auto* resolveRow = new QHBoxLayout;
  resolveRow->setContentsMargins(0, 14, 0, 0);
  resolveRow->setSpacing(12);
  reResolve_ = chipButton(QStringLiteral("magnifyingglass"), QStringLiteral("Re-resolve by set+#"),
                          EditorialColor::InkSecondary, "reResolveButton", this);
  connect(reResolve_, &QAbstractButton::clicked, &sheet_, &CardDetailSheet::reResolve);
  status_ = new EditorialLabel(QString(), editorialFont(10, FontWeight::Medium), EditorialColor::InkSecondary,
                               this);
  status_->setObjectName(QStringLiteral("resolveStatus"));
  status_->setWordWrap(true);
  // Caps the wrapped status at two lines of its font, so a long message cannot push the footer
  // further down.
  status_->setMaximumHeight(QFontMetrics(status_->font()).lineSpacing() * 2);
  resolveRow->addWidget(reResolve_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  resolveRow->addWidget(status_, 1, Qt::AlignVCenter);
  resolveRow->addStretch(0);
  column->addLayout(resolveRow);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 12, 0, 0);
  delete_ = chipButton(QStringLiteral("trash"), QStringLiteral("Delete"), EditorialColor::Accent,
                       "deleteButton", this);
  connect(delete_, &QAbstractButton::clicked, &sheet_, &CardDetailSheet::confirmDelete);
  save_ = chipButton(QString(), QStringLiteral("Save"), EditorialColor::Accent, "saveButton", this);
  save_->setToolTip(QStringLiteral("Save (Ctrl+Return)"));
  connect(save_, &QAbstractButton::clicked, &sheet_, &CardDetailSheet::save);
  footer->addWidget(delete_);
  footer->addStretch(1);
  footer->addWidget(save_);
  column->addLayout(footer);

  // Fills the controls once by hand, since no signal has arrived yet; all of them must exist by
  // now, as refresh uses them without null checks.
  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &CardEditorSection::refresh);
}

// Creates a frameless field and appends its captioned row at once, so the order of the calls is
// the order on screen. The field stays empty until refresh fills it.
QLineEdit* CardEditorSection::addField(const QString& label, const char* objectName) {
  auto* field = new QLineEdit(this);
  field->setObjectName(QLatin1String(objectName));
  field->setFrame(false);
  field->setFont(editorialFont(14, FontWeight::Medium, FontDesign::Serif));
  QPalette p;
  // A clear base lets the background behind the field show through.
  p.setColor(QPalette::Base, Qt::transparent);
  field->setPalette(p);
  addRuled(labelled(label, field));
  return field;
}

// Adding the control to the row's layout makes the row its parent, so the section given as parent
// at creation is only temporary.
QWidget* CardEditorSection::labelled(const QString& label, QWidget* control) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(0);
  auto* caption =
      new EditorialLabel(label.toUpper(), captionFont(10, 2.5), EditorialColor::InkSecondary, row);
  caption->setFixedWidth(kLabelWidth);
  layout->addWidget(caption, 0, Qt::AlignVCenter);
  layout->addWidget(control, 1, Qt::AlignVCenter | Qt::AlignLeft);
  return row;
}

// The cast relies on the constructor having installed the QVBoxLayout before the first row is
// added.
void CardEditorSection::addRuled(QWidget* row) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(row);
  column->addWidget(hairline(this));
}

// Brings the list in line with the sheet's boxes, then selects the box of the edits. Runs on each
// refresh, typing included, so it touches the combo box only where something differs.
void CardEditorSection::fillLocations() {
  const auto& boxes = sheet_.state().boxes;
  std::vector<std::int64_t> ids;
  for (const Box& b : boxes) ids.push_back(b.id);
  if (ids != listedBoxIds_ || location_->count() != int(boxes.size())) {
    // Clearing and refilling moves the current index; the blocker keeps those passing values from
    // going out as signals.
    const QSignalBlocker quiet(location_);
    location_->clear();
    for (const Box& b : boxes) location_->addItem(b.name);
    listedBoxIds_ = std::move(ids);
  }
  // With boxes 4, 7 and 9 listed, box id 7 gives index 1, and box id 5 gives -1.
  const auto at = std::find(listedBoxIds_.begin(), listedBoxIds_.end(), sheet_.edits().boxId);
  // An unlisted location shows no selection and stays as it is.
  const int index = at == listedBoxIds_.end() ? -1 : int(at - listedBoxIds_.begin());
  if (location_->currentIndex() != index) {
    const QSignalBlocker quiet(location_);
    location_->setCurrentIndex(index);
  }
}

// Copies state to controls only, never the other way, so it can run at any time after
// construction.
void CardEditorSection::refresh() {
  const auto& state = sheet_.state();
  const CardEdits& e = state.edits;
  showText(name_, e.name);
  showText(setCode_, e.setCode.toUpper());
  showText(number_, e.collectorNumber);
  showText(rarity_, e.rarity);
  quantity_->setValue(e.quantity);
  fillLocations();
  foil_->setChecked(e.foil);
  needsReview_->setChecked(e.needsReview);
  // No status at all hides the label; an empty but present one leaves it visible.
  status_->setVisible(state.resolveStatus.has_value());
  status_->setText(state.resolveStatus.value_or(QString()));
  // While work runs the three actions are off, but the fields stay open for editing.
  reResolve_->setEnabled(!state.working);
  delete_->setEnabled(!state.working);
  save_->setEnabled(!state.working);
}

}  // namespace qm::sheets
