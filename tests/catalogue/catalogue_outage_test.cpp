// The catalogue import while the server goes down in the middle of writing: nothing of it
// stays, and the same running program imports once the server is back.

#include "CatalogueTestSupport.h"
#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/CatalogueImporter.h"
#include "database/Migrator.h"
#include "httpfake/FakeHttpServer.h"
#include "support/PgOwnServer.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <future>

namespace qm {
namespace {

using test::BulkFileGenerator;
using test::FakeReply;

const QLoggingCategory& log() {
  static const QLoggingCategory category("test.outage");
  return category;
}

TEST(CatalogueOutage, AServerStoppedMidWriteLeavesTheCatalogueAsItWasAndTheNextImportSucceeds) {
  if (!test::PgOwnServer::available()) GTEST_SKIP() << "no PostgreSQL server binaries";
  test::PgOwnServer own;
  DatabaseConfig config;
  config.host = QString::fromStdString(own.server().host);
  config.port = own.server().port;
  config.username = QString::fromStdString(own.server().user);
  config.database = QString::fromStdString(own.database());
  auto database = std::make_shared<Database>(config);
  Migrator(database).migrate();

  // A write named in "holds" sleeps until the server stops under it: a card named "Held", or
  // the import's record of its source. A sleep, not a lock the test holds: stopping the server
  // would end the holder first and let the write through.
  pg::Client holder(config.connectionSettings(), 1);
  for (const char* sql : {
           "CREATE TABLE holds (what text)",
           R"(CREATE FUNCTION hold_card() RETURNS trigger LANGUAGE plpgsql AS $$
              BEGIN IF NEW.name = 'Held' AND EXISTS (SELECT 1 FROM holds WHERE what = 'card') THEN
              PERFORM pg_sleep(600); END IF; RETURN NEW; END $$)",
           "CREATE TRIGGER hold_card BEFORE INSERT ON scryfall_cards FOR EACH ROW EXECUTE FUNCTION "
           "hold_card()",
           R"(CREATE FUNCTION hold_metadata() RETURNS trigger LANGUAGE plpgsql AS $$
              BEGIN IF NEW.key = 'scryfall_last_remote_updated_at' AND EXISTS (SELECT 1 FROM holds
              WHERE what = 'metadata') THEN PERFORM pg_sleep(600); END IF; RETURN NEW; END $$)",
           "CREATE TRIGGER hold_metadata BEFORE INSERT ON app_metadata FOR EACH ROW EXECUTE FUNCTION "
           "hold_metadata()",
       })
    holder.execute(log(), sql);

  test::FakeHttpServer web;
  http::HttpClient http;
  BulkDataFetcher fetcher(*database, http, http::Endpoints::allAt(web.baseUrl()),
                          [] { return std::optional<QString>(); });
  AppMetadataStore metadata(database);
  QTemporaryDir temp;
  CatalogueImporter importer(fetcher, metadata, temp.path());
  importer.setBatchSize(10);
  auto serve = [&](const std::string& file, const char* updatedAt) {
    web.on(
        "GET", "/v1/scryfall/bulk-info",
        FakeReply::json(nlohmann::json{{"available", true},
                                       {"updatedAt", updatedAt},
                                       {"downloadURL", web.url("/files/cards.json").toString().toStdString()}}
                            .dump()));
    web.on("GET", "/files/cards.json", FakeReply::json(file));
  };
  auto metadataText = [&] {
    return database->client()
        ->query(log(), "SELECT string_agg(key || '=' || value, ',' ORDER BY key) FROM app_metadata")
        .scalar<QString>()
        .value_or("");
  };

  BulkFileGenerator gen;
  serve(BulkFileGenerator::arrayOf(gen.records(12)), "2025-01-01T00:00:00Z");
  ASSERT_EQ(importer.importCatalogue().records, 12);
  const auto rowsBefore = test::catalogueRows(*database->client());
  const QString metadataBefore = metadataText();

  // Stopped while the second batch waits (the first written within the transaction by then),
  // and while the record of the import waits after every row.
  int attempt = 0;
  for (const char* hold : {"card", "metadata"}) {
    SCOPED_TRACE(hold);
    holder.execute(log(), "DELETE FROM holds");
    holder.execute(log(), "INSERT INTO holds VALUES ($1)", {pg::bind(std::string(hold))});
    auto records = gen.records(25);
    records[14].set("name", "\"Held\"");
    serve(BulkFileGenerator::arrayOf(records), "2025-02-02T00:00:00Z");
    auto running = std::async(std::launch::async, [&] { return importer.importCatalogue(); });
    ASSERT_TRUE(test::eventually([&] {
      return holder.query(log(), "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'")
                 .scalar<std::int64_t>() > 0;
    }));
    own.stop();
    EXPECT_THROW(running.get(), std::exception);
    own.start();
    ++attempt;

    EXPECT_EQ(test::catalogueRows(*database->client()), rowsBefore);
    EXPECT_EQ(metadataText(), metadataBefore);
  }
  ASSERT_EQ(attempt, 2);

  // The same objects, over the connections the pool makes anew; no write is held now.
  holder.execute(log(), "DELETE FROM holds");
  auto records = gen.records(25);
  records[14].set("name", "\"Held\"");
  serve(BulkFileGenerator::arrayOf(records), "2025-03-03T00:00:00Z");
  EXPECT_EQ(importer.importCatalogue().records, 25);
  EXPECT_EQ(test::catalogueRows(*database->client()).size(), rowsBefore.size() + 25);
  EXPECT_TRUE(metadataText().contains("scryfall_last_remote_updated_at=2025-03-03T00:00:00Z"));
  EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

}  // namespace
}  // namespace qm
