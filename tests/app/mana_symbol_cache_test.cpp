/*
 * Tests how mana symbol pictures are named, checked, downloaded and kept on disk. The fixture runs
 * a local fake server that hands out a symbol table and SVG files and records the requests. A test
 * usually prepares the folder and the server, runs one or more fresh caches to the end of
 * hydration, then compares pictures, files, the version counter and the number of downloads.
 * Caches made in one test share just the folder, so what a second one knows without a download
 * came from disk.
 */
#include "catalogue/ManaSymbolCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "catalogue/ScryfallAPI.h"
#include "httpfake/FakeHttpServer.h"
#include "platform/http/Endpoints.h"
#include "platform/http/HttpClient.h"

namespace qm {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// The fill colour makes bodies distinguishable, so a test can tell whether a picture came from the
// folder or from the server.
std::string svgOf(const char* colour) {
  return std::string(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
             "height=\"10\" fill=\"") +
         colour + "\"/></svg>";
}

TEST(ManaSymbolKey, NormalisesCaseAndOneBraceAtEachEnd) {
  // One brace at most goes from each end, so "{{W}}" keeps an inner pair. In " {W}" the leading
  // space shields the opening brace while the closing one is still removed, and "½" has no other
  // case to change to.
  const std::vector<std::pair<QString, QString>> cases = {
      {"{W}", "W"},     {"{w}", "W"}, {"W", "W"},      {"w", "W"},  {"{2/W}", "2/W"}, {"{T}", "T"},
      {"{{W}}", "{W}"}, {"{}", ""},   {" {W}", " {W"}, {"{W", "W"}, {"W}", "W"},      {"{½}", "½"},
  };
  for (const auto& [symbol, key] : cases)
    EXPECT_EQ(ManaSymbolCache::manaSymbolKey(symbol), key) << symbol.toStdString();
}

TEST(ManaSymbolKey, FileNamesStayInTheFolderAndMapBack) {
  // These keys would go wrong as plain file names: a slash means a subfolder and ".." the parent.
  // The way back must be exact, so "w" may not return as "W".
  for (const QString key : {"W", "2/W", "W/U/P", "100%", "..", "", "w"}) {
    const QString name = ManaSymbolCache::fileNameForKey(key);
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
    EXPECT_TRUE(name.endsWith(".svg"));
    EXPECT_EQ(ManaSymbolCache::keyForFileName(name), key);
  }
  EXPECT_EQ(ManaSymbolCache::fileNameForKey("W"), "W.svg");
}

TEST(ManaSymbolCacheFolder, IsManaSymbolsDirectlyInTheCachesFolder) {
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  EXPECT_EQ(ManaSymbolCache::defaultCacheDir(), QDir(caches).filePath("ManaSymbols"));
}

TEST(ManaSymbolImage, AcceptsOnlyAnSvgDocument) {
  EXPECT_TRUE(ManaSymbolCache::imageFromData(QByteArray::fromStdString(svgOf("red"))));
  EXPECT_FALSE(ManaSymbolCache::imageFromData("<html><body>502 Bad Gateway</body></html>"));
  EXPECT_FALSE(ManaSymbolCache::imageFromData("{\"object\":\"error\"}"));
  // Looks like SVG but is not well-formed, as the rect element is never closed.
  EXPECT_FALSE(ManaSymbolCache::imageFromData("<svg><rect></svg>"));
  EXPECT_FALSE(ManaSymbolCache::imageFromData(""));
}

// A fake Scryfall: the symbol table and one SVG per symbol, each download counted.
class ManaSymbolCacheTest : public ::testing::Test {
 protected:
  // Names the cache folder without creating it, so a run can start with no folder at all; tests
  // that need files there create it.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    cacheDir_ = dir_.filePath("ManaSymbols");
  }

  // Serves the symbol table for these symbols; each symbol's SVG under /svg/<n>.svg.
  void serveTable(const std::vector<std::pair<std::string, std::string>>& symbolsAndBodies) {
    std::string data;
    int n = 0;
    for (const auto& [symbol, body] : symbolsAndBodies) {
      // Numbers follow the order of the list: with {W} and {U}, downloads(0) counts requests for W
      // and downloads(1) those for U.
      const std::string path = "/svg/" + std::to_string(n++) + ".svg";
      server_.on("GET", path, FakeReply::text(body, 200, "image/svg+xml"));
      if (!data.empty()) data += ",";
      data += R"({"object":"card_symbol","symbol":")" + symbol + R"(","svg_uri":")" +
              server_.url(QString::fromStdString(path)).toString().toStdString() + R"("})";
    }
    server_.on("GET", "/symbology", FakeReply::json(R"({"object":"list","data":[)" + data + "]}"));
  }

  // Returns void because ASSERT_TRUE needs that; a failure here ends this helper, not the calling
  // test. QFile does not create folders, hence mkpath first.
  static void writeFile(const QString& path, const std::string& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(content));
  }

  size_t downloads(int n) const {
    return server_.requests("GET", "/svg/" + std::to_string(n) + ".svg").size();
  }

  // A cache over the fake Scryfall, its folder in the test's temporary directory.
  std::unique_ptr<ManaSymbolCache> makeCache() {
    // Both callbacks capture the fixture, so the cache must not outlive it.
    return std::make_unique<ManaSymbolCache>(
        [this] {
          std::vector<ManaSymbolCache::SymbolEntry> entries;
          for (const auto& s : scryfall_.symbology()) entries.push_back({s.symbol, s.svgURL});
          return entries;
        },
        [this](const QUrl& url) { return http_.get(url); }, cacheDir_);
  }

  // One process's run: a new cache, hydrated to the end.
  std::unique_ptr<ManaSymbolCache> run() {
    auto cache = makeCache();
    // The spy is connected before the start so that no signal is missed. wait() looks for a signal
    // arriving after it begins, so hydration has to finish through the event loop.
    QSignalSpy finished(cache.get(), &ManaSymbolCache::hydrationFinished);
    cache->hydrate();
    EXPECT_TRUE(finished.wait(10000));
    return cache;
  }

  // Members are built in this order, and it matters: endpoints_ needs the server's address, and
  // scryfall_ is given http_ and endpoints_.
  QTemporaryDir dir_;
  QString cacheDir_;
  FakeHttpServer server_;
  http::Endpoints endpoints_ = http::Endpoints::allAt(server_.baseUrl());
  http::HttpClient http_;
  ScryfallAPI scryfall_{http_, endpoints_};
};

TEST_F(ManaSymbolCacheTest, FirstRunDownloadsAndKeepsFilesNextRunReadsThem) {
  serveTable({{"{W}", svgOf("white")}, {"{U}", svgOf("blue")}});

  auto first = run();
  EXPECT_EQ(first->version(), 1);  // nothing on disk, so only the end of the network step counts
  EXPECT_TRUE(first->image("W"));
  EXPECT_TRUE(first->image("U"));
  EXPECT_TRUE(QFile::exists(QDir(cacheDir_).filePath("W.svg")));
  EXPECT_EQ(downloads(0), 1u);

  auto second = run();
  EXPECT_EQ(second->version(), 2);  // disk step found pictures, then the network step ended
  EXPECT_EQ(second->image("W")->svg, QByteArray::fromStdString(svgOf("white")));
  EXPECT_EQ(downloads(0), 1u) << "a symbol whose file reads is never downloaded again";
  EXPECT_EQ(downloads(1), 1u);
}

TEST_F(ManaSymbolCacheTest, WithoutTheSymbolTableOnlyDiskPicturesAreShown) {
  writeFile(QDir(cacheDir_).filePath("W.svg"), svgOf("white"));
  server_.on("GET", "/symbology", FakeReply::json(R"({"object":"error","code":"unavailable"})", 503));

  auto cache = run();
  // The disk step counts for one; a failed symbol table adds nothing.
  EXPECT_EQ(cache->version(), 1);
  EXPECT_EQ(cache->images().size(), 1);
  EXPECT_TRUE(cache->image("W"));
}

TEST_F(ManaSymbolCacheTest, LowerCaseFileLoadsUnderItsOwnNameAndHybridKeysPersist) {
  // The file's key is "w", which does not satisfy the table's "W", so that symbol is still
  // downloaded once.
  writeFile(QDir(cacheDir_).filePath("w.svg"), svgOf("white"));
  serveTable({{"{W}", svgOf("white")}, {"{2/W}", svgOf("grey")}});

  auto first = run();
  EXPECT_TRUE(first->image("w"));
  EXPECT_TRUE(first->image("W"));
  EXPECT_TRUE(first->image("2/W"));
  EXPECT_EQ(downloads(0), 1u);

  // The hybrid symbol's file maps back to its exact key and needs no second download.
  auto second = run();
  EXPECT_TRUE(second->image("2/W"));
  EXPECT_EQ(downloads(1), 1u);
}

TEST_F(ManaSymbolCacheTest, OnlyASuccessfulSvgIsKeptAndAnythingElseIsFetchedAgainNextRun) {
  server_.on("GET", "/symbology",
             FakeReply::json(R"({"data":[{"symbol":"{R}","svg_uri":")" +
                             server_.url("/svg/r.svg").toString().toStdString() + R"("}]})"));
  // Status and body are both tested: the second reply has a valid picture with a bad status, the
  // third a good status with no picture.
  const FakeReply refused[] = {
      FakeReply::text("<html>busy</html>", 503, "text/html"),
      FakeReply::text(svgOf("red"), 503, "image/svg+xml"),  // a picture, but of an error
      FakeReply::text("<html>moved</html>", 200, "text/html"),
  };
  for (const FakeReply& reply : refused) {
    SCOPED_TRACE(reply.body);
    server_.on("GET", "/svg/r.svg", reply);
    auto cache = run();
    EXPECT_FALSE(cache->image("R"));
    EXPECT_FALSE(QFile::exists(QDir(cacheDir_).filePath("R.svg")));
  }

  server_.on("GET", "/svg/r.svg", FakeReply::text(svgOf("red"), 200, "image/svg+xml"));
  auto fetched = run();
  EXPECT_TRUE(fetched->image("R"));
  EXPECT_TRUE(QFile::exists(QDir(cacheDir_).filePath("R.svg")));
  // Three refused replies and one accepted make four requests, so each run asked exactly once and
  // no refusal was remembered.
  EXPECT_EQ(server_.requests("GET", "/svg/r.svg").size(), std::size(refused) + 1);
}

TEST_F(ManaSymbolCacheTest, AFileLinkedOutsideTheFolderIsNeitherReadNorWritten) {
  const QString outside = dir_.filePath("elsewhere.svg");
  writeFile(outside, svgOf("black"));
  QDir().mkpath(cacheDir_);
  ASSERT_TRUE(QFile::link(outside, QDir(cacheDir_).filePath("B.svg")));
  // The server's purple differs from the linked file's black, so the colour shows which source was
  // used.
  serveTable({{"{B}", svgOf("purple")}});

  auto cache = run();
  ASSERT_TRUE(cache->image("B"));
  EXPECT_EQ(cache->image("B")->svg, QByteArray::fromStdString(svgOf("purple")));
  QFile check(outside);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  // Still black, so the download was not written through the link.
  EXPECT_EQ(check.readAll(), QByteArray::fromStdString(svgOf("black")));
}

TEST_F(ManaSymbolCacheTest, TheClientsConstructorKeepsFilesInTheUsersCachesFolder) {
  // A file left from an earlier run would meet the last check without a download, so the folder is
  // emptied first.
  QDir(ManaSymbolCache::defaultCacheDir()).removeRecursively();
  serveTable({{"{G}", svgOf("green")}});
  {
    ManaSymbolCache cache(scryfall_, http_);
    QSignalSpy finished(&cache, &ManaSymbolCache::hydrationFinished);
    cache.hydrate();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(cache.image("G"));
  }
  EXPECT_TRUE(QFile::exists(QDir(ManaSymbolCache::defaultCacheDir()).filePath("G.svg")));
  QDir(ManaSymbolCache::defaultCacheDir()).removeRecursively();
}

TEST_F(ManaSymbolCacheTest, StartRuleHydratesOnceEvenWhenTheTableFails) {
  server_.on("GET", "/symbology", FakeReply::text("down", 500));
  auto cache = makeCache();
  QSignalSpy finished(cache.get(), &ManaSymbolCache::hydrationFinished);

  cache->startHydrationIfNeeded();
  EXPECT_TRUE(cache->hydrating());
  // Called once during the run and again after its failure; neither call may start another.
  cache->startHydrationIfNeeded();
  ASSERT_TRUE(finished.wait(10000));
  cache->startHydrationIfNeeded();
  // Lets a wrongly started second run show itself before the counts are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(server_.requests("GET", "/symbology").size(), 1u);
  EXPECT_EQ(cache->version(), 0);
  // The finished signal comes after a failure too, while the version stays 0 because no picture
  // was found.
  EXPECT_EQ(finished.size(), 1);
}

}  // namespace
}  // namespace qm
