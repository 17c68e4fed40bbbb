/*
 * Turns a bulk JSON array into card values that own their text. Both entry points wrap their input
 * in a ScryfallBulkSource and hand it to one shared decoder, which parses the records in units,
 * copies the borrowed views into cards and appends the finished units in order.
 */
#include "catalogue/ScryfallBulkCard.h"

#include "catalogue/ScryfallBulkCardReader.h"

namespace qm {

QString joinColorIdentity(const std::vector<QString>& letters) {
  QString out;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i) out += QLatin1Char(',');
    out += letters[i];
  }
  return out;
}

std::optional<QString> ScryfallBulkCard::joinedColorIdentity() const {
  if (!color_identity) return std::nullopt;
  return joinColorIdentity(*color_identity);
}

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::optional<QString> text(const std::optional<std::string_view>& s) {
  if (!s) return std::nullopt;
  return text(*s);
}

// Copies the texts, because the parser overwrites its fields with the next record. The presence
// flags keep a missing object apart from an empty one: "prices":{} gives a Prices holding two
// nullopts.
ScryfallBulkCard cardOf(const ScryfallBulkCardFields& f) {
  ScryfallBulkCard card;
  card.id = f.id;
  card.name = text(f.name);
  card.set = text(f.set);
  card.set_name = text(f.setName);
  card.collector_number = text(f.collectorNumber);
  card.rarity = text(f.rarity);
  if (f.hasImageUris) card.image_uris = ScryfallBulkCard::ImageURIs{text(f.imageNormal)};
  if (f.hasPrices) card.prices = ScryfallBulkCard::Prices{text(f.usd), text(f.usdFoil)};
  if (f.hasColorIdentity) {
    std::vector<QString> letters;
    letters.reserve(f.colorIdentity.size());
    for (auto letter : f.colorIdentity) letters.push_back(text(letter));
    card.color_identity = std::move(letters);
  }
  card.type_line = text(f.typeLine);
  return card;
}

std::vector<ScryfallBulkCard> decodeAll(ScryfallBulkSource& source) {
  // Units arrive in file order, so each goes straight onto the end.
  std::vector<ScryfallBulkCard> cards;
  readBulkUnits<std::vector<ScryfallBulkCard>>(
      source, 512,
      [](ScryfallBulkRecordParser& parser, std::span<const std::string_view> records, std::size_t first,
         const ScryfallBulkSource& src) {
        std::vector<ScryfallBulkCard> unit;
        unit.reserve(records.size());
        // first + i is the index in the whole file, so an error in the third record of the unit
        // starting at 512 names record 514.
        for (std::size_t i = 0; i < records.size(); ++i)
          unit.push_back(cardOf(parser.parse(records[i], first + i, src.paddingReadable(records[i]))));
        return unit;
      },
      [&](std::vector<ScryfallBulkCard>&& unit) { std::move(unit.begin(), unit.end(), std::back_inserter(cards)); },
      [&](std::size_t count) { cards.reserve(count); });
  return cards;
}

}  // namespace

// The source only borrows json, which need not outlive this call since the cards own their texts.
// The temporary source lives until decodeAll returns.
std::vector<ScryfallBulkCard> ScryfallBulkCard::decodeArray(std::string_view json) {
  return decodeAll(*ScryfallBulkSource::inMemory(json));
}

std::vector<ScryfallBulkCard> ScryfallBulkCard::decodeFile(const QString& path) {
  return decodeAll(*ScryfallBulkSource::mapFile(path));
}

}  // namespace qm
