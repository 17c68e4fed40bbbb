/*
 * Matches card names against four catalogue sets, removes repeats, and lets the number of distinct
 * names in each list choose a bracket. The branches run from the highest bracket down and the
 * first that fits wins, so their order is part of the rules. Each branch adds its own sentences,
 * and a note on combo pieces may follow.
 */
#include "decks/services/BracketAnalyzer.h"

#include "decks/services/CommanderBracketCatalog.h"

#include <QSet>

namespace qm::BracketAnalyzer {

namespace {

// Both texts start with a space because a count is put in front of them.
const QString kGameChangerCap = QStringLiteral(" game changers detected — above the Bracket 3 cap of 3.");
const QString kTutorSentence = QStringLiteral(" unrestricted tutors — fits Bracket 3.");

QString joined(const QStringList& names) { return names.join(QStringLiteral(", ")); }

}  // namespace

QStringList dedupeCaseInsensitive(const QStringList& names) {
  QSet<QString> seen;
  QStringList out;
  for (const QString& n : names) {
    const QString key = n.toLower();
    if (seen.contains(key)) continue;
    seen.insert(key);
    out.append(n);
  }
  return out;
}

BracketAssessment assess(const std::vector<DeckCard>& cards) {
  namespace catalog = CommanderBracketCatalog;
  BracketAssessment a;
  for (const DeckCard& card : cards) {
    // These are separate tests, not a chain: Demonic Tutor is in two of the sets, so it enters
    // both lists and raises both g and t.
    if (catalog::contains(catalog::gameChangers(), card.name)) a.gameChangers.append(card.name);
    if (catalog::contains(catalog::massLandDestruction(), card.name)) a.massLandDestruction.append(card.name);
    if (catalog::contains(catalog::unrestrictedTutors(), card.name)) a.unrestrictedTutors.append(card.name);
    if (catalog::contains(catalog::twoCardComboPieces(), card.name)) a.comboPieces.append(card.name);
  }
  // Must come before the counts below, or a card listed on two boards would count twice.
  a.gameChangers = dedupeCaseInsensitive(a.gameChangers);
  a.massLandDestruction = dedupeCaseInsensitive(a.massLandDestruction);
  a.unrestrictedTutors = dedupeCaseInsensitive(a.unrestrictedTutors);
  a.comboPieces = dedupeCaseInsensitive(a.comboPieces);

  const qsizetype g = a.gameChangers.size();
  const qsizetype m = a.massLandDestruction.size();
  const qsizetype t = a.unrestrictedTutors.size();
  const qsizetype c = a.comboPieces.size();

  // Stays false in the cEDH and optimized branches, where a warning about Bracket 4 would add
  // nothing.
  bool mayWarnOfCombos = false;
  // Five game changers without a combo piece fall through to the optimized branches.
  if (g >= 5 && c >= 1) {
    a.recommended = CommanderBracket::cedh;
    a.reasoning.append(QString::number(g) +
                       QStringLiteral(" game changers plus combo pieces — reads as cEDH-tier."));
  } else if (m >= 1) {
    a.recommended = CommanderBracket::optimized;
    a.reasoning.append(QStringLiteral("Mass land destruction is present (") + joined(a.massLandDestruction) +
                       QStringLiteral("). MLD is reserved for Bracket 4+."));
    if (g >= 4) a.reasoning.append(QString::number(g) + kGameChangerCap);
  } else if (g >= 4) {
    a.recommended = CommanderBracket::optimized;
    a.reasoning.append(QString::number(g) + kGameChangerCap);
  } else if (g >= 1) {
    a.recommended = CommanderBracket::upgraded;
    a.reasoning.append(QString::number(g) + QStringLiteral(" game changer") +
                       (g == 1 ? QString() : QStringLiteral("s")) +
                       QStringLiteral(" in the list — fits Bracket 3 (Upgraded)."));
    // Tutors only add a sentence here. Demonic Tutor alone gives g = 1 and t = 1, so this one is
    // left out.
    if (t >= 2) a.reasoning.append(QString::number(t) + kTutorSentence);
    mayWarnOfCombos = true;
  } else if (t >= 2) {
    a.recommended = CommanderBracket::upgraded;
    a.reasoning.append(QString::number(t) + kTutorSentence);
    mayWarnOfCombos = true;
  } else {
    a.recommended = CommanderBracket::core;
    a.reasoning.append(
        QStringLiteral("No game changers, no MLD, no heavy tutors — clean Bracket 2 (Core) profile."));
    mayWarnOfCombos = true;
  }
  // Adds a note without changing the bracket: Walking Ballista as the only match stays at core.
  if (mayWarnOfCombos && c >= 1)
    a.reasoning.append(QStringLiteral(u"\u26A0\uFE0E Two-card combo pieces detected (") +
                       joined(a.comboPieces) +
                       QStringLiteral("). Disclose at your table; opponents may treat this as Bracket 4."));
  return a;
}

}  // namespace qm::BracketAnalyzer
