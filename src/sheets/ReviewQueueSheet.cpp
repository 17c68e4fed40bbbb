/*
 * Walks the user through the cards that need review, one at a time: pick a printing, skip or
 * delete. showEvent() loads the queue once, prepareRow() fills the fields and runs the lookups for
 * the row at state_.index, and usePrinting(), advance() and deleteCurrent() move on to another
 * row. Methods change state_ and then call render(), which derives labels, enabled buttons and the
 * page from it; the list of printings is rebuilt separately by showPrintings(). Lookups and
 * captures finish later, so each takes a ticket from a generation counter and drops its result if
 * a newer one has been issued.
 */
#include "sheets/ReviewQueueSheet.h"

#include "env/TextInput.h"
#include "sheets/SheetPieces.h"

#include "catalogue/ScryfallIndex.h"
#include "design/AccentSpinner.h"
#include "design/SymbolIcon.h"
#include "sheets/CaptureLoader.h"
#include "sheets/RadioPrintingRow.h"
#include "sheets/SheetServices.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::sheets {

namespace {

// These are indices into main_, so their order must match the order in which the constructor adds
// the panes.
enum Page { loadingPage = 0, emptyPage, rowPage, endPage };

constexpr QSize kCaptureSize(320, 440);

// Plain text matters because names and OCR output are shown through these labels: a "<" in them
// must not be taken for markup. The size is a factor passed to scaled(), not a point size.
QLabel* label(const QString& text, QWidget* parent, double size = 1.0, bool bold = false,
              bool secondary = false) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(scaled(l->font(), size, bold));
  if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
  return l;
}

// The initialiser is positional, so it depends on the order of RecognizedCard's fields.
RecognizedCard printingOf(const CardStore::ScryfallEntry& e) {
  return {e.scryfallId, e.name, e.setCode, e.collectorNumber, e.rarity, false};
}

}  // namespace

ReviewQueueSheet::ReviewQueueSheet(std::shared_ptr<SheetServices> services, Action onClose, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("reviewQueueSheet"));
  setWindowTitle(QStringLiteral("Review queue"));
  setWindowModality(Qt::WindowModal);
  setMinimumSize(760, 560);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->addWidget(label(QStringLiteral("Review queue"), this, 1.5, true));
  counter_ = label(QString(), this, 1.05, false, true);
  counter_->setObjectName(QStringLiteral("counter"));
  header->addWidget(counter_);
  header->addStretch(1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("closeButton"));
  close->setIcon(design::symbolIcon(QStringLiteral("xmark")));
  close->setAutoRaise(true);
  // The sheet doesn't close itself; the owner does so through onClose_, here and in reject().
  connect(close, &QToolButton::clicked, this, [this] { onClose_(); });
  header->addWidget(close);
  column->addLayout(header);
  column->addWidget(divider(this));

  main_ = new QStackedWidget(this);
  main_->setObjectName(QStringLiteral("mainRegion"));

  auto* loadingPane = new QWidget(main_);
  auto* loadingRow = new QHBoxLayout(loadingPane);
  loadingRow->addStretch(1);
  loadingRow->addWidget(new design::AccentSpinner(20, loadingPane));
  loadingRow->addWidget(label(QStringLiteral("Loading needs-review rows…"), loadingPane));
  loadingRow->addStretch(1);
  main_->addWidget(loadingPane);

  auto* emptyPane = new QWidget(main_);
  auto* empty = new QVBoxLayout(emptyPane);
  empty->setSpacing(12);
  empty->addStretch(1);
  auto* seal = new QLabel(emptyPane);
  seal->setPixmap(
      design::symbolIcon(QStringLiteral("checkmark.seal.fill"), QColor(52, 199, 89)).pixmap(48, 48));
  empty->addWidget(seal, 0, Qt::AlignHCenter);
  empty->addWidget(label(QStringLiteral("Nothing needs review."), emptyPane, 1.0, true), 0, Qt::AlignHCenter);
  empty->addWidget(
      label(QStringLiteral("Cards flagged during scanning will show up here."), emptyPane, 0.85, false, true),
      0, Qt::AlignHCenter);
  empty->addStretch(1);
  main_->addWidget(emptyPane);

  auto* rowPane = new QWidget(main_);
  auto* rowColumn = new QVBoxLayout(rowPane);
  rowColumn->setContentsMargins(0, 0, 0, 0);
  rowColumn->setSpacing(12);
  auto* panes = new QHBoxLayout;
  panes->setSpacing(16);

  auto* capture = new QVBoxLayout;
  capture->setSpacing(8);
  capture->addWidget(label(QStringLiteral("Captured frame"), rowPane, 1.0, true));
  captureBox_ = new QLabel(rowPane);
  captureBox_->setObjectName(QStringLiteral("captureBox"));
  captureBox_->setFixedSize(kCaptureSize);
  captureBox_->setAlignment(Qt::AlignCenter);
  captureBox_->setStyleSheet(
      QStringLiteral("#captureBox { background: rgba(128,128,128,0.12); border-radius: 8px; }"));
  // The spinner lies on the box without a layout, so it is centred by hand: at x (320 - 20) / 2 =
  // 150 and y (440 - 20) / 2 = 210. That holds because the box has a fixed size.
  captureSpinner_ = new design::AccentSpinner(20, captureBox_);
  captureSpinner_->move((kCaptureSize.width() - 20) / 2, (kCaptureSize.height() - 20) / 2);
  capture->addWidget(captureBox_);
  auto* summary = new QVBoxLayout;
  summary->setSpacing(4);
  summary->addWidget(label(QStringLiteral("Best OCR guess"), rowPane, 0.85, false, true));
  nameLabel_ = label(QString(), rowPane);
  nameLabel_->setObjectName(QStringLiteral("ocrName"));
  summary->addWidget(nameLabel_);
  parsedLabel_ = label(QString(), rowPane, 0.85, false, true);
  parsedLabel_->setObjectName(QStringLiteral("parsed"));
  summary->addWidget(parsedLabel_);
  rawLabel_ = label(QString(), rowPane, 0.78, false, true);
  rawLabel_->setObjectName(QStringLiteral("rawOcr"));
  rawLabel_->setWordWrap(true);
  rawLabel_->setMaximumWidth(kCaptureSize.width());
  // Three lines at most: longer OCR text is cut off rather than pushing the pane taller.
  rawLabel_->setMaximumHeight(QFontMetrics(rawLabel_->font()).lineSpacing() * 3);
  summary->addWidget(rawLabel_);
  capture->addLayout(summary);
  capture->addStretch(1);
  panes->addLayout(capture);

  auto* printing = new QVBoxLayout;
  printing->setSpacing(8);
  printing->addWidget(label(QStringLiteral("Pick a printing"), rowPane, 1.0, true));
  auto* searchRow = new QHBoxLayout;
  searchField_ = new QLineEdit(rowPane);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setPlaceholderText(QStringLiteral("Search by name"));
  // No render() here, unlike the set and number fields: no button's state depends on the search
  // text.
  connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.searchText = t; });
  searchRow->addWidget(searchField_, 1);
  auto* find = plainButton(QStringLiteral("Find"), rowPane);
  find->setObjectName(QStringLiteral("find"));
  connect(find, &QPushButton::clicked, this, &ReviewQueueSheet::searchPrintings);
  searchRow->addWidget(find);
  printing->addLayout(searchRow);
  auto* tries = new QHBoxLayout;
  tries->setSpacing(8);
  auto* trySet = plainButton(QStringLiteral("Try (set, #)"), rowPane);
  trySet->setObjectName(QStringLiteral("trySetNumber"));
  trySet->setFont(scaled(font(), 0.85));
  connect(trySet, &QPushButton::clicked, this, &ReviewQueueSheet::tryParsedSetNumber);
  tries->addWidget(trySet);
  tryOcr_ = plainButton(QStringLiteral("Try OCR'd name"), rowPane);
  tryOcr_->setObjectName(QStringLiteral("tryOcrName"));
  tryOcr_->setFont(scaled(font(), 0.85));
  connect(tryOcr_, &QPushButton::clicked, this, &ReviewQueueSheet::tryOCRName);
  tries->addWidget(tryOcr_);
  tries->addStretch(1);
  printing->addLayout(tries);
  auto* manual = new QHBoxLayout;
  manual->setSpacing(8);
  manual->addWidget(label(QStringLiteral("Manual:"), rowPane, 0.85, false, true));
  setField_ = new QLineEdit(rowPane);
  setField_->setObjectName(QStringLiteral("setField"));
  setField_->setPlaceholderText(QStringLiteral("Set"));
  setField_->setFixedWidth(80);
  QFont upper = setField_->font();
  upper.setCapitalization(QFont::AllUppercase);  // shown upper case; the value stays as typed
  setField_->setFont(upper);
  // Lookup's enabled state depends on this text, hence the render(). render() never writes to the
  // line edits, so this can't loop.
  connect(setField_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.manualSet = t;
    render();
  });
  manual->addWidget(setField_);
  numField_ = new QLineEdit(rowPane);
  numField_->setObjectName(QStringLiteral("numField"));
  numField_->setPlaceholderText(QStringLiteral("#"));
  numField_->setFixedWidth(80);
  connect(numField_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.manualNum = t;
    render();
  });
  manual->addWidget(numField_);
  lookup_ = plainButton(QStringLiteral("Lookup"), rowPane);
  lookup_->setObjectName(QStringLiteral("lookup"));
  connect(lookup_, &QPushButton::clicked, this, &ReviewQueueSheet::manualLookup);
  manual->addWidget(lookup_);
  manual->addStretch(1);
  printing->addLayout(manual);
  printingsSpinner_ = new design::AccentSpinner(14, rowPane);
  printing->addWidget(printingsSpinner_);
  noPrintings_ =
      label(QStringLiteral("No printings loaded yet — try a search above."), rowPane, 0.85, false, true);
  printing->addWidget(noPrintings_);
  auto* area = new QScrollArea(rowPane);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  printingList_ = new QWidget(area);
  printingList_->setObjectName(QStringLiteral("printings"));
  auto* list = new QVBoxLayout(printingList_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  // The stretch must stay the last item: showPrintings() inserts rows just before it, which keeps
  // a short list at the top.
  list->addStretch(1);
  area->setWidget(printingList_);
  printing->addWidget(area, 1);
  panes->addLayout(printing, 1);
  rowColumn->addLayout(panes, 1);
  rowColumn->addWidget(divider(rowPane));

  auto* actions = new QHBoxLayout;
  delete_ = plainButton(QStringLiteral("Delete this row"), rowPane);
  delete_->setObjectName(QStringLiteral("deleteRow"));
  delete_->setIcon(design::symbolIcon(QStringLiteral("trash"), QColor(215, 0, 21)));
  delete_->setStyleSheet(QStringLiteral("color: #d70015;"));
  connect(delete_, &QPushButton::clicked, this, &ReviewQueueSheet::deleteCurrent);
  actions->addWidget(delete_);
  actions->addStretch(1);
  skip_ = plainButton(QStringLiteral("Skip"), rowPane);
  skip_->setObjectName(QStringLiteral("skip"));
  connect(skip_, &QPushButton::clicked, this, &ReviewQueueSheet::advance);
  actions->addWidget(skip_);
  use_ = plainButton(QStringLiteral("Use this printing"), rowPane);
  use_->setObjectName(QStringLiteral("usePrinting"));
  use_->setIcon(design::symbolIcon(QStringLiteral("checkmark"), Qt::white));
  use_->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                     " border-radius: 5px; padding: 4px 12px; }"
                     "QPushButton:disabled { background: rgba(128,128,128,0.3); }"));
  connect(use_, &QPushButton::clicked, this, &ReviewQueueSheet::usePrinting);
  actions->addWidget(use_);
  rowColumn->addLayout(actions);
  main_->addWidget(rowPane);

  auto* endPane = new QWidget(main_);
  auto* end = new QVBoxLayout(endPane);
  end->addStretch(1);
  end->addWidget(label(QStringLiteral("End of the queue."), endPane, 1.0, false, true), 0, Qt::AlignHCenter);
  end->addStretch(1);
  main_->addWidget(endPane);
  column->addWidget(main_, 1);

  errorLabel_ = label(QString(), this, 0.85);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #d70015;"));
  column->addWidget(errorLabel_);
  statusLabel_ = label(QString(), this, 0.85, false, true);
  statusLabel_->setObjectName(QStringLiteral("status"));
  statusLabel_->setWordWrap(true);
  column->addWidget(statusLabel_);

  // Return answers "Use this printing", else "Lookup", but never inside a text field: there
  // the user is typing, and a line edit passes Return on to the dialog.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* plain = new QShortcut(QKeySequence(key), this);
    plain->setContext(Qt::WidgetWithChildrenShortcut);
    connect(plain, &QShortcut::activated, this, &ReviewQueueSheet::returnPressed);
    // Ctrl+Return searches even while a text field has the focus, unlike plain Return, so the user
    // can type a name and search without leaving the field.
    auto* withCtrl = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    withCtrl->setContext(Qt::WidgetWithChildrenShortcut);
    connect(withCtrl, &QShortcut::activated, this, [this] {
      if (current()) searchPrintings();
    });
  }
  // In a text field the arrow moves the cursor, so it skips only outside one. Checking skip_ keeps
  // the key in step with the button: while a write runs, neither may move the index.
  auto* right = new QShortcut(QKeySequence(Qt::Key_Right), this);
  right->setContext(Qt::WidgetWithChildrenShortcut);
  connect(right, &QShortcut::activated, this, [this] {
    if (!inTextField() && skip_->isEnabled() && current()) advance();
  });

  setFocusPolicy(Qt::StrongFocus);
  // The capture box has a fixed size: never squeeze the panes below what they need.
  setMinimumSize(QSize(760, 560).expandedTo(column->minimumSize()));
  render();
}

ReviewQueueSheet::~ReviewQueueSheet() = default;

// Null when the queue is empty or the index has passed the end. The pointer goes into
// state_.queue, so it is invalid once the queue is replaced or erased from; code that continues
// asynchronously copies the row or its id first.
const CardRow* ReviewQueueSheet::current() const {
  if (state_.index < 0 || state_.index >= std::int64_t(state_.queue.size())) return nullptr;
  return &state_.queue[std::size_t(state_.index)];
}

QString ReviewQueueSheet::parsedText(const CardRow& row) {
  return QStringLiteral("Parsed ") + row.setCode.toUpper() + QLatin1Char(' ') + row.collectorNumber;
}

// QDialog calls this on Escape, which therefore takes the same way out as the close button instead
// of hiding the dialog.
void ReviewQueueSheet::reject() { onClose_(); }

void ReviewQueueSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A later show, such as after being hidden, must not load again: that would put the index back
  // to 0 and lose the user's place.
  if (shown_) return;
  shown_ = true;
  setFocus();  // outside the text fields, so Return and Right Arrow act at once
  load();
}

bool ReviewQueueSheet::inTextField() const {
  QWidget* focus = focusWidget();
  return focus == searchField_ || focus == setField_ || focus == numField_;
}

// Spaces alone don't count as input. manualLookup() trims the same way, so an enabled button means
// that it has both values to look up.
bool ReviewQueueSheet::lookupEnabled() const {
  return !app::trimSpaces(state_.manualSet).isEmpty() && !app::trimSpaces(state_.manualNum).isEmpty();
}

// The enabled state of the buttons decides. With a printing selected and no write running, Return
// uses it; otherwise it looks up the typed set and number if both are there.
void ReviewQueueSheet::returnPressed() {
  if (inTextField() || !current()) return;
  if (use_->isEnabled())
    usePrinting();
  else if (lookup_->isEnabled())
    manualLookup();
}

// Fetches the queue and prepares its first row. state_.loading stays true until that row's lookups
// are over, so the loading page gives way to a row that already has its printings, if any were
// found.
void ReviewQueueSheet::load() {
  state_.loading = true;
  render();
  auto loaded = [this](std::vector<CardRow> rows) {
    state_.queue = std::move(rows);
    state_.index = 0;
    render();  // the counter shows while the first row is prepared
    // With no row to prepare, rowPrepared is emitted here, so a listener hears it in this case
    // too.
    if (state_.queue.empty()) {
      state_.loading = false;
      render();
      emit rowPrepared();
      return;
    }
    prepareRow([this](bool) {
      state_.loading = false;
      render();
    });
  };
  app::runAsync(
      this, [services = services_] { return services->reviewQueue(kQueueLimit); }, loaded,
      [loaded](const app::Failure&) { loaded({}); });
}

// Makes the row at state_.index the one on screen, then looks for its printings in up to three
// steps, each run only if those before found nothing: set and number, the stored name, and a
// search for the text in the search field. done is called on every path, even when a newer lookup
// takes over; load() and deleteCurrent() rely on that to clear their flags.
void ReviewQueueSheet::prepareRow(Done done) {
  const CardRow* now = current();
  if (!now) {
    done(false);
    emit rowPrepared();
    return;
  }
  // A copy, because the steps below run later, when the queue or the index may have changed.
  const CardRow row = *now;
  // Everything of the previous row goes at once, so nothing of it can be used on this one.
  lookupGeneration_.invalidate();
  state_.loadingPrintings = false;
  state_.printings.clear();
  state_.selectedPrinting.reset();
  state_.status.reset();
  // Setting the fields also updates state_ through their textChanged handlers, so searchText,
  // manualSet and manualNum now hold this row's values.
  searchField_->setText(row.name);
  setField_->setText(row.setCode);
  numField_->setText(row.collectorNumber);
  showPrintings();
  showCapture();
  render();

  // done runs before the signal, so listeners to rowPrepared see the caller's flags already
  // cleared.
  auto finish = [this, done](bool applied) {
    done(applied);
    emit rowPrepared();
  };
  // The last step reads state_.searchText when it runs, so it follows an edit made during the
  // earlier steps. As a search, it also reports a miss in the status line. applied == false means
  // that a newer lookup owns the state, and the chain stops.
  auto bySearch = [this, row, finish](bool applied) {
    if (!applied || !state_.printings.empty() || row.name.isEmpty()) return finish(applied);
    searchByName(state_.searchText, true, finish);
  };
  // Without a stored name there is nothing to search for, and bySearch() then ends the chain at
  // once.
  auto byName = [this, row, finish, bySearch](bool applied) {
    if (!applied || !state_.printings.empty()) return finish(applied);
    if (row.name.isEmpty()) return bySearch(true);
    searchByName(row.name, false, bySearch);
  };
  lookupBySetNumber(row.setCode, row.collectorNumber, false, byName);
}

// Looks up a single printing. manual marks a request typed by the user: a miss then empties the
// list and says so. Otherwise a miss leaves list, selection and status as they were, so a failed
// "Try (set, #)" doesn't lose printings found before.
void ReviewQueueSheet::lookupBySetNumber(const QString& set, const QString& number, bool manual, Done done) {
  const auto ticket = lookupGeneration_.next();
  state_.loadingPrintings = true;
  render();
  auto apply = [this, ticket, set, number, manual, done](std::optional<CardStore::ScryfallEntry> entry) {
    // A stale result must leave loadingPrintings alone too: the flag now belongs to whatever
    // replaced this lookup. done still runs, so no caller is left waiting.
    if (!ticket.isCurrent()) return done(false);
    if (entry) {
      state_.printings = {printingOf(*entry)};
      // The first result is preselected, so "Use this printing" is ready without a click.
      state_.selectedPrinting = state_.printings.front();
      if (manual) state_.status.reset();
    } else if (manual) {
      state_.printings.clear();
      state_.selectedPrinting.reset();
      state_.status = QStringLiteral("No printing found for ") + set.toUpper() + QLatin1Char(' ') + number +
                      QLatin1Char('.');
    }
    state_.loadingPrintings = false;
    showPrintings();
    render();
    emit lookupFinished();
    done(true);
  };
  // A failure is handled as no match, so the spinner stops and done runs in that case too.
  app::runAsync(
      this, [services = services_, set, number] { return services->lookupPrinting(set, number); }, apply,
      [apply](const app::Failure&) { apply(std::nullopt); });
}

// Finds printings by name in two ways. With search set, the text is trimmed, needs two characters
// and reports a miss after clearing the list. Without it, the stored OCR name goes out at any
// length, and a miss leaves list, selection and status untouched.
void ReviewQueueSheet::searchByName(const QString& text, bool search, Done done) {
  const QString q = ScryfallIndex::trimmed(text);
  // Returns before a ticket is taken, so a text too short to search, such as " a ", doesn't cancel
  // a lookup that is still running.
  if (search && ScryfallIndex::characterCount(q) < 2) return done(true);
  const auto ticket = lookupGeneration_.next();
  state_.loadingPrintings = true;
  render();
  auto apply = [this, ticket, q, search, done](std::vector<RecognizedCard> found) {
    if (!ticket.isCurrent()) return done(false);
    if (!found.empty()) {
      state_.printings = std::move(found);
      state_.selectedPrinting = state_.printings.front();
      if (search) state_.status.reset();
    } else if (search) {
      state_.printings.clear();
      state_.selectedPrinting.reset();
      state_.status = QStringLiteral("No matches for \"") + q + QStringLiteral("\".");
    }
    state_.loadingPrintings = false;
    showPrintings();
    render();
    emit lookupFinished();
    done(true);
  };
  // The OCR'd name goes as stored: the index trims it itself.
  const QString asked = search ? q : text;
  app::runAsync(
      this, [services = services_, asked] { return services->searchByName(asked, kSearchLimit); }, apply,
      [apply](const app::Failure&) { apply({}); });
}

void ReviewQueueSheet::searchPrintings() {
  if (!current()) return;
  searchByName(state_.searchText, true, [](bool) {});
}

void ReviewQueueSheet::tryParsedSetNumber() {
  if (const CardRow* row = current())
    lookupBySetNumber(row->setCode, row->collectorNumber, false, [](bool) {});
}

void ReviewQueueSheet::tryOCRName() {
  const CardRow* row = current();
  if (!row || row->name.isEmpty()) return;
  searchByName(row->name, false, [](bool) {});
}

// Takes the typed values trimmed, while setField_ shows capitals without changing its text, so
// "mh2" is looked up as "mh2".
void ReviewQueueSheet::manualLookup() {
  const QString set = app::trimSpaces(state_.manualSet);
  const QString num = app::trimSpaces(state_.manualNum);
  if (!current() || set.isEmpty() || num.isEmpty()) return;
  lookupBySetNumber(set, num, true, [](bool) {});
}

// Moves the marks on the existing rows instead of rebuilding them, because this runs inside the
// clicked signal of one of those rows, which must not be deleted meanwhile. printingIndex points
// into state_.printings, so showPrintings() has to follow each change of that list.
void ReviewQueueSheet::selectPrinting(const RecognizedCard& printing) {
  state_.selectedPrinting = printing;
  for (RadioPrintingRow* row : printingRows_)
    row->setPicked(row->property("printingIndex").toInt() >= 0 &&
                   state_.printings[std::size_t(row->property("printingIndex").toInt())] == printing);
  render();
}

// Moves on without removing the row from the queue, so the count stays: from "(1 of 5)" to "(2 of
// 5)". Past the last row the index rests at the queue's size, where current() is null and render()
// shows the end page.
void ReviewQueueSheet::advance() {
  const std::int64_t next = state_.index + 1;
  if (next >= std::int64_t(state_.queue.size())) {
    state_.index = std::int64_t(state_.queue.size());
    lookupGeneration_.invalidate();  // nothing of the last row lands anywhere now
    captureGeneration_.invalidate();
    state_.loadingPrintings = false;
    render();
    return;
  }
  state_.index = next;
  prepareRow([](bool) {});
}

// Writes the selected printing to the row and moves on. working blocks a second write until this
// one has ended; on failure the row stays current, so the user can try again.
void ReviewQueueSheet::usePrinting() {
  const CardRow* now = current();
  if (!now || !state_.selectedPrinting || state_.working) return;
  state_.working = true;
  render();
  // Copied because the write runs later, and the handler still needs the row's quantity. If this
  // row holds 2 copies and is merged into a queued row holding 1, that row's quantity becomes 3,
  // and resolving it writes 3.
  const CardRow row = *now;
  const RecognizedCard printing = *state_.selectedPrinting;
  app::runAsync(
      this,
      [services = services_, row, printing] { return services->updateRow(row, printing, row.quantity); },
      [this, row](std::optional<std::int64_t> mergedInto) {
        // The copies now live in the row merged into; should that row come up again, its
        // resolution must write them too.
        if (mergedInto)
          for (CardRow& r : state_.queue)
            if (r.id == *mergedInto) r.quantity += row.quantity;
        // advance() comes before working is cleared: it drops the old selection, so when the
        // buttons come back, the previous row's printing can't be applied to the new row.
        advance();
        state_.working = false;
        render();
        emit writeFinished();
      },
      [this](const app::Failure& failure) {
        state_.error = failure.text;
        state_.working = false;
        render();
        emit writeFinished();
      });
}

// Deletes the stored row first and takes it out of the queue only once that has succeeded. Unlike
// advance(), this shortens the queue: deleting the first of five leads to "(1 of 4)".
void ReviewQueueSheet::deleteCurrent() {
  const CardRow* now = current();
  if (!now || state_.working) return;
  state_.working = true;
  render();
  const std::int64_t id = now->id;
  app::runAsync(
      this, [services = services_, id] { services->deleteRow(id); },
      [this] {
        // The index still points to the deleted row because skip_, the arrow key, usePrinting()
        // and a second delete are all held back while working is set.
        state_.queue.erase(state_.queue.begin() + state_.index);
        const auto count = std::int64_t(state_.queue.size());
        // After the erase the same index is the next row. If the last one went, the index steps
        // back: deleting index 2 of 3 leaves two rows and index 1. An empty queue gets 0.
        if (state_.index >= count) state_.index = count > 0 ? count - 1 : 0;
        // working stays set until the next row's lookups end, so writeFinished comes later here
        // than after usePrinting(), which doesn't wait for them.
        auto ended = [this](bool) {
          state_.working = false;
          render();
          emit writeFinished();
        };
        if (current()) {
          prepareRow(ended);
        } else {
          // No row is left to take over, so results still on their way for the deleted one are
          // made stale here.
          lookupGeneration_.invalidate();
          captureGeneration_.invalidate();
          ended(true);
        }
      },
      [this](const app::Failure& failure) {
        state_.error = failure.text;
        state_.working = false;
        render();
        emit writeFinished();
      });
}

// Rebuilds the rows from state_.printings and marks the selected one. Call it after the list and
// the selection are both set, since the marks are read from them here.
void ReviewQueueSheet::showPrintings() {
  for (RadioPrintingRow* row : printingRows_) delete row;
  printingRows_.clear();
  auto* list = static_cast<QVBoxLayout*>(printingList_->layout());
  for (std::size_t i = 0; i < state_.printings.size(); ++i) {
    const RecognizedCard& p = state_.printings[i];
    auto* row = new RadioPrintingRow(p.name, p.setCode, p.collectorNumber, p.rarity, printingList_);
    row->setProperty("printingIndex", int(i));
    row->setPicked(state_.selectedPrinting == p);
    // The handler holds its own copy of the printing, so it doesn't depend on state_.printings
    // keeping its elements.
    connect(row, &RadioPrintingRow::clicked, this, [this, p] { selectPrinting(p); });
    // The stretch is the last item, so the first row goes in at 1 - 1 = 0, the second at 2 - 1 =
    // 1, and so on.
    list->insertWidget(list->count() - 1, row);
    printingRows_.push_back(row);
  }
}

void ReviewQueueSheet::showCapture() {
  // The ticket is taken before the row is checked: even a row without a capture must make the
  // previous row's load stale, or that image would appear beside it.
  const auto ticket = captureGeneration_.next();
  const CardRow* row = current();
  auto placeholder = [this] {
    captureSpinner_->hide();
    captureBox_->setPixmap({});
    captureBox_->setText(QStringLiteral("No capture stored"));
    emit captureShown();
  };
  // The old image goes at once, so it is never seen beside the new row's text while the new one
  // loads.
  captureBox_->setText(QString());
  captureBox_->setPixmap({});
  if (!row || !row->thumbnailPath) return placeholder();
  captureSpinner_->show();
  loadCapture(row->thumbnailPath, services_->thumbnailsDir())
      .then(this, [this, ticket, placeholder](Capture capture) {
        if (!ticket.isCurrent()) return;  // another row is current by now
        if (capture.kind != Capture::Kind::image) return placeholder();
        captureSpinner_->hide();
        // Scaled to fit within 320 × 440 with its proportions kept: a 640 × 440 image becomes 320
        // × 220 and is centred by the label.
        captureBox_->setPixmap(QPixmap::fromImage(
            capture.image.scaled(kCaptureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        emit captureShown();
      });
}

// Brings the widgets in line with state_ and then emits stateChanged. It changes no state, so it
// can be called at any point, even halfway through a change, as the field handlers do while
// prepareRow() fills them in.
void ReviewQueueSheet::render() {
  const auto count = std::int64_t(state_.queue.size());
  const CardRow* row = current();
  counter_->setVisible(count > 0);
  // Passed the end the position stays at the count.
  counter_->setText(QStringLiteral("(%1 of %2)").arg(std::min(state_.index + 1, count)).arg(count));
  // The order of the tests matters: loading wins over a queue that has already arrived, and an
  // empty queue must be told apart from one whose end has been passed, since current() is null in
  // both.
  if (state_.loading)
    main_->setCurrentIndex(loadingPage);
  else if (count == 0)
    main_->setCurrentIndex(emptyPage);
  else if (row)
    main_->setCurrentIndex(rowPage);
  else
    main_->setCurrentIndex(endPage);

  // Without a current row the labels keep their old text, which is out of sight on the other
  // pages.
  if (row) {
    nameLabel_->setText(row->name.isEmpty() ? QStringLiteral("(no name read)") : row->name);
    parsedLabel_->setText(parsedText(*row));
    const bool raw = row->rawOcr && !row->rawOcr->isEmpty();
    rawLabel_->setVisible(raw);
    rawLabel_->setText(raw ? QStringLiteral("Raw OCR: ") + *row->rawOcr : QString());
    tryOcr_->setEnabled(!row->name.isEmpty() && row->name != QLatin1String("Unknown"));
  }
  lookup_->setEnabled(lookupEnabled());
  printingsSpinner_->setVisible(state_.loadingPrintings);
  noPrintings_->setVisible(state_.printings.empty() && !state_.loadingPrintings);
  delete_->setEnabled(!state_.working);
  skip_->setEnabled(!state_.working);
  // Needs a selection as well, while delete and skip also work on a row for which no printing was
  // found.
  use_->setEnabled(state_.selectedPrinting && !state_.working);
  errorLabel_->setVisible(state_.error.has_value());
  errorLabel_->setText(state_.error.value_or(QString()));
  statusLabel_->setVisible(state_.status.has_value());
  statusLabel_->setText(state_.status.value_or(QString()));
  emit stateChanged();
}

}  // namespace qm::sheets
