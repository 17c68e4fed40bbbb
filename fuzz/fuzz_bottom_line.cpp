/*
 * Runs one fuzz input, cut at line feeds, through the single-field extractors line by line and
 * then whole through the corner parser, whose result is checked.
 */
#include "FuzzInput.h"
#include "recognition/BottomLeftParser.h"

using namespace qm;

// Lines of OCR text from a card's corner; a result always has both values.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QStringList lines = fuzz::text(data, size).split(u'\n');
  for (const QString& line : lines) {
    // These results are dropped: the calls only have to return, whatever the line holds.
    BottomLeftParser::extractCollectorNumber(line);
    BottomLeftParser::extractSetCodeToken(line);
    BottomLeftParser::looksLikeYear(line);
  }
  const auto parsed = BottomLeftParser::parseBottomLeft(lines);
  if (!parsed) return 0;
  fuzz::check(!parsed->collectorNumber.isEmpty() && !parsed->setCode.isEmpty(), "a result has both values");
  fuzz::check(parsed->setCode == parsed->setCode.toUpper(), "the set code is upper case", parsed->setCode);
  return 0;
}
