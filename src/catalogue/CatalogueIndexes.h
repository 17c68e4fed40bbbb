#pragma once

#include "platform/pg/PgClient.h"

#include <QLoggingCategory>
#include <QString>

#include <vector>

namespace qm {

// The secondary indexes of scryfall_cards (every index but the primary key's), as the bundled
// catalogue migration defines them. Filling an empty table is far quicker with these dropped
// and built once at the end than maintained row by row; the definitions are read from the
// migration itself so a rebuilt index is always the one the schema asks for.
class CatalogueIndexes {
 public:
  struct Index {
    QString name;
    QString definition;  // the migration's CREATE INDEX statement
    bool operator==(const Index&) const = default;
  };

  // Throws Migrator::ReadError when the bundled migration cannot be read.
  static const std::vector<Index>& secondary();

  // Both run inside the caller's transaction, where DDL rolls back with everything else.
  static void drop(pg::Executor& db, const QLoggingCategory& log);
  static void create(pg::Executor& db, const QLoggingCategory& log);

  // Pulls the scryfall_cards index statements out of a migration's text.
  static std::vector<Index> parse(const QString& migrationSql);
};

}  // namespace qm
