#include "FuzzInput.h"
#include "catalogue/Backfiller.h"
#include "catalogue/ScryfallAPI.h"
#include "model/QuiremarkJSON.h"

using namespace qm;

// Replies of Scryfall's web API: a card, the pages of rulings, symbols and searches, the
// collection and sets replies. Each is read or refused with a DecodingError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  try {
    Backfiller::decodeCollectionReply(body);
  } catch (const DecodingError&) {
  }
  try {
    Backfiller::decodeSetsReply(body);
  } catch (const DecodingError&) {
  }
  nlohmann::json root;
  try {
    root = QuiremarkJSON::Decoder::parse(body);
  } catch (const DecodingError&) {
    return 0;
  }
  const JsonReader reply(root, DateCoding::iso8601());
  try {
    reply.as<ScryfallAPI::Card>();
  } catch (const DecodingError&) {
  }
  const auto page = [&]<class T>(T*) {
    try {
      reply.requireObject("Page");
      reply.requiredArray<T>("data");
    } catch (const DecodingError&) {
    }
  };
  page(static_cast<ScryfallAPI::Card*>(nullptr));
  page(static_cast<ScryfallAPI::Ruling*>(nullptr));
  page(static_cast<ScryfallAPI::Symbol*>(nullptr));
  return 0;
}
