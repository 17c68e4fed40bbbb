/*
 * Sends a deck's card names to the combo finder and turns the reply into six lists of combos.
 * findMyCombos builds the JSON with requestBody, posts it once and passes a 2xx reply to
 * decodeReply, which fills the lists through the JsonReader::as specialisations at the end. A
 * failed transfer, a status outside 200 to 299 and an unreadable body become APIErrors of
 * different kinds. requestBody and decodeReply use neither the network nor a member, so each can
 * be run alone on fixed input.
 */
#include "decks/services/CommanderSpellbookAPI.h"

#include "decks/services/TextBlanks.h"
#include "model/QuiremarkJSON.h"
#include "platform/http/UrlPolicy.h"

#include <QHash>
#include <QStringDecoder>

#include <chrono>

namespace qm {

namespace {

using Combo = CommanderSpellbookAPI::Combo;

// The finder's reply may take a while for a large deck.
constexpr std::chrono::seconds kTimeout{60};

// ConvertInitialBom keeps a leading byte order mark in the text as U+FEFF, where the decoder would
// otherwise drop it.
std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  QString text = decode(bytes);
  // The decoder does its work when its result is converted to a QString, so the error flag means
  // something only after the line above.
  if (decode.hasError()) return std::nullopt;
  return text;
}

std::vector<Combo> comboList(const JsonReader& results, const char* key) {
  return results.requiredArray<Combo>(key);
}

}  // namespace

// Status 404 with the body "no such page" reads "Spellbook HTTP 404: no such page"; without a body
// the text ends after the number.
CommanderSpellbookAPI::APIError CommanderSpellbookAPI::APIError::httpStatus(int status,
                                                                            std::optional<QString> body) {
  QString text = QStringLiteral("Spellbook HTTP %1").arg(status);
  if (body) text += QStringLiteral(": ") + *body;
  APIError e(Kind::http, text, status);
  // The body is moved only now because the text above is still built from it.
  e.body_ = std::move(body);
  return e;
}

CommanderSpellbookAPI::APIError CommanderSpellbookAPI::APIError::decoding(std::exception_ptr cause,
                                                                          const QString& causeText) {
  return APIError(Kind::decoding, QStringLiteral("Spellbook decode error: ") + causeText, 0,
                  std::move(cause));
}

CommanderSpellbookAPI::APIError CommanderSpellbookAPI::APIError::network(std::exception_ptr cause,
                                                                         const QString& causeText) {
  return APIError(Kind::network, QStringLiteral("Spellbook network error: ") + causeText, 0,
                  std::move(cause));
}

CommanderSpellbookAPI::CommanderSpellbookAPI(const http::HttpClient& http, const http::Endpoints& endpoints)
    : http_(http), baseURL_(endpoints.commanderSpellbookAPIBaseURL) {}

// Counts equal names and keeps their first positions: Island, Sol Ring, Island gives Island with
// quantity 2, then Sol Ring with 1. Names are compared exactly, so a difference in letter case
// makes two entries.
QByteArray CommanderSpellbookAPI::requestBody(const QStringList& main, const QStringList& commanders) {
  QStringList order;
  QHash<QString, std::int64_t> counts;
  for (const QString& raw : main) {
    const QString name = decks::text::trimBlanksAndLineBreaks(raw);
    if (name.isEmpty()) continue;
    // A new name starts at 0 in the hash, so the old count is 0 only at its first copy. The
    // separate list is needed because QHash keeps no order.
    if (counts[name]++ == 0) order.append(name);
  }
  // The service reads members in the order written ("main" before "commanders", "card"
  // before "quantity"), which ordered_json keeps and our sorted writer would not.
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // Set before the loop so that an empty deck still sends "main" as an empty array.
  body["main"] = nlohmann::ordered_json::array();
  for (const QString& name : order) {
    nlohmann::ordered_json entry;
    entry["card"] = name.toStdString();
    entry["quantity"] = counts.value(name);
    body["main"].push_back(std::move(entry));
  }
  body["commanders"] = nlohmann::ordered_json::array();
  // Commanders carry no quantity and are not merged, so a name given twice is sent twice.
  for (const QString& raw : commanders) {
    const QString name = decks::text::trimBlanksAndLineBreaks(raw);
    if (name.isEmpty()) continue;
    nlohmann::ordered_json entry;
    entry["card"] = name.toStdString();
    body["commanders"].push_back(std::move(entry));
  }
  return QByteArray::fromStdString(body.dump());
}

CommanderSpellbookAPI::FindResult CommanderSpellbookAPI::decodeReply(const QByteArray& body) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(body);
  const JsonReader envelope(root, DateCoding::iso8601());
  envelope.requireObject("Envelope");
  const JsonReader results = envelope.member("results");
  results.requireObject("Envelope.R");
  FindResult r;
  r.included = comboList(results, "included");
  r.almostIncluded = comboList(results, "almostIncluded");
  r.includedByChangingCommanders = comboList(results, "includedByChangingCommanders");
  r.almostIncludedByAddingColors = comboList(results, "almostIncludedByAddingColors");
  r.almostIncludedByChangingCommanders = comboList(results, "almostIncludedByChangingCommanders");
  r.almostIncludedByAddingColorsAndChangingCommanders =
      comboList(results, "almostIncludedByAddingColorsAndChangingCommanders");
  return r;
}

CommanderSpellbookAPI::FindResult CommanderSpellbookAPI::findMyCombos(const QStringList& main,
                                                                      const QStringList& commanders) const {
  // A base address that does not parse goes on as an empty QUrl; nothing is thrown for it here.
  http::Request request =
      http::Request::post(http::parseUrl(baseURL_ + QStringLiteral("/find-my-combos/")).value_or(QUrl()),
                          requestBody(main, commanders), "application/json");
  request.setHeader("Accept", "application/json");
  request.idleTimeout = kTimeout;
  http::Response reply;
  try {
    reply = http_.send(request);
  } catch (const http::HttpError& e) {
    // current_exception() has to be taken inside the handler, where it still refers to the
    // HttpError that becomes the cause.
    throw APIError::network(std::current_exception(), e.description());
  }
  // Checked before decoding, so an HTML error page sent with status 502 is reported by its status
  // and text and not as a decoding error.
  if (reply.status < 200 || reply.status > 299)
    throw APIError::httpStatus(reply.status, utf8Text(reply.body));
  try {
    return decodeReply(reply.body);
  } catch (const DecodingError& e) {
    throw APIError::decoding(std::current_exception(), e.text());
  }
}

namespace {

Combo::Used::Card readUsedCard(const JsonReader& r) {
  r.requireObject("Combo.Used.Card");
  // Filled by position, so this order must match the fields of Card; swapping the two image
  // addresses would still compile.
  return {r.required<std::int64_t>("id"), r.required<QString>("name"), r.optional<QString>("typeLine"),
          r.optional<QString>("imageUriFrontSmall"), r.optional<QString>("imageUriFrontNormal")};
}

}  // namespace

// The specialisations for Used and Produced stand before the one for Combo because C++ wants each
// declared ahead of a use that would instantiate it. They also have to sit outside the unnamed
// namespace, which does not enclose JsonReader.
template <>
Combo::Used JsonReader::as<Combo::Used>() const {
  requireObject("Combo.Used");
  return {readUsedCard(member("card")), optional<std::int64_t>("quantity")};
}

template <>
Combo::Produced JsonReader::as<Combo::Produced>() const {
  requireObject("Combo.Produced");
  const JsonReader f = member("feature");
  f.requireObject("Combo.Produced.Feature");
  return {{f.required<std::int64_t>("id"), f.required<QString>("name"), f.optional<bool>("uncountable")}};
}

template <>
Combo JsonReader::as<Combo>() const {
  requireObject("Combo");
  Combo c;
  c.id = required<QString>("id");
  c.uses = requiredArray<Combo::Used>("uses");
  c.produces = requiredArray<Combo::Produced>("produces");
  c.description = optional<QString>("description");
  c.popularity = optional<std::int64_t>("popularity");
  c.bracketTag = optional<QString>("bracketTag");
  return c;
}

}  // namespace qm
