/*
 * Hands out one shared name matcher, querying the stored import time on each call and reloading
 * the names only when it differs.
 */
#include "recognition/CatalogueNames.h"

#include "database/AppMetadataStore.h"
#include "database/Database.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCatalogueNames, "brenvik.scryfall")

namespace qm {

CatalogueNames::CatalogueNames(std::shared_ptr<Database> database) : database_(std::move(database)) {}

std::shared_ptr<const NameMatcher> CatalogueNames::current() {
  std::lock_guard lock(mutex_);
  auto client = database_->client();
  const std::optional<QString> importedAt =
      client
          ->query(lcCatalogueNames(), "SELECT value FROM app_metadata WHERE key = $1",
                  {pg::bind(QString::fromLatin1(AppMetadataStore::kLastImportAtKey))})
          .scalar<QString>();
  // With no import time stored both optionals are empty and equal, so only the null check forces
  // the first build.
  if (matcher_ && importedAt == builtFor_) return matcher_;
  QStringList names;
  for (const auto& [name] :
       client->query(lcCatalogueNames(), "SELECT DISTINCT name FROM scryfall_cards").decode<QString>())
    names.append(name);
  matcher_ = std::make_shared<const NameMatcher>(names);
  // This time was read before the names, so if it changes between the two queries the next call
  // rebuilds.
  builtFor_ = importedAt;
  return matcher_;
}

}  // namespace qm
