/*
 * Stateless functions that turn a deck, its coverage and the fetched card data into what a deck
 * view shows: boards, hero image, links, card facts, request names and status texts. Card data is
 * keyed by printing id: missingPrintings lists the ids still to be fetched, and cardFacts reads
 * the results. Card names are compared in lower case, so the sets passed to splitUpgrades and
 * upgradesSummary must hold lower-case names, as deckCardNames produces them.
 */
#include "decks/screens/DeckSheetLogic.h"

#include "decks/services/DeckImporter.h"
#include "model/DeckTexts.h"

#include <algorithm>

namespace qm::decks {

// The order of this table is the order presentBoards reports, and a board that isn't listed here
// is left out of that result.
const std::vector<BoardInfo>& knownBoards() {
  static const std::vector<BoardInfo> boards{
      {DeckBoard::commander, QStringLiteral("Commander"), QStringLiteral("★")},
      {DeckBoard::main, QStringLiteral("Mainboard"), QStringLiteral("01")},
      {DeckBoard::side, QStringLiteral("Sideboard"), QStringLiteral("02")},
      {DeckBoard::maybe, QStringLiteral("Maybeboard"), QStringLiteral("03")},
  };
  return boards;
}

// Walks the table and not the lines, so each board appears at most once and in table order,
// wherever its cards stand in the deck.
QStringList presentBoards(const DeckCoverage& coverage) {
  QStringList out;
  for (const BoardInfo& b : knownBoards())
    if (std::any_of(coverage.lines.begin(), coverage.lines.end(),
                    [&](const DeckCoverage::Line& l) { return l.card.board == b.board; }))
      out << b.board;
  return out;
}

bool hasCommanderLine(const DeckCoverage& coverage) {
  return std::any_of(coverage.lines.begin(), coverage.lines.end(),
                     [](const DeckCoverage::Line& l) { return l.card.board == DeckBoard::commander; });
}

std::optional<QUuid> heroScryfallID(const DeckCoverage& coverage) {
  // Needed because front() below is undefined on an empty list.
  if (coverage.lines.empty()) return std::nullopt;
  auto commander =
      std::find_if(coverage.lines.begin(), coverage.lines.end(),
                   [](const DeckCoverage::Line& l) { return l.card.board == DeckBoard::commander; });
  // A commander without an id falls through to the deck's first line, whose id may be absent too.
  if (commander != coverage.lines.end() && commander->card.scryfallID) return commander->card.scryfallID;
  return coverage.lines.front().card.scryfallID;
}

QUrl heroImageURL(const QString& base, const QUuid& id) {
  return QUrl(base + QStringLiteral("/cards/") + id.toString(QUuid::WithoutBraces).toLower() +
              QStringLiteral("?format=image&version=art_crop"));
}

bool canRefetch(const Deck& deck) {
  return deck.sourceURL && !deck.sourceURL->isEmpty() && deck.source &&
         (*deck.source == DeckSource::archidekt || *deck.source == DeckSource::moxfield);
}

std::optional<QString> sourceLinkText(const Deck& deck) {
  if (!deck.sourceURL || deck.sourceURL->isEmpty()) return std::nullopt;
  const QUrl url(*deck.sourceURL, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  // A valid URL without a host, such as a bare word, is shown in full.
  return url.host().isEmpty() ? *deck.sourceURL : url.host();
}

bool mayOpenSource(const Deck& deck) {
  // The left side must be tested first: it proves sourceURL is set before it is dereferenced.
  return sourceLinkText(deck) && DeckImporter::deckSite(QUrl(*deck.sourceURL, QUrl::StrictMode)).has_value();
}

// Name and quantity are filled in for every line; the other three fields keep their defaults when
// the line has no id or the enrichment has no entry for it.
DeckCardFacts cardFacts(const DeckCoverage::Line& line, const Enrichment& enrichment) {
  DeckCardFacts f;
  f.name = line.card.name;
  f.quantity = line.card.quantity;
  if (line.card.scryfallID) {
    if (auto it = enrichment.find(*line.card.scryfallID); it != enrichment.end()) {
      f.cmc = it->second.cmc;
      f.typeLine = it->second.typeLine;
      f.oracleText = it->second.oracleText;
    }
  }
  return f;
}

std::vector<DeckCardFacts> allCardFacts(const DeckCoverage& coverage, const Enrichment& enrichment) {
  std::vector<DeckCardFacts> out;
  for (const auto& l : coverage.lines) out.push_back(cardFacts(l, enrichment));
  return out;
}

// Leaves out only the commander; sideboard and maybeboard lines stay in.
std::vector<DeckCardFacts> analysisFacts(const DeckCoverage& coverage, const Enrichment& enrichment) {
  std::vector<DeckCardFacts> out;
  for (const auto& l : coverage.lines)
    if (l.card.board != DeckBoard::commander) out.push_back(cardFacts(l, enrichment));
  return out;
}

// Returns ids in line order without repeats. For lines A, B, A with B already enriched, the result
// is just A.
std::vector<QUuid> missingPrintings(const DeckCoverage& coverage, const Enrichment& enrichment,
                                    const QSet<QUuid>& alreadyAsked) {
  std::vector<QUuid> out;
  QSet<QUuid> seen;
  for (const auto& l : coverage.lines) {
    if (!l.card.scryfallID) continue;
    const QUuid& id = *l.card.scryfallID;
    if (seen.contains(id) || enrichment.count(id) || alreadyAsked.contains(id)) continue;
    seen.insert(id);
    out.push_back(id);
  }
  return out;
}

// Every board except the commander goes into the first list, one name per copy: quantity 3 gives
// three entries, and 0 still gives one. A commander line gives one entry whatever its quantity.
std::pair<QStringList, QStringList> comboRequestNames(const DeckCoverage& coverage) {
  QStringList main, commanders;
  for (const auto& l : coverage.lines) {
    if (l.card.board == DeckBoard::commander) {
      commanders << l.card.name;
    } else {
      for (std::int64_t i = 0; i < std::max<std::int64_t>(l.card.quantity, 1); ++i) main << l.card.name;
    }
  }
  return {main, commanders};
}

std::optional<QUrl> spellbookComboURL(const QString& siteBaseURL, const QString& comboId) {
  // Encoding keeps the id a single path segment: "12/34" becomes "12%2F34" and adds no extra
  // level.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(comboId));
  const QUrl url(siteBaseURL + QStringLiteral("/combo/") + segment + QLatin1Char('/'), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  // Only web schemes pass, so a base URL with another scheme yields no link.
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  return url;
}

bool isCommanderFormat(const std::optional<QString>& format) {
  if (!format) return false;
  const QString lower = format->toLower();
  // "commander" matches anywhere, as in "Duel Commander", but "edh" must be the whole text, so
  // "pedh" is refused.
  return lower.contains(QLatin1String("commander")) || lower == QLatin1String("edh");
}

std::int64_t missingCopies(const DeckCoverage& coverage) {
  return coverage.totalNeeded() - coverage.totalOwned();
}

QString addToLibraryPretext(const QString& deckName, const DeckCoverage& coverage) {
  const auto missing = missingCopies(coverage);
  if (missing < 1) return QStringLiteral("Library already covers this deck.");
  // The last two values go in with one call, so a deck name containing something like "%1" isn't
  // taken for a placeholder. One missing copy reads "1 missing copy", three read "3 missing
  // copies".
  return QStringLiteral("Adds %1 missing cop%2 into a location named '%3'.")
      .arg(missing)
      .arg(missing == 1 ? QStringLiteral("y") : QStringLiteral("ies"), deckName);
}

QString materializeOutcome(const DeckStore::MaterializeResult& r, const QString& deckName) {
  if (r.copiesAdded == 0) return QStringLiteral("Nothing to add — deck is already covered.");
  QString text = QStringLiteral("Added %1 cop%2 across %3 line%4 to '%5'.")
                     .arg(r.copiesAdded)
                     .arg(r.copiesAdded == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                     .arg(r.linesAdded)
                     .arg(r.linesAdded == 1 ? QString() : QStringLiteral("s"), deckName);
  if (r.unresolvedLines >= 1) text += QStringLiteral(" Skipped %1 unresolved.").arg(r.unresolvedLines);
  return text;
}

QString syncStatusText(std::size_t entries, const std::optional<QString>& source) {
  return QStringLiteral("Synced %1 cards from %2.")
      .arg(entries)
      .arg(source.value_or(QStringLiteral("source")));
}

const QStringList& upgradeTags() {
  static const QStringList tags{QStringLiteral("highsynergycards"), QStringLiteral("topcards"),
                                QStringLiteral("newcards"), QStringLiteral("gamechangers")};
  return tags;
}

// Repeated names collapse, so a card on two boards gives one entry.
QSet<QString> deckCardNames(const DeckCoverage& coverage) {
  QSet<QString> names;
  for (const auto& l : coverage.lines) names.insert(l.card.name.toLower());
  return names;
}

UpgradeSplit splitUpgrades(const EDHRECAPI::CardList& list, const QSet<QString>& deckNames,
                           const QSet<QString>& ownedNames) {
  UpgradeSplit split;
  for (const auto& card : list.cardviews) {
    const QString lower = card.name.toLower();
    // Checked before ownership, so a card already in the deck lands in neither list even when it
    // is owned.
    if (deckNames.contains(lower)) continue;
    (ownedNames.contains(lower) ? split.owned : split.wishlist).push_back(card);
  }
  return split;
}

// Adds up the splits of the lists whose tag is in upgradeTags; a card found in two such lists
// counts in both. Three owned and five others give "3 OWN · 5 WISHLIST", while no page or two zero
// counts give no summary.
std::optional<QString> upgradesSummary(const std::optional<EDHRECAPI::CommanderPage>& page,
                                       const QSet<QString>& deckNames, const QSet<QString>& ownedNames) {
  if (!page) return std::nullopt;
  qint64 owned = 0, wishlist = 0;
  for (const auto& list : page->lists) {
    if (!upgradeTags().contains(list.tag)) continue;
    const UpgradeSplit split = splitUpgrades(list, deckNames, ownedNames);
    owned += qint64(split.owned.size());
    wishlist += qint64(split.wishlist.size());
  }
  if (owned == 0 && wishlist == 0) return std::nullopt;
  return QStringLiteral("%1 OWN · %2 WISHLIST").arg(owned).arg(wishlist);
}

}  // namespace qm::decks
