/*
 * Offers a dialog that turns a deck page's address or a pasted list into a stored deck. Edits and
 * mode changes end in refresh(), which derives the visible page, the button and the two message
 * rows from mode_, working_, status_ and error_. runImport() works in two detached steps, first
 * obtaining the deck and then storing it, with a return to the dialog between them. Closing the
 * dialog doesn't stop either step, so their callbacks test a QPointer before touching it, while
 * onImported is called regardless.
 */
#include "decks/screens/DeckImportSheet.h"

#include "database/DeckStore.h"
#include "decks/screens/DeckKit.h"
#include "decks/screens/Detached.h"
#include "decks/services/DeckImporter.h"
#include "design/AccentSpinner.h"
#include "design/EditorialLabel.h"
#include "design/EditorialMasthead.h"
#include "env/AppEnvironment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm::decks {

using design::EditorialColor;
using design::FontDesign;
using design::FontWeight;

namespace {
// Strips spaces and tabs from both ends; line breaks are not blanks here and stay. For a tab, a
// space, "ab" and a space, b stops at 2 and e at 4, which leaves "ab". If there are only blanks, b
// meets e and the result is empty.
QString blanksTrimmed(const QString& s) {
  int b = 0, e = int(s.size());
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.mid(b, e - b);
}

// The sheet is built under the palette it shows in, so its fixed colours are resolved then.
QString colorCss(EditorialColor c) {
  // Gives the colour as text for a style sheet, which won't follow a later change of palette by
  // itself.
  return design::editorialColor(c, design::appearanceOf(QPalette())).name();
}
}  // namespace

QString DeckImportSheet::modeLabel(Mode mode) {
  return mode == Mode::url ? QStringLiteral("From URL") : QStringLiteral("Paste list");
}

// Builds both input pages at once and switches between them later, so text typed in one mode
// survives a look at the other. The dialog deletes itself on closing, so callers must not keep a
// bare pointer to it.
DeckImportSheet::DeckImportSheet(app::AppEnvironment& env, std::function<void()> onImported, QWidget* parent)
    : QDialog(parent), env_(env), onImported_(std::move(onImported)) {
  setObjectName(QStringLiteral("deckImportSheet"));
  setWindowTitle(QStringLiteral("Import deck"));
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(560, 560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(0);

  auto* header = new QVBoxLayout;
  header->setSpacing(10);
  header->addWidget(new design::EditorialMasthead(QStringLiteral("Import deck")));
  header->addWidget(
      label(QStringLiteral("Add a deck"), 32, FontWeight::Heavy, EditorialColor::Ink, FontDesign::Serif));
  auto* kicker = new QHBoxLayout;
  kicker->setSpacing(10);
  auto* bar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent);
  bar->setFixedSize(24, 2);
  kicker->addWidget(bar);
  kicker->addWidget(label(QStringLiteral("ARCHIDEKT · MOXFIELD · PLAIN TEXT"), 9, FontWeight::Bold,
                          EditorialColor::InkSecondary, FontDesign::Default, 2.5));
  kicker->addStretch(1);
  header->addLayout(kicker);
  column->addLayout(header);
  column->addSpacing(24);

  // The mode switch: two exclusive buttons in one segmented row.
  auto* switcher = new QWidget;
  switcher->setMaximumWidth(320);
  auto* sw = new QHBoxLayout(switcher);
  sw->setContentsMargins(0, 0, 0, 0);
  sw->setSpacing(0);
  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  // The button ids are the Mode values themselves, which lets the idClicked handler below cast an
  // id straight back to a mode.
  for (Mode m : {Mode::url, Mode::text}) {
    auto* b = new QPushButton(modeLabel(m));
    b->setObjectName(m == Mode::url ? QStringLiteral("modeURL") : QStringLiteral("modeText"));
    b->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take the Enter key away from Import.
    b->setAutoDefault(false);
    b->setChecked(m == mode_);
    modes_->addButton(b, int(m));
    sw->addWidget(b);
  }
  switcher->setStyleSheet(
      QStringLiteral(
          "QPushButton { border: 1px solid %1; padding: 5px 12px; color: %2; background: transparent; }"
          "QPushButton:checked { border-color: %3; color: %3; background: %4; }")
          .arg(colorCss(EditorialColor::Rule), colorCss(EditorialColor::InkSecondary),
               colorCss(EditorialColor::Accent), colorCss(EditorialColor::Surface)));
  // idClicked reports clicks and not changes made in code, so the setChecked() inside setMode()
  // doesn't lead back here.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
  column->addWidget(switcher);
  column->addSpacing(24);

  // The order of the pages matters: refresh() selects index 0 for the address and 1 for the list.
  inputs_ = new QStackedWidget;
  auto* urlPage = new QWidget;
  auto* up = new QVBoxLayout(urlPage);
  up->setContentsMargins(0, 0, 0, 0);
  up->setSpacing(10);
  up->addWidget(label(QStringLiteral("DECK URL"), 10, FontWeight::Bold, EditorialColor::InkSecondary,
                      FontDesign::Default, 2.5));
  url_ = new QLineEdit;
  url_->setObjectName(QStringLiteral("urlField"));
  url_->setFont(design::editorialFont(14, FontWeight::Medium, FontDesign::Serif));
  url_->setFrame(false);
  url_->setPlaceholderText(QStringLiteral("https://archidekt.com/decks/…"));
  url_->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; padding: 8px 0; border-bottom: 1px solid %1; }")
          .arg(colorCss(EditorialColor::Rule)));
  up->addWidget(url_);
  auto* urlHint =
      label(QStringLiteral("Public Archidekt or Moxfield deck pages work — we hit their APIs read-only."), 11,
            FontWeight::Regular, EditorialColor::InkSecondary);
  urlHint->setWordWrap(true);
  up->addWidget(urlHint);
  up->addStretch(1);
  inputs_->addWidget(urlPage);

  auto* textPage = new QWidget;
  auto* tp = new QVBoxLayout(textPage);
  tp->setContentsMargins(0, 0, 0, 0);
  tp->setSpacing(10);
  auto* nameRow = new QHBoxLayout;
  nameRow->setContentsMargins(0, 0, 0, 6);
  nameRow->addWidget(label(QStringLiteral("DECK NAME"), 10, FontWeight::Bold, EditorialColor::InkSecondary,
                           FontDesign::Default, 2.5));
  deckName_ = new QLineEdit;
  deckName_->setObjectName(QStringLiteral("deckNameField"));
  deckName_->setFont(design::editorialFont(14, FontWeight::Semibold, FontDesign::Serif));
  deckName_->setFrame(false);
  deckName_->setPlaceholderText(QStringLiteral("My deck"));
  deckName_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  nameRow->addWidget(deckName_, 1);
  tp->addLayout(nameRow);
  auto* nameRule = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Rule);
  nameRule->setFixedHeight(1);
  tp->addWidget(nameRule);
  tp->addSpacing(8);
  tp->addWidget(label(QStringLiteral("DECK LIST"), 10, FontWeight::Bold, EditorialColor::InkSecondary,
                      FontDesign::Default, 2.5));
  list_ = new QPlainTextEdit;
  list_->setObjectName(QStringLiteral("listEditor"));
  list_->setFont(design::editorialFont(12, FontWeight::Regular, FontDesign::Monospaced));
  // 220 tall when the sheet has room; it gives way before the hint below is covered.
  list_->setMinimumHeight(96);
  list_->setMaximumHeight(220);
  list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Tab moves on to the next control instead of typing a tab, so the keyboard can leave the
  // editor.
  list_->setTabChangesFocus(true);
  list_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; }")
                           .arg(colorCss(EditorialColor::Surface), colorCss(EditorialColor::Ink),
                                colorCss(EditorialColor::Rule)));
  tp->addWidget(list_);
  // Our own fixed text, so Markdown is safe here.
  auto* listHint =
      new QLabel(QStringLiteral("One card per line: `4 Lightning Bolt (M11) 149`. Section headers "
                                "`Sideboard` and `Commander` are recognized."));
  listHint->setTextFormat(Qt::MarkdownText);
  listHint->setWordWrap(true);
  listHint->setFont(design::editorialFont(11));
  listHint->setForegroundRole(QPalette::PlaceholderText);
  tp->addWidget(listHint);
  inputs_->addWidget(textPage);
  column->addWidget(inputs_);
  column->addSpacing(32);

  // This row and the error row below are both in the layout from the start; refresh() shows or
  // hides them.
  statusRow_ = new QWidget;
  auto* sr = new QHBoxLayout(statusRow_);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(8);
  sr->addWidget(new design::AccentSpinner(14));
  statusText_ = label({}, 10, FontWeight::Bold, EditorialColor::InkSecondary, FontDesign::Default, 2);
  statusText_->setObjectName(QStringLiteral("statusText"));
  sr->addWidget(statusText_);
  sr->addStretch(1);
  column->addWidget(statusRow_);
  errorRow_ = new QWidget;
  auto* er = new QHBoxLayout(errorRow_);
  er->setContentsMargins(0, 0, 0, 0);
  er->setSpacing(10);
  auto* errBar = new design::EditorialShape(design::EditorialShape::Kind::Rectangle, EditorialColor::Accent);
  errBar->setFixedSize(3, 16);
  er->addWidget(errBar, 0, Qt::AlignTop);
  errorText_ = label({}, 11, FontWeight::Medium, EditorialColor::Accent);
  errorText_->setObjectName(QStringLiteral("errorText"));
  errorText_->setWordWrap(true);
  er->addWidget(errorText_, 1);
  column->addWidget(errorRow_);
  column->addStretch(1);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(QStringLiteral("CANCEL"));
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setFlat(true);
  cancel_->setAutoDefault(false);
  cancel_->setFont(design::editorialFont(11, FontWeight::Bold, FontDesign::Default, 2));
  // Closes the dialog but cancels nothing: an import that is already running still stores its deck
  // and reports it.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  import_ = new QPushButton(QStringLiteral("IMPORT"));
  import_->setObjectName(QStringLiteral("importButton"));
  import_->setDefault(true);
  import_->setFont(design::editorialFont(11, FontWeight::Bold, FontDesign::Default, 2.5));
  connect(import_, &QPushButton::clicked, this, &DeckImportSheet::runImport);
  buttons->addWidget(import_);
  column->addLayout(buttons);

  for (QLineEdit* e : {url_, deckName_}) connect(e, &QLineEdit::textChanged, this, &DeckImportSheet::refresh);
  connect(list_, &QPlainTextEdit::textChanged, this, &DeckImportSheet::refresh);
  // Comes last because it touches the stack, the button and both message rows, which must exist by
  // then.
  refresh();
}

// Checks the button as well, so a call from code leaves the switch and the page in agreement. The
// text of both pages and a shown error are left as they are.
void DeckImportSheet::setMode(Mode mode) {
  mode_ = mode;
  modes_->button(int(mode))->setChecked(true);
  refresh();
}

// Looks at the input of the current mode only; the deck name is optional and plays no part.
bool DeckImportSheet::canImport() const {
  const QString input = mode_ == Mode::url ? url_->text() : list_->toPlainText();
  return !blanksTrimmed(input).isEmpty();
}

// Brings the controls in line with the fields, so a method that changes one of them has to call
// this afterwards.
void DeckImportSheet::refresh() {
  inputs_->setCurrentIndex(mode_ == Mode::url ? 0 : 1);
  import_->setEnabled(canImport() && !working_);
  // The colour follows the input alone and not working_, so the button keeps its accent during an
  // import although it is disabled.
  const QString color = colorCss(canImport() ? EditorialColor::Accent : EditorialColor::InkTertiary);
  import_->setStyleSheet(
      QStringLiteral(
          "QPushButton { color: %1; border: 1px solid %1; padding: 10px 18px; background: transparent; }")
          .arg(color));
  statusRow_->setVisible(working_);
  statusText_->setText(status_.toUpper());
  errorRow_->setVisible(error_.has_value());
  errorText_->setText(error_.value_or(QString()));
  emit stateChanged();
}

void DeckImportSheet::setStatus(const QString& status) {
  status_ = status;
  refresh();
}

// Clearing working_ hides the status row and enables the button again, so the same input can be
// tried once more. The old status text remains but isn't visible.
void DeckImportSheet::fail(const QString& text) {
  error_ = text;
  working_ = false;
  refresh();
}

// Starts an import from the current mode's input. The guard repeats the button's own condition,
// which keeps a direct call from starting a second import beside a running one.
void DeckImportSheet::runImport() {
  if (!canImport() || working_) return;
  // Set before setStatus(), whose refresh() reads the flag to show the status row and disable the
  // button.
  working_ = true;
  error_.reset();
  setStatus(QStringLiteral("Fetching…"));

  QPointer<DeckImportSheet> self(this);
  // The callback and the store are copied out of the dialog, since the later steps may run after
  // it has been deleted.
  auto onImported = onImported_;
  auto store = env_.deckStore();
  // Serves both steps. Without the dialog a failure is dropped, as there is no place left to show
  // it.
  auto failed = [self](const app::Failure& f) {
    if (self) self->fail(f.text);
  };
  // Stores the deck; runs on without the sheet.
  auto store_ = [self, onImported, store, failed](ImportResult result) {
    if (self) self->setStatus(QStringLiteral("Resolving %1 cards…").arg(result.cards.size()));
    runDetached(
        [store, result] {
          // The deck comes first because its new id is needed to attach the cards.
          const auto id = store->createDeck(result.name, result.format, result.source, result.sourceURL);
          store->replaceCards(id, result.cards);
        },
        [self, onImported] {
          // The list is told before the dialog closes, and also if it is closed already. The
          // dialog is tested only afterwards, because the callback could have closed it.
          if (onImported) onImported();
          if (self) {
            self->working_ = false;
            self->accept();
          }
        },
        failed);
  };
  if (mode_ == Mode::url) {
    const QString from = url_->text();
    // The reference is to the environment's client and not to anything in the dialog, so the
    // client has to live until the worker ends; the endpoints are copied.
    const http::HttpClient& http = env_.http();
    const http::Endpoints endpoints = env_.endpoints();
    runDetached([&http, endpoints, from] { return DeckImporter(http, endpoints).importDeck(from); }, store_,
                failed);
  } else {
    // Trimming serves the test only. A name of nothing but blanks becomes "Imported deck", while
    // another name is passed on exactly as typed, outer blanks included.
    const QString name =
        blanksTrimmed(deckName_->text()).isEmpty() ? QStringLiteral("Imported deck") : deckName_->text();
    // Read here, before the worker starts, because widgets may be used on the GUI thread only.
    const QString text = list_->toPlainText();
    runDetached([text, name] { return DeckImporter::importPlainText(text, name); }, store_, failed);
  }
}

}  // namespace qm::decks
