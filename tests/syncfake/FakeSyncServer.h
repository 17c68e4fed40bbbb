#pragma once

#include "httpfake/FakeHttpServer.h"
#include "model/CardRow.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::test {

// A sync server in memory on loopback: accounts with tokens, password-reset codes, each
// account's cards keyed by the id received and stored as sent, pages ordered by
// lastScannedAt then id, plus me, decks and health. Faults are scripted per test. Requests
// without a known bearer token get 401 on every data endpoint.
class FakeSyncServer {
 public:
  // How "since" selects: the Parts leave it to the server, so tests run both.
  enum class SinceMode { strictlyAfter, atOrAfter };

  struct StoredCard {
    CardRow card;
    std::string body;                 // the request body as received
    std::optional<std::string> mode;  // the "mode" query item
  };

  FakeSyncServer();

  QString baseUrl() const { return http_.baseUrl(); }
  FakeHttpServer& http() { return http_; }

  // An account and a token for it; returns the user id.
  std::int64_t addAccount(const QString& email, const QString& password, const QString& token);
  std::optional<QString> resetCode(const QString& email) const;

  void setSinceMode(SinceMode mode);
  // A page never holds more than this, whatever "limit" asks.
  void capLimit(std::optional<std::int64_t> cap);
  // Card upserts of this card id answer `status` with a small error body (nothing stored).
  void failCard(std::int64_t cardId, int status);
  // The next `count` card upserts are stored, then answered 502: the reply is lost.
  void loseReplies(int count);
  // The next request to the route gets this reply (any status, body or delay) instead of
  // the server's own answer; several queue up in order.
  void replyOnce(const std::string& method, const std::string& path, FakeReply reply);
  // Card upserts wait this long before answering.
  void delayUpserts(std::chrono::milliseconds delay);

  // Stores cards in an account as if another machine had sent them.
  void seed(std::int64_t userId, const std::vector<CardRow>& cards);
  std::vector<StoredCard> stored(std::int64_t userId) const;
  std::vector<CardRow> cards(std::int64_t userId) const;
  void seedDecks(std::int64_t userId, std::string decksJson);

  // Card requests (GET and POST /v1/cards) seen so far.
  int pageRequests() const;
  int upsertRequests() const;

 private:
  struct Account {
    QString email;
    QString password;
    std::int64_t id = 0;
    std::optional<QString> displayName;
    std::map<std::int64_t, StoredCard> cards;
    std::string decksJson = "[]";
  };

  void route(const std::string& method, const std::string& path, FakeHttpServer::Handler handler);
  std::optional<std::int64_t> userFor(const RecordedRequest& r) const;
  FakeReply sessionFor(Account& a);
  FakeReply page(const RecordedRequest& r);
  FakeReply upsert(const RecordedRequest& r);

  FakeHttpServer http_;
  mutable std::mutex mutex_;
  std::map<QString, Account> accounts_;  // by e-mail
  std::map<QString, std::int64_t> tokens_;
  std::map<QString, QString> resetCodes_;
  std::int64_t nextUser_ = 1;
  int nextToken_ = 1;
  SinceMode sinceMode_ = SinceMode::strictlyAfter;
  std::optional<std::int64_t> cap_;
  std::map<std::int64_t, int> failing_;
  std::map<std::pair<std::string, std::string>, std::vector<FakeReply>> scripted_;
  int lose_ = 0;
  std::chrono::milliseconds delay_{0};
  int pages_ = 0;
  int upserts_ = 0;
};

}  // namespace qm::test
