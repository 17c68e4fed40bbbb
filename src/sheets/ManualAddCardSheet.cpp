/*
 * Builds and drives a dialog that turns a partly typed name into a stored card. Typing restarts a
 * timer, whose end asks for matching names; picking one asks for its printings and preselects the
 * first; adding hands a copy of the choices to a worker. The results are written into state_ and
 * shown by render(), while the two lists of rows are rebuilt just before it when their data
 * changes. Two generations, one for searches and one for name picks, keep overtaken answers out. A
 * successful add empties the form, and a failed one leaves its input in place.
 */
#include "sheets/ManualAddCardSheet.h"

#include "sheets/SheetPieces.h"

#include "catalogue/ScryfallIndex.h"
#include "design/AccentSpinner.h"
#include "design/SymbolIcon.h"
#include "sheets/RadioPrintingRow.h"
#include "sheets/SheetServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::sheets {

namespace {

// The green confirmation banner: a gentle top-to-bottom gradient behind white content.
class Banner : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at height(), so it spans the banner whatever its size, and is made anew
    // for each paint.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(52, 199, 89));
    g.setColorAt(1, QColor(36, 160, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(rect(), 8, 8);
  }
};

}  // namespace

// Creates every block of the form once; later changes of state show, hide or fill them and
// recreate just the suggestion and printing rows. onClose must hold a callable, since it is called
// without a check, while onAdded may be empty.
ManualAddCardSheet::ManualAddCardSheet(std::shared_ptr<SheetServices> services, Action onAdded,
                                       Action onClose, QWidget* parent, Timings timings)
    : QDialog(parent),
      services_(std::move(services)),
      onAdded_(std::move(onAdded)),
      onClose_(std::move(onClose)),
      timings_(timings) {
  setObjectName(QStringLiteral("manualAddCardSheet"));
  setWindowTitle(QStringLiteral("Add card manually"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(540, 480);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Add card manually"), this);
  title->setFont(scaled(font(), 1.5, true));
  header->addWidget(title);
  header->addStretch(1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(design::symbolIcon(QStringLiteral("xmark")));
  close->setAutoRaise(true);
  connect(close, &QToolButton::clicked, this, [this] { onClose_(); });
  header->addWidget(close);
  column->addLayout(header);

  auto* search = new QVBoxLayout;
  search->setSpacing(6);
  nameField_ = new QLineEdit(this);
  nameField_->setObjectName(QStringLiteral("nameField"));
  nameField_->setPlaceholderText(QStringLiteral("Card name (start typing)"));
  search->addWidget(nameField_);
  namesSpinner_ = new design::AccentSpinner(12, this);
  search->addWidget(namesSpinner_);
  suggestionsArea_ = new QScrollArea(this);
  suggestionsArea_->setObjectName(QStringLiteral("suggestions"));
  suggestionsArea_->setWidgetResizable(true);
  suggestionsArea_->setMaximumHeight(200);
  suggestionsArea_->setFrameShape(QFrame::NoFrame);
  // The selector names the object, so the border stays on the area and is not inherited by the
  // widgets inside it. It depends on the object name set above.
  suggestionsArea_->setStyleSheet(
      QStringLiteral("#suggestions { border: 1px solid rgba(128,128,128,0.25); border-radius: 6px; }"));
  search->addWidget(suggestionsArea_);
  column->addLayout(search);

  // Parent of everything about printings, so render() hides the heading, spinner and rows with one
  // call. addBlock_ does the same for quantity, foil and box.
  printingBlock_ = new QWidget(this);
  auto* printing = new QVBoxLayout(printingBlock_);
  printing->setContentsMargins(0, 0, 0, 0);
  printing->setSpacing(12);
  printing->addWidget(divider(printingBlock_));
  auto* printingHeader = new QHBoxLayout;
  auto* printingTitle = new QLabel(QStringLiteral("Printing"), printingBlock_);
  printingTitle->setFont(scaled(font(), 1.0, true));
  printingHeader->addWidget(printingTitle);
  printingHeader->addStretch(1);
  auto* change = plainButton(QStringLiteral("Change card"), printingBlock_);
  change->setObjectName(QStringLiteral("changeCard"));
  change->setFont(scaled(font(), 0.85));
  connect(change, &QPushButton::clicked, this, &ManualAddCardSheet::changeCard);
  printingHeader->addWidget(change);
  printing->addLayout(printingHeader);
  pickedLabel_ = new QLabel(printingBlock_);
  pickedLabel_->setObjectName(QStringLiteral("pickedName"));
  // Card names are shown as they are; with automatic format detection, text that looks like markup
  // would be rendered as rich text.
  pickedLabel_->setTextFormat(Qt::PlainText);
  pickedLabel_->setFont(scaled(font(), 0.85));
  pickedLabel_->setForegroundRole(QPalette::PlaceholderText);
  printing->addWidget(pickedLabel_);
  printingsSpinner_ = new design::AccentSpinner(12, printingBlock_);
  printing->addWidget(printingsSpinner_);
  auto* printingArea = printingArea_ = new QScrollArea(printingBlock_);
  printingArea->setWidgetResizable(true);
  printingArea->setMaximumHeight(240);
  printingArea->setFrameShape(QFrame::NoFrame);
  printingList_ = new QWidget(printingArea);
  printingList_->setObjectName(QStringLiteral("printings"));
  auto* list = new QVBoxLayout(printingList_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  // This stretch must stay the last item: rebuildPrintings() inserts each row just before it,
  // which keeps the rows packed at the top.
  list->addStretch(1);
  printingArea->setWidget(printingList_);
  printing->addWidget(printingArea);
  column->addWidget(printingBlock_);

  addBlock_ = new QWidget(this);
  auto* add = new QVBoxLayout(addBlock_);
  add->setContentsMargins(0, 0, 0, 0);
  add->setSpacing(12);
  add->addWidget(divider(addBlock_));
  auto* quantityRow = new QHBoxLayout;
  quantity_ = new QSpinBox(addBlock_);
  quantity_->setObjectName(QStringLiteral("quantity"));
  // The lower bound matches the default in State, and addToLibrary() relies on it: it does not
  // check the quantity itself.
  quantity_->setRange(1, 999);
  quantity_->setPrefix(QStringLiteral("Quantity: ×"));
  // The spin box and the check box write straight into state_, so resetting the widgets after an
  // add also resets the state behind them.
  connect(quantity_, &QSpinBox::valueChanged, this, [this](int value) { state_.quantity = value; });
  quantityRow->addWidget(quantity_);
  foil_ = new QCheckBox(QStringLiteral("Foil"), addBlock_);
  foil_->setObjectName(QStringLiteral("foil"));
  connect(foil_, &QCheckBox::toggled, this, [this](bool on) { state_.foil = on; });
  quantityRow->addWidget(foil_);
  quantityRow->addStretch(1);
  add->addLayout(quantityRow);
  auto* boxRow = new QHBoxLayout;
  auto* boxLabel = new QLabel(QStringLiteral("Box"), addBlock_);
  boxLabel->setForegroundRole(QPalette::PlaceholderText);
  boxRow->addWidget(boxLabel);
  boxPicker_ = new QComboBox(addBlock_);
  boxPicker_->setObjectName(QStringLiteral("boxPicker"));
  boxPicker_->setMaximumWidth(280);
  // Qt emits activated for a choice by the user and not for setCurrentIndex(), so the selection
  // made in render() is never mistaken for a user's pick.
  connect(boxPicker_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < int(state_.boxes.size())) pickBox(state_.boxes[std::size_t(index)].id);
  });
  boxRow->addWidget(boxPicker_, 1);
  boxRow->addStretch(1);
  add->addLayout(boxRow);
  column->addWidget(addBlock_);

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setTextFormat(Qt::PlainText);
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(scaled(font(), 0.85));
  errorLabel_->setStyleSheet(QStringLiteral("color: #d70015;"));
  column->addWidget(errorLabel_);

  banner_ = new Banner(this);
  banner_->setObjectName(QStringLiteral("banner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(10, 10, 10, 10);
  bannerRow->setSpacing(8);
  auto* check = new QLabel(banner_);
  check->setPixmap(design::symbolIcon(QStringLiteral("checkmark.circle.fill"), Qt::white).pixmap(20, 20));
  bannerRow->addWidget(check);
  bannerLabel_ = new QLabel(banner_);
  bannerLabel_->setObjectName(QStringLiteral("bannerText"));
  bannerLabel_->setTextFormat(Qt::PlainText);
  bannerLabel_->setFont(scaled(font(), 1.0, true));
  bannerLabel_->setStyleSheet(QStringLiteral("color: white;"));
  bannerRow->addWidget(bannerLabel_, 1);
  column->addWidget(banner_);

  column->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = plainButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { onClose_(); });
  buttons->addWidget(cancel);
  addButton_ = plainButton(QStringLiteral("Add to library"), this);
  addButton_->setObjectName(QStringLiteral("addToLibrary"));
  connect(addButton_, &QPushButton::clicked, this, &ManualAddCardSheet::addToLibrary);
  buttons->addWidget(addButton_);
  column->addLayout(buttons);

  // Return is the main key and Enter the one on the keypad; Qt treats them as two keys, so each
  // needs its own shortcut.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // The shortcut does not pass through the button, so it has to ask whether the button would
      // have accepted a click.
      if (addButton_->isEnabled()) addToLibrary();
    });
  }

  // Single shot: each start gives one search at most, and a restart before the timeout pushes that
  // search back.
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(timings_.searchPause);
  connect(&searchTimer_, &QTimer::timeout, this, &ManualAddCardSheet::runSearch);
  // Connected after construction: the text the field opens with starts no search.
  connect(nameField_, &QLineEdit::textChanged, this, &ManualAddCardSheet::queryChanged);

  // Gives the scroll area its first, empty list and sets the opening visibility before the sheet
  // is shown. The boxes are not asked for until the first showEvent().
  rebuildSuggestions();
  render();
}

ManualAddCardSheet::~ManualAddCardSheet() = default;

void ManualAddCardSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog gets a show event each time it is shown again, and the locations are loaded for the
  // first one alone.
  if (shown_) return;
  shown_ = true;
  loadBoxes();
}

// QDialog sends Escape and the window's close button here. The base version is not called, so
// hiding and freeing the sheet is left to onClose_.
void ManualAddCardSheet::reject() { onClose_(); }

// Hides at once, but defers the deletion while an add is running; addEnded() then does it.
// Deleting earlier would lose the add's callback and with it the call of onAdded_.
void ManualAddCardSheet::closeWhenIdle() {
  hide();
  deleteWhenIdle_ = true;
  if (pendingAdds_ == 0) deleteLater();
}

// Stores the text untrimmed and restarts the pause. With the default of 200 ms, five letters typed
// 50 ms apart lead to one search, 200 ms after the fifth.
void ManualAddCardSheet::queryChanged(const QString& text) {
  state_.query = text;
  searchTimer_.start();  // a newer keystroke within the pause supersedes the older search
}

// Searches for the text as it stands when the pause ends. Text of fewer than two characters after
// trimming asks nothing and clears the matches and the error instead. Each path that is not
// overtaken ends in searchFinished().
void ManualAddCardSheet::runSearch() {
  const QString text = ScryfallIndex::trimmed(state_.query);
  if (ScryfallIndex::characterCount(text) < 2) {
    searchGeneration_.invalidate();  // a search still querying is older than this text
    // The invalidated search will not come back to switch its spinner off, so that has to happen
    // here.
    state_.loadingNames = false;
    state_.nameMatches.clear();
    state_.error.reset();
    rebuildSuggestions();
    render();
    emit searchFinished();
    return;
  }
  // The earlier matches and error stay on screen until the answer replaces them, so the list does
  // not flicker between keystrokes.
  state_.loadingNames = true;
  render();
  // The worker gets its own shared pointer to the services and its own copy of the text, so it
  // touches neither the sheet nor state_ while it runs.
  app::runAsync(
      this, searchGeneration_.next(),
      [services = services_, text] { return services->suggestNames(text, kSuggestionLimit); },
      [this, text](QStringList names) {
        state_.nameMatches = std::move(names);
        if (state_.nameMatches.isEmpty())
          state_.error =
              QStringLiteral("No card names match \"") + text +
              QStringLiteral("\". Try a different spelling, or refresh Scryfall data in Settings.");
        else
          state_.error.reset();
        state_.loadingNames = false;
        rebuildSuggestions();
        render();
        emit searchFinished();
      },
      [this](const app::Failure& failure) {
        state_.error = QStringLiteral("Search failed: ") + failure.text;
        state_.nameMatches.clear();
        state_.loadingNames = false;
        rebuildSuggestions();
        render();
        emit searchFinished();
      });
}

// Drops the printings of any earlier pick before asking for the new ones, so a printing of another
// name cannot be added in the meantime. It leaves the suggestion list alone, because a
// suggestion's own click handler calls it and owns the string behind the reference.
void ManualAddCardSheet::pickName(const QString& name) {
  state_.pickedName = name;
  state_.loadingPrintings = true;
  state_.printings.clear();
  state_.pickedPrinting.reset();
  rebuildPrintings();
  render();
  app::runAsync(
      this, pickGeneration_.next(),
      [services = services_, name] { return services->searchByName(name, kPrintingLimit); },
      [this, name](std::vector<RecognizedCard> printings) {
        state_.printings = std::move(printings);
        // The name stays picked even without printings, so the block with the Change card button
        // remains and the user can go back.
        if (state_.printings.empty()) {
          state_.pickedPrinting.reset();
          state_.error = QStringLiteral("No printings of \"") + name +
                         QStringLiteral("\" in your local Scryfall snapshot.");
        } else {
          // Preselecting the first printing lets the user add at once, without choosing a row.
          state_.pickedPrinting = state_.printings.front();
          state_.error.reset();
        }
        state_.loadingPrintings = false;
        rebuildPrintings();
        render();
        emit printingsFinished();
      },
      [this](const app::Failure&) {
        // The catalogue's name lookup gives an empty list rather than failing.
        state_.loadingPrintings = false;
        render();
        emit printingsFinished();
      });
}

// Changes the marks on the existing rows instead of rebuilding them. The call comes from a row's
// clicked signal, and rebuildPrintings() would delete that row, together with the captured
// printing this reference points to, in the middle of the call.
void ManualAddCardSheet::pickPrinting(const RecognizedCard& printing) {
  state_.pickedPrinting = printing;
  // Rows are matched through the id that rebuildPrintings() stores on them as a property, so just
  // the row with the picked id ends up marked.
  for (RadioPrintingRow* row : printingRows_)
    row->setPicked(row->property("scryfallId").toUuid() == printing.scryfallId);
  render();
}

// Goes back to choosing a name. The typed text and the matches are kept, so the suggestions
// reappear as soon as no name is picked.
void ManualAddCardSheet::changeCard() {
  pickGeneration_.invalidate();  // the printings of the dropped name never arrive
  state_.pickedName.reset();
  state_.pickedPrinting.reset();
  state_.printings.clear();
  state_.loadingPrintings = false;
  rebuildPrintings();
  render();
}

void ManualAddCardSheet::pickBox(std::optional<std::int64_t> boxId) {
  // Set even when boxId is empty: choosing no box is a choice too, and loadBoxes() must not
  // replace it with the default.
  boxChosenByUser_ = true;
  state_.pickedBoxId = boxId;
  render();
}

// Loads the boxes, then, unless one is already picked, looks up the default. boxesLoaded_ turns
// true on each way out, failures included, so waiting for it does not depend on the store
// answering well.
void ManualAddCardSheet::loadBoxes() {
  app::runAsync(
      this, [services = services_] { return services->listBoxes(); },
      [this](std::vector<Box> boxes) {
        state_.boxes = std::move(boxes);
        // Shows the boxes before the default is known, so the user can already pick one during the
        // second call.
        render();
        if (state_.pickedBoxId || boxChosenByUser_) {
          boxesLoaded_ = true;
          render();
          return;
        }
        app::runAsync(
            this, [services = services_] { return services->unassignedBoxId(); },
            [this](std::int64_t id) {
              // Checked again because the user may have picked a box while the lookup ran; that
              // pick wins.
              if (!boxChosenByUser_) state_.pickedBoxId = id;
              boxesLoaded_ = true;
              render();
            },
            [this](const app::Failure&) {
              boxesLoaded_ = true;
              render();
            });
      },
      [this](const app::Failure&) {
        state_.boxes.clear();
        boxesLoaded_ = true;
        render();
      });
}

// The location stays "Unassigned" when no box is given or its id is not in the list. Two copies of
// set "abc", number 7, put into a box called Trade read "Added 2× Name (ABC 7) → Trade".
QString ManualAddCardSheet::bannerText(const RecognizedCard& printing, int quantity,
                                       std::optional<std::int64_t> boxId, const std::vector<Box>& boxes) {
  QString location = QStringLiteral("Unassigned");
  if (boxId)
    for (const Box& box : boxes)
      if (box.id == *boxId) {
        location = box.name;
        break;
      }
  // One arg() call with all five values replaces the markers in a single pass, so a card or box
  // name that itself contains "%1" is left as it is.
  return QStringLiteral("Added %1× %2 (%3 %4) → %5")
      .arg(QString::number(quantity), printing.name, printing.setCode.toUpper(), printing.collectorNumber,
           location);
}

// Does nothing without a printing or while an add is running, so a double click adds the copies
// once. The picks survive a failure and can be sent again.
void ManualAddCardSheet::addToLibrary() {
  if (!state_.pickedPrinting || state_.working) return;
  state_.working = true;
  // Copies are taken here because the form stays editable during the add; the banner then names
  // what was stored and not what is selected by then.
  const RecognizedCard printing = *state_.pickedPrinting;
  const int quantity = state_.quantity;
  const bool foil = state_.foil;
  const std::optional<std::int64_t> boxId = state_.pickedBoxId;
  ++pendingAdds_;
  render();
  app::runAsync(
      this,
      [services = services_, printing, quantity, foil, boxId] {
        // Without a chosen location the copies go to Unassigned; when that cannot be found the
        // store's "Location not found." ends the add before anything is written.
        services->addCard(printing, quantity, foil, boxId ? *boxId : services->unassignedBoxId());
      },
      [this, printing, quantity, boxId] {
        state_.status = bannerText(printing, quantity, boxId, state_.boxes);
        state_.error.reset();
        if (onAdded_) onAdded_();
        // Empties the form for the next card. The picked box is kept on purpose of the reset list:
        // it is not touched, so the next add goes to the same place.
        state_.nameMatches.clear();
        state_.pickedName.reset();
        state_.printings.clear();
        state_.pickedPrinting.reset();
        // A name picked while the add was running may still be waiting for printings, which would
        // otherwise land in the emptied form.
        pickGeneration_.invalidate();
        state_.loadingPrintings = false;
        quantity_->setValue(1);
        foil_->setChecked(false);
        rebuildSuggestions();
        rebuildPrintings();
        nameField_->setText(QString());  // runs the usual change handling
        // Owned by the sheet, so it dies with it if the sheet goes first; otherwise it frees
        // itself after firing.
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("bannerTimer"));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, timer] {
          // Any add's timer takes down whatever banner shows by then.
          if (state_.status && state_.status->startsWith(QLatin1String("Added"))) state_.status.reset();
          timer->deleteLater();
          render();
        });
        timer->start(timings_.bannerLife);
        state_.working = false;
        render();
        addEnded();
      },
      [this](const app::Failure& failure) {
        state_.error = failure.text;
        state_.working = false;
        render();
        addEnded();
      });
}

// Runs last on both outcomes of an add. The count drops before the signal, and deleteLater() waits
// for the event loop, so listeners and the running callback still have a live sheet.
void ManualAddCardSheet::addEnded() {
  --pendingAdds_;
  emit addFinished();
  if (deleteWhenIdle_ && pendingAdds_ == 0) deleteLater();
}

void ManualAddCardSheet::rebuildSuggestions() {
  // Deleting the old widget takes its buttons and their connections along; on the first call the
  // pointer is null and nothing happens.
  delete suggestions_;
  suggestions_ = new QWidget;
  auto* list = new QVBoxLayout(suggestions_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  for (const QString& name : state_.nameMatches) {
    auto* button = plainButton(QString(), suggestions_);
    button->setObjectName(QStringLiteral("suggestion"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The name is shown as plain text: a label, not the button's own (mnemonic-reading) text.
    auto* label = new QLabel(name, button);
    label->setTextFormat(Qt::PlainText);
    // Lets clicks on the name reach the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(label);
    row->addStretch(1);
    // A push button takes its size hint from its own text, which is empty here, and not from the
    // layout inside it. The 8 covers the 4-pixel margins above and below the label.
    button->setMinimumHeight(label->sizeHint().height() + 8);
    button->setProperty("cardName", name);
    connect(button, &QPushButton::clicked, this, [this, name] { pickName(name); });
    list->addWidget(button);
    list->addWidget(divider(suggestions_));
  }
  list->addStretch(1);
  suggestionsArea_->setWidget(suggestions_);
}

// Replaces all rows with those of state_.printings and restores the mark from pickedPrinting, so
// that must be set before the call.
void ManualAddCardSheet::rebuildPrintings() {
  for (RadioPrintingRow* row : printingRows_) delete row;
  printingRows_.clear();
  auto* list = static_cast<QVBoxLayout*>(printingList_->layout());
  for (const RecognizedCard& printing : state_.printings) {
    auto* row =
        new RadioPrintingRow(printing.setCode, printing.collectorNumber, printing.rarity, printingList_);
    row->setProperty("scryfallId", printing.scryfallId);
    row->setPicked(state_.pickedPrinting && state_.pickedPrinting->scryfallId == printing.scryfallId);
    connect(row, &RadioPrintingRow::clicked, this, [this, printing] { pickPrinting(printing); });
    list->insertWidget(list->count() - 1, row);
    printingRows_.push_back(row);
  }
  // As tall as its rows, up to the area's maximum: a scroll area would shrink to nothing.
  int height = 0;
  // With a hint of 30 and a spacing of 4, three rows ask for 102 pixels; ten would ask for 340 and
  // get the maximum of 240.
  for (RadioPrintingRow* row : printingRows_) height += row->sizeHint().height() + list->spacing();
  printingArea_->setMinimumHeight(std::min(height, printingArea_->maximumHeight()));
}

// Brings the widgets in line with state_ and changes nothing in it, so it can be called after any
// change, also several times in a row.
void ManualAddCardSheet::render() {
  namesSpinner_->setVisible(state_.loadingNames);
  suggestionsArea_->setVisible(!state_.pickedName && !state_.nameMatches.isEmpty());
  printingBlock_->setVisible(state_.pickedName.has_value());
  pickedLabel_->setText(QStringLiteral("Picked: ") + state_.pickedName.value_or(QString()));
  printingsSpinner_->setVisible(state_.loadingPrintings);
  addBlock_->setVisible(state_.pickedPrinting.has_value());

  QSignalBlocker block(boxPicker_);
  // The entries are refilled when their number differs from state_.boxes, which is enough while
  // the list is loaded once per sheet. Entry and box share the same index, which the activated
  // handler relies on.
  if (boxPicker_->count() != int(state_.boxes.size())) {
    boxPicker_->clear();
    for (const Box& box : state_.boxes) boxPicker_->addItem(box.name, QVariant::fromValue(box.id));
  }
  // Stays -1, showing no selection, when no box is picked or the picked id is not among the loaded
  // ones.
  int index = -1;
  for (std::size_t i = 0; state_.pickedBoxId && i < state_.boxes.size(); ++i)
    if (state_.boxes[i].id == *state_.pickedBoxId) index = int(i);
  boxPicker_->setCurrentIndex(index);

  errorLabel_->setVisible(state_.error.has_value());
  errorLabel_->setText(state_.error.value_or(QString()));
  banner_->setVisible(state_.status.has_value());
  bannerLabel_->setText(state_.status.value_or(QString()));
  // The same two conditions guard addToLibrary(), so an enabled button always leads to an add.
  addButton_->setEnabled(state_.pickedPrinting && !state_.working);
  emit stateChanged();
}

}  // namespace qm::sheets
