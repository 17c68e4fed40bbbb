#include "FuzzInput.h"
#include "decks/services/CommanderSpellbookAPI.h"
#include "decks/services/EDHRECAPI.h"
#include "model/JsonCoding.h"

using namespace qm;

// Replies of EDHREC's commander pages and Commander Spellbook's combo finder: read or refused
// with a DecodingError.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  try {
    for (const auto& list : EDHRECAPI::decodeCardLists(body))
      for (const auto& card : list.cardviews)
        if (const auto rate = card.inclusionRate())
          fuzz::check(*card.potentialDecks >= 1, "a rate needs decks");
  } catch (const DecodingError&) {
  }
  try {
    CommanderSpellbookAPI::decodeReply(body);
  } catch (const DecodingError&) {
  }
  return 0;
}
