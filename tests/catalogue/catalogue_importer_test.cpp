/*
 * Runs whole catalogue imports against a fake web server and a test database, then compares the
 * stored rows, the import's metadata and the download folder with what the generated file calls
 * for. The fake server offers the file by one of two routes, the mirror's info reply or Scryfall's
 * own list, and the importer finds its way from there. Where an import must fail, the tests look
 * for an exception of a definite type, metadata as it was and an empty folder. Two further tests
 * cover what an import may delete from a folder it shares with killed or still running imports.
 */
#include "CatalogueWebTest.h"
#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/CatalogueImporter.h"
#include "model/Iso8601.h"
#include "model/JsonCoding.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <future>
#include <thread>
#include <utility>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

using test::BulkFileGenerator;
using test::FakeReply;
using test::lastRecordWins;
using Phase = CatalogueImporter::Progress::Phase;

class CatalogueImporterTest : public test::CatalogueWebTest {
 protected:
  void SetUp() override {
    CatalogueWebTest::SetUp();
    // A skip or fatal failure in the base class only ends its own SetUp, so it has to be asked for
    // here before database and fetcher are used.
    if (IsSkipped() || HasFatalFailure()) return;
    metadata = std::make_unique<AppMetadataStore>(database);
    importer = std::make_unique<CatalogueImporter>(*fetcher, *metadata, temp.path());
  }
  // The importer was built on *fetcher and *metadata, so it goes first, then the store, then what
  // the base class owns. GoogleTest calls TearDown after a skipped SetUp too, where resetting the
  // empty pointers does nothing.
  void TearDown() override {
    importer.reset();
    metadata.reset();
    CatalogueWebTest::TearDown();
  }

  // The sync server's mirror offers the file at the fake server's "/files/default-cards.json".
  void serveThroughMirror(const std::string& fileBody) {
    // The two replies belong together: this one names the address that the second one answers.
    // Tests that call this in a loop count on a later reply taking the place of the earlier one
    // for the same path.
    server.on("GET", "/v1/scryfall/bulk-info",
              FakeReply::json(nlohmann::json{
                  {"available", true},
                  {"updatedAt", "2025-01-02T03:04:05Z"},
                  {"size", fileBody.size()},
                  {"downloadURL", server.url("/files/default-cards.json").toString().toStdString()}}
                                  .dump()));
    server.on("GET", "/files/default-cards.json", FakeReply::json(fileBody));
  }

  // No mirror: Scryfall's list gives the address.
  void serveThroughScryfall(const std::string& downloadUri) {
    // The extra braces round the entry make "data" an array of one object; without them
    // nlohmann::json would build the object itself from the pairs.
    server.on("GET", "/bulk-data",
              FakeReply::json(nlohmann::json{{"object", "list"},
                                             {"data",
                                              {{{"type", "default_cards"},
                                                {"download_uri", downloadUri},
                                                {"updated_at", "2024-02-21T10:04:28.932000Z"}}}}}
                                  .dump()));
  }

  // Fits only a database without an earlier successful import, whose values the two keys would
  // otherwise still hold.
  void expectNoMetadata() {
    EXPECT_EQ(metadata->value(AppMetadataStore::kLastImportAtKey), std::nullopt);
    EXPECT_EQ(metadata->value(AppMetadataStore::kLastRemoteUpdatedAtKey), std::nullopt);
  }
  // Asks for an entirely empty folder, so a test that leaves a file of its own in temp has to
  // check its paths one by one instead.
  void expectNoTemporaryFiles() { EXPECT_TRUE(QDir(temp.path()).isEmpty()) << "a temporary file was left"; }

  // The importer's download folder. GoogleTest makes a new fixture object for each test, so no
  // test sees another's files.
  QTemporaryDir temp;
  std::unique_ptr<AppMetadataStore> metadata;
  std::unique_ptr<CatalogueImporter> importer;
};

// Gives two records the id of an earlier one, so count must be at least 31. In batches of 16,
// records 2 and 7 share the first batch, while 8 and 30 lie in the first and second: one repeat
// within a batch, one across two.
std::vector<test::GeneratedRecord> recordsWithRepeats(std::size_t count) {
  BulkFileGenerator gen;
  auto records = gen.records(count);
  // The JSON text and the expected card are separate, so both need the new id or the comparison
  // would look for the old one.
  records[7].set(
      "id", BulkFileGenerator::quote(records[2].expected.id.toString(QUuid::WithoutBraces).toStdString()));
  records[7].expected.id = records[2].expected.id;
  // Copies the raw JSON text of the id, quotes included; this counts on id being the second field
  // of a generated record.
  records[30].set("id", records[8].fields[1].second);
  records[30].expected.id = records[8].expected.id;
  return records;
}

// Keeps file order, which lastRecordWins needs to tell which of two records with the same id is
// the later one.
std::vector<ScryfallBulkCard> expectedOf(const std::vector<test::GeneratedRecord>& records) {
  std::vector<ScryfallBulkCard> cards;
  for (const auto& r : records) cards.push_back(r.expected);
  return cards;
}

TEST_F(CatalogueImporterTest, DownloadsDecodesWritesAndRecordsTheImport) {
  const auto records = recordsWithRepeats(40);
  const std::string file = BulkFileGenerator::arrayOf(records);
  serveThroughMirror(file);
  importer->setBatchSize(16);
  std::vector<CatalogueImporter::Progress> progress;
  // The stored time is text and may be coarser than the system clock, so a value cut to whole
  // seconds could lie just before an exact now(). The second taken off allows for that.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);

  const auto outcome = importer->importCatalogue([&](const auto& p) { progress.push_back(p); });

  // Counts the records read, not the rows: two of the 40 repeat an id, so the table ends with
  // fewer rows than this.
  EXPECT_EQ(outcome.records, 40);
  EXPECT_EQ(outcome.source.updatedAt, "2025-01-02T03:04:05Z");
  EXPECT_EQ(test::catalogueRows(client()), lastRecordWins(expectedOf(records)));
  EXPECT_EQ(metadata->value(AppMetadataStore::kLastRemoteUpdatedAtKey), "2025-01-02T03:04:05Z");
  const auto importedAt = metadata->lastScryfallImportAt();
  ASSERT_TRUE(importedAt.has_value()) << metadata->value(AppMetadataStore::kLastImportAtKey)->toStdString();
  EXPECT_GE(*importedAt, before);
  EXPECT_LE(*importedAt, std::chrono::system_clock::now());
  expectNoTemporaryFiles();

  // Download bytes first, then records written in batches.
  ASSERT_FALSE(progress.empty());
  const auto firstWrite =
      std::find_if(progress.begin(), progress.end(), [](auto& p) { return p.phase == Phase::writing; });
  // At least one download report must come first, or std::prev(firstWrite) below would step before
  // the start of the vector.
  ASSERT_NE(firstWrite, progress.begin());
  EXPECT_TRUE(
      std::all_of(progress.begin(), firstWrite, [](auto& p) { return p.phase == Phase::downloading; }));
  EXPECT_TRUE(std::all_of(firstWrite, progress.end(), [](auto& p) { return p.phase == Phase::writing; }));
  EXPECT_EQ(std::prev(firstWrite)->done, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(std::prev(firstWrite)->total, static_cast<std::int64_t>(file.size()));
  std::vector<std::int64_t> written;
  for (auto it = firstWrite; it != progress.end(); ++it) {
    written.push_back(it->done);
    EXPECT_TRUE(!it->total || *it->total == 40);  // known once the file has been split
  }
  // Forty records in batches of 16 make 16, 16 and 8: a report of 0 at the start, one after each
  // batch, and a closing one that repeats 40.
  EXPECT_EQ(written, (std::vector<std::int64_t>{0, 16, 32, 40, 40}));
  EXPECT_EQ(progress.back().total, 40);
}

// An import of no records ends without an error, yet must not be recorded as one.
TEST_F(CatalogueImporterTest, AnEmptyFileWritesNoRowsAndNoMetadata) {
  serveThroughScryfall(server.url("/files/empty.json").toString().toStdString());
  server.on("GET", "/files/empty.json", FakeReply::json("[]\n"));
  EXPECT_EQ(importer->importCatalogue().records, 0);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "0");
  expectNoMetadata();
  expectNoTemporaryFiles();
}

TEST_F(CatalogueImporterTest, OneBadRecordWritesNothingAtAll) {
  test::refuseCardsNamedBoom(db());
  BulkFileGenerator gen;
  const auto existing = gen.next().expected;
  ScryfallBulkCardWriter::upsertCards(client(), BulkDataFetcher::logger(), {existing});
  // Batches of five: the ones before the bad last record reach the server first, and with a
  // failing write besides, the bad record still decides.
  importer->setBatchSize(5);
  for (bool failingWriteToo : {false, true}) {
    SCOPED_TRACE(failingWriteToo);
    auto records = gen.records(30);
    // The first record of the file takes the id of the row already stored, so a first batch that
    // was kept would show up as a changed row, not just as extra ones.
    records[0].set("id", BulkFileGenerator::quote(existing.id.toString(QUuid::WithoutBraces).toStdString()));
    records[29].erase("rarity");
    // Record 12 is in the third batch (10 to 14) and the undecodable record 29 in the sixth (25 to
    // 29). The refused write may thus come up first, but the import must still throw
    // DecodingError, not pg::Error.
    if (failingWriteToo) records[12].set("name", "\"Boom\"");
    serveThroughMirror(BulkFileGenerator::arrayOf(records));

    EXPECT_THROW(importer->importCatalogue(), DecodingError);
    EXPECT_EQ(test::catalogueRows(client()), lastRecordWins({existing}));
    expectNoMetadata();
    expectNoTemporaryFiles();
  }
}

TEST_F(CatalogueImporterTest, AFailureAnywhereLeavesTheCatalogueAndItsMetadataAsTheyWere) {
  // A batch refused after the first ones, or either metadata key refused: on a first run
  // and on a re-import over an earlier catalogue.
  test::refuseCardsNamedBoom(db());
  // The trigger refuses a key as soon as it is listed in refused_keys, so each case can choose its
  // failure with one row. PostgreSQL fires BEFORE INSERT row triggers for INSERT ... ON CONFLICT
  // as well, so a key that already has a row can be refused too.
  db().exec(R"(CREATE TABLE refused_keys (key text);
               CREATE FUNCTION refuse_key() RETURNS trigger LANGUAGE plpgsql AS $$
               BEGIN IF EXISTS (SELECT 1 FROM refused_keys WHERE key = NEW.key) THEN
               RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;
               CREATE TRIGGER refuse_key BEFORE INSERT ON app_metadata
               FOR EACH ROW EXECUTE FUNCTION refuse_key();)");
  struct Case {
    const char* what;
    bool earlierImport;
    bool refusedBatch;
    const char* refusedKey;
  };
  const Case cases[] = {
      {"refused batch, first run", false, true, ""},
      {"refused batch, re-import", true, true, ""},
      {"refused import time, first run", false, false, AppMetadataStore::kLastImportAtKey},
      {"refused remote time, re-import", true, false, AppMetadataStore::kLastRemoteUpdatedAtKey},
  };
  BulkFileGenerator gen;
  importer->setBatchSize(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // refused_keys has to be emptied as well: the key refused in the third case would otherwise
    // stop the earlier import that the fourth case starts with.
    db().exec("DELETE FROM scryfall_cards; DELETE FROM app_metadata; DELETE FROM refused_keys");
    if (c.earlierImport) {
      serveThroughMirror(BulkFileGenerator::arrayOf(gen.records(12)));
      ASSERT_EQ(importer->importCatalogue().records, 12);
    }
    // Comes after the earlier import, which has to succeed and write both keys.
    db().exec(std::string("INSERT INTO refused_keys VALUES ('") + c.refusedKey + "')");
    const auto rowsBefore = test::catalogueRows(client());
    // The order is fixed inside string_agg so that equal tables give equal text; without rows it
    // gives NULL, before and after alike.
    const auto metadataBefore =
        db().scalar("SELECT string_agg(key || '=' || value, ',' ORDER BY key) FROM app_metadata");
    auto records = gen.records(25);
    // With batches of 10, record 14 is in the second one, so the first has already been written
    // when the refusal comes and has to be undone.
    if (c.refusedBatch) records[14].set("name", "\"Boom\"");
    serveThroughMirror(BulkFileGenerator::arrayOf(records));

    EXPECT_THROW(importer->importCatalogue(), pg::Error);
    EXPECT_EQ(test::catalogueRows(client()), rowsBefore);
    EXPECT_EQ(db().scalar("SELECT string_agg(key || '=' || value, ',' ORDER BY key) FROM app_metadata"),
              metadataBefore);
    expectNoTemporaryFiles();
  }
}

TEST_F(CatalogueImporterTest, AnImportRemovesTheDownloadsOfKilledRuns) {
  // Both names begin alike, but only the first has the six-character part and the .json ending, so
  // the clean-up must match the whole pattern and not just the beginning.
  const QString leftover = QDir(temp.path()).filePath("quiremark-default-cards-Ab12Cd.json");
  const QString unrelated = QDir(temp.path()).filePath("quiremark-default-cards.txt");
  for (const QString& path : {leftover, unrelated}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[{\"half\": ");
  }
  BulkFileGenerator gen;
  serveThroughMirror(BulkFileGenerator::arrayOf(gen.records(3)));
  EXPECT_EQ(importer->importCatalogue().records, 3);
  EXPECT_FALSE(QFile::exists(leftover));
  EXPECT_TRUE(QFile::exists(unrelated));
}

// Imports can overlap (two windows, or a second process). One that starts while another
// downloads leaves that download alone, also after the import that held the folder when the
// download started has ended.
TEST_F(CatalogueImporterTest, AnImportLeavesTheDownloadsOfRunningImportsAlone) {
  BulkFileGenerator gen;
  const std::string body = BulkFileGenerator::arrayOf(gen.records(40));
  serveThroughMirror(body);
  QTemporaryDir elsewhere;  // the overlapping imports read a file already here
  const QString local = QDir(elsewhere.path()).filePath("cards.json");
  {
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body.data(), qint64(body.size()));
  }
  const BulkDataFetcher::DefaultCardsInfo source{QUrl(), QStringLiteral("2025-01-01T00:00:00Z"), std::nullopt};
  // Three importers now work on the one folder: earlier, later and the fixture's own, which does
  // the downloading.
  const CatalogueImporter earlier(*fetcher, *metadata, temp.path());
  const CatalogueImporter later(*fetcher, *metadata, temp.path());

  // The earlier import, while writing, holds the folder until the download below is under way.
  std::promise<void> holding, release;
  // holding tells the test that the earlier import has stopped inside its progress call; release
  // lets it go on.
  std::future<void> released = release.get_future();
  std::thread earlierRun([&] {
    int calls = 0;
    earlier.importFile(local, source, [&](const CatalogueImporter::Progress&) {
      // Only the second call stops. Later calls must return at once, since setting a promise twice
      // throws.
      if (++calls != 2) return;
      holding.set_value();
      released.wait();
    });
  });
  holding.get_future().wait();
  bool overlapped = false;
  // Lets the earlier import finish and waits for its thread. A second call does nothing, as the
  // thread is no longer joinable, and exchange sees to it that release is set only once.
  auto endEarlier = [&] {
    if (!earlierRun.joinable()) return;
    if (!std::exchange(overlapped, true)) release.set_value();
    earlierRun.join();
  };
  // Exceptions are caught here so that endEarlier below is still reached: destroying a std::thread
  // that has not been joined ends the program.
  try {
    const auto outcome = importer->importCatalogue([&](const CatalogueImporter::Progress& p) {
      if (p.phase != Phase::downloading || overlapped) return;
      // Runs inside the first download report, so the download stands still meanwhile. The earlier
      // import ends and gives up the folder, then the later one runs from start to end; if it
      // cleared the folder, the halted download would lose its file.
      endEarlier();
      EXPECT_EQ(later.importFile(local, source).records, 40);
    });
    EXPECT_EQ(outcome.records, 40);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // Read before endEarlier, which sets overlapped itself and would make the check below pass even
  // without a download report.
  const bool downloading = overlapped;
  endEarlier();
  EXPECT_TRUE(downloading) << "no progress while downloading";
  expectNoTemporaryFiles();
}

TEST_F(CatalogueImporterTest, AnErrorReplyToTheDownloadNamesItsStatusAndHost) {
  for (int status : {404, 503}) {
    serveThroughMirror("");
    // Replaces only the file's reply; the mirror's info still leads the importer to this address.
    server.on("GET", "/files/default-cards.json",
              FakeReply::text("<html>Not here</html>", status, "text/html"));
    try {
      importer->importCatalogue();
      ADD_FAILURE() << "imported";
    } catch (const CatalogueImporter::DownloadError& e) {
      EXPECT_EQ(e.status(), status);
      EXPECT_EQ(e.host(), "127.0.0.1");
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QString("The catalogue download from 127.0.0.1 failed with HTTP status %1.").arg(status));
    }
    expectNoMetadata();
    expectNoTemporaryFiles();
  }
}

TEST_F(CatalogueImporterTest, AnInsecureDownloadAddressIsNeverFetched) {
  // A plain http address outside the fake server, handed over by a well-formed list.
  serveThroughScryfall("http://example.com/default-cards.json");
  try {
    importer->importCatalogue();
    ADD_FAILURE() << "imported";
  } catch (const http::HttpError& e) {
    EXPECT_EQ(e.kind(), http::HttpError::Code::insecureURL);
  }
  expectNoMetadata();
  expectNoTemporaryFiles();
}

TEST_F(CatalogueImporterTest, ADiscoveryFailureStopsBeforeAnyDownload) {
  // The list is well formed but has no default_cards entry, so there is no address to download
  // from.
  server.on("GET", "/bulk-data", FakeReply::json(R"({"object":"list","data":[{"type":"oracle_cards",
      "download_uri":"https://data.scryfall.io/oracle.json","updated_at":"x"}]})"));
  try {
    importer->importCatalogue();
    ADD_FAILURE() << "imported";
  } catch (const BulkDataFetcher::Error& e) {
    EXPECT_EQ(e.code(), 1);
  }
  expectNoMetadata();
  expectNoTemporaryFiles();
}

}  // namespace
}  // namespace qm
