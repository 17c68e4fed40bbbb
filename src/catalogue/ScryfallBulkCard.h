#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One printing of Scryfall's "default_cards" bulk file, holding only what the catalogue
// table keeps. Field names are Scryfall's keys.
struct ScryfallBulkCard {
  struct ImageURIs {
    std::optional<QString> normal;
    bool operator==(const ImageURIs&) const = default;
  };
  struct Prices {
    std::optional<QString> usd;
    std::optional<QString> usd_foil;
    bool operator==(const Prices&) const = default;
  };

  QUuid id;
  QString name;
  QString set;
  std::optional<QString> set_name;
  QString collector_number;
  QString rarity;
  std::optional<ImageURIs> image_uris;
  std::optional<Prices> prices;
  std::optional<std::vector<QString>> color_identity;
  std::optional<QString> type_line;

  bool operator==(const ScryfallBulkCard&) const = default;

  // The values of the nullable catalogue columns, as the table stores them.
  std::optional<QString> imageUri() const { return image_uris ? image_uris->normal : std::nullopt; }
  std::optional<QString> priceUsd() const { return prices ? prices->usd : std::nullopt; }
  std::optional<QString> priceUsdFoil() const { return prices ? prices->usd_foil : std::nullopt; }
  // The colour letters joined with "," (empty text for colourless), absent when the record has none.
  std::optional<QString> joinedColorIdentity() const;

  // Decodes a whole bulk file: one JSON array of card objects. Every record is checked before
  // anything is returned; one bad record fails the whole file with a DecodingError whose
  // coding path names the record's index and the key. A file that cannot be read throws
  // std::system_error.
  static std::vector<ScryfallBulkCard> decodeFile(const QString& path);
  // Same, for a bulk array held in memory.
  static std::vector<ScryfallBulkCard> decodeArray(std::string_view json);
};

// Joins colour letters with "," and no spaces, the catalogue's form of a colour identity.
QString joinColorIdentity(const std::vector<QString>& letters);

}  // namespace qm
