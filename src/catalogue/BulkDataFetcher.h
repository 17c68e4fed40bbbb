#pragma once

#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace qm {

class Database;
class Preferences;

// Owns everything that locates and writes the local card catalogue. Discovery asks the
// product's sync server for its mirror of Scryfall's "default_cards" bulk file first and
// falls back to Scryfall's own bulk-data list. It keeps no state between calls, so its
// operations may run from several threads at once.
class BulkDataFetcher {
 public:
  struct DefaultCardsInfo {
    QUrl downloadURL;
    // The source's update time, verbatim; never parsed.
    QString updatedAt;
    std::optional<std::int64_t> sizeBytes;

    bool operator==(const DefaultCardsInfo&) const = default;
  };

  class Error : public std::runtime_error {
   public:
    enum class Code { defaultCardsNotFound = 1, badServerURL = 5, mirrorNotPopulated = 6 };

    explicit Error(Code code);

    static QString domainName() { return QStringLiteral("ScryfallBulk"); }
    QString domain() const { return domainName(); }
    Code kind() const { return code_; }
    int code() const { return static_cast<int>(code_); }
    QString description() const { return QString::fromUtf8(what()); }

   private:
    Code code_;
  };

  // The "quiremarkServerURL" user default: the stored text, or nothing when unset.
  using ServerURLSetting = std::function<std::optional<QString>()>;
  // Reads the preference afresh at every call; `preferences` outlives the fetcher.
  static ServerURLSetting fromPreferences(const Preferences& preferences);

  // The mirror must start answering promptly; Scryfall is the fallback.
  static constexpr std::chrono::seconds kMirrorTimeout{8};

  BulkDataFetcher(Database& database, const http::HttpClient& http, http::Endpoints endpoints,
                  ServerURLSetting serverURL);

  // The mirror when it is usable, Scryfall otherwise. A mirror failure is dropped; only
  // Scryfall's failure reaches the caller.
  DefaultCardsInfo fetchDefaultCardsInfo() const;
  // From the sync server's "/v1/scryfall/bulk-info"; throws Error 5 or 6, a transfer error
  // (http::HttpError) or a decoding error (DecodingError).
  DefaultCardsInfo fetchMirrorInfo() const;
  // From Scryfall's "/bulk-data"; throws Error 1, a transfer error or a decoding error.
  DefaultCardsInfo fetchScryfallCatalogInfo() const;

  Database& database() const { return database_; }
  const http::HttpClient& http() const { return http_; }
  const http::Endpoints& endpoints() const { return endpoints_; }
  // "brenvik.bulk".
  static const QLoggingCategory& logger();

 private:
  Database& database_;
  const http::HttpClient& http_;
  http::Endpoints endpoints_;
  ServerURLSetting serverURL_;
};

}  // namespace qm
