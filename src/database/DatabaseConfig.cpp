/*
 * Turns a JSON file into the settings for the PostgreSQL client, with built-in defaults whenever
 * that file cannot be used. loadFrom() reads the bytes and passes them to fromJson(), which
 * returns either a complete value or a reason for refusing, never a partly filled one. The reason
 * travels in ignoredFile next to the defaults, while a file that does not exist leaves ignoredFile
 * unset. connectionSettings() is the last step and converts the values to the client's own types.
 */
#include "database/DatabaseConfig.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace qm {

namespace {

// The account database is asked first, by effective user id. USER is only the fallback, and the
// result is empty when that is unset too.
QString loginName() {
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

// A missing key and a value of another type look the same to the caller. An empty string is
// accepted.
std::optional<QString> requiredString(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

DatabaseConfig DatabaseConfig::defaults() {
  return {"localhost", 5432, loginName(), std::nullopt, "brenvik"};
}

QString DatabaseConfig::filePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
      .filePath(QStringLiteral("Brenvik/config.json"));
}

DatabaseConfig DatabaseConfig::load() { return loadFrom(filePath()); }

bool DatabaseConfig::operator==(const DatabaseConfig& o) const {
  return host == o.host && port == o.port && username == o.username && password == o.password &&
         database == o.database;
}

DatabaseConfig DatabaseConfig::loadFrom(const QString& path) {
  QFile file(path);
  if (!file.exists()) return defaults();
  // Starts again from fresh defaults, so no value from a refused file gets mixed in.
  auto ignored = [&](const QString& why) {
    DatabaseConfig d = defaults();
    d.ignoredFile = QStringLiteral("The configuration file %1 was ignored: %2").arg(path, why);
    return d;
  };
  if (!file.open(QIODevice::ReadOnly)) return ignored(file.errorString());
  const QByteArray bytes = file.readAll();
  // readAll() returns whatever it got and reports a failure only through error(). Without this
  // test a read cut short would be blamed on the JSON.
  if (file.error() != QFileDevice::NoError) return ignored(file.errorString());
  QString whyNot;
  if (auto config = fromJson(bytes.toStdString(), &whyNot)) return *config;
  return ignored(whyNot);
}

std::optional<DatabaseConfig> DatabaseConfig::fromJson(const std::string& text, QString* whyNot) {
  auto refuse = [whyNot](const char* why) -> std::optional<DatabaseConfig> {
    if (whyNot) *whyNot = QString::fromUtf8(why);
    return std::nullopt;
  };
  // With exceptions off, a syntax error gives a discarded value instead of a throw, so that has to
  // be tested before anything else.
  const nlohmann::json obj = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (obj.is_discarded()) return refuse("it is not valid JSON.");
  if (!obj.is_object()) return refuse("it is not a JSON object.");

  DatabaseConfig c;
  auto host = requiredString(obj, "host");
  auto username = requiredString(obj, "username");
  auto database = requiredString(obj, "database");
  if (!host || !username || !database)
    return refuse("\"host\", \"username\" and \"database\" must be texts.");
  c.host = *host;
  c.username = *username;
  c.database = *database;

  constexpr const char* kBadPort = "\"port\" must be a whole number.";
  auto port = obj.find("port");
  if (port == obj.end()) return refuse(kBadPort);
  // The unsigned test must come first, because is_number_integer() is true for unsigned values as
  // well. A number above INT64_MAX would not fit the signed field.
  if (port->is_number_unsigned()) {
    if (port->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return refuse(kBadPort);
    c.port = static_cast<std::int64_t>(port->get<std::uint64_t>());
  } else if (port->is_number_integer()) {
    c.port = port->get<std::int64_t>();
  } else if (port->is_number_float()) {
    // JSON has one number type: 5432.0 or 5.432e3 is the integer 5432; 5432.5 is no port.
    const double v = port->get<double>();
    // The upper bound is exclusive because 2^63 is one more than INT64_MAX, and casting a double
    // outside the range is undefined. Writing the range test negated also refuses NaN. For 5432.5
    // the truncated value 5432 differs, so it is refused.
    if (!(v >= -0x1p63 && v < 0x1p63) || v != std::trunc(v)) return refuse(kBadPort);
    c.port = static_cast<std::int64_t>(v);
  } else {
    return refuse(kBadPort);
  }

  // An absent key and an explicit null both leave the password unset; an empty text is kept as a
  // password that is set.
  if (auto pw = obj.find("password"); pw != obj.end() && !pw->is_null()) {
    if (!pw->is_string()) return refuse("\"password\" must be a text or null.");
    c.password = QString::fromStdString(pw->get<std::string>());
  }
  return c;
}

std::string DatabaseConfig::toJson() const {
  nlohmann::json obj = {{"host", host.toStdString()},
                        {"port", port},
                        {"username", username.toStdString()},
                        {"database", database.toStdString()}};
  // The key is left out when there is no password, which fromJson() reads back as unset.
  if (password) obj["password"] = password->toStdString();
  return obj.dump();
}

pg::ConnectionSettings DatabaseConfig::connectionSettings() const {
  pg::ConnectionSettings s;
  s.host = host.toStdString();
  // An out-of-range port is handed on as it is so that the connection fails with the
  // client's own error rather than reaching some other port.
  s.port = static_cast<int>(std::clamp<std::int64_t>(port, -1, 65536));
  s.user = username.toStdString();
  if (password) s.password = password->toStdString();
  s.database = database.toStdString();
  s.sslmode = "prefer";
  s.connectTimeoutSeconds = 10;
  return s;
}

}  // namespace qm
