#pragma once

#include "database/DatabaseConfig.h"
#include "platform/pg/PgClient.h"

#include <memory>

namespace qm {

// The one way into PostgreSQL: owns the pooled client for the life of the process. Every
// store reads `client()` and sends its statements on it; the pool serves several stores at
// once. Nothing connects at construction; a wrong host or password shows with the first
// statement. Destroying the Database closes the pool's connections.
class Database {
 public:
  explicit Database(DatabaseConfig config);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Built once and never replaced, so reading it needs no lock.
  std::shared_ptr<pg::Client> client() const { return client_; }
  const DatabaseConfig& config() const { return config_; }

  // Sends "SELECT 1"; the client's error (unreachable server, refused login) is the failure.
  void ping();

  // The server's limit on a database name, in UTF-8 bytes.
  static constexpr int kMaxDatabaseNameBytes = 63;

  // Creates the configured database through the server's maintenance database "postgres"
  // when no database of that name exists. Throws DatabaseError ("Database", 2) when the name
  // is empty or longer than kMaxDatabaseNameBytes (before asking the server), or when a
  // missing database's name holds a character other than letters, numerals and "_"; the
  // client's error otherwise.
  static void ensureDatabaseExists(const DatabaseConfig& config);

  // The character test of ensureDatabaseExists.
  static bool isSafeDatabaseName(const QString& name);

 private:
  DatabaseConfig config_;
  std::shared_ptr<pg::Client> client_;
};

}  // namespace qm
