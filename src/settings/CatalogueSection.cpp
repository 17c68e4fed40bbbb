/*
 * Runs the catalogue actions around one shared working flag and redraws the section from its
 * member fields. An action sets the flag and its first status through begin, hands the blocking
 * work to runAsync, and ends in finish or fail. The workers capture handles to the fetcher and
 * metadata rather than touching the fields, which change in the callbacks. An import also posts
 * fractions back while it runs, and setProgress turns them into bar positions and captions. Its
 * result re-reads the stored metadata before the action counts as ended, so the rows are current
 * when the buttons return. loadMetadata itself neither checks nor sets the flag, so it can run
 * beside an action.
 */
#include "settings/CatalogueSection.h"

#include "catalogue/Backfiller.h"
#include "catalogue/BulkDataFetcher.h"
#include "catalogue/CatalogueImporter.h"
#include "database/AppMetadataStore.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "env/AppEnvironment.h"
#include "env/Async.h"
#include "settings/SettingsParts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qm::settings {

using design::EditorialColor;

// The bar (2 high, at most 400 wide: a surface track and the accent fill, never thinner
// than 2) and the caption in upper case.
class ProgressBlock : public QWidget {
 public:
  explicit ProgressBlock(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(6);
    bar_ = new Bar(this);
    caption_ = new design::EditorialLabel({}, design::editorialFont(10, design::FontWeight::Bold, {}, 2),
                                          EditorialColor::InkSecondary, this);
    caption_->setObjectName(QStringLiteral("progressCaption"));
    column->addWidget(bar_);
    column->addWidget(caption_);
  }
  // Stores the fraction before asking for a repaint, because paintEvent reads it later from the
  // bar. Upper case is applied only to the caption: the caller's status keeps its own case for the
  // closing line.
  void display(double progress, const QString& status) {
    bar_->progress = progress;
    bar_->update();
    caption_->setText(status.toUpper());
  }

 private:
  struct Bar : QWidget {
    explicit Bar(QWidget* parent) : QWidget(parent) {
      setFixedHeight(2);
      setMaximumWidth(400);
    }
    // Clamps the fraction before scaling, so out-of-range input can't draw past the track. At a
    // width of 400, a progress of 0.6 fills 240 pixels, while 0 still fills 2.
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), design::editorialColor(EditorialColor::Surface, this));
      const double fill = std::max(2.0, width() * std::clamp(progress, 0.0, 1.0));
      p.fillRect(QRectF(0, 0, fill, height()), design::editorialColor(EditorialColor::Accent, this));
    }
    double progress = 0;
  };
  Bar* bar_ = nullptr;
  design::EditorialLabel* caption_ = nullptr;
};

namespace {

// Wraps the child in a box that carries the top margin. The layout reparents the child to the box,
// so render hides the box and the gap above the text goes with it.
QWidget* padded(QWidget* child, int top, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, top, 0, 0);
  row->setSpacing(10);
  row->addWidget(child, 1);
  return box;
}

// The download's bytes fill 0.05 to 0.6; writing the records keeps the bar at 0.6.
double fractionOf(const CatalogueImporter::Progress& p) {
  if (p.phase == CatalogueImporter::Progress::Phase::writing) return 0.6;
  // An absent or zero total counts as no share, which avoids a division by zero and holds the bar
  // at 0.05. Half a download gives 0.05 + 0.55 * 0.5 = 0.325.
  const double share =
      p.total && *p.total > 0 ? std::clamp(double(p.done) / double(*p.total), 0.0, 1.0) : 0.0;
  // The cap keeps rounding in the sum from passing 0.6, the value that the writing phase reports.
  return std::min(0.6, 0.05 + 0.55 * share);
}

}  // namespace

CatalogueSection::CatalogueSection(app::AppEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  lastImportRow_ = new SettingsRow(QStringLiteral("Last imported"), {}, this);
  lastImportRow_->setObjectName(QStringLiteral("lastImportedRow"));
  versionRow_ = new SettingsRow(QStringLiteral("Snapshot version"), {}, this);
  versionRow_->setObjectName(QStringLiteral("snapshotVersionRow"));
  latestRow_ = new SettingsRow(QStringLiteral("Latest available"), {}, this);
  latestRow_->setObjectName(QStringLiteral("latestAvailableRow"));
  sizeRow_ = new SettingsRow(QStringLiteral("Remote download size"), {}, this);
  sizeRow_->setObjectName(QStringLiteral("downloadSizeRow"));
  for (QWidget* row : {static_cast<QWidget*>(lastImportRow_), static_cast<QWidget*>(versionRow_),
                       static_cast<QWidget*>(latestRow_), static_cast<QWidget*>(sizeRow_)})
    column->addWidget(row);

  message_ = new StatusTag(EditorialColor::Accent, {}, this);
  message_->setObjectName(QStringLiteral("snapshotMessage"));
  messageRow_ = padded(message_, 16, this);
  column->addWidget(messageRow_);

  progressBlock_ = new ProgressBlock(this);
  progressBlock_->setObjectName(QStringLiteral("catalogueProgress"));
  column->addWidget(progressBlock_);
  closing_ = new StatusTag(EditorialColor::InkSecondary, {}, this);
  closing_->setObjectName(QStringLiteral("catalogueStatus"));
  closingRow_ = padded(closing_, 16, this);
  column->addWidget(closingRow_);

  errorText_ = new StatusTag(EditorialColor::Accent, {}, this);
  errorText_->setObjectName(QStringLiteral("catalogueError"));
  errorRow_ = padded(errorText_, 12, this);
  column->addWidget(errorRow_);

  auto* actions = new QWidget(this);
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 24, 0, 0);
  row->setSpacing(24);
  check_ = new ActionButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Check for updates"), actions);
  check_->setObjectName(QStringLiteral("checkForUpdates"));
  import_ = new ActionButton(QStringLiteral("icloud.and.arrow.down"), QStringLiteral("Download & import now"),
                             actions);
  import_->setObjectName(QStringLiteral("downloadAndImport"));
  backfill_ =
      new ActionButton(QStringLiteral("wand.and.stars"), QStringLiteral("Backfill colors & types"), actions);
  backfill_->setObjectName(QStringLiteral("backfillColorsAndTypes"));
  backfill_->setToolTip(
      QStringLiteral("Re-pulls color identity and type line for cards that are missing them \u2014 "
                     "uses the Scryfall collection API, much faster than a full re-import."));
  row->addWidget(check_);
  row->addWidget(import_);
  row->addWidget(backfill_);
  row->addStretch(1);
  column->addWidget(actions);

  connect(check_, &QPushButton::clicked, this, &CatalogueSection::checkForSnapshot);
  connect(import_, &QPushButton::clicked, this, &CatalogueSection::downloadAndImport);
  connect(backfill_, &QPushButton::clicked, this, &CatalogueSection::runColorTypeBackfill);
  // Shows the empty state at once: "Never", a dash and the prompt to check. The stored metadata is
  // not read here; that takes a call to loadMetadata.
  render();
}

// Converts the instant to local time and cuts it to milliseconds. Month names and the clock style
// follow the default locale, while the order of the date parts and the word "at" are fixed, as in
// "Mar 5, 2024 at 2:07 PM".
QString CatalogueSection::lastImportText(const std::optional<Timestamp>& lastImport) {
  if (!lastImport) return QStringLiteral("Never");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(lastImport->time_since_epoch()).count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
  const QLocale locale;
  return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
         locale.toString(local.time(), QLocale::ShortFormat);
}

bool CatalogueSection::isNewerSnapshotAvailable(const std::optional<QString>& installed,
                                                const std::optional<QString>& offered) {
  if (!offered) return false;
  if (!installed) return true;
  // Composing first makes differently encoded but equivalent text compare equal. UCS-4 is used
  // because plain UTF-16 order would put surrogate pairs before U+E000 to U+FFFF. With
  // "2024-05-01" installed, "2024-05-02" is newer; an equal or earlier string is not.
  const QList<uint> a = installed->normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> b = offered->normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

QString CatalogueSection::sizeText(std::int64_t bytes) {
  char text[64];
  // For example, 1572864 bytes divided by 1048576 gives "1.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
  // snprintf follows LC_NUMERIC; the text always takes a point.
  return QString::fromLatin1(text).replace(u',', u'.');
}

// Rebuilds every visible part from the fields, so callers change the fields first and then call
// this. It emits changed each time, even when nothing differs.
void CatalogueSection::render() {
  lastImportRow_->setValue(lastImportText(lastImport_));
  versionRow_->setValue(lastRemoteUpdated_.value_or(QStringLiteral("\u2014")));
  latestRow_->setValue(liveRemoteUpdated_.value_or(QStringLiteral("Click \"Check for updates\"")));
  sizeRow_->setVisible(liveSizeBytes_.has_value());
  if (liveSizeBytes_) sizeRow_->setValue(sizeText(*liveSizeBytes_));
  if (isNewerSnapshotAvailable(lastRemoteUpdated_, liveRemoteUpdated_)) {
    message_->setColor(EditorialColor::Accent);
    message_->setText(QStringLiteral("A newer snapshot is available."));
    messageRow_->setVisible(true);
  } else if (liveRemoteUpdated_) {
    message_->setColor(EditorialColor::InkSecondary);
    message_->setText(QStringLiteral("You're up to date."));
    messageRow_->setVisible(true);
  } else {
    messageRow_->setVisible(false);
  }
  // The same status_ is the caption while an action runs and the closing line afterwards, so the
  // two are not shown together. Before the first action it is empty and the closing row stays
  // hidden.
  progressBlock_->setVisible(working_);
  progressBlock_->display(progress_, status_);
  closingRow_->setVisible(!working_ && !status_.isEmpty());
  closing_->setColor(error_ ? EditorialColor::Accent : EditorialColor::InkSecondary);
  closing_->setText(status_);
  errorRow_->setVisible(error_.has_value());
  errorText_->setText(error_.value_or(QString()));
  for (ActionButton* b : {check_, import_, backfill_}) b->setEnabled(!working_);
  emit changed();
}

void CatalogueSection::loadMetadata(std::function<void()> done) {
  auto metadata = env_.appMetadata();
  struct Loaded {
    std::optional<Timestamp> lastImport;
    std::optional<QString> version;
  };
  app::runAsync(
      this,
      [metadata] {
        Loaded loaded;
        // Each key has its own try block, so a failure on one still lets the other value through.
        // A failed read leaves its field empty, and that replaces whatever was shown before.
        try {
          loaded.lastImport = metadata->lastScryfallImportAt();
        } catch (...) {
        }
        try {
          loaded.version = metadata->value(QString::fromLatin1(AppMetadataStore::kLastRemoteUpdatedAtKey));
        } catch (...) {
        }
        return loaded;
      },
      [this, done](const Loaded& loaded) {
        lastImport_ = loaded.lastImport;
        lastRemoteUpdated_ = loaded.version;
        render();
        if (done) done();
      },
      [done](const app::Failure&) {
        // done must run here too: an import ends its action inside it, and without the call
        // working_ would stay set and the buttons disabled.
        if (done) done();
      });
}

// Clears the previous action's error but leaves progress_ alone. Callers check working_ first,
// since nothing here refuses a second action.
void CatalogueSection::begin(const QString& status) {
  working_ = true;
  status_ = status;
  error_.reset();
  render();
}

void CatalogueSection::finish(const QString& closingStatus) {
  status_ = closingStatus;
  if (backfillWaiting_) {
    // The waiting backfill starts now; the buttons stay disabled until it has ended.
    render();
    // Both flags must be cleared before the call. With working_ still set, the backfill would only
    // queue itself again and return; with backfillWaiting_ still set, its own finish would start
    // another run. idle is not emitted here, but when that backfill finishes.
    backfillWaiting_ = false;
    working_ = false;
    runColorTypeBackfill();
    return;
  }
  working_ = false;
  render();
  emit idle();
}

void CatalogueSection::fail(const QString& text) {
  // Set before finish, whose render shows the error row and picks the accent colour for the
  // closing line.
  error_ = text;
  finish(QStringLiteral("Failed."));
}

// Derives the caption from the fraction alone: 0.325 reads as downloading, exactly 0.6 as
// importing and 1.0 as done. Reaching 1.0 does not end the action; working_ stays set until
// finish.
void CatalogueSection::setProgress(double p) {
  progress_ = p;
  if (p < 0.6)
    status_ = QStringLiteral("Downloading\u2026");
  else if (p < 1.0)
    status_ = QStringLiteral("Importing into Postgres\u2026");
  else
    status_ = QStringLiteral("Done.");
  render();
}

void CatalogueSection::checkForSnapshot() {
  // A request made during another action is dropped here, not queued as a backfill is.
  if (working_) return;
  begin(QStringLiteral("Checking Scryfall\u2026"));
  BulkDataFetcher* fetcher = &env_.bulkFetcher();
  app::runAsync(
      this, [fetcher] { return fetcher->fetchDefaultCardsInfo(); },
      [this](const BulkDataFetcher::DefaultCardsInfo& info) {
        liveRemoteUpdated_ = info.updatedAt;
        liveSizeBytes_ = info.sizeBytes;
        finish(QStringLiteral("Done."));
      },
      [this](const app::Failure& f) { fail(f.text); });
}

void CatalogueSection::downloadAndImport() {
  if (working_) return;
  // Reset before begin, because begin renders and would otherwise show the bar where the last
  // import left it.
  progress_ = 0;
  begin(QStringLiteral("Downloading bulk data\u2026"));
  BulkDataFetcher* fetcher = &env_.bulkFetcher();
  auto metadata = env_.appMetadata();
  QPointer<CatalogueSection> self(this);
  // Progress is reported on the worker and applied here in order, before the result.
  auto post = [self](double p) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, p] {
          if (self) self->setProgress(p);
        },
        Qt::QueuedConnection);
  };
  app::runAsync(
      this,
      [fetcher, metadata, post] {
        // fractionOf never returns a negative value, so -1 guarantees that the first report is
        // posted. Later ones are posted only when the fraction changes: all reports of the writing
        // phase map to 0.6 and cause a single redraw.
        double last = -1;
        const CatalogueImporter::Outcome outcome =
            CatalogueImporter(*fetcher, *metadata).importCatalogue([&](const CatalogueImporter::Progress& p) {
              const double f = fractionOf(p);
              if (f != last) post(f);
              last = f;
            });
        // An import without records counts as a failure. The check comes before the final post, so
        // the caption doesn't reach "Done." in that case.
        if (outcome.records == 0) throw std::runtime_error(CatalogueImporter::kEmptyCatalogueText);
        post(1.0);
        return outcome;
      },
      [this](const CatalogueImporter::Outcome& outcome) {
        // Copied because the metadata read finishes after this callback has returned, when the
        // outcome reference may no longer be valid.
        const QString version = outcome.source.updatedAt;
        loadMetadata([this, version] {
          // The imported version also becomes the one on offer, so the message compares it with
          // the version just read from the metadata. finish then renders both.
          liveRemoteUpdated_ = version;
          finish(QStringLiteral("Done."));
        });
      },
      [this](const app::Failure& f) { fail(f.text); });
}

void CatalogueSection::runColorTypeBackfill() {
  if (working_) {
    // A flag and not a counter: several requests during one action lead to a single backfill,
    // which finish starts.
    backfillWaiting_ = true;
    return;
  }
  begin(QStringLiteral("Backfilling colors & types via Scryfall\u2026"));
  BulkDataFetcher* fetcher = &env_.bulkFetcher();
  app::runAsync(
      this, [fetcher] { return Backfiller(*fetcher).backfillColorsAndTypes(); },
      [this](std::int64_t count) {
        finish(count == 0 ? QStringLiteral("Already up to date.")
                          : QStringLiteral("Updated %1 cards.").arg(QString::number(count)));
      },
      [this](const app::Failure& f) { fail(f.text); });
}

}  // namespace qm::settings
