/*
 * Checks how a connection configuration is formed from defaults or a JSON file, and how it turns
 * back into JSON or into connection settings. A table of cases writes each text to a temporary
 * folder and loads it. The outcome is all or nothing: the file supplies the configuration, or the
 * defaults replace it entirely and ignoredFile tells why. A missing file also gives the defaults,
 * but without a reason. An absent password and an empty one stay distinct throughout.
 */
#include "database/DatabaseConfig.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

DatabaseConfig configOf(const char* host, std::int64_t port, const char* user,
                        std::optional<QString> password, const char* database) {
  return DatabaseConfig{host, port, user, std::move(password), database};
}

TEST(DatabaseConfigTest, DefaultsNameTheLocalServerAndTheLoginUser) {
  const DatabaseConfig d = DatabaseConfig::defaults();
  // The expected user comes from the account entry of the effective user id, so this expectation
  // does not depend on environment variables such as USER.
  EXPECT_EQ(d, configOf("localhost", 5432, getpwuid(geteuid())->pw_name, std::nullopt, "brenvik"));
}

struct FileCase {
  const char* label;
  const char* contents;                    // nullptr: no file at all
  std::optional<DatabaseConfig> expected;  // nullopt: the defaults
  const char* ignoredBecause = nullptr;    // why a file that exists is not used
};

class DatabaseConfigFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(DatabaseConfigFileTest, UsesTheFileWholeOrNotAtAll) {
  const FileCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("config.json");
  if (c.contents) {
    // The file object lives only in this block: its destructor closes the file and flushes the
    // buffered bytes before loadFrom opens the same path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.contents);
  }
  const DatabaseConfig loaded = DatabaseConfig::loadFrom(path);
  // This must also hold for a refused file, whose ignoredFile names a temporary path the defaults
  // cannot know. Equality therefore has to leave that field out, and it gets its own check below.
  EXPECT_EQ(loaded, c.expected.value_or(DatabaseConfig::defaults()));
  if (c.ignoredBecause)
    EXPECT_EQ(loaded.ignoredFile, "The configuration file " + path + " was ignored: " + c.ignoredBecause);
  else
    EXPECT_EQ(loaded.ignoredFile, std::nullopt);
}

// The port rows mark out the numeric rule: 5.433e3 equals the whole number 5433 and is accepted,
// 5433.5 is not whole, and 1e19 exceeds the signed 64-bit maximum of about 9.22e18. Beyond their
// types, values are not judged: an empty host and port -1 are kept, and an unknown key such as
// sslmode does not spoil the file. Labels become part of the test names, so a new row needs a
// unique one made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseConfigFileTest,
    ::testing::Values(
        FileCase{"missing", nullptr, std::nullopt},
        FileCase{"empty", "", std::nullopt, "it is not valid JSON."},
        FileCase{"notJson", "host=db", std::nullopt, "it is not valid JSON."},
        FileCase{"array", "[]", std::nullopt, "it is not a JSON object."},
        FileCase{"portAsString",
                 R"({"host":"db","port":"5433","username":"u","password":"p","database":"lib"})",
                 std::nullopt, "\"port\" must be a whole number."},
        FileCase{"portFractional", R"({"host":"db","port":5433.5,"username":"u","database":"lib"})",
                 std::nullopt, "\"port\" must be a whole number."},
        FileCase{"portIntegralFloat", R"({"host":"db","port":5.433e3,"username":"u","database":"lib"})",
                 configOf("db", 5433, "u", std::nullopt, "lib")},
        FileCase{"portBeyond64Bits", R"({"host":"db","port":1e19,"username":"u","database":"lib"})",
                 std::nullopt, "\"port\" must be a whole number."},
        FileCase{"lacksDatabase", R"({"host":"db","port":5433,"username":"u","password":"p"})", std::nullopt,
                 "\"host\", \"username\" and \"database\" must be texts."},
        FileCase{"hostNull", R"({"host":null,"port":5433,"username":"u","database":"lib"})", std::nullopt,
                 "\"host\", \"username\" and \"database\" must be texts."},
        FileCase{"passwordNotString",
                 R"({"host":"db","port":5433,"username":"u","password":7,"database":"lib"})", std::nullopt,
                 "\"password\" must be a text or null."},
        FileCase{"complete", R"({"host":"db","port":5433,"username":"u","password":"p","database":"lib"})",
                 configOf("db", 5433, "u", "p", "lib")},
        FileCase{"noPassword", R"({"host":"db","port":5433,"username":"u","database":"lib"})",
                 configOf("db", 5433, "u", std::nullopt, "lib")},
        FileCase{"nullPassword",
                 R"({"host":"db","port":5433,"username":"u","password":null,"database":"lib"})",
                 configOf("db", 5433, "u", std::nullopt, "lib")},
        FileCase{"emptyPasswordAndExtraKeys",
                 R"({"host":"db","port":5433,"username":"u","password":"","database":"lib","sslmode":"off"})",
                 configOf("db", 5433, "u", QString(""), "lib")},
        FileCase{"valuesKeptAsGiven", R"({"host":"","port":-1,"username":"Ünïcode","database":"My Lib"})",
                 configOf("", -1, "Ünïcode", std::nullopt, "My Lib")}),
    [](const auto& info) { return std::string(info.param.label); });

// The file the program reads is Brenvik/config.json in the generic data folder. The folder
// hangs off $HOME, pointed at a folder of this test's own so parallel test programs that
// write a configuration never see this one.
TEST(DatabaseConfigTest, LoadReadsTheFileInTheDataFolder) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // HOME belongs to the whole process, so the code up to its restoration only collects results,
  // and the checks on them come afterwards.
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  const QString path = DatabaseConfig::filePath();
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Loaded before the folder is made, so this covers a missing folder as well as a missing file.
  const DatabaseConfig withoutFile = DatabaseConfig::load();
  // Opening a QFile for writing does not create parent folders.
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // A plain if, because a fatal assertion would return from the test here and leave HOME pointing
  // at the temporary folder. If the open fails, the comparison with the expected file values
  // reports it.
  if (f.open(QIODevice::WriteOnly))
    f.write(R"({"host":"10.0.0.2","port":6543,"username":"collector","database":"cards"})");
  // Flushes the text to disk, since load opens the file separately while f is still in scope.
  f.close();
  const DatabaseConfig withFile = DatabaseConfig::load();
  qputenv("HOME", savedHome);

  EXPECT_TRUE(dataFolder.startsWith(home.path())) << dataFolder.toStdString();
  EXPECT_EQ(path, dataFolder + "/Brenvik/config.json");
  EXPECT_EQ(withoutFile, DatabaseConfig::defaults());
  EXPECT_EQ(withFile, configOf("10.0.0.2", 6543, "collector", std::nullopt, "cards"));
}

TEST(DatabaseConfigTest, EqualityTellsAbsentFromEmptyPassword) {
  const auto none = configOf("h", 1, "u", std::nullopt, "d");
  EXPECT_NE(none, configOf("h", 1, "u", QString(""), "d"));
  EXPECT_NE(configOf("h", 1, "u", "a", "d"), configOf("h", 1, "u", "b", "d"));
  EXPECT_NE(none, configOf("h", 2, "u", std::nullopt, "d"));
}

TEST(DatabaseConfigTest, JsonFormLeavesOutAnAbsentPasswordAndReadsBack) {
  const auto without = configOf("db", 5433, "u", std::nullopt, "lib");
  // Both sides are parsed so that key order and spacing do not matter. A "password": null member
  // would still make them differ, so the key has to be missing altogether.
  EXPECT_EQ(nlohmann::json::parse(without.toJson()),
            nlohmann::json::parse(R"({"host":"db","port":5433,"username":"u","database":"lib"})"));
  // The accented letter and the quote mark make the round trip depend on correct UTF-8 handling
  // and JSON escaping.
  const auto with = configOf("db", 5433, "u", "sécret\"", "lib");
  EXPECT_EQ(DatabaseConfig::fromJson(with.toJson()), with);
}

TEST(DatabaseConfigTest, ConnectionSettingsPreferTlsAndTimeOutAfterTenSeconds) {
  const auto s = configOf("db", 5433, "u", "p", "lib").connectionSettings();
  EXPECT_EQ(s.host, "db");
  EXPECT_EQ(s.port, 5433);
  EXPECT_EQ(s.user, "u");
  EXPECT_EQ(s.password, std::optional<std::string>("p"));
  EXPECT_EQ(s.database, "lib");
  // With "prefer", libpq tries TLS first and falls back to an unencrypted connection if the server
  // does not offer it.
  EXPECT_EQ(s.sslmode, "prefer");
  EXPECT_EQ(s.connectTimeoutSeconds, 10);
  // An absent password must stay absent here too, not become an empty text.
  EXPECT_EQ(configOf("db", 5433, "u", std::nullopt, "lib").connectionSettings().password, std::nullopt);
}

}  // namespace
}  // namespace qm
