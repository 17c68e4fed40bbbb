#include "FuzzInput.h"
#include "app/mana/ManaText.h"

using namespace qm;

// A cost or a line of rules text: the tokens put back together give the line again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzz::text(data, size);
  for (const QString& symbol : app::parseManaCost(input)) {
    app::fallbackColor(symbol);
    app::fallbackLabel(symbol);
  }
  for (const QString& line : input.split(u'\n')) {
    QString joined;
    for (const app::ManaToken& token : app::tokenize(line))
      joined += token.kind == app::ManaToken::Kind::symbol ? u'{' + token.value + u'}' : token.value;
    fuzz::check(joined == line, "tokens give the line back", line);
  }
  return 0;
}
