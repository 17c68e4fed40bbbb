#include "FuzzInput.h"
#include "model/UuidText.h"
#include "platform/http/UrlPolicy.h"

using namespace qm;

namespace {

// An id reads back from its text; an address the client may fetch is https, or http to a
// loopback host.
void check(const QString& text) {
  if (const auto id = parseUuid(text)) {
    fuzz::check(uuidTextLower(*id) == text.toLower(), "an id reads back from its text", text);
    fuzz::check(parseUuid(uuidText(*id)) == id, "an id's text reads as the id", text);
  }
  if (const auto url = http::parseUrl(text)) {
    if (http::isFetchable(*url)) {
      fuzz::check(
          url->scheme() == u"https" || (url->scheme() == u"http" && http::isLoopbackHost(url->host())),
          "only https, or http to loopback, is fetched", url->toString());
    }
  }
}

}  // namespace

// Addresses and card ids read from replies and settings: the whole input, and each piece
// between quotes so that those inside JSON seeds are tried one by one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString input = fuzz::text(data, size);
  check(input);
  for (const QString& piece : input.split(u'"', Qt::SkipEmptyParts)) check(piece);
  return 0;
}
