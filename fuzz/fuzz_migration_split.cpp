#include "FuzzInput.h"
#include "database/Migrator.h"

using namespace qm;

// A migration file's text cut into statements: none empty, none holding the separator.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString sql = fuzz::text(data, size);
  for (const QString& statement : Migrator::splitStatements(sql)) {
    fuzz::check(!statement.trimmed().isEmpty(), "no empty statement");
    fuzz::check(!statement.contains(u';'), "no separator inside a statement", statement);
  }
  Migration::parseFileName(sql.left(200));
  return 0;
}
