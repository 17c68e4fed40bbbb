#include "env/AppEnvironment.h"

#include "catalogue/Backfiller.h"
#include "catalogue/BulkDataFetcher.h"
#include "catalogue/ManaSymbolCache.h"
#include "catalogue/ScryfallAPI.h"
#include "catalogue/ScryfallIndex.h"
#include "database/AppMetadataStore.h"
#include "database/BoxStore.h"
#include "database/CardStore.h"
#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/DeckStore.h"
#include "database/Migrator.h"
#include "env/ErrorText.h"
#include "platform/WhenFinished.h"
#include "platform/http/HttpClient.h"
#include "platform/preferences/Preferences.h"
#include "platform/secrets/KeychainSecretStore.h"
#include "recognition/FrameProcessor.h"
#include "recognition/PendingBatch.h"
#include "sync/LocalCache.h"
#include "sync/SyncAccount.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcBoot, "boot")

namespace qm::app {

namespace {
// The issue tracker the Help menu opens unless the "issueTrackerURL" preference names another.
constexpr const char* kIssueTrackerURL = "https://quiremark.app/issues";
}  // namespace

struct AppEnvironment::BootResult {
  Phase phase;
  std::optional<std::int64_t> unassignedBoxId;
  bool backfillSetNames = false;
  bool backfillColorsAndTypes = false;
};

std::optional<AppEnvironment::AppTab> AppEnvironment::tabFromRaw(int raw) {
  if (raw < 0 || raw > 5) return std::nullopt;
  return static_cast<AppTab>(raw);
}

AppEnvironment::AppEnvironment() : AppEnvironment(Options{}) {}

AppEnvironment::AppEnvironment(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), http_(std::make_shared<http::HttpClient>()) {
  qRegisterMetaType<Phase>();
  if (!options_.loadConfig) options_.loadConfig = &DatabaseConfig::load;
  if (options_.migrationsFolder.isEmpty()) options_.migrationsFolder = Migrator::bundledFolder();
  // Construction order matters to nobody's correctness but is kept fixed: the batch first,
  // then the database and the stores that share it.
  pendingBatch_ = std::make_unique<PendingBatch>();
  preferences_ =
      std::make_shared<Preferences>(Preferences::Defaults{options_.endpoints.defaultQuiremarkServerURL,
                                                          QString::fromLatin1(kIssueTrackerURL)},
                                    options_.preferencesFile);
  secrets_ = options_.secrets ? options_.secrets
                              : std::make_shared<KeychainSecretStore>(QStringLiteral("Quiremark"));
  syncAccount_ = std::make_unique<SyncAccount>(*secrets_, *preferences_);
  database_ = std::make_shared<Database>(options_.loadConfig());
  boxStore_ = std::make_shared<BoxStore>(database_);
  migrator_ = std::make_shared<Migrator>(database_, options_.migrationsFolder);
  cardStore_ = std::make_shared<CardStore>(database_, boxStore_);
  scryfallIndex_ = std::make_shared<ScryfallIndex>(database_);
  bulkFetcher_ = std::make_shared<BulkDataFetcher>(*database_, *http_, options_.endpoints,
                                                   BulkDataFetcher::fromPreferences(*preferences_));
  frameProcessor_ = std::make_shared<FrameProcessor>(scryfallIndex_);
  appMetadata_ = std::make_shared<AppMetadataStore>(database_);
  deckStore_ = std::make_shared<DeckStore>(database_);
  scryfallAPI_ = std::make_unique<ScryfallAPI>(*http_, options_.endpoints);
  connect(pendingBatch_.get(), &PendingBatch::changed, this, &AppEnvironment::changed);

  // A backfill runs on after start-up and may outlive this object, so it holds what the
  // fetcher refers to. Nothing of it is shown: a failure waits for the next start-up.
  auto backfill = [](auto run) {
    return [run](AppEnvironment& env) {
      (void)QtConcurrent::run([fetcher = env.bulkFetcher_, database = env.database_, http = env.http_, run] {
        try {
          run(Backfiller(*fetcher));
        } catch (...) {
        }
      });
    };
  };
  if (!options_.backfillSetNames)
    options_.backfillSetNames = backfill([](const Backfiller& b) { b.backfillSetNames(); });
  if (!options_.backfillColorsAndTypes)
    options_.backfillColorsAndTypes = backfill([](const Backfiller& b) { b.backfillColorsAndTypes(); });
}

LocalCache& AppEnvironment::localCache() {
  std::lock_guard lock(localCacheMutex_);
  if (!localCache_)
    localCache_ = std::make_unique<LocalCache>(options_.localCachePath.isEmpty() ? LocalCache::defaultPath()
                                                                                 : options_.localCachePath);
  return *localCache_;
}

ManaSymbolCache& AppEnvironment::manaSymbols() {
  if (!manaSymbols_) manaSymbols_ = std::make_unique<ManaSymbolCache>(*scryfallAPI_, *http_);
  return *manaSymbols_;
}

AppEnvironment::~AppEnvironment() {
  // A start-up run still on a worker holds its own references to what it uses.
}

void AppEnvironment::setSelectedTab(AppTab tab) {
  if (tab == selectedTab_) return;
  selectedTab_ = tab;
  emit selectedTabChanged(tab);
  emit changed();
}

void AppEnvironment::setPhase(Phase phase) {
  phase_ = std::move(phase);
  emit phaseChanged(phase_);
  emit changed();
}

AppEnvironment::BootResult AppEnvironment::runBootstrap(Options options, std::shared_ptr<Database> database,
                                                        std::shared_ptr<Migrator> migrator,
                                                        std::shared_ptr<BoxStore> boxStore) {
  BootResult r;
  std::optional<QString> ignoredFile;
  try {
    // The file is read again on every run: an edited file decides which database is
    // checked and created, while the stores keep the settings read at launch.
    const DatabaseConfig config = options.loadConfig();
    ignoredFile = config.ignoredFile;
    Database::ensureDatabaseExists(config);
    database->ping();
    migrator->migrate();
    r.unassignedBoxId = boxStore->unassignedBoxId();

    auto client = database->client();
    auto any = [&](const char* sql) { return !client->query(lcBoot, sql).empty(); };
    if (!any("SELECT 1 FROM scryfall_cards LIMIT 1")) {
      r.phase = Phase::needsScryfallImport();
      return r;
    }
    r.phase = Phase::ready();
    r.backfillSetNames = any("SELECT 1 FROM scryfall_cards WHERE set_name IS NULL OR set_name = '' LIMIT 1");
    r.backfillColorsAndTypes =
        any("SELECT 1 FROM scryfall_cards WHERE color_identity IS NULL OR type_line IS NULL LIMIT 1");
  } catch (...) {
    QString text = userText(std::current_exception());
    // The defaults stood in for a file the user wrote: the failure alone would mislead.
    if (ignoredFile) text += QLatin1Char('\n') + *ignoredFile;
    r.phase = Phase::error(text);
  }
  return r;
}

void AppEnvironment::apply(const BootResult& result) {
  if (result.unassignedBoxId && *result.unassignedBoxId != unassignedBoxId_) {
    unassignedBoxId_ = *result.unassignedBoxId;
    emit unassignedBoxIdChanged(unassignedBoxId_);
  }
  setPhase(result.phase);
  if (result.backfillSetNames && options_.backfillSetNames) options_.backfillSetNames(*this);
  if (result.backfillColorsAndTypes && options_.backfillColorsAndTypes)
    options_.backfillColorsAndTypes(*this);
}

QFuture<void> AppEnvironment::bootstrap() {
  if (running_ && !running_->isFinished()) return *running_;
  // The returned future finishes once the result is applied; one dropped with this object
  // finishes as canceled.
  auto applied = std::make_shared<QPromise<void>>();
  applied->start();
  running_ = applied->future();
  whenFinished(this,
               QtConcurrent::run(&AppEnvironment::runBootstrap, options_, database_, migrator_, boxStore_),
               [this, applied](QFuture<BootResult> r) {
                 apply(r.result());
                 applied->finish();
               });
  return *running_;
}

}  // namespace qm::app
