#include "FuzzInput.h"
#include "decks/services/DeckImporter.h"
#include "model/JsonCoding.h"

using namespace qm;

// Replies of Archidekt's and Moxfield's deck APIs: each is a deck with at least one line, or
// refused with a DecodingError or an empty-deck error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  for (auto read : {&DeckImporter::readArchidektDeck, &DeckImporter::readMoxfieldDeck}) {
    try {
      const ImportResult deck = read(body, QStringLiteral("https://archidekt.com/decks/1"));
      fuzz::check(!deck.cards.empty(), "an imported deck has lines");
    } catch (const DecodingError&) {
    } catch (const DeckImporter::ImportError& e) {
      fuzz::check(e.kind() == DeckImporter::ImportError::Kind::empty, "a reply fails only as empty",
                  e.description());
    }
  }
  return 0;
}
