#pragma once

#include "database/Database.h"
#include "platform/pg/PgClient.h"
#include "platform/pg/PgTypes.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace qm {

// Text values under text keys in app_metadata: facts about the catalogue import.
class AppMetadataStore {
 public:
  static constexpr const char* kLastImportAtKey = "scryfall_last_import_at";
  static constexpr const char* kLastRemoteUpdatedAtKey = "scryfall_last_remote_updated_at";

  explicit AppMetadataStore(std::shared_ptr<Database> database);

  std::optional<QString> value(const QString& key);
  // Inserts or replaces; the last write of a key wins.
  void setValue(const QString& value, const QString& key);
  // The same through `db`, so a caller's transaction can hold the write with its own.
  void setValue(pg::Executor& db, const QString& value, const QString& key);
  // The stored import time; a text that is not an internet date-time (whole seconds, "Z" or
  // an offset) reads as none.
  std::optional<pg::Timestamp> lastScryfallImportAt();

 private:
  std::optional<QString> valueLocked(const QString& key);
  static void setValueLocked(pg::Executor& db, const QString& value, const QString& key);

  std::shared_ptr<Database> database_;
  std::mutex mutex_;
};

}  // namespace qm
