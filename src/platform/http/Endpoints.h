#pragma once

#include <QString>

namespace qm::http {

// The base address of every web service the system calls, each without a trailing slash;
// request paths are appended by plain concatenation. The defaults are the real services;
// tests point the fields at loopback fake servers.
struct Endpoints {
  // Scryfall's web API: bulk-data list, cards, collection, sets, rulings, symbology, images.
  QString scryfallAPIBaseURL = QStringLiteral("https://api.scryfall.com");
  // The product's sync server, used when the "quiremarkServerURL" user default is unset.
  QString defaultQuiremarkServerURL = QStringLiteral("https://api.quiremark.app");
  QString commanderSpellbookAPIBaseURL = QStringLiteral("https://backend.commanderspellbook.com");
  QString commanderSpellbookSiteBaseURL = QStringLiteral("https://commanderspellbook.com");
  QString edhrecBaseURL = QStringLiteral("https://json.edhrec.com");
  QString archidektAPIBaseURL = QStringLiteral("https://archidekt.com");
  QString moxfieldAPIBaseURL = QStringLiteral("https://api2.moxfield.com");

  // Every service at one base address (a test's fake server).
  static Endpoints allAt(const QString& base);

  bool operator==(const Endpoints&) const = default;
};

}  // namespace qm::http
