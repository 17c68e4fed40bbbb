/*
 * Turns an Archidekt or Moxfield page address, or a pasted list, into one ImportResult. importDeck
 * picks the site by host; the fetch method for it takes the deck id from the path, asks the site's
 * API and hands the reply to the matching read method. The read methods need only the body and the
 * page address, so they work without a network. ImportError covers bad addresses, missing ids and
 * decks without cards, while HTTP and decoding exceptions pass through uncaught. importPlainText
 * takes none of these steps and leaves the lines to parseTextList.
 */
#include "decks/services/DeckImporter.h"

#include "decks/services/TextBlanks.h"
#include "model/DeckTexts.h"
#include "model/QuiremarkJSON.h"
#include "platform/http/UrlPolicy.h"

#include <charconv>

namespace qm {

namespace {

// describe() puts words before these details and a full stop after them, so they carry neither.
const QString kMissingArchidektId = QStringLiteral("missing Archidekt deck id in URL");
const QString kMissingMoxfieldId = QStringLiteral("missing Moxfield deck id in URL");

// True for the domain itself and its subdomains. The added dot keeps out a longer name that merely
// ends in the same letters. The comparison is exact, so deckSite lower-cases the host first.
bool isOnDomain(const QString& host, const QString& domain) {
  return host == domain || host.endsWith(u'.' + domain);
}

// The path piece right after the first "decks" piece of the page's decoded path.
std::optional<QString> deckIdentifier(const QUrl& page) {
  // Skipping empty parts makes leading and doubled slashes harmless: "/decks/123/my-deck" gives
  // "123", and "/decks/" gives nothing.
  const QStringList pieces = page.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
  const qsizetype at = pieces.indexOf(QStringLiteral("decks"));
  if (at < 0 || at + 1 >= pieces.size()) return std::nullopt;
  return pieces.at(at + 1);
}

// An optional sign and ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> decimalWholeNumber(const QString& text) {
  QByteArray ascii = text.toLatin1();  // other characters become '?', which is no digit
  const bool negative = ascii.startsWith('-');
  // The sign comes off so that the loop sees digits only; "+-5" therefore fails at the minus. A
  // plus stays off, because from_chars does not accept one.
  if (negative || ascii.startsWith('+')) ascii.remove(0, 1);
  if (ascii.isEmpty()) return std::nullopt;
  for (char c : ascii)
    if (c < '0' || c > '9') return std::nullopt;
  // The minus goes back before the conversion, because the lowest 64-bit value has no positive
  // counterpart that could be negated afterwards.
  if (negative) ascii.prepend('-');
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
  // A number out of range, such as 9223372036854775808, sets ec and gives nothing.
  if (ec != std::errc() || end != ascii.constData() + ascii.size()) return std::nullopt;
  return value;
}

QUrl apiUrl(const QString& text) {
  // The base address is configuration and the path is built from checked pieces, so a
  // refusal here means a broken base; the request then fails as unsupported.
  return http::parseUrl(text).value_or(QUrl());
}

// Archidekt's categories decide the board: commander over sideboard over maybe over main.
QString archidektBoard(const std::vector<QString>& categories) {
  // Finds the word anywhere in a category, whatever its letter case, so "Maybeboard" matches
  // "maybe".
  auto any = [&](QStringView word) {
    for (const QString& c : categories)
      if (c.toLower().contains(word)) return true;
    return false;
  };
  // The order of the tests is the ranking: a card in both "Maybeboard" and "Commander" goes to the
  // commander board, and one without categories goes to main.
  if (any(u"commander")) return DeckBoard::commander;
  if (any(u"sideboard")) return DeckBoard::side;
  if (any(u"maybe")) return DeckBoard::maybe;
  return DeckBoard::main;
}

// Gives nothing for an entry without a usable name, which readArchidektDeck skips. An entry that
// fails to decode throws instead and ends the whole import.
std::optional<ImportedCard> archidektLine(const JsonReader& entry) {
  entry.requireObject("ArchidektCard");
  const JsonReader inner = entry.member("card");
  inner.requireObject("ArchidektCard.Inner");
  const std::int64_t quantity = entry.required<std::int64_t>("quantity");
  const auto categories =
      entry.hasValue("categories") ? entry.requiredArray<QString>("categories") : std::vector<QString>{};
  const auto modifier = entry.optional<QString>("modifier");

  std::optional<QString> setCode;
  if (inner.hasValue("edition")) {
    const JsonReader edition = inner.member("edition");
    edition.requireObject("ArchidektCard.Edition");
    setCode = edition.optional<QString>("editioncode");
    (void)edition.optional<QString>("editionname");  // read for its type, not used
  }
  const auto collectorNumber = inner.optional<QString>("collectorNumber");
  const auto displayName = inner.optional<QString>("displayName");
  std::optional<QString> oracleName;
  if (inner.hasValue("oracleCard")) {
    const JsonReader oracle = inner.member("oracleCard");
    oracle.requireObject("ArchidektCard.OracleCard");
    oracleName = oracle.required<QString>("name");
  }

  // displayName counts only when there is no oracleCard. An oracle name that is present but empty
  // does not fall back to it, and the entry is dropped.
  const std::optional<QString> name = oracleName ? oracleName : displayName;
  if (!name || name->isEmpty()) return std::nullopt;
  // Filled by position, so the order must follow ImportedCard's fields. The last value is true for
  // a modifier such as "Foil" and false when there is none.
  return ImportedCard{*name,
                      setCode,
                      collectorNumber,
                      quantity,
                      archidektBoard(categories),
                      modifier && modifier->toLower().contains(u"foil")};
}

// Adds one board's lines to `out`, behind those already there. A board the reply does not hold
// adds nothing and is no error.
void appendMoxfieldBoard(const JsonReader& payload, const char* key, const QString& board,
                         std::vector<ImportedCard>& out) {
  if (!payload.hasValue(key)) return;
  const JsonReader map = payload.member(key);
  map.requireObject("MoxfieldBoard");
  // The board is an object keyed by id, and nlohmann::json keeps its keys sorted, so the lines
  // come out in key order and not in the order the reply wrote them.
  for (const auto& [id, value] : map.value().items()) {
    // The id joins the coding path so that a decoding failure can be traced to its entry.
    const JsonReader entry(value, map.dates(), map.codingPath() + QStringList{QString::fromStdString(id)});
    entry.requireObject("MoxfieldCardEntry");
    const JsonReader card = entry.member("card");
    card.requireObject("MoxfieldCardEntry.Card");
    ImportedCard line;
    line.name = card.required<QString>("name");
    line.setCode = card.optional<QString>("set");
    line.collectorNumber = card.optional<QString>("cn");
    line.quantity = entry.required<std::int64_t>("quantity");
    line.board = board;
    line.foil = entry.optional<bool>("isFoil").value_or(false);
    out.push_back(std::move(line));
  }
}

}  // namespace

// Without a default case the compiler can warn when a new Source is not handled; plain leaves the
// switch and takes the return below.
QString DeckImporter::sourceText(Source source) {
  switch (source) {
    case Source::archidekt:
      return DeckSource::archidekt;
    case Source::moxfield:
      return DeckSource::moxfield;
    case Source::plain:
      break;
  }
  return DeckSource::plain;
}

// The base class is initialised before the members, so describe() reads `detail` before it is
// moved into detail_.
DeckImporter::ImportError::ImportError(Kind kind, QString detail)
    : std::runtime_error(describe(kind, detail).toStdString()), kind_(kind), detail_(std::move(detail)) {}

// Only unparseable uses `detail`, as in "Couldn't parse the deck: missing Moxfield deck id in
// URL."
QString DeckImporter::ImportError::describe(Kind kind, const QString& detail) {
  switch (kind) {
    case Kind::unparseable:
      return QStringLiteral("Couldn't parse the deck: ") + detail + u'.';
    case Kind::invalidURL:
      return QStringLiteral("That doesn't look like a valid URL.");
    case Kind::unsupportedSource:
      return QStringLiteral("Only Archidekt and Moxfield deck URLs are supported.");
    case Kind::empty:
      break;
  }
  return QStringLiteral("The deck list was empty.");
}

// Returns archidekt, moxfield or nothing, but never plain. Schemes other than http and https are
// turned down before the host is looked at.
std::optional<DeckImporter::Source> DeckImporter::deckSite(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme != u"https" && scheme != u"http") return std::nullopt;
  const QString host = url.host(QUrl::FullyDecoded).toLower();
  if (isOnDomain(host, archidektDomain)) return Source::archidekt;
  if (isOnDomain(host, moxfieldDomain)) return Source::moxfield;
  return std::nullopt;
}

DeckImporter::DeckImporter(const http::HttpClient& http, const http::Endpoints& endpoints)
    : http_(http),
      archidektBase_(endpoints.archidektAPIBaseURL),
      moxfieldBase_(endpoints.moxfieldAPIBaseURL) {}

ImportResult DeckImporter::importDeck(const QString& from) const {
  const QString text = decks::text::trimBlanks(from);
  const auto page = http::parseUrl(text);
  if (!page) throw ImportError(ImportError::Kind::invalidURL);
  // As deckSite never returns plain, that value can serve here for "neither site" and leads to the
  // unsupportedSource error. Text that does not parse as a URL has already failed as invalidURL.
  switch (deckSite(*page).value_or(Source::plain)) {
    case Source::archidekt:
      return fetchArchidekt(*page, text);
    case Source::moxfield:
      return fetchMoxfield(*page, text);
    case Source::plain:
      break;
  }
  throw ImportError(ImportError::Kind::unsupportedSource);
}

ImportResult DeckImporter::fetchArchidekt(const QUrl& page, const QString& pageText) const {
  const auto piece = deckIdentifier(page);
  // The id must be a whole number, and it is the parsed number that goes into the request:
  // "/decks/007" asks for deck 7.
  const auto id = piece ? decimalWholeNumber(*piece) : std::nullopt;
  if (!id) throw ImportError(ImportError::Kind::unparseable, kMissingArchidektId);

  // arg() applies to the literal alone, so a percent sign in the configured base is left as it is.
  const http::Response reply = http_.get(apiUrl(archidektBase_ + QStringLiteral("/api/decks/%1/").arg(*id)));
  return readArchidektDeck(reply.body, pageText);
}

ImportResult DeckImporter::readArchidektDeck(const QByteArray& body, const QString& pageURL) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(body);
  const JsonReader payload(root, DateCoding::iso8601());
  payload.requireObject("ArchidektDeckPayload");
  const auto name = payload.optional<QString>("name");
  const auto deckFormat = payload.optional<std::int64_t>("deckFormat");
  const JsonReader cards = payload.member("cards");

  // The format arrives as a number and is kept as its decimal text, so 3 becomes "3"; Moxfield's
  // is text already.
  ImportResult result{name.value_or(QStringLiteral("Archidekt deck")),
                      deckFormat ? std::optional(QString::number(*deckFormat)) : std::nullopt,
                      DeckSource::archidekt,
                      pageURL,
                      {}};
  // Checked before the loop because size() also answers for an object, and indexing one by number
  // would throw the JSON library's own exception and not the reader's.
  if (!cards.value().is_array()) cards.failTypeMismatch("Array");
  for (std::size_t i = 0; i < cards.value().size(); ++i) {
    const JsonReader entry(cards.value()[i], cards.dates(),
                           cards.codingPath() + QStringList{QString::number(i)});
    if (auto line = archidektLine(entry)) result.cards.push_back(std::move(*line));
  }
  // Reached with an empty "cards" array and also when every entry was skipped for want of a name.
  if (result.cards.empty()) throw ImportError(ImportError::Kind::empty);
  return result;
}

// Unlike Archidekt's, this id need not be a number, so it is encoded before it joins the API path.
ImportResult DeckImporter::fetchMoxfield(const QUrl& page, const QString& pageText) const {
  const auto id = deckIdentifier(page);
  // "." and ".." would climb out of the API path once the request is normalised.
  if (!id || *id == u"." || *id == u"..")
    throw ImportError(ImportError::Kind::unparseable, kMissingMoxfieldId);

  // One path segment: everything but unreserved characters encoded, so "/", "?" and "#"
  // in the identifier can change neither the path nor the query.
  const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(*id));
  const http::Response reply = http_.get(apiUrl(moxfieldBase_ + QStringLiteral("/v2/decks/all/") + segment));
  return readMoxfieldDeck(reply.body, pageText);
}

ImportResult DeckImporter::readMoxfieldDeck(const QByteArray& body, const QString& pageURL) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(body);
  const JsonReader payload(root, DateCoding::iso8601());
  payload.requireObject("MoxfieldDeckPayload");

  ImportResult result{payload.optional<QString>("name").value_or(QStringLiteral("Moxfield deck")),
                      payload.optional<QString>("format"),
                      DeckSource::moxfield,
                      pageURL,
                      {}};
  // The order of these calls is the order of the result: commanders first, then main, side and
  // maybe.
  appendMoxfieldBoard(payload, "commanders", DeckBoard::commander, result.cards);
  appendMoxfieldBoard(payload, "mainboard", DeckBoard::main, result.cards);
  appendMoxfieldBoard(payload, "sideboard", DeckBoard::side, result.cards);
  appendMoxfieldBoard(payload, "maybeboard", DeckBoard::maybe, result.cards);
  if (result.cards.empty()) throw ImportError(ImportError::Kind::empty);
  return result;
}

// The two nullopts say that a pasted list has no format and no page address. No check for an empty
// list is made here, unlike in the two site readers.
ImportResult DeckImporter::importPlainText(const QString& text, const QString& name) {
  return ImportResult{name, std::nullopt, DeckSource::plain, std::nullopt, parseTextList(text)};
}

}  // namespace qm
