/*
 * Turns a commander name into a page slug, fetches that page as JSON and decodes it into card
 * lists. commanderPage sends one GET, checks the status before it touches the body, then hands the
 * body to decodeCardLists, which descends through the nested envelope and reads the lists with the
 * JsonReader specialisations at the end. A transfer or decoding exception is caught there and
 * wrapped in an APIError that keeps the original as its cause.
 */
#include "decks/services/EDHRECAPI.h"

#include "model/QuiremarkJSON.h"
#include "platform/http/UrlPolicy.h"

#include <QTextBoundaryFinder>

namespace qm {

namespace {

// Characters that vanish from a slug without standing for a word break.
bool isDropped(QStringView grapheme) {
  // Dropping these instead of turning them into a dash keeps a word whole: "Urza's" gives "urzas",
  // not "urza-s".
  static const QString dropList = QStringLiteral(u"'\u2019,./()\":;");
  return grapheme.size() == 1 && dropList.contains(grapheme.front());
}

// Accents and other non-spacing marks removed; letter case kept.
QString foldDiacritics(const QString& name) {
  // Canonical decomposition splits "é" into "e" and a combining accent, which the loop can then
  // leave out. A letter without a decomposition, such as "ø", stays as it is.
  const QString decomposed = name.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (qsizetype i = 0; i < decomposed.size(); ++i) {
    const QChar c = decomposed.at(i);
    // A mark outside the Basic Multilingual Plane takes two units, and neither half alone has the
    // category of a mark. The pair is therefore judged as one code point and skipped as a whole.
    if (c.isHighSurrogate() && i + 1 < decomposed.size()) {
      const char32_t cp = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
      if (QChar::category(cp) != QChar::Mark_NonSpacing) out.append(decomposed.mid(i, 2));
      ++i;
    } else if (c.category() != QChar::Mark_NonSpacing) {
      out.append(c);
    }
  }
  // Composing again rejoins what decomposition split without a mark, such as Hangul syllables.
  return out.normalized(QString::NormalizationForm_C);
}

// Needs a non-empty view, since it reads the first unit unchecked; commanderSlug skips empty
// graphemes before calling it.
char32_t firstCodePoint(QStringView s) {
  if (s.size() >= 2 && s.at(0).isHighSurrogate()) return QChar::surrogateToUcs4(s.at(0), s.at(1));
  return s.at(0).unicode();
}

}  // namespace

std::optional<double> EDHRECAPI::CardView::inclusionRate() const {
  if (!numDecks || !potentialDecks || *potentialDecks < 1) return std::nullopt;
  return double(*numDecks) / double(*potentialDecks);
}

EDHRECAPI::APIError EDHRECAPI::APIError::httpStatus(int status) {
  return APIError(Kind::http, QStringLiteral("EDHREC HTTP %1").arg(status), status);
}

EDHRECAPI::APIError EDHRECAPI::APIError::notFound(const QString& slug) {
  APIError e(Kind::notFound, QStringLiteral("EDHREC has no page for '") + slug +
                                 QStringLiteral("' — check the commander name"));
  e.slug_ = slug;
  return e;
}

EDHRECAPI::APIError EDHRECAPI::APIError::decoding(std::exception_ptr cause, const QString& causeText) {
  return APIError(Kind::decoding, QStringLiteral("EDHREC decode: ") + causeText, 0, std::move(cause));
}

EDHRECAPI::APIError EDHRECAPI::APIError::network(std::exception_ptr cause, const QString& causeText) {
  return APIError(Kind::network, QStringLiteral("EDHREC network: ") + causeText, 0, std::move(cause));
}

EDHRECAPI::EDHRECAPI(const http::HttpClient& http, const http::Endpoints& endpoints)
    : http_(http), baseURL_(endpoints.edhrecBaseURL) {}

QString EDHRECAPI::commanderSlug(const QString& name) {
  const QString folded = foldDiacritics(name);
  QString slug;
  bool afterDash = true;  // no dash at the start
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, folded);
  qsizetype start = 0;
  for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
    const QStringView g = QStringView(folded).mid(start, end - start);
    // Moved on before the skip below, so a dropped grapheme is not glued to the front of the next
    // one.
    start = end;
    if (g.isEmpty() || isDropped(g)) continue;
    const char32_t cp = firstCodePoint(g);
    if (QChar::isLetter(cp) || QChar::isNumber(cp)) {
      slug += g.toString().toLower();
      afterDash = false;
    } else if (!afterDash) {
      // The flag makes a run of separators one dash. In "Fire // Ice" the first space adds it, the
      // slashes are dropped and the second space adds nothing, which gives "fire-ice".
      slug += u'-';
      afterDash = true;
    }
  }
  // One chop is enough, because two dashes never stand side by side. A name without letters or
  // digits ends as an empty slug.
  if (slug.endsWith(u'-')) slug.chop(1);
  return slug;
}

std::vector<EDHRECAPI::CardList> EDHRECAPI::decodeCardLists(const QByteArray& body) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(body);
  const JsonReader envelope(root, DateCoding::iso8601());
  envelope.requireObject("Envelope");
  const JsonReader container = envelope.member("container");
  container.requireObject("Envelope.Container");
  const JsonReader dict = container.member("json_dict");
  dict.requireObject("Envelope.Container.JSONDict");
  // Only the lists themselves may be absent, which counts as a page with none; the objects around
  // them are required.
  if (!dict.hasValue("cardlists")) return {};
  return dict.requiredArray<CardList>("cardlists");
}

EDHRECAPI::CommanderPage EDHRECAPI::commanderPage(const QString& slug) const {
  // One path segment: non-ASCII letters as UTF-8 escapes, and "/", "?", "#" and "%" escaped
  // too, so no slug can lead the request elsewhere.
  const QString path = QStringLiteral("/pages/commanders/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(slug, "!$&'()*+,;=:@")) +
                       QStringLiteral(".json");
  // Declared outside the try block so that the status checks below run after the transfer
  // handler's scope has ended.
  http::Response reply;
  try {
    reply = http_.get(http::parseUrl(baseURL_ + path).value_or(QUrl()));
  } catch (const http::HttpError& e) {
    // current_exception has to be called inside the handler; the pointer it returns keeps the
    // HttpError alive for callers that rethrow it later.
    throw APIError::network(std::current_exception(), e.description());
  }
  // Tested ahead of the range check, which would otherwise report a missing page as a plain HTTP
  // status error.
  if (reply.status == 404) throw APIError::notFound(slug);
  if (reply.status < 200 || reply.status > 299) throw APIError::httpStatus(reply.status);
  try {
    return CommanderPage{slug, decodeCardLists(reply.body)};
  } catch (const DecodingError& e) {
    throw APIError::decoding(std::current_exception(), e.text());
  }
}

// The header declares both specialisations because decodeCardLists uses them before this point,
// and C++ requires an explicit specialisation to be declared before its first use. The deck counts
// stay optional so that inclusionRate can tell an absent count from zero.
template <>
EDHRECAPI::CardView JsonReader::as<EDHRECAPI::CardView>() const {
  requireObject("CardView");
  EDHRECAPI::CardView v;
  v.name = required<QString>("name");
  v.sanitized = required<QString>("sanitized");
  v.url = optional<QString>("url");
  v.synergy = optional<double>("synergy");
  v.inclusion = optional<std::int64_t>("inclusion");
  v.numDecks = optional<std::int64_t>("num_decks");
  v.potentialDecks = optional<std::int64_t>("potential_decks");
  return v;
}

template <>
EDHRECAPI::CardList JsonReader::as<EDHRECAPI::CardList>() const {
  requireObject("CardList");
  EDHRECAPI::CardList l;
  l.tag = required<QString>("tag");
  l.header = required<QString>("header");
  l.cardviews = requiredArray<EDHRECAPI::CardView>("cardviews");
  return l;
}

}  // namespace qm
