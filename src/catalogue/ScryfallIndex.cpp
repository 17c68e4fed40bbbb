/*
 * Answers name and printing lookups with parameterised queries on scryfall_cards, each run on a
 * client taken from the shared Database. A name search goes through stages, and a later one runs
 * only when those before it found nothing: the whole trimmed name, the name less its first
 * character, less its last, then a LIKE search on its middle. Names are cut and measured by
 * grapheme cluster, so a letter and its combining marks stay together.
 */
#include "catalogue/ScryfallIndex.h"

#include <QLoggingCategory>
#include <QTextBoundaryFinder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcScryfallIndex, "brenvik.scryfall")

namespace qm {

namespace {

constexpr const char* kPrintingColumns =
    "SELECT scryfall_id, name, set_code, collector_number, rarity FROM scryfall_cards";

// Columns are decoded by position, so the five types here must keep the order of the SELECT list
// in kPrintingColumns.
std::vector<RecognizedCard> toCards(const pg::Result& result) {
  std::vector<RecognizedCard> cards;
  const auto rows = result.decode<QUuid, QString, QString, QString, QString>();
  cards.reserve(rows.size());
  for (const auto& [id, name, setCode, number, rarity] : rows)
    cards.push_back(RecognizedCard{id, name, setCode, number, rarity, false});
  return cards;
}

}  // namespace

ScryfallIndex::ScryfallIndex(std::shared_ptr<Database> database) : database_(std::move(database)) {}

QString ScryfallIndex::trimmed(const QString& text) {
  // QChar::isSpace covers the Unicode separators, tab, line breaks and NEL, which is the
  // whitespace-and-newline set.
  return text.trimmed();
}

// An "e" followed by a combining acute accent is two QChars but one step of the finder, so it
// counts as one.
qsizetype ScryfallIndex::characterCount(const QString& text) {
  if (text.isEmpty()) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

QString ScryfallIndex::dropFirstCharacter(const QString& text) {
  if (text.isEmpty()) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype cut = finder.toNextBoundary();
  return cut < 0 ? QString() : text.mid(cut);
}

QString ScryfallIndex::dropLastCharacter(const QString& text) {
  if (text.isEmpty()) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.toEnd();
  // From the end, the previous boundary is the start of the last cluster; for a one-character text
  // that is 0, which leaves an empty string.
  const qsizetype cut = finder.toPreviousBoundary();
  return cut < 0 ? QString() : text.left(cut);
}

std::optional<RecognizedCard> ScryfallIndex::lookupPrinting(const QString& setCode,
                                                            const QString& collectorNumber) const {
  auto client = database_->client();
  // Only the argument is lowercased, so a row matches only if its set_code is stored in lowercase.
  const auto result =
      client->query(lcScryfallIndex(),
                    std::string(kPrintingColumns) + " WHERE set_code = $1 AND collector_number = $2 LIMIT 1",
                    {pg::bind(setCode.toLower()), pg::bind(collectorNumber)});
  auto cards = toCards(result);
  if (cards.empty()) return std::nullopt;
  return cards.front();
}

std::vector<RecognizedCard> ScryfallIndex::findByExactName(const QString& name, std::int64_t limit) const {
  auto client = database_->client();
  return toCards(client->query(lcScryfallIndex(),
                               std::string(kPrintingColumns) + " WHERE lower(name) = lower($1) LIMIT $2",
                               {pg::bind(name), pg::bind(limit)}));
}

std::vector<RecognizedCard> ScryfallIndex::findByFuzzyName(const QString& middle, std::int64_t inputLength,
                                                           std::int64_t limit) const {
  // The middle goes into the pattern unescaped: "%" and "_" typed by a user keep their meaning.
  const QString pattern = QLatin1Char('%') + middle + QLatin1Char('%');
  auto client = database_->client();
  // An input length of 8 admits names of 5 to 11 characters; the lower bound stops at 0 for
  // lengths under 3.
  return toCards(
      client->query(lcScryfallIndex(),
                    std::string(kPrintingColumns) +
                        " WHERE lower(name) LIKE lower($1) AND char_length(name) BETWEEN $2 AND $3 LIMIT $4",
                    {pg::bind(pattern), pg::bind(std::max<std::int64_t>(inputLength - 3, 0)),
                     pg::bind(inputLength + 3), pg::bind(limit)}));
}

std::vector<RecognizedCard> ScryfallIndex::exactName(const QString& name, std::int64_t limit) const {
  const QString t = trimmed(name);
  if (t.isEmpty()) return {};
  return findByExactName(t, limit);
}

// Takes "ightning", read without its "L": "ghtning" and "ightnin" equal no such name, but the
// middle "ghtnin" is contained in "Lightning", whose 9 characters lie within 5 to 11.
std::vector<RecognizedCard> ScryfallIndex::ocrTolerantName(const QString& name, std::int64_t limit) const {
  const QString t = trimmed(name);
  const qsizetype n = characterCount(t);
  if (n < 5) return {};
  // The two retries only widen the search; their failures count as no match.
  for (const QString& candidate : {dropFirstCharacter(t), dropLastCharacter(t)}) {
    try {
      auto found = findByExactName(candidate, limit);
      if (!found.empty()) return found;
    } catch (const std::exception&) {
    }
  }
  // With five characters the middle would be only three long and match too widely; from six on it
  // has at least four.
  if (n < 6) return {};
  return findByFuzzyName(dropLastCharacter(dropFirstCharacter(t)), n, limit);
}

std::vector<RecognizedCard> ScryfallIndex::searchByName(const QString& name,
                                                        std::int64_t limit) const noexcept {
  try {
    const QString t = trimmed(name);
    if (t.isEmpty()) return {};
    try {
      auto found = exactName(t, limit);
      if (!found.empty()) return found;
    } catch (const std::exception&) {
      // A failed exact stage still leaves the tolerant one to try.
    }
    return ocrTolerantName(t, limit);
  } catch (...) {
    // An exception leaving a noexcept function would terminate the program, so a failure here
    // looks to the caller like no match.
    return {};
  }
}

QStringList ScryfallIndex::suggestNames(const QString& query, std::int64_t limit) const {
  const QString t = trimmed(query);
  if (characterCount(t) < 2) return {};
  const QString q = t.toLower();
  auto client = database_->client();
  // Grouping folds the printings of one name into a single row. For "bo", "%bo%" selects the names
  // and "bo%" ranks those starting with it first; the limit applies after that ordering, so prefix
  // matches are the last to be cut. "%" and "_" in the query act as wildcards.
  const auto result = client->query(
      lcScryfallIndex(),
      "SELECT name FROM scryfall_cards WHERE lower(name) LIKE $1 GROUP BY name"
      " ORDER BY CASE WHEN lower(name) LIKE $2 THEN 0 ELSE 1 END, name LIMIT $3",
      {pg::bind(QLatin1Char('%') + q + QLatin1Char('%')), pg::bind(q + QLatin1Char('%')), pg::bind(limit)});
  QStringList names;
  for (const auto& [name] : result.decode<QString>()) names.push_back(name);
  return names;
}

}  // namespace qm
