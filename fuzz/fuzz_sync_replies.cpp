#include "FuzzInput.h"
#include "model/JsonCoding.h"
#include "platform/pg/PgTypes.h"
#include "sync/APIError.h"
#include "sync/Mutation.h"
#include "sync/SyncReplies.h"

using namespace qm;

// Replies of the sync server (card pages, a card, sessions, the reset answer, the account,
// decks, deck cards, health) and the offline queue's payloads. Each is read or refused with
// the decoder's error; a payload that reads writes back to one that reads the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  const auto attempt = [&](auto decode) {
    try {
      decode(body);
    } catch (const APIError& e) {
      fuzz::check(e.kind() == APIError::Kind::decoding, "a reply decoder throws only decoding errors");
    }
  };
  attempt(SyncReplies::cardPage);
  attempt(SyncReplies::card);
  attempt(SyncReplies::session);
  attempt(SyncReplies::ok);
  attempt(SyncReplies::me);
  attempt(SyncReplies::health);
  attempt(SyncReplies::decks);
  attempt(SyncReplies::deckCards);

  std::optional<Mutation> mutation;
  try {
    mutation = Mutation::decode(body);
  } catch (const DecodingError&) {
    return 0;
  }
  // Seconds as a double hold every microsecond only this near the reference date.
  const auto near = [](pg::Timestamp t) {
    const auto reference = std::chrono::sys_seconds{std::chrono::seconds{978307200}};
    return std::chrono::abs(t - reference) < std::chrono::seconds{1'000'000'000};
  };
  if (!near(mutation->card().firstScannedAt) || !near(mutation->card().lastScannedAt)) return 0;
  QByteArray again;
  try {
    again = mutation->encode();
  } catch (const EncodingError&) {
    return 0;  // a number too large to write back
  }
  fuzz::check(Mutation::decode(again) == *mutation, "a queued change survives writing and reading",
              QString::fromUtf8(again));
  return 0;
}
