/*
 * Turns each server operation into one blocking HTTP request and its reply into typed values.
 * Every operation goes through send, which builds the address, adds the token and body where
 * needed, and returns the raw bytes of a 2xx reply for SyncReplies to decode. Operations that open
 * a session then pass it through keepSession, so later requests carry its token. The mutex guards
 * only that token and is not held while a request runs.
 */
#include "sync/APIClient.h"

#include "model/QuiremarkJSON.h"
#include "sync/CacheDate.h"

#include <QStringDecoder>
#include <QUrlQuery>

namespace qm {

namespace {

// The endpoint path goes under the base address's own path with exactly one "/" between.
std::optional<QUrl> endpointUrl(const QUrl& base, const QString& path, const APIClient::QueryItems& query) {
  // Without a scheme and host there is nowhere to send the request; send reports this as an error
  // with status 0.
  if (!base.isValid() || base.isRelative() || base.host().isEmpty()) return std::nullopt;
  QUrl url = base;
  QString basePath = base.path();
  while (basePath.endsWith(u'/')) basePath.chop(1);
  // A base path of "/api/" and "/v1/me" give "/api/v1/me". `path` must bring its own leading
  // slash. Any query or fragment of the base address is dropped below.
  url.setPath(basePath + path);
  url.setQuery(QString());
  url.setFragment(QString());
  if (!query.empty()) {
    QUrlQuery q;
    // QUrlQuery takes items already encoded and leaves a "+" as it is, which many servers read as
    // a space; encoding first sends it as %2B.
    for (const auto& [name, value] : query)
      q.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(name)),
                     QString::fromUtf8(QUrl::toPercentEncoding(value)));
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  }
  if (!url.isValid()) return std::nullopt;
  return url;
}

std::optional<QString> utf8Text(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion to QString does the decoding, so hasError means something only after this line.
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Starts from an explicit object, so no members gives {} and not null. Values are stored as UTF-8.
nlohmann::json object(std::initializer_list<std::pair<const char*, QString>> members) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, v] : members) o[k] = v.toStdString();
  return o;
}

}  // namespace

APIClient::APIClient(QUrl baseURL, std::optional<QString> token, const http::HttpClient& http)
    : baseURL_(std::move(baseURL)), http_(http), token_(std::move(token)) {}

// Returns a copy made under the lock, so a concurrent setToken cannot change it in the caller's
// hands.
std::optional<QString> APIClient::token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void APIClient::setToken(std::optional<QString> token) {
  std::lock_guard lock(mutex_);
  token_ = std::move(token);
}

// Address, token and body are all settled before anything is sent, so a failure in any of them
// means the server saw no request.
QByteArray APIClient::send(const QByteArray& method, const QString& path, const QueryItems& query,
                           const std::optional<nlohmann::json>& body, bool requiresToken) {
  const std::optional<QUrl> url = endpointUrl(baseURL_, path, query);
  if (!url) throw APIError::http(0, QStringLiteral("Bad URL: ") + path);

  http::Request request;
  request.method = method;
  request.url = *url;
  request.idleTimeout = kTimeout;
  request.setHeader("Accept", "application/json");
  if (requiresToken) {
    // Read once per request: a token set after this point applies from the next request on.
    const std::optional<QString> t = token();
    if (!t) throw APIError::missingToken();
    request.setHeader("Authorization", "Bearer " + t->toUtf8());
  }
  if (body) {
    try {
      request.body = QuiremarkJSON::makeEncoder().encodeValue(*body);
    } catch (const EncodingError& e) {
      // Encoding errors share the decoding kind, so callers have only APIError to handle.
      throw APIError::decoding(e.text());
    }
    request.setHeader("Content-Type", "application/json");
  }

  http::Response response;
  try {
    response = http_.send(request);
  } catch (const http::HttpError& e) {
    throw APIError::network(e.description());
  }
  // Anything but 200 to 299 throws, so a 304 is an error too. The body goes along as text when it
  // is valid UTF-8.
  if (response.status < 200 || response.status > 299)
    throw APIError::http(response.status, utf8Text(response.body));
  return response.body;
}

// The reply is fetched and decoded before this is called, so a failed sign-in leaves the previous
// token in place.
AuthSession APIClient::keepSession(AuthSession session) {
  setToken(session.token);
  return session;
}

AuthSession APIClient::registerAccount(const QString& email, const QString& password,
                                       const std::optional<QString>& displayName) {
  nlohmann::json body = object({{"email", email}, {"password", password}});
  // Without a name the key is left out of the body, not sent as null.
  if (displayName) body["displayName"] = displayName->toStdString();
  return keepSession(
      SyncReplies::session(send("POST", QStringLiteral("/v1/auth/register"), {}, body, false)));
}

AuthSession APIClient::login(const QString& email, const QString& password) {
  const nlohmann::json body = object({{"email", email}, {"password", password}});
  return keepSession(SyncReplies::session(send("POST", QStringLiteral("/v1/auth/login"), {}, body, false)));
}

bool APIClient::requestPasswordReset(const QString& email) {
  return SyncReplies::ok(
      send("POST", QStringLiteral("/v1/auth/password-reset/request"), {}, object({{"email", email}}), false));
}

AuthSession APIClient::confirmPasswordReset(const QString& email, const QString& code,
                                            const QString& newPassword) {
  const nlohmann::json body = object({{"code", code}, {"email", email}, {"newPassword", newPassword}});
  return keepSession(
      SyncReplies::session(send("POST", QStringLiteral("/v1/auth/password-reset/confirm"), {}, body, false)));
}

// Fetches a single page; walking through the pages is up to the caller. `since` is cut down to the
// millisecond, so the server is never asked to start later than the given time.
std::vector<CardRow> APIClient::cards(std::optional<pg::Timestamp> since, std::int64_t limit) {
  QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
  if (since) query.emplace_back(QStringLiteral("since"), CacheDate::format(*since));
  return SyncReplies::cardPage(send("GET", QStringLiteral("/v1/cards"), query, std::nullopt, true));
}

CardRow APIClient::upsertCard(const CardRow& card, bool replace) {
  QueryItems query;
  if (replace) query.emplace_back(QStringLiteral("mode"), QStringLiteral("replace"));
  nlohmann::json body;
  try {
    // The card's dates are written in the encoder's own date form. The conversion can fail before
    // send is reached, so its error is translated here as well; CloudSync::push goes on to a row's
    // next card only after an APIError.
    body = toJson(card, QuiremarkJSON::makeEncoder().dates());
  } catch (const EncodingError& e) {
    throw APIError::decoding(e.text());
  }
  return SyncReplies::card(send("POST", QStringLiteral("/v1/cards"), query, body, true));
}

MeResponse APIClient::me() {
  return SyncReplies::me(send("GET", QStringLiteral("/v1/me"), {}, std::nullopt, true));
}

std::vector<Deck> APIClient::decks(std::int64_t limit) {
  return SyncReplies::decks(send("GET", QStringLiteral("/v1/decks"),
                                 {{QStringLiteral("limit"), QString::number(limit)}}, std::nullopt, true));
}

// The deck is chosen by the path alone, and no limit is sent.
std::vector<DeckCard> APIClient::deckCards(std::int64_t deckID) {
  return SyncReplies::deckCards(
      send("GET", QStringLiteral("/v1/decks/") + QString::number(deckID) + QStringLiteral("/cards"), {},
           std::nullopt, true));
}

// Needs no token, so it can be called before anyone has signed in.
HealthStatus APIClient::health() {
  return SyncReplies::health(send("GET", QStringLiteral("/healthz"), {}, std::nullopt, false));
}

}  // namespace qm
