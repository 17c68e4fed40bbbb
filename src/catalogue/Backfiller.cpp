/*
 * Finds catalogue rows with missing fields, asks Scryfall for the values and writes them back with
 * updates that touch gaps only. The colour and type path reads the ids from the database first and
 * asks in batches; the set name path fetches the whole list of sets and lets the update's WHERE
 * clause find the rows. Both replies pass through dataOf, which relies on the JsonReader
 * specialisations for the elements.
 */
#include "catalogue/Backfiller.h"

#include "catalogue/ScryfallAPI.h"
#include "catalogue/ScryfallBulkCard.h"
#include "database/Database.h"
#include "model/JsonCoding.h"
#include "model/QuiremarkJSON.h"

#include <algorithm>
#include <span>

namespace qm {

template <>
Backfiller::CollectionCard JsonReader::as<Backfiller::CollectionCard>() const {
  requireObject("Card");
  Backfiller::CollectionCard card;
  card.id = required<QUuid>("id");
  // An empty list is kept apart from a missing one: it is still joined and bound as a value, while
  // a missing one is bound as nullopt.
  if (hasValue("color_identity")) card.color_identity = requiredArray<QString>("color_identity");
  card.type_line = optional<QString>("type_line");
  return card;
}

template <>
Backfiller::SetEntry JsonReader::as<Backfiller::SetEntry>() const {
  requireObject("SetEntry");
  return {required<QString>("code"), required<QString>("name")};
}

namespace {

template <class T>
std::vector<T> dataOf(const QByteArray& body, const char* envelope) {
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(body);
  const JsonReader reply(root, DateCoding::iso8601());
  reply.requireObject(envelope);
  return reply.requiredArray<T>("data");
}

}  // namespace

// Keeps a reference only, so the fetcher must outlive this object.
Backfiller::Backfiller(const BulkDataFetcher& fetcher) : fetcher_(fetcher) {}

std::vector<Backfiller::CollectionCard> Backfiller::decodeCollectionReply(const QByteArray& body) {
  return dataOf<CollectionCard>(body, "Response");
}

std::vector<Backfiller::SetEntry> Backfiller::decodeSetsReply(const QByteArray& body) {
  return dataOf<SetEntry>(body, "SetsPayload");
}

std::int64_t Backfiller::backfillColorsAndTypes() const {
  const QLoggingCategory& log = BulkDataFetcher::logger();
  auto client = fetcher_.database().client();
  std::vector<QUuid> ids;
  for (const auto& [id] : client
                              ->query(log,
                                      "SELECT scryfall_id FROM scryfall_cards"
                                      " WHERE color_identity IS NULL OR type_line IS NULL")
                              .decode<QUuid>())
    ids.push_back(id);
  if (ids.empty()) return 0;

  const QUrl url(fetcher_.endpoints().scryfallAPIBaseURL + QStringLiteral("/cards/collection"));
  const std::span<const QUuid> all(ids);
  std::int64_t count = 0;
  // With 160 ids and a batch size of 75 the starts are 0, 75 and 150, and the last batch has
  // min(75, 10) = 10 ids.
  for (std::size_t start = 0; start < all.size(); start += ScryfallAPI::kCollectionBatchSize) {
    const auto chunk = all.subspan(start, std::min(ScryfallAPI::kCollectionBatchSize, all.size() - start));
    http::Request request = http::Request::post(url, ScryfallAPI::collectionBody(chunk), "application/json");
    request.idleTimeout = std::chrono::seconds(60);
    const auto cards = decodeCollectionReply(fetcher_.http().send(request).body);
    for (const CollectionCard& card : cards) {
      // COALESCE keeps a stored value and takes the reply's only for NULL. If the reply lacks the
      // field too, the column stays NULL and the row is asked for again on the next run.
      client->execute(log,
                      "UPDATE scryfall_cards SET color_identity = COALESCE(color_identity, $1),"
                      " type_line = COALESCE(type_line, $2) WHERE scryfall_id = $3",
                      {pg::bind(card.color_identity ? std::optional(joinColorIdentity(*card.color_identity))
                                                    : std::nullopt),
                       pg::bind(card.type_line), pg::bind(card.id)});
      ++count;
    }
  }
  return count;
}

std::int64_t Backfiller::backfillSetNames() const {
  const QUrl url(fetcher_.endpoints().scryfallAPIBaseURL + QStringLiteral("/sets"));
  // Sent even when no set name is missing; a failed request or decode throws before the database
  // client is taken.
  const auto sets = decodeSetsReply(fetcher_.http().get(url).body);
  const QLoggingCategory& log = BulkDataFetcher::logger();
  auto client = fetcher_.database().client();
  for (const SetEntry& set : sets) {
    client->execute(log,
                    "UPDATE scryfall_cards SET set_name = $1"
                    " WHERE lower(set_code) = lower($2) AND (set_name IS NULL OR set_name = '')",
                    {pg::bind(set.name), pg::bind(set.code)});
  }
  return static_cast<std::int64_t>(sets.size());
}

}  // namespace qm
