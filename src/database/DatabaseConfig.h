#pragma once

#include "platform/pg/PgClient.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

// Where the library's PostgreSQL database lives. Read from "Brenvik/config.json" under the
// generic data folder; the user writes that file, the program never does.
struct DatabaseConfig {
  QString host;
  std::int64_t port = 0;
  QString username;
  std::optional<QString> password;
  QString database;
  // Not a setting: when a configuration file exists but was not used, which one and why, so
  // that a connection failure can say that the defaults stood in for it.
  std::optional<QString> ignoredFile = std::nullopt;

  // Compares the settings only.
  bool operator==(const DatabaseConfig& other) const;

  // localhost:5432, the login name of the user running the program, no password, "brenvik".
  static DatabaseConfig defaults();

  // The configuration file, else the defaults. Never fails: a file that is missing,
  // unreadable or malformed in any way is ignored whole; `ignoredFile` tells of one that
  // exists.
  static DatabaseConfig load();
  static DatabaseConfig loadFrom(const QString& path);
  static QString filePath();

  // The JSON object form; nothing when a required key is missing or of the wrong type, and
  // then the reason in `whyNot` when given.
  static std::optional<DatabaseConfig> fromJson(const std::string& text, QString* whyNot = nullptr);
  std::string toJson() const;

  // The client settings for these values (TLS preferred, 10 s connect timeout).
  pg::ConnectionSettings connectionSettings() const;
};

}  // namespace qm
