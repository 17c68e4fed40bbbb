/*
 * Answers the sync routes from maps held in memory. The constructor registers each route through
 * route(), which first hands out a scripted reply waiting for that method and path and otherwise
 * runs the real handler. Data handlers turn the bearer token into a user id and then look for the
 * account with that id. Test calls and request handlers share this state under one non-recursive
 * mutex, so userFor() and sessionFor() rely on their caller to hold it.
 */
#include "syncfake/FakeSyncServer.h"

#include "model/JsonWriter.h"
#include "model/QuiremarkJSON.h"

#include <QUrlQuery>

#include <algorithm>
#include <tuple>

namespace qm::test {

namespace {

// Keeps a missing item apart from an empty one: no "since" selects all cards, while "since="
// reaches the date decoder as an empty text. Decoding fully turns %3A in a date back into a colon.
std::optional<QString> queryItem(const RecordedRequest& r, const char* name) {
  const auto q = r.target.find('?');
  if (q == std::string::npos) return std::nullopt;
  const QUrlQuery query(QString::fromStdString(r.target.substr(q + 1)));
  if (!query.hasQueryItem(QString::fromLatin1(name))) return std::nullopt;
  return query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

std::optional<nlohmann::json> parseBody(const RecordedRequest& r) {
  try {
    return nlohmann::json::parse(r.body);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// A missing key or a value that is not a string gives an empty string. The contains() test must
// come first, since operator[] on a const object requires the key to exist; for a body that is no
// object it is simply false.
std::string text(const nlohmann::json& o, const char* key) {
  return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

// The compact form, such as {"error":"card refused"}, appears word for word in the errors the
// engine tests compare.
FakeReply error(int status, const std::string& message) {
  return FakeReply::json(nlohmann::json{{"error", message}}.dump(), status);
}

std::string encode(const CardRow& card) { return QuiremarkJSON::makeEncoder().encode(card).toStdString(); }

}  // namespace

FakeSyncServer::FakeSyncServer() {
  route("POST", "/v1/auth/register", [this](const RecordedRequest& r) {
    const auto body = parseBody(r);
    if (!body) return error(400, "bad body");
    // Held from the lookup to the insertion, so two registrations of one address cannot both
    // succeed.
    std::lock_guard lock(mutex_);
    const QString email = QString::fromStdString(text(*body, "email"));
    if (accounts_.contains(email)) return error(409, "email already registered");
    Account& a = accounts_[email];
    a.email = email;
    a.password = QString::fromStdString(text(*body, "password"));
    a.id = nextUser_++;
    // Left unset when the key is absent, in which case /v1/me omits it as well.
    if (body->contains("displayName")) a.displayName = QString::fromStdString(text(*body, "displayName"));
    return sessionFor(a);
  });
  route("POST", "/v1/auth/login", [this](const RecordedRequest& r) {
    const auto body = parseBody(r);
    if (!body) return error(400, "bad body");
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(QString::fromStdString(text(*body, "email")));
    if (it == accounts_.end() || it->second.password != QString::fromStdString(text(*body, "password")))
      return error(401, "invalid credentials");
    return sessionFor(it->second);
  });
  route("POST", "/v1/auth/password-reset/request", [this](const RecordedRequest& r) {
    const auto body = parseBody(r);
    if (!body) return error(400, "bad body");
    std::lock_guard lock(mutex_);
    const QString email = QString::fromStdString(text(*body, "email"));
    if (!accounts_.contains(email)) return FakeReply::json(R"({"ok":false})");
    // Six digits from the counter shared with the session tokens: on a new server the first code
    // is 100001. Asking again replaces the earlier code.
    resetCodes_[email] = QStringLiteral("%1").arg(100000 + nextToken_++);
    return FakeReply::json(R"({"ok":true})");
  });
  route("POST", "/v1/auth/password-reset/confirm", [this](const RecordedRequest& r) {
    const auto body = parseBody(r);
    if (!body) return error(400, "bad body");
    std::lock_guard lock(mutex_);
    const QString email = QString::fromStdString(text(*body, "email"));
    auto code = resetCodes_.find(email);
    if (code == resetCodes_.end() || code->second != QString::fromStdString(text(*body, "code")))
      return error(400, "invalid code");
    // A code works once. It was only issued for a known address, so the lookup below finds an
    // account and does not create one.
    resetCodes_.erase(code);
    Account& a = accounts_[email];
    a.password = QString::fromStdString(text(*body, "newPassword"));
    return sessionFor(a);
  });
  // page() and upsert() take the mutex themselves, so these two handlers must not lock it.
  route("GET", "/v1/cards", [this](const RecordedRequest& r) { return page(r); });
  route("POST", "/v1/cards", [this](const RecordedRequest& r) { return upsert(r); });
  route("GET", "/v1/me", [this](const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const auto user = userFor(r);
    if (!user) return error(401, "unauthorized");
    // Accounts are keyed by e-mail, so finding one by its id takes a scan.
    for (const auto& [email, a] : accounts_) {
      if (a.id != *user) continue;
      nlohmann::json me{{"id", a.id}, {"email", email.toStdString()}};
      if (a.displayName) me["displayName"] = a.displayName->toStdString();
      return FakeReply::json(me.dump());
    }
    return error(404, "no account");
  });
  route("GET", "/v1/decks", [this](const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const auto user = userFor(r);
    if (!user) return error(401, "unauthorized");
    for (const auto& [email, a] : accounts_)
      if (a.id == *user) return FakeReply::json(a.decksJson);
    return FakeReply::json("[]");
  });
  route("GET", "/healthz", [](const RecordedRequest&) {
    return FakeReply::json(R"({"service":"quiremark-sync","status":"ok"})");
  });
}

void FakeSyncServer::route(const std::string& method, const std::string& path,
                           FakeHttpServer::Handler handler) {
  // The inner block releases the mutex before the handler runs; handlers lock it again, and
  // holding it here would deadlock.
  http_.on(method, path, [this, method, path, handler](const RecordedRequest& r) {
    {
      std::lock_guard lock(mutex_);
      // Looks up the registered path and not the request target, so a script for /v1/cards applies
      // whatever the query string says.
      auto it = scripted_.find({method, path});
      if (it != scripted_.end() && !it->second.empty()) {
        // A scripted reply bypasses the handler entirely: no token check, nothing stored, and the
        // request is not counted by pageRequests() or upsertRequests().
        FakeReply reply = std::move(it->second.front());
        it->second.erase(it->second.begin());
        return reply;
      }
    }
    return handler(r);
  });
}

void FakeSyncServer::replyOnce(const std::string& method, const std::string& path, FakeReply reply) {
  std::lock_guard lock(mutex_);
  scripted_[{method, path}].push_back(std::move(reply));
}

// Adds a token without removing earlier ones, so several sessions of one account can be open
// together. The caller must hold the mutex.
FakeReply FakeSyncServer::sessionFor(Account& a) {
  const QString token = QStringLiteral("token-%1").arg(nextToken_++);
  tokens_[token] = a.id;
  return FakeReply::json(
      nlohmann::json{{"token", token.toStdString()}, {"userID", a.id}, {"email", a.email.toStdString()}}
          .dump());
}

std::optional<std::int64_t> FakeSyncServer::userFor(const RecordedRequest& r) const {
  const auto auth = r.header("Authorization");
  // Accepts the scheme only at the very start of the header; the token is what follows those 7
  // characters. The caller must hold the mutex.
  if (!auth || auth->rfind("Bearer ", 0) != 0) return std::nullopt;
  auto it = tokens_.find(QString::fromStdString(auth->substr(7)));
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

std::int64_t FakeSyncServer::addAccount(const QString& email, const QString& password, const QString& token) {
  std::lock_guard lock(mutex_);
  Account& a = accounts_[email];
  a.email = email;
  a.password = password;
  // An id of 0 marks an entry just created, as real ids start at 1. Calling again for the same
  // e-mail keeps the id and cards, replaces the password and adds the token.
  if (a.id == 0) a.id = nextUser_++;
  tokens_[token] = a.id;
  return a.id;
}

std::optional<QString> FakeSyncServer::resetCode(const QString& email) const {
  std::lock_guard lock(mutex_);
  auto it = resetCodes_.find(email);
  if (it == resetCodes_.end()) return std::nullopt;
  return it->second;
}

void FakeSyncServer::setSinceMode(SinceMode mode) {
  std::lock_guard lock(mutex_);
  sinceMode_ = mode;
}

void FakeSyncServer::capLimit(std::optional<std::int64_t> cap) {
  std::lock_guard lock(mutex_);
  cap_ = cap;
}

void FakeSyncServer::failCard(std::int64_t cardId, int status) {
  std::lock_guard lock(mutex_);
  failing_[cardId] = status;
}

void FakeSyncServer::loseReplies(int count) {
  std::lock_guard lock(mutex_);
  lose_ = count;
}

void FakeSyncServer::delayUpserts(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

// Seeded cards replace those with the same id. They carry the encoder's text as body and no mode,
// and an unknown user id stores nothing.
void FakeSyncServer::seed(std::int64_t userId, const std::vector<CardRow>& cards) {
  std::lock_guard lock(mutex_);
  for (auto& [email, a] : accounts_) {
    if (a.id != userId) continue;
    for (const CardRow& c : cards) a.cards[c.id] = StoredCard{c, encode(c), std::nullopt};
  }
}

void FakeSyncServer::seedDecks(std::int64_t userId, std::string decksJson) {
  std::lock_guard lock(mutex_);
  for (auto& [email, a] : accounts_)
    if (a.id == userId) a.decksJson = decksJson;
}

// Returns copies, so a test can look at them while requests go on. The order is by card id, not by
// arrival.
std::vector<FakeSyncServer::StoredCard> FakeSyncServer::stored(std::int64_t userId) const {
  std::lock_guard lock(mutex_);
  std::vector<StoredCard> out;
  for (const auto& [email, a] : accounts_)
    if (a.id == userId)
      for (const auto& [id, s] : a.cards) out.push_back(s);
  return out;
}

// Takes no lock of its own because stored() does; locking here too would deadlock.
std::vector<CardRow> FakeSyncServer::cards(std::int64_t userId) const {
  std::vector<CardRow> out;
  for (const StoredCard& s : stored(userId)) out.push_back(s.card);
  return out;
}

int FakeSyncServer::pageRequests() const {
  std::lock_guard lock(mutex_);
  return pages_;
}

int FakeSyncServer::upsertRequests() const {
  std::lock_guard lock(mutex_);
  return upserts_;
}

FakeReply FakeSyncServer::page(const RecordedRequest& r) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so requests answered with 401 or 400 are included.
  ++pages_;
  const auto user = userFor(r);
  if (!user) return error(401, "unauthorized");
  bool ok = false;
  const auto limitText = queryItem(r, "limit");
  std::int64_t limit = limitText ? limitText->toLongLong(&ok) : 0;
  // ok stays false when "limit" is missing, so the item is required. A limit of 0 passes and gives
  // an empty page.
  if (!ok || limit < 0) return error(400, "bad limit");
  // Lowered without telling the client: with a cap of 500, a request for 1000 gets 500 cards even
  // when more remain.
  if (cap_) limit = std::min(limit, *cap_);
  std::optional<Timestamp> since;
  if (const auto s = queryItem(r, "since")) {
    // The date decoder reads from a JSON value, so the query text is wrapped as a JSON string
    // first.
    const nlohmann::json value = s->toStdString();
    try {
      since = QuiremarkJSON::decodeISO8601Date(JsonReader(value, DateCoding::iso8601()));
    } catch (const DecodingError&) {
      return error(400, "bad since");
    }
  }
  // Pointers into the accounts' maps, valid because the mutex is held until the reply has been
  // built.
  std::vector<const CardRow*> rows;
  for (const auto& [email, a] : accounts_) {
    if (a.id != *user) continue;
    for (const auto& [id, s] : a.cards) {
      // With since at 2000 and cards at 2000 and 3000, strictlyAfter leaves only the second and
      // atOrAfter both.
      if (since && (sinceMode_ == SinceMode::strictlyAfter ? s.card.lastScannedAt <= *since
                                                           : s.card.lastScannedAt < *since))
        continue;
      rows.push_back(&s.card);
    }
  }
  // The id settles equal times. std::sort is not stable, so without it the cards of one second
  // could fall on different pages from call to call.
  std::sort(rows.begin(), rows.end(), [](const CardRow* a, const CardRow* b) {
    return std::tie(a->lastScannedAt, a->id) < std::tie(b->lastScannedAt, b->id);
  });
  // Cut only after sorting, so that a page holds the oldest matching cards.
  if (std::int64_t(rows.size()) > limit) rows.resize(std::size_t(limit));
  nlohmann::json out = nlohmann::json::array();
  const auto dates = DateCoding::iso8601();
  for (const CardRow* c : rows) out.push_back(toJson(*c, dates));
  return FakeReply::json(JsonWriter::compact(out));
}

FakeReply FakeSyncServer::upsert(const RecordedRequest& r) {
  std::unique_lock lock(mutex_);
  ++upserts_;
  const auto user = userFor(r);
  if (!user) return error(401, "unauthorized");
  CardRow card;
  try {
    card = QuiremarkJSON::decoder().decode<CardRow>(QByteArray::fromStdString(r.body));
  } catch (const DecodingError& e) {
    return error(400, e.what());
  }
  // Checked before anything is stored, so a refused card leaves the account as it was.
  if (auto f = failing_.find(card.id); f != failing_.end()) return error(f->second, "card refused");
  std::optional<std::string> mode;
  if (const auto m = queryItem(r, "mode")) mode = m->toStdString();
  // The last upsert of an id wins. The raw body is kept beside the decoded card, so a test can see
  // exactly what was sent.
  for (auto& [email, a] : accounts_)
    if (a.id == *user) a.cards[card.id] = StoredCard{card, r.body, mode};
  FakeReply reply = FakeReply::json(encode(card));
  // The card is already stored at this point, so the client sees a failure for a change that took
  // effect. Sending it again replaces the same id and makes no duplicate.
  if (lose_ > 0) {
    --lose_;
    reply = error(502, "bad gateway");
  }
  // The wait is handed over with the reply instead of sleeping here, so the mutex is not held
  // meanwhile. Replies returned earlier, such as 401 or a refused card, carry no such delay.
  reply.delay = delay_;
  return reply;
}

}  // namespace qm::test
