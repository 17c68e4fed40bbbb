#pragma once

#include "catalogue/ScryfallAPI.h"
#include "database/DeckStore.h"
#include "decks/services/DeckAnalysis.h"
#include "decks/services/EDHRECAPI.h"
#include "model/Deck.h"
#include "model/DeckCoverage.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The rules of the deck inspector that do not draw anything: what is shown, asked for and
// reported, from the sheet's data.
namespace qm::decks {

using Enrichment = std::map<QUuid, ScryfallAPI::Card>;

// The boards the card table knows, in order, with their titles and numbers.
struct BoardInfo {
  QString board;
  QString title;
  QString number;
};
const std::vector<BoardInfo>& knownBoards();
// The known boards that at least one line is on, in table order.
QStringList presentBoards(const DeckCoverage& coverage);
bool hasCommanderLine(const DeckCoverage& coverage);

// The first commander line's printing when it has one, else the first line's (maybe none).
std::optional<QUuid> heroScryfallID(const DeckCoverage& coverage);
QUrl heroImageURL(const QString& scryfallAPIBaseURL, const QUuid& id);
bool canRefetch(const Deck& deck);
// The source link as shown: the address's host, or the whole text without one. Nothing when
// the deck has no address or it does not parse.
std::optional<QString> sourceLinkText(const Deck& deck);
// Whether the link may be handed to the browser: only deck-site pages over http or https.
bool mayOpenSource(const Deck& deck);

DeckCardFacts cardFacts(const DeckCoverage::Line& line, const Enrichment& enrichment);
std::vector<DeckCardFacts> allCardFacts(const DeckCoverage& coverage, const Enrichment& enrichment);
// Every line but the commanders: the mana curve leaves them out.
std::vector<DeckCardFacts> analysisFacts(const DeckCoverage& coverage, const Enrichment& enrichment);

// The printings to ask Scryfall for: distinct, not yet held and not asked before.
std::vector<QUuid> missingPrintings(const DeckCoverage& coverage, const Enrichment& enrichment,
                                    const QSet<QUuid>& alreadyAsked);

// The combo request: one main name per copy (at least one), each commander once.
std::pair<QStringList, QStringList> comboRequestNames(const DeckCoverage& coverage);
// <site>/combo/<id>/ with the id as one escaped path segment; nothing when not a web address.
std::optional<QUrl> spellbookComboURL(const QString& siteBaseURL, const QString& comboId);

bool isCommanderFormat(const std::optional<QString>& format);

std::int64_t missingCopies(const DeckCoverage& coverage);
QString addToLibraryPretext(const QString& deckName, const DeckCoverage& coverage);
QString materializeOutcome(const DeckStore::MaterializeResult& result, const QString& deckName);
QString syncStatusText(std::size_t entries, const std::optional<QString>& source);

// The upgrade lists: the tags shown, and one list split into the cards the library owns
// and the rest, both without the deck's own cards.
const QStringList& upgradeTags();
QSet<QString> deckCardNames(const DeckCoverage& coverage);
struct UpgradeSplit {
  std::vector<EDHRECAPI::CardView> owned;
  std::vector<EDHRECAPI::CardView> wishlist;
};
UpgradeSplit splitUpgrades(const EDHRECAPI::CardList& list, const QSet<QString>& deckNames,
                           const QSet<QString>& ownedNames);
// "3 OWN · 12 WISHLIST" over every list of a shown tag, or nothing.
std::optional<QString> upgradesSummary(const std::optional<EDHRECAPI::CommanderPage>& page,
                                       const QSet<QString>& deckNames, const QSet<QString>& ownedNames);

}  // namespace qm::decks
