/*
 * Fetches cards, rulings and symbols from Scryfall's JSON API and decodes them into plain structs.
 * A call sends its request through http_, parses the body into a local document and reads it with
 * the JsonReader specialisations defined here, which must come before the methods that use them.
 * List calls take their items from the "data" array of a wrapping object. Exceptions are not
 * caught, so a call that spans several requests returns its whole result or throws and loses what
 * it had gathered.
 */
#include "catalogue/ScryfallAPI.h"

#include "model/QuiremarkJSON.h"
#include "model/UuidText.h"
#include "platform/http/UrlPolicy.h"

#include <array>

namespace qm {

namespace {

// keyText and codingKey both search this table, so the two directions cannot disagree. The Card
// decoder below spells the same names out again; a renamed key has to change in both places.
constexpr std::array<std::pair<ScryfallAPI::Card::CodingKeys, const char*>, 13> kCardKeys{{
    {ScryfallAPI::Card::CodingKeys::id, "id"},
    {ScryfallAPI::Card::CodingKeys::name, "name"},
    {ScryfallAPI::Card::CodingKeys::setCode, "set"},
    {ScryfallAPI::Card::CodingKeys::setName, "set_name"},
    {ScryfallAPI::Card::CodingKeys::collectorNumber, "collector_number"},
    {ScryfallAPI::Card::CodingKeys::rarity, "rarity"},
    {ScryfallAPI::Card::CodingKeys::oracleText, "oracle_text"},
    {ScryfallAPI::Card::CodingKeys::typeLine, "type_line"},
    {ScryfallAPI::Card::CodingKeys::manaCost, "mana_cost"},
    {ScryfallAPI::Card::CodingKeys::cmc, "cmc"},
    {ScryfallAPI::Card::CodingKeys::imageUris, "image_uris"},
    {ScryfallAPI::Card::CodingKeys::printsSearchUri, "prints_search_uri"},
    {ScryfallAPI::Card::CodingKeys::releasedAt, "released_at"},
}};

// An image text that does not form a URL is dropped, not an error.
std::optional<QUrl> imageUrl(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return http::parseUrl(*text);
}

nlohmann::json parse(const QByteArray& body) { return QuiremarkJSON::Decoder::parse(body); }

JsonReader rootOf(const nlohmann::json& root) { return JsonReader(root, DateCoding::iso8601()); }

}  // namespace

QString ScryfallAPI::Card::keyText(CodingKeys key) {
  for (const auto& [k, text] : kCardKeys)
    if (k == key) return QString::fromLatin1(text);
  return {};
}

std::optional<ScryfallAPI::Card::CodingKeys> ScryfallAPI::Card::codingKey(QStringView text) {
  for (const auto& [k, t] : kCardKeys)
    if (text == QLatin1String(t)) return k;
  return std::nullopt;
}

// The strict counterpart of imageUrl: text that does not form a URL fails the whole record.
// failDataCorrupted has to throw, since the next line dereferences the result.
QUrl decodeUrl(const JsonReader& value) {
  auto url = http::parseUrl(value.as<QString>());
  if (!url) value.failDataCorrupted(QStringLiteral("Invalid URL string."));
  return *url;
}

template <>
ScryfallAPI::Card JsonReader::as<ScryfallAPI::Card>() const {
  requireObject("Card");
  ScryfallAPI::Card c;
  // Read in key order; the first failure ends decoding.
  c.id = required<QUuid>("id");
  c.name = required<QString>("name");
  c.setCode = required<QString>("set");
  c.setName = optional<QString>("set_name");
  c.collectorNumber = required<QString>("collector_number");
  c.rarity = required<QString>("rarity");
  c.oracleText = optional<QString>("oracle_text");
  c.typeLine = optional<QString>("type_line");
  c.manaCost = optional<QString>("mana_cost");
  c.cmc = optional<double>("cmc");
  // Without this object the three image URLs stay unset and the card is still accepted. If it is
  // present but not an object, decoding fails, while a single malformed address inside it costs
  // only that image.
  if (hasValue("image_uris")) {
    const JsonReader images = member("image_uris");
    images.requireObject("ImageURIs");
    c.imageNormalURL = imageUrl(images.optional<QString>("normal"));
    c.imageLargeURL = imageUrl(images.optional<QString>("large"));
    c.imageArtCropURL = imageUrl(images.optional<QString>("art_crop"));
  }
  // May be absent, but unlike the image addresses a malformed value here rejects the card.
  if (hasValue("prints_search_uri")) c.printsSearchURL = decodeUrl(member("prints_search_uri"));
  c.releasedAt = optional<QString>("released_at");
  return c;
}

template <>
ScryfallAPI::Ruling JsonReader::as<ScryfallAPI::Ruling>() const {
  requireObject("Ruling");
  ScryfallAPI::Ruling r;
  // The date is kept as the text received, so the ISO 8601 setting of rootOf does not touch it.
  r.publishedAt = required<QString>("published_at");
  r.comment = required<QString>("comment");
  r.source = optional<QString>("source");
  return r;
}

template <>
ScryfallAPI::Symbol JsonReader::as<ScryfallAPI::Symbol>() const {
  requireObject("Symbol");
  ScryfallAPI::Symbol s;
  s.symbol = required<QString>("symbol");
  // A symbol without a usable picture address fails, and with it the whole symbology call.
  s.svgURL = decodeUrl(member("svg_uri"));
  s.english = optional<QString>("english");
  return s;
}

ScryfallAPI::ScryfallAPI(const http::HttpClient& http, const http::Endpoints& endpoints)
    : http_(http), baseURL_(endpoints.scryfallAPIBaseURL) {}

QByteArray ScryfallAPI::fetch(const QString& address) const { return http_.get(QUrl(address)).body; }

ScryfallAPI::Card ScryfallAPI::card(const QUuid& id) const {
  const nlohmann::json root = parse(fetch(baseURL_ + QStringLiteral("/cards/") + uuidTextLower(id)));
  return rootOf(root).as<Card>();
}

std::vector<ScryfallAPI::Ruling> ScryfallAPI::rulings(const QUuid& id) const {
  const nlohmann::json root =
      parse(fetch(baseURL_ + QStringLiteral("/cards/") + uuidTextLower(id) + QStringLiteral("/rulings")));
  const JsonReader page = rootOf(root);
  page.requireObject("RulingsPage");
  return page.requiredArray<Ruling>("data");
}

std::vector<ScryfallAPI::Symbol> ScryfallAPI::symbology() const {
  const nlohmann::json root = parse(fetch(baseURL_ + QStringLiteral("/symbology")));
  const JsonReader page = rootOf(root);
  page.requireObject("SymbologyPage");
  return page.requiredArray<Symbol>("data");
}

// Follows the result pages from the given address, keeping the order in which they arrive. The
// limit decides whether another page is fetched and does not trim the result: with pages of 100
// cards and a limit of 150, two pages are read and 200 cards returned. A limit of zero or less
// sends no request.
std::vector<ScryfallAPI::Card> ScryfallAPI::prints(const QUrl& printsSearchURL, std::int64_t limit) const {
  std::vector<Card> result;
  std::optional<QUrl> next = printsSearchURL;
  while (next && static_cast<std::int64_t>(result.size()) < limit) {
    const nlohmann::json root = parse(http_.get(*next).body);
    const JsonReader page = rootOf(root);
    page.requireObject("SearchPage");
    std::vector<Card> cards = page.requiredArray<Card>("data");
    result.insert(result.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));

    // "has_more" and "next_page" are read leniently: anything unusable ends the paging. A
    // next page is followed only over https (http for loopback), never to another scheme.
    const nlohmann::json& object = page.value();
    // Cleared before the paging fields are read, so each check that fails below ends the loop.
    // Left set, it would fetch the same page again.
    next.reset();
    const auto hasMore = object.find("has_more");
    // The type is tested first because get<bool>() throws on any other type, which would turn an
    // odd field into a failed call.
    if (hasMore != object.end() && hasMore->is_boolean() && hasMore->get<bool>()) {
      const auto nextPage = object.find("next_page");
      if (nextPage != object.end() && nextPage->is_string()) {
        auto url = http::parseUrl(QString::fromStdString(nextPage->get<std::string>()));
        if (url && http::isFetchable(*url)) next = url;
      }
    }
  }
  return result;
}

QByteArray ScryfallAPI::collectionBody(std::span<const QUuid> ids) {
  // Starts as an explicit array so that an empty list of ids is written as [] and not as null.
  nlohmann::json identifiers = nlohmann::json::array();
  // The doubled braces make an object with one member, {"id": "..."}; a single pair would make the
  // two-element array ["id", "..."].
  for (const QUuid& id : ids) identifiers.push_back({{"id", uuidTextLower(id).toStdString()}});
  const nlohmann::json body = {{"identifiers", std::move(identifiers)}};
  return QByteArray::fromStdString(body.dump());
}

// Sends one request for all the ids given, so the caller must keep the span within
// kCollectionBatchSize. Only "data" is read, so fewer cards than ids can come back; match them by
// id and not by position.
std::vector<ScryfallAPI::Card> ScryfallAPI::postCollectionBatch(std::span<const QUuid> ids) const {
  http::Request request = http::Request::post(QUrl(baseURL_ + QStringLiteral("/cards/collection")),
                                              collectionBody(ids), "application/json");
  request.setHeader("Accept", "application/json");
  request.idleTimeout = std::chrono::seconds(60);
  const nlohmann::json root = parse(http_.send(request).body);
  const JsonReader reply = rootOf(root);
  reply.requireObject("Response");
  return reply.requiredArray<Card>("data");
}

// Sends the batches one after another and joins the replies in that order. An empty list sends
// nothing and gives an empty result; repeated ids are passed on as they are.
std::vector<ScryfallAPI::Card> ScryfallAPI::collection(const std::vector<QUuid>& ids) const {
  std::vector<Card> result;
  const std::span<const QUuid> all(ids);
  for (std::size_t start = 0; start < all.size(); start += kCollectionBatchSize) {
    // The minimum keeps the last batch inside the list, as subspan must not run past the end. If a
    // batch held 75 ids, 160 ids would go out as 75, 75 and 10.
    const auto batch = all.subspan(start, std::min(kCollectionBatchSize, all.size() - start));
    std::vector<Card> cards = postCollectionBatch(batch);
    result.insert(result.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
  }
  return result;
}

}  // namespace qm
