/*
 * Checks migrations at three levels: cutting SQL text into statements, reading a version and name
 * from a file name, and running whole sets of files against PostgreSQL. The folder tests write
 * files, call migrate and judge the run by two traces: the rows the files insert into trail and
 * the versions in schema_migrations. A version is recorded only after its file's statements have
 * succeeded, and earlier statements are not rolled back when a later one fails. A file that failed
 * half-way therefore starts over on the next run.
 */
#include "database/Migrator.h"

#include "DatabaseTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace qm {
namespace {

// Comment lines go first, so the semicolon in "-- inside; with a semicolon" cannot cut, and only
// an empty line remains of it. The rest is cut at semicolons, trimmed, and empty pieces are
// dropped. A semicolon within a $$ body does not cut, but one within a single-quoted literal does:
// 'a;b' breaks in two, so migration files have to avoid that. A comment after a statement on the
// same line is not a whole-line comment and survives as a piece of its own.
TEST(MigratorSplitTest, CutsAtSemicolonsAfterDroppingWholeLineComments) {
  struct Case {
    const char* label;
    QString sql;
    QStringList expected;
  } cases[] = {
      {"twoStatements",
       "CREATE TABLE a (x int);\nCREATE TABLE b (y int);\n",
       {"CREATE TABLE a (x int)", "CREATE TABLE b (y int)"}},
      {"onlyCommentsAndBlankLines", "-- one\n\n   -- two\n\t--three\n\n", {}},
      {"trailingCommentIsItsOwnPiece", "SELECT 1; -- note\n", {"SELECT 1", "-- note"}},
      {"indentedCommentLineRemoved", "SELECT\n  -- inside; with a semicolon\n  2;", {"SELECT\n\n  2"}},
      {"unicodeSpaceBeforeComment", "\u00a0\u2003-- gone;\nSELECT 3;", {"SELECT 3"}},
      {"noFinalSemicolon", "SELECT 4", {"SELECT 4"}},
      {"semicolonInsideLiteralStillCuts", "SELECT 'a;b';", {"SELECT 'a", "b'"}},
      {"crlfLineEnds", "-- c\r\nSELECT 5;\r\nSELECT 6;\r\n", {"SELECT 5", "SELECT 6"}},
      {"emptyPiecesDropped", ";;\n ; SELECT 7 ;;", {"SELECT 7"}},
      {"unicodeLineBreaksTrimmed", "\u2028SELECT 8\u0085\u2029;", {"SELECT 8"}},
      {"dollarQuotedBodyKeptWhole",
       "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql;\nSELECT 9;",
       {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql", "SELECT 9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Migrator::splitStatements(c.sql), c.expected) << c.label;
}

// Leading underscores are skipped and the rest is cut at the next one, so "__4__x" gives version 4
// and the name "_x". The version allows one sign and ASCII digits only, and must fit in 64 signed
// bits: 9223372036854775808 is one above the maximum and gives nullopt, while its negative is
// exactly the minimum and is read.
TEST(MigrationFileNameTest, ReadsTheVersionAndTheNameAfterTheFirstUnderscore) {
  using Parsed = std::optional<std::pair<std::int64_t, QString>>;
  struct Case {
    const char* fileName;
    Parsed expected;
  } cases[] = {
      {"0001_initial.sql", std::pair{1, "initial"}},
      {"0001_x.up.sql", std::pair{1, "x.up"}},
      {"0002_two_words.sql", std::pair{2, "two_words"}},
      {"4.sql", std::pair{4, ""}},
      {"4_.sql", std::pair{4, ""}},
      {"__4__x.sql", std::pair{4, "_x"}},
      {"+7_plus.sql", std::pair{7, "plus"}},
      {"-3_minus.sql", std::pair{-3, "minus"}},
      {"-9223372036854775808_min.sql", std::pair{INT64_MIN, "min"}},
      {"9223372036854775808_over.sql", std::nullopt},
      {"+-3_x.sql", std::nullopt},
      {"abc_1.sql", std::nullopt},
      {"1a_x.sql", std::nullopt},
      {" 1_x.sql", std::nullopt},
      {"\uff11_fullwidth.sql", std::nullopt},
      {"_.sql", std::nullopt},
      {".sql", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Migration::parseFileName(QString::fromUtf8(c.fileName)), c.expected) << c.fileName;
}

// Captures the migrator's info lines ("Applying migration ...").
class MigratorLog {
 public:
  // Emptying the list here gives each capture a fresh start, whatever an earlier one left in it.
  MigratorLog() {
    lines().clear();
    previous_ = qInstallMessageHandler(&MigratorLog::handle);
  }
  // Qt's handler is global to the process, so the earlier one has to be put back for the tests
  // that follow.
  ~MigratorLog() { qInstallMessageHandler(previous_); }
  // Shared by all instances, because a Qt message handler is a plain function pointer and cannot
  // carry an object. Captures must therefore not overlap: a second one would empty the list of the
  // first.
  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    // Wrapping the category in a QByteArray compares its characters; two plain char pointers would
    // compare addresses. Messages that don't match are dropped, not handed to the previous
    // handler.
    if (type == QtInfoMsg && ctx.category && QByteArray(ctx.category) == "brenvik.migrator")
      lines().append(msg);
  }
  QtMessageHandler previous_;
};

// Connects to a test database without running the bundled migrations, so a test sees only the
// tables that it or its own files create.
class MigratorTest : public test::PgTest {
 protected:
  void SetUp() override {
    test::PgTest::SetUp();
    // A skip or fatal failure in the base set-up only returns from that call, so it has to be
    // asked for before db() is used.
    if (IsSkipped() || HasFatalFailure()) return;
    database = std::make_shared<Database>(test::configFor(db().server(), db().name()));
    ASSERT_TRUE(folder.isValid());
  }
  void TearDown() override {
    // Members are destroyed only after TearDown has returned, so without this the connections
    // would still be held during the base tear-down.
    database.reset();
    test::PgTest::TearDown();
  }

  // Truncating lets a test replace a file with a shorter one. The file is closed on return, so the
  // migrator sees its whole contents.
  void write(const QString& fileName, const QByteArray& contents) {
    QFile f(folder.filePath(fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contents);
  }
  // Builds a new object on each call, so a second run can know of the first only through the
  // database.
  Migrator migrator() { return Migrator(database, folder.path()); }
  // The order in which migration files ran, from the rows they insert into `trail`.
  std::string trail() { return db().scalar("SELECT string_agg(tag, ',' ORDER BY n) FROM trail"); }
  // Sorts by number, so it tells which versions are recorded and not the order they ran in.
  // string_agg over no rows gives NULL, which coalesce turns into an empty text.
  std::string recorded() {
    return db().scalar(
        "SELECT coalesce(string_agg(version::text, ',' ORDER BY version), '') FROM schema_migrations");
  }

  std::shared_ptr<Database> database;
  QTemporaryDir folder;
};

TEST_F(MigratorTest, AppliesInFileNameOrderRecordsEachVersionAndNeverReapplies) {
  db().exec("CREATE TABLE trail (n serial, tag text)");
  write("0010_ten.sql", "INSERT INTO trail (tag) VALUES ('ten');");
  write("0009_nine.sql", "-- the ninth\nINSERT INTO trail (tag) VALUES ('nine');\n");
  write("0004.sql", "INSERT INTO trail (tag) VALUES ('four');");
  // Holds no statement at all, yet its version must still be recorded, or the file would count as
  // new on each run.
  write("0005_only_comments.sql", "-- nothing to do here\n\n  -- really nothing;\n");
  // Skipped without being read: no version, or an extension other than exactly "sql".
  write("readme_1.sql", "\xff\xfe not utf-8");
  write("0006_upper.SQL", "INSERT INTO trail (tag) VALUES ('upper');");
  write("0007_notes.txt", "INSERT INTO trail (tag) VALUES ('txt');");

  {
    MigratorLog log;
    migrator().migrate();
    // The space after 4 belongs to the message: 0004.sql has an empty name.
    EXPECT_EQ(log.lines(), (QStringList{"Applying migration 4 ", "Applying migration 5 only_comments",
                                        "Applying migration 9 nine", "Applying migration 10 ten"}));
  }
  EXPECT_EQ(trail(), "four,nine,ten");
  EXPECT_EQ(recorded(), "4,5,9,10");
  EXPECT_EQ(migrator().appliedVersions(), (std::set<std::int64_t>{4, 5, 9, 10}));

  MigratorLog again;
  migrator().migrate();
  EXPECT_TRUE(again.lines().isEmpty());
  EXPECT_EQ(trail(), "four,nine,ten");
}

// Unpadded versions go by text order, not by number.
TEST_F(MigratorTest, UnpaddedVersionsRunInTextOrder) {
  db().exec("CREATE TABLE trail (n serial, tag text)");
  write("9_nine.sql", "INSERT INTO trail (tag) VALUES ('nine');");
  write("10_ten.sql", "INSERT INTO trail (tag) VALUES ('ten');");
  migrator().migrate();
  // The character '1' sorts before '9', so 10_ten.sql runs first. Zero-padded versions, as in 0009
  // and 0010, make text order and numeric order agree.
  EXPECT_EQ(trail(), "ten,nine");
  EXPECT_EQ(recorded(), "9,10");
}

TEST_F(MigratorTest, AFailingStatementStopsTheRunAndTheMendedFileRunsAgainFromTheStart) {
  db().exec("CREATE TABLE trail (n serial, tag text)");
  write("0001_one.sql", "INSERT INTO trail (tag) VALUES ('one');");
  write("0002_two.sql",
        "INSERT INTO trail (tag) VALUES ('two-a');\nSELECT no_such_column FROM trail;\n"
        "INSERT INTO trail (tag) VALUES ('two-b');");
  write("0003_three.sql", "INSERT INTO trail (tag) VALUES ('three');");

  try {
    migrator().migrate();
    ADD_FAILURE() << "no error";
  } catch (const pg::Error& e) {
    EXPECT_EQ(e.sqlstate(), "42703");  // undefined column, the server's own error
  }
  // The insert before the failing statement has taken effect, but version 2 is not recorded and
  // the third file is never reached.
  EXPECT_EQ(trail(), "one,two-a");
  EXPECT_EQ(recorded(), "1");

  write("0002_two.sql",
        "INSERT INTO trail (tag) VALUES ('two-a');\nINSERT INTO trail (tag) VALUES ('two-b');");
  migrator().migrate();
  // Version 1 is skipped. The second file repeats from its first statement, hence two-a twice, and
  // only then does the third file run.
  EXPECT_EQ(trail(), "one,two-a,two-a,two-b,three");
  EXPECT_EQ(recorded(), "1,2,3");
}

// Both files of one version run in the same pass; the second recording fails, and the next
// pass skips both.
TEST_F(MigratorTest, TwoFilesWithOneVersion) {
  db().exec("CREATE TABLE trail (n serial, tag text)");
  write("0003_a.sql", "INSERT INTO trail (tag) VALUES ('a');");
  write("0003_b.sql", "INSERT INTO trail (tag) VALUES ('b');");
  try {
    migrator().migrate();
    ADD_FAILURE() << "no error";
  } catch (const pg::Error& e) {
    EXPECT_EQ(e.sqlstate(), "23505");
  }
  // The row from the second file stays, because its insert had taken effect before recording
  // version 3 again broke the unique key.
  EXPECT_EQ(trail(), "a,b");
  EXPECT_NO_THROW(migrator().migrate());
  EXPECT_EQ(trail(), "a,b");
  EXPECT_EQ(recorded(), "3");
}

// Every versioned file is read before any is applied, also one already recorded.
TEST_F(MigratorTest, AFileThatIsNotUtf8FailsTheRunBeforeAnythingIsApplied) {
  db().exec("CREATE TABLE trail (n serial, tag text)");
  write("0001_fine.sql", "INSERT INTO trail (tag) VALUES ('fine');");
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so the text
  // cannot be decoded.
  write("0002_bad.sql", "SELECT '\xc3\x28';");
  EXPECT_THROW(migrator().migrate(), Migrator::ReadError);
  EXPECT_EQ(trail(), "");
  EXPECT_EQ(recorded(), "");

  write("0002_bad.sql", "SELECT 1;");
  migrator().migrate();
  write("0002_bad.sql", "SELECT '\xc3\x28';");
  EXPECT_THROW(migrator().migrate(), Migrator::ReadError);
}

TEST_F(MigratorTest, AMissingOrEmptyFolderOnlyCreatesTheVersionTable) {
  Migrator(database, folder.filePath("absent")).migrate();
  EXPECT_EQ(db().scalar("SELECT to_regclass('schema_migrations') IS NOT NULL"), "t");
  migrator().migrate();
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(db().scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1");
}

// The migrations built into the program.
class BundledMigrationsTest : public test::PgTest {};

TEST_F(BundledMigrationsTest, CreateTheSchemaOnceAndApplyNothingOnTheNextRun) {
  auto database = std::make_shared<Database>(test::configFor(db().server(), db().name()));
  Migrator(database).migrate();
  const std::string recordedAfterFirst =
      db().scalar("SELECT string_agg(version::text, ',' ORDER BY version) FROM schema_migrations");
  // Without this, two empty lists would satisfy the comparison after the second run.
  EXPECT_FALSE(recordedAfterFirst.empty());
  // The list is exact, so a bundled migration that adds or drops a table has to change it too.
  EXPECT_EQ(
      db().scalar(
          "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'"),
      "app_metadata,boxes,cards,cloud_links,deck_cards,decks,schema_migrations,scryfall_cards");
  // Joining a boolean to text spells it "true", whereas a boolean selected by itself reads back as
  // "t". The query has no WHERE, as this must be the only row.
  EXPECT_EQ(db().scalar("SELECT name || ':' || is_unassigned FROM boxes"), "Unassigned:true");

  MigratorLog log;
  Migrator(database).migrate();
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_EQ(db().scalar("SELECT string_agg(version::text, ',' ORDER BY version) FROM schema_migrations"),
            recordedAfterFirst);
  EXPECT_EQ(db().scalar("SELECT count(*) FROM boxes"), "1");
}

// Re-running every bundled statement (what happens after a run that failed half-way) must
// neither fail nor add a second Unassigned row.
TEST_F(BundledMigrationsTest, StatementsTolerateRunningTwice) {
  auto database = std::make_shared<Database>(test::configFor(db().server(), db().name()));
  Migrator migrator(database);
  migrator.migrate();
  // With no versions recorded, the next run takes each file as new and repeats it on a schema that
  // already exists.
  db().exec("DELETE FROM schema_migrations");
  EXPECT_NO_THROW(migrator.migrate());
  EXPECT_EQ(db().scalar("SELECT count(*) FROM boxes"), "1");
}

}  // namespace
}  // namespace qm
