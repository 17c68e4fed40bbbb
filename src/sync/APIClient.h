#pragma once

#include "model/AuthSession.h"
#include "model/CardRow.h"
#include "model/Deck.h"
#include "model/DeckCard.h"
#include "platform/http/HttpClient.h"
#include "platform/pg/PgTypes.h"
#include "sync/APIError.h"
#include "sync/SyncReplies.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qm {

// The client of the product's sync server: accounts, cards, decks, health. Each operation
// is one HTTP request; nothing is retried. Thread-safe: the token is the only state that
// changes, and it is read when a request is built. Operations block and throw APIError only.
class APIClient {
 public:
  using QueryItems = std::vector<std::pair<QString, QString>>;

  static constexpr std::chrono::milliseconds kTimeout{60'000};

  // `http` outlives the client (the application's one HttpClient).
  APIClient(QUrl baseURL, std::optional<QString> token, const http::HttpClient& http);

  const QUrl& baseURL() const { return baseURL_; }
  std::optional<QString> token() const;
  void setToken(std::optional<QString> token);

  // --- Accounts (no token sent). The three that return a session keep its token. ---
  AuthSession registerAccount(const QString& email, const QString& password,
                              const std::optional<QString>& displayName);
  AuthSession login(const QString& email, const QString& password);
  // The reply's "ok": a server may refuse to send a code.
  bool requestPasswordReset(const QString& email);
  AuthSession confirmPasswordReset(const QString& email, const QString& code, const QString& newPassword);

  // --- Data (token required) ---
  std::vector<CardRow> cards(std::optional<pg::Timestamp> since, std::int64_t limit);
  // The card is sent as given; `replace` asks the server to replace its stored copy.
  CardRow upsertCard(const CardRow& card, bool replace);
  MeResponse me();
  std::vector<Deck> decks(std::int64_t limit);
  std::vector<DeckCard> deckCards(std::int64_t deckID);
  // No token sent.
  HealthStatus health();

 private:
  QByteArray send(const QByteArray& method, const QString& path, const QueryItems& query,
                  const std::optional<nlohmann::json>& body, bool requiresToken);
  AuthSession keepSession(AuthSession session);

  const QUrl baseURL_;
  const http::HttpClient& http_;
  mutable std::mutex mutex_;
  std::optional<QString> token_;
};

}  // namespace qm
