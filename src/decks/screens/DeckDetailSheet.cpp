/*
 * Drives the inspector of one deck: it loads the data, runs the writes and rebuilds the visible
 * column after each change. load() reads the coverage first, then startChildren() sends out the
 * reads that depend on it, and finishLoad() runs once the last of them has reported. Each step
 * stores its result in state_ and calls refresh(), which replaces the whole column, so no widget
 * in the column is updated in place. Writes go through runDetached with copies of what they need
 * and a QPointer to the sheet, because the sheet may be gone when they end. After a successful
 * re-fetch or copy the outcome is shown only once a reload has finished, through the callbacks
 * queued in waiters_.
 */
#include "decks/screens/DeckDetailSheet.h"

#include "catalogue/ScryfallAPI.h"
#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/DeckStore.h"
#include "decks/screens/Detached.h"
#include "decks/services/DeckImporter.h"
#include "env/AppEnvironment.h"
#include "platform/http/HttpClient.h"

#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qm::decks {

// A null pageOpener falls back to the desktop one, so the rest of the class uses the pointer
// without a test. No load starts here; the column is built from the empty default state until
// start() or load() is called.
DeckDetailSheet::DeckDetailSheet(Deck deck, app::AppEnvironment& env, Actions actions,
                                 std::shared_ptr<PageOpener> pageOpener, QWidget* parent)
    : QWidget(parent),
      deck_(std::move(deck)),
      env_(env),
      actions_(std::move(actions)),
      pageOpener_(pageOpener ? std::move(pageOpener) : desktopPageOpener()) {
  setObjectName(QStringLiteral("deckDetailSheet"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->addWidget(scroll_);
  // Needs scroll_ in place, since refresh() reads its scroll bar and puts the new column into it.
  refresh();
}

DeckDetailSheet::~DeckDetailSheet() {
  // Writes waiting for a reload still finish their report to the list.
  auto waiters = std::move(waiters_);
  // The flag is needed beside the QPointer the callbacks hold: a QPointer is cleared only in the
  // base class destructors, so at this point it still looks valid although the sheet is already
  // going away.
  for (auto& w : waiters) w(false);
}

// Fades the sheet in after its first load, whether or not that load succeeded, since failed reads
// end a load too.
void DeckDetailSheet::start() {
  state_.revealed = false;
  // Hidden and 8 lower until the first load has ended.
  layout()->setContentsMargins(0, 8, 0, 0);
  fade_ = new QGraphicsOpacityEffect(this);
  fade_->setOpacity(0);
  setGraphicsEffect(fade_);
  emit revealedChanged(false);
  QPointer<DeckDetailSheet> self(this);
  // May be called with false from the destructor, in which case nothing of the sheet may be
  // touched.
  load([self](bool alive) {
    if (!alive || !self) return;
    self->state_.revealed = true;
    emit self->revealedChanged(true);
    auto* a = new QPropertyAnimation(self->fade_, "opacity", self);
    a->setDuration(500);
    a->setEasingCurve(QEasingCurve::OutCubic);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    // The effect only serves the fade; without it the column scrolls at full speed.
    connect(a, &QAbstractAnimation::finished, self, [self] {
      if (self) self->setGraphicsEffect(nullptr);
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
    // Runs in step with the fade, moving the top margin from 8 to 0. OutCubic covers most of the
    // way early: at 250 of 500 ms the progress is 0.875, so the opacity is 0.875 and the margin is
    // already down to 1.
    auto* rise = new QVariantAnimation(self);
    rise->setDuration(500);
    rise->setEasingCurve(QEasingCurve::OutCubic);
    rise->setStartValue(8);
    rise->setEndValue(0);
    connect(rise, &QVariantAnimation::valueChanged, self,
            [self](const QVariant& v) { self->layout()->setContentsMargins(0, v.toInt(), 0, 0); });
    rise->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// Calls may overlap. Each one takes a new ticket, and its callback joins the shared waiters_ list,
// so callers of an overtaken load are answered when the newer one finishes.
void DeckDetailSheet::load(std::function<void(bool)> done) {
  if (done) waiters_.push_back(std::move(done));
  state_.loading = true;
  auto ticket = coverageLoads_.next();
  auto store = env_.deckStore();
  const auto id = deck_.id;
  app::runAsync(
      this, ticket, [store, id] { return store->coverage(id); },
      [this, ticket](DeckCoverage coverage) {
        state_.coverage = std::move(coverage);
        startChildren(ticket);
      },
      [this, ticket](const app::Failure&) {
        // A failed read empties the coverage but still goes on to the children; otherwise the load
        // would never end and its waiters would hang.
        state_.coverage = DeckCoverage{};
        startChildren(ticket);
      });
}

// Counts the children down to the end of the load. The full count is set before the first child
// starts, so children that return at once can't bring it to zero early. Each child must therefore
// call its callback exactly once on each path, early returns included.
void DeckDetailSheet::startChildren(app::LoadGeneration::Ticket ticket) {
  // Combos are left out when a result is held or a query is already running. After a failed query
  // both are unset, so the next load asks again.
  const bool combos = !state_.comboResult && !state_.combosLoading;
  auto pending = std::make_shared<int>(combos ? 4 : 3);
  auto child = [this, pending, ticket] {
    // An overtaken load still counts down, but its ticket is no longer current and it ends without
    // a report.
    if (--*pending == 0 && ticket.isCurrent()) finishLoad();
  };
  refresh();
  loadEnrichment(child);
  loadOwnedNames(child);
  loadUpgrades(child);
  if (combos) loadCombos(child);
}

void DeckDetailSheet::finishLoad() {
  state_.loading = false;
  refresh();
  emit loaded();
  // The list is moved out before the calls, so a waiter that starts another load() adds to a fresh
  // list and not to the one being walked.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& w : waiters) w(true);
}

void DeckDetailSheet::loadEnrichment(Child done) {
  // A request that is already running is not waited for; this load may end before its reply
  // arrives.
  if (state_.enrichmentLoading) return done();
  // Only what no reply has answered yet, so lines a re-fetch adds still get their data.
  const auto ids = missingPrintings(state_.coverage, state_.enrichment, askedPrintings_);
  if (ids.empty()) return done();
  state_.enrichmentLoading = true;
  refresh();
  const ScryfallAPI* api = &env_.scryfallAPI();
  app::runAsync(
      this, [api, ids] { return api->collection(ids); },
      [this, ids, done](std::vector<ScryfallAPI::Card> cards) {
        for (auto& c : cards) state_.enrichment[c.id] = std::move(c);
        // Each requested id is noted, even if the reply had no card for it, so unknown printings
        // aren't requested on each load. A failure notes nothing, which leaves the ids open for
        // the next load.
        for (const QUuid& id : ids) askedPrintings_.insert(id);
        state_.enrichmentLoading = false;
        refresh();
        done();
      },
      [this, done](const app::Failure&) {
        state_.enrichmentLoading = false;
        refresh();
        done();
      });
}

// An empty set counts as not yet loaded and is read again on the next load; a non-empty one is
// kept. A failure shows no error and just ends this child.
void DeckDetailSheet::loadOwnedNames(Child done) {
  if (!state_.ownedNames.isEmpty()) return done();
  auto store = env_.cardStore();
  app::runAsync(
      this, [store] { return store->ownedNames(); },
      [this, done](QSet<QString> names) {
        state_.ownedNames = std::move(names);
        refresh();
        done();
      },
      [done](const app::Failure&) { done(); });
}

void DeckDetailSheet::loadUpgrades(Child done) {
  if (state_.upgradesPage || state_.upgradesLoading) return done();
  // Takes the first commander line only, so a deck with two commanders gets the page of the one
  // listed first. This reads the coverage, which is why it can't run before that has arrived.
  auto commander =
      std::find_if(state_.coverage.lines.begin(), state_.coverage.lines.end(),
                   [](const DeckCoverage::Line& l) { return l.card.board == DeckBoard::commander; });
  if (commander == state_.coverage.lines.end() || commander->card.name.isEmpty()) return done();
  state_.upgradesLoading = true;
  state_.upgradesError.reset();
  refresh();
  const http::HttpClient* http = &env_.http();
  const http::Endpoints endpoints = env_.endpoints();
  const QString name = commander->card.name;
  app::runAsync(
      this, [http, endpoints, name] { return EDHRECAPI(*http, endpoints).commanderPageNamed(name); },
      [this, done](EDHRECAPI::CommanderPage page) {
        state_.upgradesPage = std::move(page);
        state_.upgradesLoading = false;
        refresh();
        done();
      },
      [this, done](const app::Failure& f) {
        state_.upgradesError = f.text;
        state_.upgradesLoading = false;
        refresh();
        done();
      });
}

// Also runs outside a load, from requeryCombos() with an empty callback, hence the tests before
// each call of done.
void DeckDetailSheet::loadCombos(Child done) {
  state_.combosLoading = true;
  state_.combosError.reset();
  auto [main, commanders] = comboRequestNames(state_.coverage);
  if (main.isEmpty() && commanders.isEmpty()) {
    state_.combosLoading = false;
    refresh();
    if (done) done();
    return;
  }
  refresh();
  const http::HttpClient* http = &env_.http();
  const http::Endpoints endpoints = env_.endpoints();
  // The two names come from a structured binding and are captured by explicit copies, as a plain
  // capture of such names isn't allowed before C++20.
  app::runAsync(
      this,
      [http, endpoints, main = main, commanders = commanders] {
        return CommanderSpellbookAPI(*http, endpoints).findMyCombos(main, commanders);
      },
      [this, done](CommanderSpellbookAPI::FindResult result) {
        state_.comboResult = std::move(result);
        state_.combosLoading = false;
        refresh();
        if (done) done();
      },
      [this, done](const app::Failure& f) {
        state_.combosError = f.text;
        state_.combosLoading = false;
        refresh();
        if (done) done();
      });
}

// The old result is dropped first, so a failed query leaves an error and no outdated combos. A
// load() started meanwhile sees combosLoading and doesn't query a second time.
void DeckDetailSheet::requeryCombos() {
  if (state_.combosLoading) return;
  state_.comboResult.reset();
  loadCombos({});
}

void DeckDetailSheet::toggleCombos() {
  state_.combosExpanded = !state_.combosExpanded;
  refresh();
}

void DeckDetailSheet::toggleUpgrades() {
  state_.upgradesExpanded = !state_.upgradesExpanded;
  refresh();
}

void DeckDetailSheet::refetchFromSource() {
  if (!canRefetch(deck_) || state_.syncing) return;
  state_.syncing = true;
  state_.error.reset();
  refresh();
  QPointer<DeckDetailSheet> self(this);
  auto store = env_.deckStore();
  const http::HttpClient* http = &env_.http();
  const http::Endpoints endpoints = env_.endpoints();
  const Deck deck = deck_;
  auto onChanged = actions_.onChanged;
  runDetached(
      [store, http, endpoints, deck] {
        // The download comes before both store calls, so if it throws, the stored deck is
        // untouched. The worker dereferences sourceURL and relies on canRefetch() having passed.
        const ImportResult result = DeckImporter(*http, endpoints).importDeck(*deck.sourceURL);
        store->updateDeck(deck.id, result.name, result.format);
        store->replaceCards(deck.id, result.cards);
        return result.cards.size();
      },
      [self, onChanged, source = deck.source](std::size_t entries) {
        // onChanged comes first and runs even without the sheet. The sheet is tested after it,
        // because the callback may itself have closed the inspector. syncing stays set until the
        // reload has ended, which keeps a second re-fetch out.
        auto report = [self, onChanged, source, entries](bool alive) {
          if (onChanged) onChanged();
          if (!alive || !self) return;
          self->state_.syncStatus = syncStatusText(entries, source);
          self->state_.syncing = false;
          self->refresh();
        };
        if (self)
          self->load(report);
        else
          report(false);
      },
      [self](const app::Failure& f) {
        if (!self) return;
        self->state_.error = f.text;
        self->state_.syncing = false;
        self->refresh();
      });
}

void DeckDetailSheet::materializeIntoLocation() {
  if (state_.materializing) return;
  state_.materializing = true;
  state_.materializeStatus.reset();
  state_.error.reset();
  refresh();
  QPointer<DeckDetailSheet> self(this);
  auto boxes = env_.boxStore();
  auto decks = env_.deckStore();
  const Deck deck = deck_;
  auto onChanged = actions_.onChanged;
  runDetached(
      [boxes, decks, deck] {
        // The copies go into the first box that has the deck's exact name; a new box is created
        // only if there is none.
        std::optional<std::int64_t> boxID;
        for (const Box& b : boxes->listBoxes())
          if (b.name == deck.name) {
            boxID = b.id;
            break;
          }
        if (!boxID) boxID = boxes->createBox(deck.name);
        return decks->materialize(deck.id, *boxID);
      },
      [self, onChanged, name = deck.name](DeckStore::MaterializeResult result) {
        auto report = [self, onChanged, result, name](bool alive) {
          if (alive && self) self->state_.materializeStatus = materializeOutcome(result, name);
          if (onChanged) onChanged();
          if (!alive || !self) return;
          self->state_.materializing = false;
          self->refresh();
        };
        if (self)
          self->load(report);
        else
          report(false);
      },
      [self](const app::Failure& f) {
        if (!self) return;
        self->state_.error = f.text;
        self->state_.materializing = false;
        self->refresh();
      });
}

void DeckDetailSheet::confirmDelete() {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete this deck?"),
                              QStringLiteral("Delete this deck?"), QMessageBox::NoButton, this);
  box->setObjectName(QStringLiteral("deleteConfirm"));
  box->setInformativeText(
      QStringLiteral("This removes the deck from your library. The action can't be undone."));
  box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  QPushButton* del = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Compares with the Delete button itself, so Cancel or closing the box by other means does
  // nothing. open() returns at once, which is why the answer arrives here.
  connect(box, &QMessageBox::buttonClicked, this, [this, del](QAbstractButton* clicked) {
    if (clicked == del) deleteDeck();
  });
  box->open();
}

void DeckDetailSheet::deleteDeck() {
  QPointer<DeckDetailSheet> self(this);
  auto store = env_.deckStore();
  const auto id = deck_.id;
  // The success callback uses its own copy of the actions and not the sheet, so the list hears of
  // the deletion even if the inspector is closed. onChanged runs before onClose.
  runDetached([store, id] { store->deleteDeck(id); },
              [actions = actions_] {
                if (actions.onChanged) actions.onChanged();
                if (actions.onClose) actions.onClose();
              },
              [self](const app::Failure& f) {
                if (!self) return;
                self->state_.error = f.text;
                self->refresh();
              });
}

// Runs on each refresh() and returns at once while the hero card is unchanged. That also ends the
// cycle in which an arriving image calls refresh() and so comes back here.
void DeckDetailSheet::fetchArt() {
  const auto id = heroScryfallID(state_.coverage);
  if (id == artId_) return;
  // Set before the request and kept if it fails, so a missing image isn't requested again on each
  // rebuild.
  artId_ = id;
  art_ = QPixmap();
  // Taken before the null test, so an image still on its way for the former card is outdated even
  // when there is no new card to load.
  auto ticket = artLoads_.next();
  if (!id) return;
  const http::HttpClient* http = &env_.http();
  const QUrl url = heroImageURL(env_.endpoints().scryfallAPIBaseURL, *id);
  app::runAsync(
      this, ticket,
      [http, url] {
        const auto reply = http->get(url);
        if (reply.status < 200 || reply.status > 299) return QImage();
        return QImage::fromData(reply.body);
      },
      [this](QImage image) {
        if (image.isNull()) return;
        // The worker decodes to a QImage; the QPixmap is made here because pixmaps belong to the
        // GUI thread.
        art_ = QPixmap::fromImage(std::move(image));
        refresh();
      },
      [](const app::Failure&) {});
}

// Replaces the whole column. The old one is deleted later and not at once, since the call often
// comes from a click on a widget inside it, whose handler is still running.
void DeckDetailSheet::refresh() {
  fetchArt();
  const int scrolled = scroll_->verticalScrollBar()->value();
  QWidget* old = scroll_->takeWidget();
  if (old) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(buildContent());
  // Put off to the next turn of the event loop: until the new column has been laid out, the scroll
  // bar's range may be too short and would clamp the position.
  QTimer::singleShot(0, scroll_, [s = QPointer<QScrollArea>(scroll_), scrolled] {
    if (s) s->verticalScrollBar()->setValue(scrolled);
  });
  emit stateChanged();
}

}  // namespace qm::decks
