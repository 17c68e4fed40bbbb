/*
 * Feeds the same bytes to the JSON decoder of each model type and checks that whatever is accepted
 * survives being written and read again. Refused input ends the trip for that type alone, so one
 * seed can serve several types.
 */
#include "FuzzInput.h"
#include "model/AuthSession.h"
#include "model/Box.h"
#include "model/CardRow.h"
#include "model/ColorMode.h"
#include "model/Deck.h"
#include "model/DeckCard.h"
#include "model/DeckCoverage.h"
#include "model/QuiremarkJSON.h"
#include "model/RecognizedCard.h"

#include <optional>
#include <vector>

using namespace qm;

namespace {

template <class T>
struct Decode {
  static T from(const QuiremarkJSON::Decoder& d, const QByteArray& b) { return d.decode<T>(b); }
};
// Function templates cannot be partially specialised, so a struct makes the choice: a vector goes
// through decodeArray, anything else through decode.
template <class T>
struct Decode<std::vector<T>> {
  static std::vector<T> from(const QuiremarkJSON::Decoder& d, const QByteArray& b) {
    return d.decodeArray<T>(b);
  }
};

// Decode, encode, decode again: the second value encodes to the same bytes as the first
// (the first decode may drop a date's fraction, so the values themselves may differ once).
template <class T>
void roundTrip(const QByteArray& body, const char* type) {
  const auto decoder = QuiremarkJSON::decoder();
  const auto encoder = QuiremarkJSON::encoder();
  std::optional<T> value;
  try {
    value = Decode<T>::from(decoder, body);
  } catch (const DecodingError&) {
    return;
  }
  QByteArray first;
  try {
    first = encoder.encode(*value);
  } catch (const EncodingError&) {
    return;  // a number JSON cannot hold
  }
  std::optional<T> again;
  try {
    again = Decode<T>::from(decoder, first);
  } catch (const DecodingError& e) {
    // The encoder wrote these bytes itself, so a refusal here is a finding, unlike the one above.
    // The check aborts, which is why the value can be used below without a test.
    fuzz::check(false, type, QString::fromUtf8(first) + QLatin1Char('\n') + e.text());
  }
  fuzz::check(encoder.encode(*again) == first, type, QString::fromUtf8(first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  roundTrip<AuthSession>(body, "AuthSession");
  roundTrip<Box>(body, "Box");
  roundTrip<CardRow>(body, "CardRow");
  roundTrip<ColorMode>(body, "ColorMode");
  roundTrip<Deck>(body, "Deck");
  roundTrip<DeckCard>(body, "DeckCard");
  roundTrip<DeckCoverage>(body, "DeckCoverage");
  roundTrip<RecognizedCard>(body, "RecognizedCard");
  // The array forms take a top-level JSON array, which reaches decodeArray.
  roundTrip<std::vector<CardRow>>(body, "[CardRow]");
  roundTrip<std::vector<DeckCard>>(body, "[DeckCard]");
  return 0;
}
