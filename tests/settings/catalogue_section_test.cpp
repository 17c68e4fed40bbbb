/*
 * Checks the catalogue section from its text helpers up to whole imports: the fake server offers a
 * snapshot and serves a generated card file, and the cards land in the test database. A test sets
 * the routes before it clicks the button that uses them, then waits for the section's idle signal
 * and reads the rows, the status and the error. Two tests also listen to the changed signal,
 * because the order of progress steps and the moment the buttons come back cannot be seen
 * afterwards.
 */
#include "SettingsHarness.h"

#include "bulkgen/BulkFileGenerator.h"
#include "catalogue/CatalogueImporter.h"

#include <QLocale>

#include <nlohmann/json.hpp>

#include <clocale>

namespace qm::settings::test {
namespace {

using qm::test::BulkFileGenerator;
using qm::test::BulkFileOptions;

TEST(CatalogueSectionTexts, SizesAreMebibytesWithAPointWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the next setlocale() call may overwrite the text that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // when installed, its decimal mark is a comma
  EXPECT_EQ(CatalogueSection::sizeText(1048576), "1.0 MB");
  // 1572864 / 1048576 = 1.5, so the unit is 1024 * 1024 bytes although the text says MB.
  EXPECT_EQ(CatalogueSection::sizeText(1572864), "1.5 MB");
  EXPECT_EQ(CatalogueSection::sizeText(0), "0.0 MB");
  EXPECT_EQ(CatalogueSection::sizeText(157286400), "150.0 MB");
  // The locale belongs to the whole process, so it is put back for the tests that follow. The
  // checks above are EXPECTs, which let a failing run get this far.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(CatalogueSectionTexts, ANewerSnapshotIsOneThatSortsAfterByCodePoints) {
  struct Case {
    std::optional<QString> installed, offered;
    bool newer;
  };
  // Without an offer nothing is newer; without an installed snapshot an offer is. In the last case
  // U+1F600 is stored as a surrogate pair starting with 0xD83D, which is below 0xFF21, so a
  // comparison by units would answer false.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {QString("2025-01-01"), std::nullopt, false},
      {std::nullopt, QString("2025-01-01"), true},
      {QString("2025-01-01T00:00:00Z"), QString("2025-01-02T00:00:00Z"), true},
      {QString("2025-01-02T00:00:00Z"), QString("2025-01-02T00:00:00Z"), false},
      {QString("2025-01-03T00:00:00Z"), QString("2025-01-02T00:00:00Z"), false},
      // Canonically equal texts are equal: a precomposed é against e and a combining accent.
      {QString("v\u00e9"), QString("ve\u0301"), false},
      // By code points, not UTF-16 units: U+FF21 sorts before U+1F600 though its unit is larger.
      {QString("\uFF21"), QString("\U0001F600"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CatalogueSection::isNewerSnapshotAvailable(c.installed, c.offered), c.newer)
        << c.installed.value_or("-").toStdString() << " / " << c.offered.value_or("-").toStdString();
}

class CatalogueSectionTest : public SettingsHarness {
 protected:
  // A size of 0 and an empty updatedAt leave their fields out of the reply, which is how a test
  // serves an offer without them. The download address is the route that serveFile() fills.
  void serveInfo(std::size_t size, std::optional<std::string> updatedAt = "2025-01-02T03:04:05Z") {
    nlohmann::json info{{"available", true},
                        {"downloadURL", server.http().url("/files/cards.json").toString().toStdString()}};
    if (updatedAt) info["updatedAt"] = *updatedAt;
    if (size) info["size"] = size;
    server.http().on("GET", "/v1/scryfall/bulk-info", FakeReply::json(info.dump()));
  }
  // Announces the body's true size along with the file. serveInfo() has to come first, since the
  // body is moved into the reply afterwards.
  void serveFile(std::string body, std::chrono::milliseconds delay = {}) {
    serveInfo(body.size());
    FakeReply reply = FakeReply::json(std::move(body));
    reply.delay = delay;
    server.http().on("GET", "/files/cards.json", reply);
  }
  // noColors is passed on as the generator's rate of records without a colour identity; a backfill
  // needs such cards to have work to do.
  std::string cards(std::size_t count, double noColors = 0) {
    BulkFileOptions options;
    options.noColorIdentityRate = noColors;
    return BulkFileGenerator::arrayOf(BulkFileGenerator(options).records(count));
  }
};

TEST_F(CatalogueSectionTest, ACheckShowsTheOfferAndASizeOnlyWhenGiven) {
  open();
  serveInfo(1572864);
  runCatalogueAction("checkForUpdates");
  EXPECT_EQ(rowValue("latestAvailableRow"), "2025-01-02T03:04:05Z");
  EXPECT_EQ(rowValue("downloadSizeRow"), "1.5 MB");
  EXPECT_EQ(find<StatusTag>("snapshotMessage")->text(), "A newer snapshot is available.");
  EXPECT_EQ(find<StatusTag>("catalogueStatus")->text(), "Done.") << "the closing status stays";
  EXPECT_TRUE(shown("catalogueStatus"));

  // The second offer replaces the first on the same page, so the 1.5 MB shown before must not
  // linger.
  serveInfo(0);
  runCatalogueAction("checkForUpdates");
  EXPECT_FALSE(shown("downloadSizeRow")) << "no size: the row goes";
}

TEST_F(CatalogueSectionTest, AnImportRecordsTheSnapshotAndShowsItsProgressInOrder) {
  open();
  serveFile(cards(40));
  // Holds one entry for each new progress value, with the status shown when that value first
  // appeared. Signals that repeat the last value are dropped.
  std::vector<std::pair<double, QString>> seen;
  QObject::connect(&catalogue(), &CatalogueSection::changed, [&] {
    if (catalogue().isWorking() && (seen.empty() || seen.back().first != catalogue().progress()))
      seen.emplace_back(catalogue().progress(), catalogue().status());
  });
  runCatalogueAction("downloadAndImport");

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), std::make_pair(0.0, QString("Downloading bulk data\u2026")));
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first) << "in order";
  EXPECT_TRUE(
      std::count(seen.begin(), seen.end(), std::make_pair(0.6, QString("Importing into Postgres\u2026"))));
  // Entries are taken only while isWorking() is true, so the section reaches 1.0 and "Done."
  // before it reports itself free.
  EXPECT_EQ(seen.back(), std::make_pair(1.0, QString("Done.")));
  for (const auto& [p, status] : seen)
    if (p > 0.05 && p < 0.6) {
      // The bounds are left out on purpose: at 0.6 the text is already that of the import.
      EXPECT_EQ(status, "Downloading\u2026");
    }

  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "40");
  EXPECT_NE(rowValue("lastImportedRow"), "Never");
  EXPECT_EQ(rowValue("snapshotVersionRow"), "2025-01-02T03:04:05Z");
  EXPECT_EQ(rowValue("latestAvailableRow"), "2025-01-02T03:04:05Z");
  // The import took the snapshot that is on offer, so both rows hold equal texts and
  // isNewerSnapshotAvailable() answers false.
  EXPECT_EQ(find<StatusTag>("snapshotMessage")->text(), "You're up to date.");
  EXPECT_TRUE(find<QPushButton>("downloadAndImport")->isEnabled());
}

TEST_F(CatalogueSectionTest, FailuresShowFailedAndTheirTextAndWriteNothing) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    QString text;  // empty: any text
  };
  const Case cases[] = {
      {"an error page", "<html>Bad gateway</html>", 502, {}},
      {"a file without cards", "[]", 200, QString::fromLatin1(CatalogueImporter::kEmptyCatalogueText)},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offer itself is valid in both rounds, so the failure comes from the file: once from its
    // HTTP status, once from an empty array.
    serveInfo(c.body.size());
    server.http().on("GET", "/files/cards.json", FakeReply::text(c.body, c.status, "application/json"));
    runCatalogueAction("downloadAndImport");
    EXPECT_EQ(find<StatusTag>("catalogueStatus")->text(), "Failed.");
    ASSERT_TRUE(catalogue().error());
    if (!c.text.isEmpty()) {
      EXPECT_EQ(*catalogue().error(), c.text);
    }
    EXPECT_FALSE(catalogue().error()->isEmpty());
    EXPECT_TRUE(shown("catalogueError"));
    EXPECT_EQ(rowValue("lastImportedRow"), "Never");
    // No key of a last import may be left behind, or a failed run would later pass for a finished
    // one.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM app_metadata WHERE key LIKE 'scryfall_last%'"), "0");
  }
}

TEST_F(CatalogueSectionTest, BackfillTextsAndAMenuBackfillWaitsForTheRunningImport) {
  open();
  runCatalogueAction("backfillColorsAndTypes");
  EXPECT_EQ(find<StatusTag>("catalogueStatus")->text(), "Already up to date.") << "nothing lacks a colour";

  // The menu asks for a backfill while an import runs: it starts only when the import ends,
  // and the buttons stay disabled until then.
  serveFile(cards(12, 1.0), std::chrono::milliseconds(300));
  // The reply holds a single card although 12 were imported without a colour identity, hence the
  // "Updated 1 cards." at the end.
  const std::string answered =
      nlohmann::json{{"data", {{{"id", "9a2f4b4e-4c1e-4b64-9a40-6f0e1c1c2d11"}, {"color_identity", {"G"}}}}}}
          .dump();
  server.http().on("POST", "/cards/collection", FakeReply::json(answered));
  QSignalSpy idle(&catalogue(), &CatalogueSection::idle);
  find<QPushButton>("downloadAndImport")->click();
  // The test has not gone back to the event loop since the click, and the file is held back for
  // 300 ms, so the import is still running when both requests arrive.
  emit env->notifications().runMetadataBackfill();
  emit env->notifications().runMetadataBackfill();  // at most one waits
  EXPECT_TRUE(server.http().requests("POST", "/cards/collection").empty());
  // Counts the changes from disabled to enabled. If the buttons came back between the import and
  // the waiting backfill, the count would be 2.
  int buttonsBack = 0;
  bool enabled = false;
  // Gathered only to be printed if the card count below is wrong; an error may be gone from the
  // section by then.
  QString errors;
  QObject::connect(&catalogue(), &CatalogueSection::changed, [&] {
    if (catalogue().error()) errors += *catalogue().error();
    const bool now = find<QPushButton>("checkForUpdates")->isEnabled();
    if (now && !enabled) ++buttonsBack;
    enabled = now;
  });
  ASSERT_TRUE(idle.wait(60000));
  EXPECT_EQ(buttonsBack, 1) << "the buttons came back once, after both actions";
  EXPECT_EQ(idle.count(), 1);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "12") << errors.toStdString();
  // Scryfall's collection route takes up to 75 cards a request, so 12 fit into one. A second
  // request would mean that both menu requests had run.
  EXPECT_EQ(server.http().requests("POST", "/cards/collection").size(), 1u);
  EXPECT_EQ(find<StatusTag>("catalogueStatus")->text(), "Updated 1 cards.");
  EXPECT_EQ(rowValue("snapshotVersionRow"), "2025-01-02T03:04:05Z");
}

}  // namespace
}  // namespace qm::settings::test
