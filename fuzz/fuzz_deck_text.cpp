/*
 * Parses the fuzz input as a pasted deck list, checks each line it yields and hands the lines on
 * in two shapes: DeckCard for the bracket, DeckCardFacts for the curve and the roles. The same raw
 * text then goes to the slug maker and the deck-site test, so those run even when the list yields
 * no cards.
 */
#include "FuzzInput.h"
#include "decks/services/BracketAnalyzer.h"
#include "decks/services/DeckAnalysis.h"
#include "decks/services/DeckImporter.h"
#include "decks/services/EDHRECAPI.h"
#include "model/DeckTexts.h"

#include <QUrl>

#include <cmath>
#include <limits>
#include <vector>

using namespace qm;

namespace {

// Totals of copies stop at the largest whole number, as the analysis's own do.
std::int64_t total(const auto& counts) {
  std::int64_t sum = 0;
  // The builtin stores the wrapped sum even when it reports overflow, so the limit is written over
  // it. Once there, a further positive count overflows again and the sum stays at the limit.
  for (const std::int64_t n : counts)
    if (__builtin_add_overflow(sum, n, &sum)) sum = std::numeric_limits<std::int64_t>::max();
  return sum;
}

}  // namespace

// Pasted deck lists, and the pure work done on their lines: the bracket, the curve and roles,
// the EDHREC slug of a name and the deck-site test of an address.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = fuzz::text(data, size);
  const std::vector<ImportedCard> cards = DeckImporter::parseTextList(text);

  const QStringList boards{DeckBoard::commander, DeckBoard::main, DeckBoard::side, DeckBoard::maybe};
  std::vector<DeckCard> lines;
  std::vector<DeckCardFacts> facts;
  for (const ImportedCard& c : cards) {
    fuzz::check(c.quantity >= 1, "a pasted line has at least one copy", c.name);
    fuzz::check(boards.contains(c.board), "a pasted line is on a known board", c.board);
    fuzz::check(!c.name.contains(u'\n') && !c.name.contains(u'\r'), "a name holds no line break", c.name);
    fuzz::check(!c.setCode || !c.setCode->isEmpty(), "a set code is absent rather than empty", c.name);
    fuzz::check(!c.collectorNumber || !c.collectorNumber->isEmpty(), "a number is absent rather than empty",
                c.name);
    lines.push_back(
        DeckCard{0, 0, std::nullopt, c.name, c.setCode, c.collectorNumber, c.quantity, c.board, c.foil});
    // The third value is made up from the quantity and runs from -1.5 to 14.5, so fractions and
    // negatives occur: 20 copies give 20 % 17 - 1.5 = 1.5.
    facts.push_back(DeckCardFacts{c.name, c.quantity, double(c.quantity % 17) - 1.5, c.setCode, c.name});
  }

  const BracketAssessment bracket = BracketAnalyzer::assess(lines);
  fuzz::check(bracket.recommended != CommanderBracket::exhibition && !bracket.reasoning.isEmpty(),
              "an assessment recommends bracket 2 or above and says why");
  const ManaCurve curve = DeckAnalyzer::manaCurve(facts);
  // An empty list gets here too, so an average over no cards must still be finite.
  fuzz::check(total(curve.buckets) == curve.nonLandTotal && std::isfinite(curve.averageCMC),
              "the curve's buckets add up");
  const DeckRoleBreakdown roles = DeckAnalyzer::roleBreakdown(facts);
  std::vector<std::int64_t> inRoles;
  for (const auto& b : roles.buckets) inRoles.push_back(b.count);
  fuzz::check(total(inRoles) == roles.total, "the role buckets add up");

  const QString slug = EDHRECAPI::commanderSlug(text);
  fuzz::check(!slug.startsWith(u'-') && !slug.endsWith(u'-') && !slug.contains(QStringLiteral("--")),
              "a slug has single inner dashes only", slug);

  const QUrl url(text);
  if (const auto site = DeckImporter::deckSite(url)) {
    const QString host = url.host().toLower();
    const QString domain = *site == DeckImporter::Source::archidekt ? DeckImporter::archidektDomain
                                                                    : DeckImporter::moxfieldDomain;
    // The dot before the domain matters: without it, a longer host name that merely ends in the
    // same letters would pass.
    fuzz::check(host == domain || host.endsWith(u'.' + domain), "a deck site's host is on its domain", host);
  }
  return 0;
}
