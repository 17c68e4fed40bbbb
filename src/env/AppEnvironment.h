#pragma once

#include "env/AppNotifications.h"
#include "platform/http/Endpoints.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Screens include the headers of the stores they call; this one only names them, so a
// screen that never scans does not compile the recognition pipeline's headers.
namespace qm {
class AppMetadataStore;
class BoxStore;
class BulkDataFetcher;
class CardStore;
class Database;
struct DatabaseConfig;
class DeckStore;
class FrameProcessor;
class LocalCache;
class ManaSymbolCache;
class Migrator;
class PendingBatch;
class Preferences;
class ScryfallAPI;
class ScryfallIndex;
class SecretStore;
class SyncAccount;
namespace http {
class HttpClient;
}
}  // namespace qm

namespace qm::app {

// The one application-wide object: owns the database, every store and the scanning objects
// for the life of the process, publishes the start-up phase and the selected tab, and runs
// start-up. Lives on the GUI thread; every database step of start-up runs on a worker.
class AppEnvironment : public QObject {
  Q_OBJECT
 public:
  struct Phase {
    enum class Kind { loading, needsScryfallImport, ready, error };
    Kind kind = Kind::loading;
    QString text;  // the failure's text for `error`

    static Phase loading() { return {}; }
    static Phase needsScryfallImport() { return {Kind::needsScryfallImport, {}}; }
    static Phase ready() { return {Kind::ready, {}}; }
    static Phase error(QString text) { return {Kind::error, std::move(text)}; }
    bool operator==(const Phase&) const = default;
  };

  enum class AppTab { scan = 0, library = 1, locations = 2, decks = 3, stats = 4, settings = 5 };
  // The tab of a raw value, or nothing for values outside 0…5.
  static std::optional<AppTab> tabFromRaw(int raw);

  // What tests replace: where the configuration comes from, the migration files, the web
  // addresses, and the backfills start-up launches.
  struct Options {
    // Empty: the configuration file of the user's data folder.
    std::function<DatabaseConfig()> loadConfig;
    // Empty: the migrations bundled with the program.
    QString migrationsFolder;
    http::Endpoints endpoints;
    // Both default to the catalogue backfills, run on the thread pool with failures dropped.
    std::function<void(AppEnvironment&)> backfillSetNames;
    std::function<void(AppEnvironment&)> backfillColorsAndTypes;
    // Empty: the user's own settings. Tests name a file of their own.
    QString preferencesFile;
    // Null: the system keychain.
    std::shared_ptr<SecretStore> secrets;
    // Empty: the offline sync cache's default path.
    QString localCachePath;
  };

  AppEnvironment();
  explicit AppEnvironment(Options options, QObject* parent = nullptr);
  ~AppEnvironment() override;

  const Phase& phase() const { return phase_; }
  std::int64_t unassignedBoxId() const { return unassignedBoxId_; }
  AppTab selectedTab() const { return selectedTab_; }
  void setSelectedTab(AppTab tab);

  // Runs start-up; the returned future finishes once the new phase is set. A run asked for
  // while one is going joins it instead of starting a second.
  QFuture<void> bootstrap();

  PendingBatch& pendingBatch() { return *pendingBatch_; }
  // The user defaults; every reader goes through this one object.
  Preferences& preferences() { return *preferences_; }
  // The sync account: session token in the keychain, user id and push cursor.
  SyncAccount& syncAccount() { return *syncAccount_; }
  AppNotifications& notifications() { return notifications_; }
  const http::HttpClient& http() const { return *http_; }
  const http::Endpoints& endpoints() const { return options_.endpoints; }
  const std::shared_ptr<Database>& database() const { return database_; }
  Migrator& migrator() { return *migrator_; }
  const std::shared_ptr<BoxStore>& boxStore() const { return boxStore_; }
  const std::shared_ptr<CardStore>& cardStore() const { return cardStore_; }
  const std::shared_ptr<ScryfallIndex>& scryfallIndex() const { return scryfallIndex_; }
  BulkDataFetcher& bulkFetcher() { return *bulkFetcher_; }
  const std::shared_ptr<FrameProcessor>& frameProcessor() const { return frameProcessor_; }
  const ScryfallAPI& scryfallAPI() const { return *scryfallAPI_; }
  // Built on first use: its first use starts loading the symbol files.
  ManaSymbolCache& manaSymbols();
  const std::shared_ptr<AppMetadataStore>& appMetadata() const { return appMetadata_; }
  const std::shared_ptr<DeckStore>& deckStore() const { return deckStore_; }
  // The offline sync cache, opened at its default path on first use. A failure is thrown
  // and nothing is kept, so the next use tries again. Opening blocks: call it on a worker.
  LocalCache& localCache();

 signals:
  void phaseChanged(const qm::app::AppEnvironment::Phase& phase);
  void unassignedBoxIdChanged(std::int64_t id);
  void selectedTabChanged(qm::app::AppEnvironment::AppTab tab);
  // Any change of the environment, including every change of the pending batch.
  void changed();

 private:
  struct BootResult;
  static BootResult runBootstrap(Options options, std::shared_ptr<Database> database,
                                 std::shared_ptr<Migrator> migrator, std::shared_ptr<BoxStore> boxStore);
  void apply(const BootResult& result);
  void setPhase(Phase phase);

  Options options_;
  Phase phase_;
  std::int64_t unassignedBoxId_ = 0;
  AppTab selectedTab_ = AppTab::scan;

  AppNotifications notifications_;
  std::shared_ptr<Preferences> preferences_;
  std::shared_ptr<SecretStore> secrets_;
  std::unique_ptr<SyncAccount> syncAccount_;
  std::shared_ptr<http::HttpClient> http_;
  std::unique_ptr<PendingBatch> pendingBatch_;
  std::shared_ptr<Database> database_;
  std::shared_ptr<BoxStore> boxStore_;
  std::shared_ptr<Migrator> migrator_;
  std::shared_ptr<CardStore> cardStore_;
  std::shared_ptr<ScryfallIndex> scryfallIndex_;
  std::shared_ptr<BulkDataFetcher> bulkFetcher_;
  std::shared_ptr<FrameProcessor> frameProcessor_;
  std::unique_ptr<ScryfallAPI> scryfallAPI_;
  std::unique_ptr<ManaSymbolCache> manaSymbols_;
  std::shared_ptr<AppMetadataStore> appMetadata_;
  std::shared_ptr<DeckStore> deckStore_;
  std::mutex localCacheMutex_;
  std::unique_ptr<LocalCache> localCache_;

  std::optional<QFuture<void>> running_;
};

}  // namespace qm::app

Q_DECLARE_METATYPE(qm::app::AppEnvironment::Phase)
