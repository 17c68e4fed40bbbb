#include "FuzzInput.h"
#include "design/ManaText.h"

using namespace qm;

// A cost or a line of rules text: the tokens put back together give the line again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzz::text(data, size);
  for (const QString& symbol : design::parseManaCost(input)) {
    design::fallbackColor(symbol);
    design::fallbackLabel(symbol);
  }
  for (const QString& line : input.split(u'\n')) {
    QString joined;
    for (const design::ManaToken& token : design::tokenize(line))
      joined += token.kind == design::ManaToken::Kind::symbol ? u'{' + token.value + u'}' : token.value;
    fuzz::check(joined == line, "tokens give the line back", line);
  }
  return 0;
}
