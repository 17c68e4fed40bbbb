#pragma once

#include "model/ImportedCard.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

namespace qm {

// Turns the address of a public Archidekt or Moxfield deck page, or a pasted deck list, into
// an ImportResult. Holds nothing between calls, so one instance serves any number of threads;
// every site import is one GET to the site's read-only API at its Endpoints base address.
//
// importDeck throws DeckImporter::ImportError, http::HttpError for a transfer failure and
// DecodingError for a reply that does not read, each unchanged. The HTTP status is not
// looked at: an error page fails decoding or ends in `empty`.
class DeckImporter {
 public:
  enum class Source { archidekt, moxfield, plain };
  // The DeckSource text of a source: "archidekt", "moxfield" or "plain".
  static QString sourceText(Source source);

  class ImportError : public std::runtime_error {
   public:
    enum class Kind { unparseable, invalidURL, unsupportedSource, empty };

    explicit ImportError(Kind kind, QString detail = {});

    Kind kind() const { return kind_; }
    // The detail of `unparseable`; empty for the other kinds.
    const QString& detail() const { return detail_; }
    // The user-facing text, e.g. "Couldn't parse the deck: missing Moxfield deck id in URL."
    QString description() const { return QString::fromUtf8(what()); }

    static QString describe(Kind kind, const QString& detail = {});

   private:
    Kind kind_;
    QString detail_;
  };

  // The two site domains; a page address must be on one of them (or a sub-domain).
  static inline const QString archidektDomain = QStringLiteral("archidekt.com");
  static inline const QString moxfieldDomain = QStringLiteral("moxfield.com");

  // The deck site an address belongs to: http or https, and a host that is the site's
  // domain or ends in "." and the domain (letter case ignored). Nothing for any other address,
  // so a look-alike such as "moxfield.com.example.org" is no deck site. Screens use this
  // before opening a stored source address.
  static std::optional<Source> deckSite(const QUrl& url);

  DeckImporter(const http::HttpClient& http, const http::Endpoints& endpoints);

  // Imports the deck behind a page address; blanks around the text are ignored.
  ImportResult importDeck(const QString& from) const;

  // The cards of a pasted list, one per line ("4 Lightning Bolt (M11) 149 *F*"), with
  // section headers ("Commander", "Sideboard (15)", "// Maybe", "Deck") switching the board.
  // Never fails: lines without a card are skipped.
  static std::vector<ImportedCard> parseTextList(const QString& text);
  // The deck in a reply of Archidekt's or Moxfield's deck API, `pageURL` as its source
  // address. Throws DecodingError for a reply that does not read and ImportError `empty`
  // when it holds no card line.
  static ImportResult readArchidektDeck(const QByteArray& body, const QString& pageURL);
  static ImportResult readMoxfieldDeck(const QByteArray& body, const QString& pageURL);

  // A deck named `name` from a pasted list: source "plain", no format, no address; the card
  // list may be empty.
  static ImportResult importPlainText(const QString& text, const QString& name);

 private:
  // `pageText` is the address as entered (trimmed), kept as the deck's source address.
  ImportResult fetchArchidekt(const QUrl& page, const QString& pageText) const;
  ImportResult fetchMoxfield(const QUrl& page, const QString& pageText) const;

  const http::HttpClient& http_;
  QString archidektBase_;
  QString moxfieldBase_;
};

}  // namespace qm
