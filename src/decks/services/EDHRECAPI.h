#pragma once

#include "decks/services/WebServiceError.h"
#include "model/JsonCoding.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// Client of EDHREC's commander pages: the cards that decks with a commander play, list by
// list. Holds nothing between calls, so one instance serves any number of threads; each
// page is one GET and one reply, never retried or cached. Every failure is an APIError.
class EDHRECAPI {
 public:
  struct CardView {
    QString name;
    QString sanitized;  // the service's key for the card
    std::optional<QString> url;
    std::optional<double> synergy;
    std::optional<std::int64_t> inclusion;  // as sent; the service fills it with a deck count
    std::optional<std::int64_t> numDecks;
    std::optional<std::int64_t> potentialDecks;

    // numDecks over potentialDecks (0.25 for a quarter of the decks); nothing unless both
    // are known and potentialDecks is at least 1.
    std::optional<double> inclusionRate() const;
    const QString& identity() const { return sanitized; }
    bool operator==(const CardView&) const = default;
  };

  struct CardList {
    QString tag;  // e.g. "highsynergycards"; the list's identity
    QString header;
    std::vector<CardView> cardviews;

    const QString& identity() const { return tag; }
    bool operator==(const CardList&) const = default;
  };

  struct CommanderPage {
    QString slug;                 // as asked for
    std::vector<CardList> lists;  // in reply order; empty when the reply has none

    bool operator==(const CommanderPage&) const = default;
  };

  class APIError : public WebServiceError {
   public:
    enum class Kind { http, notFound, decoding, network };

    static APIError httpStatus(int status);
    static APIError notFound(const QString& slug);
    // `cause` is the decoding or transfer failure; its text ends the description.
    static APIError decoding(std::exception_ptr cause, const QString& causeText);
    static APIError network(std::exception_ptr cause, const QString& causeText);

    Kind kind() const { return kind_; }
    const QString& slug() const { return slug_; }  // `notFound` only

   private:
    APIError(Kind kind, const QString& text, int status = 0, std::exception_ptr cause = {})
        : WebServiceError(text, status, std::move(cause)), kind_(kind) {}

    Kind kind_;
    QString slug_;
  };

  EDHRECAPI(const http::HttpClient& http, const http::Endpoints& endpoints);

  // The page slug of a card name: accents dropped, letters and digits lower-cased, every
  // other run of characters one dash ("Atraxa, Praetors’ Voice" → "atraxa-praetors-voice").
  static QString commanderSlug(const QString& name);

  // GET /pages/commanders/<slug>.json.
  CommanderPage commanderPage(const QString& slug) const;
  CommanderPage commanderPageNamed(const QString& name) const { return commanderPage(commanderSlug(name)); }

  // The lists of a page's reply body; throws DecodingError when it does not read.
  static std::vector<CardList> decodeCardLists(const QByteArray& body);

 private:
  const http::HttpClient& http_;
  QString baseURL_;
};

template <>
EDHRECAPI::CardView JsonReader::as<EDHRECAPI::CardView>() const;
template <>
EDHRECAPI::CardList JsonReader::as<EDHRECAPI::CardList>() const;

}  // namespace qm
