/*
 * Builds the detail sheet of one library row and runs its edits, loads and store operations. The
 * child sections are handed the sheet itself; edits and results are written into state_, and
 * changed() then reports the dirty flag and emits stateChanged for the redraw. The first showing
 * starts the loads: card, rulings and printings follow one another under a single ticket, while
 * owned printings and boxes load beside them. Save, delete, add copy and re-resolve raise
 * `working` and lower it when they end. They run with the environment as context and reach the
 * sheet through a QPointer, since it may be gone by then.
 */
#include "sheets/CardDetailSheet.h"

#include "catalogue/ScryfallAPI.h"
#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialPalette.h"
#include "design/EditorialSectionHeader.h"
#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "sheets/CardDetailsBlock.h"
#include "sheets/CardEditorSection.h"
#include "sheets/CardHeroSection.h"
#include "sheets/CardImagePanel.h"
#include "sheets/PrintingsSection.h"
#include "sheets/RulingsSection.h"

#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace qm::sheets {

using app::Failure;
using design::EditorialColor;
using design::editorialFont;
using design::FontWeight;

// A negative collapsed count becomes 0, because visiblePrintings adds the count to an iterator and
// must not step before the first printing.
CardDetailSheet::CardDetailSheet(CardRow row, app::AppEnvironment& env, Action onSaved, Action onDeleted,
                                 Action onClose, std::int64_t printingsCollapsedCount, QWidget* parent)
    : QWidget(parent),
      row_(std::move(row)),
      env_(env),
      onSaved_(std::move(onSaved)),
      onDeleted_(std::move(onDeleted)),
      onClose_(std::move(onClose)),
      printingsCollapsedCount_(std::max<std::int64_t>(0, printingsCollapsedCount)) {
  // The edits start as a copy of the row, so the sheet opens without unsaved changes.
  state_.edits = CardEdits::of(row_);
  lastDirty_ = false;
  setMinimumWidth(kMinimumWidth);
  // Runs after the edits are filled, because the sections receive this sheet while it is still
  // being constructed and may read them at once.
  buildLayout();
  saveShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  // Ctrl+Return works while the focus is on the sheet or on a field inside it, not from elsewhere
  // in the window.
  saveShortcut_->setContext(Qt::WidgetWithChildrenShortcut);
  connect(saveShortcut_, &QShortcut::activated, this, [this] {
    if (!state_.working) save();
  });
}

CardDetailSheet::~CardDetailSheet() = default;

void CardDetailSheet::buildLayout() {
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("sheetScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // Hidden bars still take the wheel, so the column scrolls without showing them.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Viewport and content paint no background of their own, so the paper colour from paintEvent
  // shows through.
  scroll->viewport()->setAutoFillBackground(false);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);

  column->addWidget(new CardSheetHeader(*this, content));
  column->addSpacing(16);
  column->addWidget(new CardHero(*this, content));
  column->addSpacing(24);
  column->addWidget(new CardImagePanel(*this, content));
  column->addWidget(new CardDetailsBlock(*this, content));
  column->addSpacing(32);
  column->addWidget(
      new design::EditorialSectionHeader(QStringLiteral("01"), QStringLiteral("Edit"), content));
  column->addSpacing(16);
  column->addWidget(new CardEditorSection(*this, content));
  column->addSpacing(40);
  column->addWidget(
      new design::EditorialSectionHeader(QStringLiteral("02"), QStringLiteral("All printings"), content));
  column->addSpacing(16);
  column->addWidget(new PrintingsSection(*this, content));
  column->addSpacing(40);
  column->addWidget(
      new design::EditorialSectionHeader(QStringLiteral("03"), QStringLiteral("Notes & rulings"), content));
  column->addSpacing(16);
  column->addWidget(new RulingsSection(*this, content));

  // The gap is a widget rather than layout spacing so that it can be hidden with the line; without
  // an error the two take no room.
  auto* errorGap = new QWidget(content);
  errorGap->setFixedHeight(20);
  auto* errorLine = new design::EditorialLabel(QString(), editorialFont(11, FontWeight::Medium),
                                               EditorialColor::Accent, content);
  errorLine->setObjectName(QStringLiteral("errorLine"));
  errorLine->setWordWrap(true);
  column->addWidget(errorGap);
  column->addWidget(errorLine);
  column->addSpacing(40);
  // Takes up the spare height when the content is shorter than the view, so the sections keep
  // their spacing.
  column->addStretch(1);
  auto syncError = [this, errorGap, errorLine] {
    errorGap->setVisible(state_.error.has_value());
    errorLine->setVisible(state_.error.has_value());
    errorLine->setText(state_.error.value_or(QString()));
  };
  // Called once by hand, since no stateChanged has been emitted yet and the empty line would
  // otherwise be visible from the start.
  syncError();
  connect(this, &CardDetailSheet::stateChanged, errorLine, syncError);

  scroll->setWidget(content);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

void CardDetailSheet::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), design::editorialColor(EditorialColor::Paper, this));
}

void CardDetailSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the sheet again, for example after a tab change, neither repeats the loads nor
  // announces the dirty flag anew.
  if (shown_) return;
  // Must be set before the loads start: until then reportDirty only remembers the flag and emits
  // nothing.
  shown_ = true;
  lastDirty_ = isDirty();
  emit dirtyOut(lastDirty_);
  startDetailsLoad();
  loadOwnedIds();
  loadBoxes();
}

// With a collapsed count of 8, a list of 30 printings gives the first 8 until it is expanded, and
// a list of 8 or fewer is returned whole.
std::vector<ScryfallAPI::Card> CardDetailSheet::visiblePrintings() const {
  const auto& all = state_.printings;
  if (state_.printingsExpanded || std::int64_t(all.size()) <= printingsCollapsedCount_) return all;
  return {all.begin(), all.begin() + printingsCollapsedCount_};
}

void CardDetailSheet::setRow(const CardRow& row) {
  if (row.id != row_.id) return;
  const QUuid printingBefore = state_.edits.scryfallId;
  // The old row is the base that tells edited fields from untouched ones, so this has to happen
  // before row_ is replaced.
  state_.edits = state_.edits.rebasedOnto(row_, row);
  row_ = row;
  // The printing changes here only when the user had not picked another one. The catalogue data on
  // show then belongs to the old printing and is loaded again.
  if (state_.edits.scryfallId != printingBefore) {
    state_.printingsExpanded = false;
    if (shown_) startDetailsLoad();
  }
  changed();
}

// The dirty flag goes out before the redraw, so a host has the new value by the time the sections
// react to stateChanged.
void CardDetailSheet::changed() {
  reportDirty(false);
  emit stateChanged();
}

// Before the first showing the flag is only remembered, as showEvent announces it. Later an
// unchanged value is swallowed unless `always` is set, which is for a host that may have cleared
// its own copy.
void CardDetailSheet::reportDirty(bool always) {
  const bool dirty = isDirty();
  if (!shown_) {
    lastDirty_ = dirty;
    return;
  }
  if (!always && dirty == lastDirty_) return;
  lastDirty_ = dirty;
  emit dirtyOut(dirty);
}

void CardDetailSheet::setWorking(bool working) {
  saveShortcut_->setEnabled(!working);
  // Repeated calls with the same value are harmless: workingChanged is emitted only on a real
  // switch.
  if (state_.working == working) return;
  state_.working = working;
  changed();
  emit workingChanged(working);
}

// --- Edits ---

namespace {
// The result says whether the value really changed. This also ends a loop: a redraw that writes
// the same value back into a control and so calls the setter again causes no second stateChanged.
template <typename T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void CardDetailSheet::setName(const QString& name) {
  if (assign(state_.edits.name, name)) changed();
}
void CardDetailSheet::setSetCode(const QString& setCode) {
  if (assign(state_.edits.setCode, setCode)) changed();
}
void CardDetailSheet::setCollectorNumber(const QString& number) {
  if (assign(state_.edits.collectorNumber, number)) changed();
}
void CardDetailSheet::setRarity(const QString& rarity) {
  if (assign(state_.edits.rarity, rarity)) changed();
}
void CardDetailSheet::setQuantity(std::int64_t quantity) {
  if (assign(state_.edits.quantity, quantity)) changed();
}
void CardDetailSheet::setFoil(bool foil) {
  if (assign(state_.edits.foil, foil)) changed();
}
void CardDetailSheet::setNeedsReview(bool needsReview) {
  if (assign(state_.edits.needsReview, needsReview)) changed();
}
void CardDetailSheet::setBoxId(std::int64_t boxId) {
  if (assign(state_.edits.boxId, boxId)) changed();
}

// Does nothing for the same printing. On a sheet not yet shown it starts no load and emits
// nothing, so the callers finish with changed() themselves.
void CardDetailSheet::setScryfallId(const QUuid& id) {
  if (!assign(state_.edits.scryfallId, id)) return;
  state_.printingsExpanded = false;
  if (shown_) startDetailsLoad();
}

// Changes the edits only; the row in the store keeps its printing until a save. The other fields
// are filled before setScryfallId, because that may emit stateChanged and the sections should not
// see the new id beside old values. A printing without a name keeps the current one.
void CardDetailSheet::switchToPrinting(const Card& printing) {
  CardEdits& e = state_.edits;
  e.setCode = printing.setCode;
  e.collectorNumber = printing.collectorNumber;
  e.rarity = printing.rarity;
  if (!printing.name.isEmpty()) e.name = printing.name;
  e.needsReview = false;
  state_.resolveStatus = switchedToText(printing);
  setScryfallId(printing.id);
  changed();
}

void CardDetailSheet::togglePrintingsExpanded() {
  state_.printingsExpanded = !state_.printingsExpanded;
  changed();
}

// --- Loads ---

void CardDetailSheet::startDetailsLoad() {
  // Taking the next ticket makes the earlier ones outdated, so results still under way for an
  // older printing are dropped.
  const Ticket ticket = detailsGeneration_.next();
  detailsTicket_ = ticket;
  // A re-resolve waiting for an older printing's load has nothing left to wait for.
  if (reResolveWaitsFor_) {
    reResolveWaitsFor_.reset();
    setWorking(false);
  }
  state_.loadingDetails = true;
  // A dropped load no longer gets to lower the flags it had raised, so they are cleared here.
  state_.loadingRulings = false;
  state_.loadingPrintings = false;
  changed();
  app::runAsync(
      this, ticket, [api = &env_.scryfallAPI(), id = state_.edits.scryfallId] { return api->card(id); },
      [this, ticket](Card card) {
        state_.apiCard = card;
        changed();
        loadRulings(ticket, std::move(card));
      },
      [this, ticket](const Failure&) {
        // Rulings need the card's id and printings need its link, so without a card the chain ends
        // here.
        state_.apiCard.reset();
        finishDetails(ticket);
      });
}

void CardDetailSheet::loadRulings(const Ticket& ticket, Card card) {
  state_.loadingRulings = true;
  changed();
  // Serves success and failure alike: failed rulings arrive as an empty list and the chain still
  // goes on to the printings. A card without a link to its printings ends the load here.
  auto next = [this, ticket, link = card.printsSearchURL](std::vector<ScryfallAPI::Ruling> rulings) {
    state_.rulings = std::move(rulings);
    state_.loadingRulings = false;
    changed();
    if (link)
      loadPrintings(ticket, *link);
    else
      finishDetails(ticket);
  };
  app::runAsync(
      this, ticket, [api = &env_.scryfallAPI(), id = card.id] { return api->rulings(id); }, next,
      [next](const Failure&) mutable { next({}); });
}

void CardDetailSheet::loadPrintings(const Ticket& ticket, const QUrl& link) {
  state_.loadingPrintings = true;
  changed();
  auto done = [this, ticket](std::optional<std::vector<Card>> printings) {
    // A failed request passes no list, and the printings already shown then stay.
    if (printings) state_.printings = std::move(*printings);
    state_.loadingPrintings = false;
    finishDetails(ticket);
  };
  app::runAsync(
      this, ticket,
      [api = &env_.scryfallAPI(), link] {
        // Sorted on the worker: up to a few hundred printings.
        return std::optional(newestFirst(api->prints(link, kPrintingsLimit)));
      },
      done, [done](const Failure&) mutable { done(std::nullopt); });
}

void CardDetailSheet::finishDetails(const Ticket& ticket) {
  state_.loadingDetails = false;
  // An empty optional equals no number, so this is true only when a re-resolve waits for exactly
  // this load.
  if (reResolveWaitsFor_ == ticket.number()) {
    reResolveWaitsFor_.reset();
    setWorking(false);
  }
  changed();
  emit detailsFinished();
}

// Has its own generation, apart from the details load. When a newer call overtakes this one, the
// ids are dropped but `then` still runs, as a save or an added copy relies on it to end `working`.
// A failed query counts as owning nothing.
void CardDetailSheet::loadOwnedIds(Action then) {
  const Ticket ticket = ownedGeneration_.next();
  QPointer<CardDetailSheet> self(this);
  auto apply = [self, ticket, then](QSet<QUuid> ids) {
    if (self && ticket.isCurrent()) {
      self->state_.ownedScryfallIds = std::move(ids);
      self->changed();
    }
    if (then) then();
  };
  // Through the environment, so `then` runs even when the sheet is gone.
  app::runAsync(
      &env_, [store = env_.cardStore(), name = state_.edits.name] { return store->ownedScryfallIds(name); },
      apply, [apply](const Failure&) mutable { apply({}); });
}

// A failure gives an empty list of boxes and no error line.
void CardDetailSheet::loadBoxes() {
  auto apply = [this](std::vector<Box> boxes) {
    state_.boxes = std::move(boxes);
    changed();
  };
  app::runAsync(
      this, [store = env_.boxStore()] { return store->listBoxes(); }, apply,
      [apply](const Failure&) mutable { apply({}); });
}

// --- Actions ---
//
// Operations run through the environment, which outlives every sheet: the callbacks always
// run, and only what would be written into a sheet that has gone is dropped.

std::function<void(const Failure&)> CardDetailSheet::failedInto(QPointer<CardDetailSheet> self) {
  // The failure's text in the error line, and the sheet free again.
  return [self](const Failure& failure) {
    if (!self) return;
    // The text is set before setWorking, whose stateChanged then already shows it. The later
    // changed() covers the case where `working` was not raised and setWorking stays silent.
    self->state_.error = failure.text;
    self->setWorking(false);
    self->changed();
  };
}

void CardDetailSheet::requestClose() {
  if (!isDirty()) {
    if (onClose_) onClose_();
    return;
  }
  auto* box = new QMessageBox(this);
  box->setObjectName(QStringLiteral("unsavedChangesDialog"));
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QStringLiteral("You have unsaved changes"));
  box->setText(QStringLiteral("You have unsaved changes"));
  box->setInformativeText(QStringLiteral("Your edits to this card haven't been saved yet."));
  // The doubled ampersand is shown as a single one; alone it would mark a keyboard mnemonic.
  QPushButton* saveClose = box->addButton(QStringLiteral("Save && close"), QMessageBox::AcceptRole);
  QPushButton* discard = box->addButton(QStringLiteral("Discard changes"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box->setDefaultButton(saveClose);
  // Escape counts as Cancel, which the handler below matches with neither branch, so sheet and
  // edits stay.
  box->setEscapeButton(cancel);
  connect(box, &QMessageBox::buttonClicked, this, [this, saveClose, discard](QAbstractButton* clicked) {
    if (clicked == saveClose) {
      saveAndClose();
    } else if (clicked == discard) {
      if (onClose_) onClose_();
    }
  });
  present(box);
}

void CardDetailSheet::confirmDelete() {
  auto* box = new QMessageBox(this);
  box->setObjectName(QStringLiteral("deleteAlert"));
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QStringLiteral("Delete this card?"));
  box->setText(QStringLiteral("Delete this card?"));
  box->setInformativeText(
      QStringLiteral("This removes the row from your library. The action can't be undone."));
  QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  // Cancel is the default, so pressing Return by habit does not delete the row.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  connect(box, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
    if (clicked == remove) deleteRow();
  });
  present(box);
}

void CardDetailSheet::present(QMessageBox* box) {
  box->setWindowModality(Qt::WindowModal);
  // The box deletes itself when closed, which turns dialog_ null and lets openDialog() report that
  // none is open. open() returns at once, so the answer arrives through buttonClicked.
  box->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = box;
  box->open();
}

void CardDetailSheet::save() { saveThen({}); }

void CardDetailSheet::saveAndClose() {
  // Closes only after the edits are stored; a failed save keeps the sheet and its edits.
  saveThen(onClose_);
}

// Stores a copy of the edits as they are now. row_ is not touched here: isDirty compares with the
// old row until setRow brings the stored values.
void CardDetailSheet::saveThen(Action afterSuccess) {
  setWorking(true);
  QPointer<CardDetailSheet> self(this);
  app::runAsync(
      &env_,
      [store = env_.cardStore(), id = row_.id, e = state_.edits] {
        store->updateRow(id, e.scryfallId, e.name, e.setCode, e.collectorNumber, e.rarity, e.quantity, e.foil,
                         e.needsReview, e.boxId);
      },
      [self, onSaved = onSaved_, afterSuccess] {
        if (onSaved) onSaved();
        if (!self) {
          if (afterSuccess) afterSuccess();
          return;
        }
        // The host clears its flag on a save; the edits that remain must still count.
        self->reportDirty(true);
        // The saved name may be new, so the owned printings are looked up again before `working`
        // ends. afterSuccess comes last because it may close the sheet.
        self->loadOwnedIds([self, afterSuccess] {
          if (self) self->setWorking(false);
          if (afterSuccess) afterSuccess();
        });
      },
      failedInto(self));
}

void CardDetailSheet::deleteRow() {
  setWorking(true);
  QPointer<CardDetailSheet> self(this);
  app::runAsync(
      &env_, [store = env_.cardStore(), id = row_.id] { store->deleteRow(id); },
      [self, onDeleted = onDeleted_, onClose = onClose_] {
        // The callbacks were copied into the lambda, so they run without the sheet. onClose may
        // destroy it, which is why `self` is tested only afterwards.
        if (onDeleted) onDeleted();
        if (onClose) onClose();
        if (self) self->setWorking(false);
      },
      failedInto(self));
}

void CardDetailSheet::reResolve() {
  setWorking(true);
  state_.resolveStatus = QStringLiteral("Looking up…");
  changed();
  QPointer<CardDetailSheet> self(this);
  // Kept as copies, so the message about a missing printing names what was looked up even if the
  // fields change meanwhile.
  const QString setCode = state_.edits.setCode;
  const QString number = state_.edits.collectorNumber;
  app::runAsync(
      &env_, [store = env_.cardStore(), setCode, number] { return store->lookupPrinting(setCode, number); },
      [self, setCode, number](std::optional<CardStore::ScryfallEntry> entry) {
        if (!self) return;
        CardDetailSheet& s = *self;
        if (!entry) {
          s.state_.resolveStatus = noPrintingFoundText(setCode, number);
          s.setWorking(false);
          s.changed();
          return;
        }
        s.state_.edits.name = entry->name;
        s.state_.edits.rarity = entry->rarity;
        s.state_.edits.needsReview = false;
        s.state_.resolveStatus = QStringLiteral("Resolved to ") + entry->name;
        // A new printing starts its own load; the same one is loaded again. Either way the
        // re-resolve ends with that load instead of running a second identical one.
        if (entry->scryfallId != s.state_.edits.scryfallId)
          s.setScryfallId(entry->scryfallId);
        else if (s.shown_)
          s.startDetailsLoad();
        // Has to follow the start of the load: startDetailsLoad clears a waiting number and ends
        // `working`, and only then does detailsTicket_ name the new load. A sheet not yet shown
        // has started no load, so it is freed at once.
        if (s.shown_)
          s.reResolveWaitsFor_ = s.detailsTicket_.number();
        else
          s.setWorking(false);
        s.changed();
      },
      [self, failed = failedInto(self)](const Failure& failure) {
        // Takes away the "Looking up…" text before the failure handler triggers the redraw.
        if (self) self->state_.resolveStatus.reset();
        failed(failure);
      });
}

// Adds one copy as a row of its own. The foil flag comes from the current edits, but the box is
// that of the stored row, so an unsaved move to another box does not count.
void CardDetailSheet::addCopy(const Card& printing) {
  setWorking(true);
  QPointer<CardDetailSheet> self(this);
  app::runAsync(
      &env_,
      [store = env_.cardStore(), p = printing, foil = state_.edits.foil, boxId = row_.boxId] {
        store->addCard(p.id, p.name, p.setCode, p.collectorNumber, p.rarity, 1, foil, boxId);
      },
      [self, onSaved = onSaved_, printing] {
        // Runs at once when the sheet is gone, otherwise after the owned printings are reloaded.
        // Either way onSaved is called once.
        auto finish = [self, onSaved] {
          if (onSaved) onSaved();
          if (!self) return;
          // The host clears its flag on onSaved, but the row's own edits are still unsaved.
          self->reportDirty(true);
          self->setWorking(false);
        };
        if (!self) {
          finish();
          return;
        }
        self->state_.resolveStatus = addedText(printing);
        self->changed();
        self->loadOwnedIds(finish);
      },
      failedInto(self));
}

}  // namespace qm::sheets
