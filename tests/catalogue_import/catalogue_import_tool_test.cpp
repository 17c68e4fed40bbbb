// The offline catalogue import, run as a user runs it: the tool's executable, reading the
// program's configuration file from the data folder.

#include "database/DatabaseConfig.h"
#include "env/AppEnvironment.h"
#include "bulkgen/BulkFileGenerator.h"
#include "support/PgTestDatabase.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace qm {
namespace {

using app::AppEnvironment;
using test::BulkFileGenerator;
using test::BulkFileOptions;

// An exitCode of -1 stands for a tool that crashed, so it matches none of the codes the tests
// expect.
struct ToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Returns void because the ASSERT macros need that; a failure ends this helper, not the test that
// called it. gzwrite reports the uncompressed byte count, and gzclose writes the remaining data
// and the trailer, so the file is complete only once it has returned Z_OK.
void writeGzip(const std::string& path, const std::string& bytes) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(f), Z_OK);
}

// Binary mode keeps gzip bytes unchanged. A file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Pairs a test database with a temporary folder that stands in for the user's data folder. The
// same connection settings reach the tool through the written config.json and the in-process
// start-up through the config member, so both work on one database.
class CatalogueImportToolTest : public test::PgTest {
 protected:
  void SetUp() override {
    test::PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(home.isValid());
    config.host = QString::fromStdString(db().server().host);
    config.port = db().server().port;
    config.username = QString::fromStdString(db().server().user);
    config.database = QString::fromStdString(db().name());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Brenvik")));
    QFile file(home.filePath(QStringLiteral("Brenvik/config.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The local QFile closes when SetUp returns, so the settings are on disk before a test starts
    // the tool.
    file.write(QByteArray::fromStdString(config.toJson()));
  }

  // A bulk file of `count` records; the seed keeps files of one test apart.
  std::string bulkFile(const std::string& name, size_t count, std::uint64_t seed) {
    BulkFileOptions options;
    // Two files with the same seed would hold the same printings, and the second import would
    // replace rows where a test expects new ones.
    options.seed = seed;
    const std::string path = home.filePath(QString::fromStdString(name)).toStdString();
    BulkFileGenerator(options).writeFile(path, count);
    return path;
  }

  // Runs the tool to its end and collects both outputs. The wait is checked with EXPECT because
  // ASSERT cannot be used in a function that returns a value; after two minutes the failure is
  // recorded and the test goes on.
  ToolRun runTool(const QStringList& arguments, const QString& loggingRules = {}) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Data and settings both come from the temporary folder, so the configuration of whoever runs
    // the tests plays no part. Inherited logging rules are removed for the same reason: the tests
    // check for the presence and for the absence of statement lines.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    if (!loggingRules.isEmpty()) environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(QM_IMPORT_TOOL), arguments);
    EXPECT_TRUE(tool.waitForFinished(120000)) << tool.errorString().toStdString();
    // QProcess gives exitCode() a meaning only after a normal exit.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
  }

  // Boots the application environment inside the test process and returns the phase it settles in,
  // which tells whether start-up accepts the catalogue or still asks for an import.
  AppEnvironment::Phase startUp() {
    AppEnvironment::Options o;
    o.loadConfig = [c = config] { return c; };
    // A loopback address replaces the public services and the two backfills do nothing, so the
    // phase does not depend on a network.
    o.endpoints = http::Endpoints::allAt(QStringLiteral("http://127.0.0.1:9"));
    o.backfillSetNames = [](AppEnvironment&) {};
    o.backfillColorsAndTypes = [](AppEnvironment&) {};
    AppEnvironment env(o);
    auto boot = env.bootstrap();
    // The event loop keeps running during the wait of up to 30 seconds; processEvents then
    // delivers what is still queued before the phase is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
    QCoreApplication::processEvents();
    return env.phase();
  }

  // The key goes into the statement as written, so it must not contain a quote.
  std::string metadata(const char* key) {
    return db().scalar(std::string("SELECT value FROM app_metadata WHERE key = '") + key + "'");
  }

  // Removed with everything in it when the fixture is destroyed.
  QTemporaryDir home;
  DatabaseConfig config;
};

TEST_F(CatalogueImportToolTest, ImportsPlainAndCompressedFilesAndStartUpGoesToTheTabs) {
  int expected = 0;
  // Both passes share one database: the plain file fills an empty catalogue to 120 rows, the
  // compressed one adds to it and brings it to 240.
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "gzip" : "plain");
    std::string path = bulkFile("default-cards.json", 120, compressed ? 2 : 1);
    if (compressed) {
      const std::string json = readAll(path);
      path += ".gz";
      writeGzip(path, json);
    }

    const ToolRun run = runTool({QString::fromStdString(path), QStringLiteral("--updated-at"),
                                 QStringLiteral("2025-01-02T03:04:05.678+00:00")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Imported 120 cards"))) << run.out.toStdString();
    // Quiet unless asked: no statement of the database layer reaches the terminal.
    EXPECT_FALSE(run.err.contains(QStringLiteral("SELECT"))) << run.err.toStdString();

    expected += 120;  // the second file's printings are others
    EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), std::to_string(expected));
    // The option's text is stored unchanged, with its milliseconds and offset.
    EXPECT_EQ(metadata("scryfall_last_remote_updated_at"), "2025-01-02T03:04:05.678+00:00");
    EXPECT_FALSE(metadata("scryfall_last_import_at").empty());
    EXPECT_EQ(startUp().kind, AppEnvironment::Phase::Kind::ready);
  }
}

TEST_F(CatalogueImportToolTest, ATruncatedFileFailsClearlyAndLeavesTheCatalogueAsItWas) {
  const std::string first = bulkFile("first.json", 40, 3);
  // Succeeds first, so that the failing runs have 40 rows and two metadata values to leave alone.
  // "first" is no date: the tool takes the value as plain text.
  ASSERT_EQ(runTool({QString::fromStdString(first), QStringLiteral("--updated-at"), QStringLiteral("first")})
                .exitCode,
            0);
  const std::string importedAt = metadata("scryfall_last_import_at");

  const std::string whole = readAll(bulkFile("second.json", 200, 4));
  const std::string cut = whole.substr(0, whole.size() * 2 / 3);
  const std::string plainPath = home.filePath(QStringLiteral("cut.json")).toStdString();
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // tool opens the file.
  std::ofstream(plainPath, std::ios::binary) << cut;
  // A gzip stream that stops short, as a download broken off leaves it.
  const std::string gzipWhole = home.filePath(QStringLiteral("whole.json.gz")).toStdString();
  writeGzip(gzipWhole, whole);
  const std::string gzipBytes = readAll(gzipWhole);
  const std::string gzipPath = home.filePath(QStringLiteral("cut.json.gz")).toStdString();
  std::ofstream(gzipPath, std::ios::binary) << gzipBytes.substr(0, gzipBytes.size() / 2);

  const struct {
    std::string path;
    const char* says;
  } cases[] = {{plainPath, "The file ends inside"}, {gzipPath, "is damaged or incomplete"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Statement lines come back when the environment asks for them.
    const ToolRun run = runTool({QString::fromStdString(c.path)}, QStringLiteral("brenvik.*.debug=true"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("import failed: ")) &&
                run.err.contains(QString::fromUtf8(c.says)))
        << run.err.toStdString();
    // Counterpart of the quiet check in the first test: it shows that a logged SELECT does reach
    // the error output when enabled.
    EXPECT_TRUE(run.err.contains(QStringLiteral("SELECT"))) << run.err.toStdString();
    EXPECT_EQ(db().scalar("SELECT count(*) FROM scryfall_cards"), "40");
    EXPECT_EQ(metadata("scryfall_last_remote_updated_at"), "first");
    // The import time must stay as well; a new one would make the failed run look like a finished
    // import.
    EXPECT_EQ(metadata("scryfall_last_import_at"), importedAt);
  }
}

TEST_F(CatalogueImportToolTest, RefusesAMissingFileAndAFileWithoutCards) {
  const QString empty = home.filePath(QStringLiteral("empty.json"));
  {
    // The inner block closes the file before the tool reads it.
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[]");
  }
  // The first path does not exist; the second is valid JSON with no records. Both must end with
  // code 1 and name the path, and start-up must still ask for an import, so an empty array does
  // not pass for a finished catalogue.
  for (const QString& path : {home.filePath(QStringLiteral("absent.json")), empty}) {
    SCOPED_TRACE(path.toStdString());
    const ToolRun run = runTool({path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(path)) << run.err.toStdString();
    EXPECT_EQ(startUp().kind, AppEnvironment::Phase::Kind::needsScryfallImport);
  }
}

}  // namespace
}  // namespace qm
