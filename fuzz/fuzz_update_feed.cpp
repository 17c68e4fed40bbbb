#include "FuzzInput.h"
#include "platform/updater/UpdateFeed.h"

using namespace qm;

// The feed comes from the network: it is read or refused, and what is read is usable.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body = fuzz::bytes(data, size);
  if (const auto v = updater::Version::parse(QString::fromUtf8(body)))
    fuzz::check(*v == *v, "a version equals itself");
  try {
    const updater::UpdateFeed feed = updater::parseUpdateFeed(body);
    const auto version = updater::Version::parse(feed.version);
    fuzz::check(version.has_value(), "the feed's version parses", feed.version);
    fuzz::check(feed.downloadPage.scheme() == u"https", "the download page is https",
                feed.downloadPage.toString());
  } catch (const updater::FeedError&) {
  }
  return 0;
}
