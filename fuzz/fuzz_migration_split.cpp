#include "FuzzInput.h"
#include "database/Migrator.h"

using namespace qm;

namespace {

// Whether a ";" of the statement lies outside every "$$"-quoted body.
bool separatorOutsideBody(const QString& statement) {
  bool inBody = false;
  for (qsizetype i = 0; i < statement.size(); ++i) {
    if (statement[i] == u'$' && i + 1 < statement.size() && statement[i + 1] == u'$') {
      inBody = !inBody;
      ++i;
    } else if (statement[i] == u';' && !inBody) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A migration file's text cut into statements: none empty, none holding a separator outside
// a function body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString sql = fuzz::text(data, size);
  for (const QString& statement : Migrator::splitStatements(sql)) {
    fuzz::check(!statement.trimmed().isEmpty(), "no empty statement");
    fuzz::check(!separatorOutsideBody(statement), "no separator inside a statement", statement);
  }
  Migration::parseFileName(sql.left(200));
  return 0;
}
