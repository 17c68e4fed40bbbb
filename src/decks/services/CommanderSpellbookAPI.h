#pragma once

#include "decks/services/WebServiceError.h"
#include "model/JsonCoding.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// Client of Commander Spellbook's combo finder: which known combos a deck holds or nearly
// holds. Holds nothing between calls, so one instance serves any number of threads; each
// call is one POST and one reply, never retried or cached. Every failure is an APIError.
class CommanderSpellbookAPI {
 public:
  struct Combo {
    struct Used {
      struct Card {
        std::int64_t id = 0;
        QString name;
        std::optional<QString> typeLine;
        std::optional<QString> imageUriFrontSmall;
        std::optional<QString> imageUriFrontNormal;

        bool operator==(const Card&) const = default;
      };
      Card card;
      std::optional<std::int64_t> quantity;

      bool operator==(const Used&) const = default;
    };
    struct Produced {
      struct Feature {
        std::int64_t id = 0;
        QString name;
        std::optional<bool> uncountable;

        bool operator==(const Feature&) const = default;
      };
      Feature feature;

      bool operator==(const Produced&) const = default;
    };

    QString id;  // a JSON string at the service; the combo's page is addressed by it
    std::vector<Used> uses;
    std::vector<Produced> produces;
    std::optional<QString> description;
    std::optional<std::int64_t> popularity;
    std::optional<QString> bracketTag;

    const QString& identity() const { return id; }
    bool operator==(const Combo&) const = default;
  };

  // The finder's six lists, each in the order the service sent it.
  struct FindResult {
    std::vector<Combo> included;
    std::vector<Combo> almostIncluded;
    std::vector<Combo> includedByChangingCommanders;
    std::vector<Combo> almostIncludedByAddingColors;
    std::vector<Combo> almostIncludedByChangingCommanders;
    std::vector<Combo> almostIncludedByAddingColorsAndChangingCommanders;

    bool operator==(const FindResult&) const = default;
  };

  class APIError : public WebServiceError {
   public:
    enum class Kind { http, decoding, network };

    // `body` is the reply's text, or nothing when it is not valid UTF-8.
    static APIError httpStatus(int status, std::optional<QString> body);
    // `cause` is the decoding or transfer failure; its text ends the description.
    static APIError decoding(std::exception_ptr cause, const QString& causeText);
    static APIError network(std::exception_ptr cause, const QString& causeText);

    Kind kind() const { return kind_; }
    const std::optional<QString>& body() const { return body_; }  // `http` only

   private:
    APIError(Kind kind, const QString& text, int status = 0, std::exception_ptr cause = {})
        : WebServiceError(text, status, std::move(cause)), kind_(kind) {}

    Kind kind_;
    std::optional<QString> body_;
  };

  CommanderSpellbookAPI(const http::HttpClient& http, const http::Endpoints& endpoints);

  // POST /find-my-combos/. `main` holds one name per copy of every card but the commanders;
  // names are trimmed, blank ones dropped, and repeats sent once with their count.
  FindResult findMyCombos(const QStringList& main, const QStringList& commanders) const;

  // The request body: {"main":[{"card":…,"quantity":…}…],"commanders":[{"card":…}…]},
  // names in order of first appearance.
  static QByteArray requestBody(const QStringList& main, const QStringList& commanders);
  // The six lists of a 2xx reply body; throws DecodingError when it does not read.
  static FindResult decodeReply(const QByteArray& body);

 private:
  const http::HttpClient& http_;
  QString baseURL_;
};

template <>
CommanderSpellbookAPI::Combo JsonReader::as<CommanderSpellbookAPI::Combo>() const;

}  // namespace qm
