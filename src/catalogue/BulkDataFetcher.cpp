#include "catalogue/BulkDataFetcher.h"

#include "catalogue/ScryfallAPI.h"
#include "model/JsonCoding.h"
#include "model/QuiremarkJSON.h"
#include "platform/http/UrlPolicy.h"
#include "platform/preferences/Preferences.h"

Q_LOGGING_CATEGORY(lcBulk, "brenvik.bulk", QtInfoMsg)

namespace qm {

namespace {

QString errorText(BulkDataFetcher::Error::Code code) {
  switch (code) {
    case BulkDataFetcher::Error::Code::defaultCardsNotFound:
      return QStringLiteral("default_cards not found");
    case BulkDataFetcher::Error::Code::badServerURL:
      return QStringLiteral("Bad quiremarkServerURL");
    case BulkDataFetcher::Error::Code::mirrorNotPopulated:
      return QStringLiteral("Mirror cache not yet populated");
  }
  return {};
}

JsonReader readerOf(const nlohmann::json& root) { return JsonReader(root, DateCoding::iso8601()); }

// The sync server's mirror reply; keys beyond these are ignored.
struct MirrorInfo {
  bool available = false;
  std::optional<QString> updatedAt;
  std::optional<std::int64_t> size;
  QString downloadURL;
};

// One entry of Scryfall's bulk-data list.
struct CatalogItem {
  QString type;
  QUrl downloadURI;
  QString updatedAt;
  std::optional<std::int64_t> size;
};

}  // namespace

template <>
MirrorInfo JsonReader::as<MirrorInfo>() const {
  requireObject("MirrorInfo");
  MirrorInfo m;
  m.available = required<bool>("available");
  m.updatedAt = optional<QString>("updatedAt");
  m.size = optional<std::int64_t>("size");
  m.downloadURL = required<QString>("downloadURL");
  return m;
}

template <>
CatalogItem JsonReader::as<CatalogItem>() const {
  requireObject("Catalog.Item");
  CatalogItem item;
  item.type = required<QString>("type");
  item.downloadURI = decodeUrl(member("download_uri"));
  item.updatedAt = required<QString>("updated_at");
  item.size = optional<std::int64_t>("size");
  return item;
}

BulkDataFetcher::Error::Error(Code code) : std::runtime_error(errorText(code).toStdString()), code_(code) {}

BulkDataFetcher::ServerURLSetting BulkDataFetcher::fromPreferences(const Preferences& preferences) {
  return [&preferences] { return preferences.storedQuiremarkServerURL(); };
}

BulkDataFetcher::BulkDataFetcher(Database& database, const http::HttpClient& http, http::Endpoints endpoints,
                                 ServerURLSetting serverURL)
    : database_(database), http_(http), endpoints_(std::move(endpoints)), serverURL_(std::move(serverURL)) {}

const QLoggingCategory& BulkDataFetcher::logger() { return lcBulk(); }

BulkDataFetcher::DefaultCardsInfo BulkDataFetcher::fetchDefaultCardsInfo() const {
  try {
    DefaultCardsInfo info = fetchMirrorInfo();
    qCInfo(lcBulk).noquote() << QStringLiteral("Scryfall bulk: using Quiremark mirror (") + info.updatedAt +
                                    QStringLiteral(")");
    return info;
  } catch (...) {
    // Whatever went wrong with the mirror, Scryfall is the answer; the reason is not kept.
  }
  qCInfo(lcBulk).noquote() << QStringLiteral("Scryfall bulk: falling back to Scryfall direct");
  return fetchScryfallCatalogInfo();
}

BulkDataFetcher::DefaultCardsInfo BulkDataFetcher::fetchMirrorInfo() const {
  // A stored text is used as it stands: not trimmed, and empty counts as set.
  const QString base = serverURL_ ? serverURL_().value_or(endpoints_.defaultQuiremarkServerURL)
                                  : endpoints_.defaultQuiremarkServerURL;
  const auto address = http::parseUrl(base + QStringLiteral("/v1/scryfall/bulk-info"));
  if (!address) throw Error(Error::Code::badServerURL);

  http::Request request = http::Request::get(*address);
  request.idleTimeout = kMirrorTimeout;
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(http_.send(request).body);
  const auto mirror = readerOf(root).as<MirrorInfo>();

  // The download address comes from a server: it is followed only over https (http for
  // loopback), so any other address means the mirror is not usable.
  const auto download = http::parseUrl(mirror.downloadURL);
  if (!mirror.available || !mirror.updatedAt || !download || !http::isFetchable(*download))
    throw Error(Error::Code::mirrorNotPopulated);
  return DefaultCardsInfo{*download, *mirror.updatedAt, mirror.size};
}

BulkDataFetcher::DefaultCardsInfo BulkDataFetcher::fetchScryfallCatalogInfo() const {
  const QUrl address(endpoints_.scryfallAPIBaseURL + QStringLiteral("/bulk-data"));
  const nlohmann::json root = QuiremarkJSON::Decoder::parse(http_.get(address).body);
  const JsonReader catalog = readerOf(root);
  catalog.requireObject("Catalog");
  // Every item is decoded before one is chosen: one bad item fails the whole reply.
  const std::vector<CatalogItem> items = catalog.requiredArray<CatalogItem>("data");
  for (const CatalogItem& item : items)
    if (item.type == QLatin1String("default_cards"))
      return DefaultCardsInfo{item.downloadURI, item.updatedAt, item.size};
  throw Error(Error::Code::defaultCardsNotFound);
}

}  // namespace qm
