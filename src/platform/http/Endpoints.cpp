/*
 * Builds an address set whose fields all hold one given base, in place of the defaults in the
 * header.
 */
#include "platform/http/Endpoints.h"

namespace qm::http {

Endpoints Endpoints::allAt(const QString& base) {
  Endpoints e;
  e.scryfallAPIBaseURL = base;
  e.defaultQuiremarkServerURL = base;
  e.commanderSpellbookAPIBaseURL = base;
  e.commanderSpellbookSiteBaseURL = base;
  e.edhrecBaseURL = base;
  e.archidektAPIBaseURL = base;
  e.moxfieldAPIBaseURL = base;
  return e;
}

}  // namespace qm::http
