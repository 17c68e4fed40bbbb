// Imports a local copy of Scryfall's "default_cards" bulk file (plain JSON or gzip) into the
// database of Quiremark's configuration, through the same import as the first-run screen, and
// records it the same way, so the next start opens straight to the tabs. For machines without
// internet access, or users who already have the file.

#include "catalogue/BulkDataFetcher.h"
#include "catalogue/CatalogueImporter.h"
#include "database/AppMetadataStore.h"
#include "database/Database.h"
#include "database/DatabaseConfig.h"
#include "database/Migrator.h"
#include "model/Iso8601.h"
#include "platform/http/HttpClient.h"
#include "platform/logging/QuietLogs.h"
#include "platform/preferences/Preferences.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

void fail(const QString& text) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));
}

// The file's own time when no update time is given: the closest this machine knows to when
// Scryfall wrote it.
QString modificationTime(const QFileInfo& file) {
  using namespace std::chrono;
  const sys_time<microseconds> at{milliseconds(file.lastModified().toMSecsSinceEpoch())};
  return qm::Iso8601::format(at);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quiremark_import_catalogue"));
  qm::logging::quietByDefault();

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Imports a Scryfall default_cards bulk file (plain or gzip) into Quiremark's database, as "
      "configured in Brenvik/config.json under the data folder."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The bulk file, .json or .json.gz."));
  const QCommandLineOption updatedAt(
      QStringLiteral("updated-at"),
      QStringLiteral("The file's update time as Scryfall's bulk-data list gives it (default: the file's "
                     "modification time)."),
      QStringLiteral("time"));
  parser.addOption(updatedAt);
  parser.process(app);
  if (parser.positionalArguments().size() != 1) {
    fail(QStringLiteral("name one bulk file (see --help)"));
    return 2;
  }

  const QFileInfo file(parser.positionalArguments().constFirst());
  if (!file.isFile() || !file.isReadable()) {
    fail(QStringLiteral("cannot read %1").arg(file.filePath()));
    return 1;
  }

  const qm::DatabaseConfig config = qm::DatabaseConfig::load();
  std::printf("Importing %s into the database \"%s\" at %s:%lld…\n", qPrintable(file.filePath()),
              qPrintable(config.database), qPrintable(config.host), static_cast<long long>(config.port));
  std::fflush(stdout);

  const bool terminal = isatty(fileno(stdout));
  try {
    // What start-up does before it looks at the catalogue: the database exists and is migrated.
    qm::Database::ensureDatabaseExists(config);
    auto database = std::make_shared<qm::Database>(config);
    database->ping();
    qm::Migrator(database).migrate();

    const qm::http::HttpClient http;
    const qm::Preferences preferences({qm::http::Endpoints{}.defaultQuiremarkServerURL, {}});
    const qm::BulkDataFetcher fetcher(*database, http, qm::http::Endpoints{},
                                      qm::BulkDataFetcher::fromPreferences(preferences));
    qm::AppMetadataStore metadata(database);
    const qm::CatalogueImporter importer(fetcher, metadata);

    qm::BulkDataFetcher::DefaultCardsInfo source;
    source.downloadURL = QUrl::fromLocalFile(file.absoluteFilePath());
    source.updatedAt = parser.isSet(updatedAt) ? parser.value(updatedAt) : modificationTime(file);
    source.sizeBytes = file.size();

    const auto outcome =
        importer.importFile(file.filePath(), source, [&](const qm::CatalogueImporter::Progress& p) {
          if (!terminal) return;
          if (p.total)
            std::printf("\rWriting cards: %lld of %lld", static_cast<long long>(p.done),
                        static_cast<long long>(*p.total));
          else
            std::printf("\rWriting cards: %lld", static_cast<long long>(p.done));
          std::fflush(stdout);
        });
    if (terminal) std::printf("\n");
    if (outcome.records == 0) {
      fail(QStringLiteral("%1 holds no cards; nothing was imported.").arg(file.filePath()));
      return 1;
    }
    std::printf("Imported %lld cards. Quiremark now starts with its tabs.\n",
                static_cast<long long>(outcome.records));
    return 0;
  } catch (const std::exception& e) {
    if (terminal) std::printf("\n");
    std::fflush(stdout);
    fail(QStringLiteral("import failed: %1").arg(QString::fromUtf8(e.what())));
    return 1;
  }
}
