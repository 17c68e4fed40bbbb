#pragma once

#include "model/JsonCoding.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm {

// Client of Scryfall's web API for live card details: one card, its rulings, all its
// printings, many cards by id, and the mana-symbol table. Holds nothing between calls, so one
// instance serves any number of threads. Errors pass through unchanged: http::HttpError for
// a transfer failure, DecodingError for a reply of the wrong shape. The HTTP status is never
// looked at; an error reply fails decoding at its first missing required key.
class ScryfallAPI {
 public:
  struct Card {
    struct ImageURIs {
      std::optional<QString> normal;
      std::optional<QString> large;
      std::optional<QString> artCrop;
    };

    // The JSON keys a card is read from; "image_uris" stands for the three image fields.
    enum class CodingKeys {
      id,
      name,
      setCode,
      setName,
      collectorNumber,
      rarity,
      oracleText,
      typeLine,
      manaCost,
      cmc,
      imageUris,
      printsSearchUri,
      releasedAt,
    };
    static QString keyText(CodingKeys key);
    static std::optional<CodingKeys> codingKey(QStringView text);

    QUuid id;
    QString name;
    QString setCode;
    std::optional<QString> setName;
    QString collectorNumber;
    QString rarity;
    std::optional<QString> oracleText;
    std::optional<QString> typeLine;
    std::optional<QString> manaCost;
    std::optional<double> cmc;
    std::optional<QUrl> imageNormalURL;
    std::optional<QUrl> imageLargeURL;
    std::optional<QUrl> imageArtCropURL;
    std::optional<QUrl> printsSearchURL;
    std::optional<QString> releasedAt;

    const QUuid& identity() const { return id; }
    bool operator==(const Card&) const = default;
  };

  struct Ruling {
    QString publishedAt;
    QString comment;
    std::optional<QString> source;

    QString identity() const { return publishedAt + comment; }
    bool operator==(const Ruling&) const = default;
  };

  struct Symbol {
    QString symbol;
    QUrl svgURL;
    std::optional<QString> english;

    bool operator==(const Symbol&) const = default;
  };

  // Scryfall's limit of identifiers per collection request.
  static constexpr std::size_t kCollectionBatchSize = 75;

  ScryfallAPI(const http::HttpClient& http, const http::Endpoints& endpoints);

  // GET /cards/<id>.
  Card card(const QUuid& id) const;
  // GET /cards/<id>/rulings, in reply order.
  std::vector<Ruling> rulings(const QUuid& id) const;
  // GET /symbology, in reply order.
  std::vector<Symbol> symbology() const;
  // Every printing behind a card's printings-search link, page after page while the result
  // holds fewer than `limit` cards; the last page is kept whole, so more may come back.
  std::vector<Card> prints(const QUrl& printsSearchURL, std::int64_t limit) const;
  // The cards for `ids`, 75 per request, in batch and reply order; unknown ids are left out.
  std::vector<Card> collection(const std::vector<QUuid>& ids) const;

  // The body of a collection request: {"identifiers":[{"id":"<lower-case id>"},...]}.
  static QByteArray collectionBody(std::span<const QUuid> ids);

 private:
  std::vector<Card> postCollectionBatch(std::span<const QUuid> ids) const;
  QByteArray fetch(const QString& pathOrUrl) const;

  const http::HttpClient& http_;
  QString baseURL_;
};

template <>
ScryfallAPI::Card JsonReader::as<ScryfallAPI::Card>() const;
template <>
ScryfallAPI::Ruling JsonReader::as<ScryfallAPI::Ruling>() const;
template <>
ScryfallAPI::Symbol JsonReader::as<ScryfallAPI::Symbol>() const;

// A URL read from a JSON text member: dataCorrupted when the text does not form one.
QUrl decodeUrl(const JsonReader& value);

}  // namespace qm
