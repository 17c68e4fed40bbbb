#pragma once

#include "database/CardStore.h"
#include "database/DatabaseConfig.h"
#include "design/InkButton.h"
#include "env/AppEnvironment.h"
#include "httpfake/FakeHttpServer.h"
#include "model/UuidText.h"
#include "sheets/CardDetailSheet.h"
#include "support/Fixtures.h"
#include "support/PgTestDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qm::sheets::test {

using qm::test::FakeReply;

inline nlohmann::json readJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

inline std::string pngBytes(QSize size = {20, 28}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// What a host of the sheet does (the library's inspector): a flag of unsaved edits bound to
// the sheet, a reload after a save that hands the sheet its row again, and the calls in order.
struct Host {
  bool dirty = false;
  std::vector<std::string> calls;
};

// A fake Scryfall on loopback serving the real fixtures: the card of card-single.json with its
// rulings and the two forest search pages as its printings, every link pointing back at the
// fake. Throws when a fixture cannot be read.
class FixtureScryfall {
 public:
  explicit FixtureScryfall(const std::string& fixturesDir) : fixtures(fixturesDir + "/scryfall/") {
    card = readJson(fixtures + "card-single.json");
    cardId = QUuid(QString::fromStdString(card["id"].get<std::string>()));
    page1 = readJson(fixtures + "search-forests-page1.json");
    page2 = readJson(fixtures + "search-forests-page2.json");
    card["prints_search_uri"] = url("/prints/1");
    card["image_uris"]["normal"] = url("/images/normal.png");
    page1["next_page"] = url("/prints/2");
    serveCard(cardId, card);
    server.on("GET", "/cards/" + idText(cardId) + "/rulings", FakeReply::file(fixtures + "rulings.json"));
    server.on("GET", "/prints/1", FakeReply::json(page1.dump()));
    server.on("GET", "/prints/2", FakeReply::json(page2.dump()));
    server.on("GET", "/images/normal.png", FakeReply::text(pngBytes(), 200, "image/png"));
  }

  std::string url(const std::string& path) const {
    return server.url(QString::fromStdString(path)).toString().toStdString();
  }
  static std::string idText(const QUuid& id) { return uuidTextLower(id).toStdString(); }
  static QUuid idOf(const nlohmann::json& c) {
    return QUuid(QString::fromStdString(c["id"].get<std::string>()));
  }

  // `/cards/<id>` also answers the hover preview's image query, so the query decides.
  void serveCard(const QUuid& id, const nlohmann::json& body, std::chrono::milliseconds delay = {}) {
    const std::string json = body.dump();
    const std::string image = pngBytes();
    server.on("GET", "/cards/" + idText(id), [json, image, delay](const qm::test::RecordedRequest& r) {
      FakeReply reply = r.target.find("format=image") != std::string::npos
                            ? FakeReply::text(image, 200, "image/png")
                            : FakeReply::json(json);
      reply.delay = delay;
      return reply;
    });
  }

  // A printing of the forest pages by set code and number.
  nlohmann::json forest(const std::string& set, const std::string& number) const {
    for (const auto* page : {&page1, &page2})
      for (const auto& c : (*page)["data"])
        if (c["set"] == set && c["collector_number"] == number) return c;
    throw std::runtime_error("no forest " + set + " " + number);
  }

  // A printing of the forest pages served as a whole card (never pointing outside the fake),
  // with a ruling of its own.
  QUuid serveForest(const std::string& set, const std::string& number, std::chrono::milliseconds delay = {},
                    const std::string& printsLink = {}) {
    nlohmann::json c = forest(set, number);
    c["oracle_text"] = "({T}: Add {G}.)";
    c["prints_search_uri"] = printsLink.empty() ? url("/prints/1") : printsLink;
    c["image_uris"]["normal"] = url("/images/normal.png");
    const QUuid id = idOf(c);
    serveCard(id, c, delay);
    nlohmann::json rulings = {{"object", "list"}, {"has_more", false}, {"data", nlohmann::json::array()}};
    rulings["data"].push_back({{"object", "ruling"},
                               {"source", "wotc"},
                               {"published_at", "2020-01-01"},
                               {"comment", "Ruling of " + set + " " + number}});
    server.on("GET", "/cards/" + idText(id) + "/rulings", FakeReply::json(rulings.dump()));
    return id;
  }

  qm::test::FakeHttpServer server;
  std::string fixtures;
  nlohmann::json card, page1, page2;
  QUuid cardId;
};

// An environment on a test database whose web services are the fake, without backfills.
inline app::AppEnvironment::Options environmentOn(const qm::test::PgTestDatabase& db,
                                                  const FixtureScryfall& scryfall) {
  app::AppEnvironment::Options o;
  DatabaseConfig c;
  c.host = QString::fromStdString(db.server().host);
  c.port = db.server().port;
  c.username = QString::fromStdString(db.server().user);
  c.database = QString::fromStdString(db.name());
  o.loadConfig = [c] { return c; };
  o.migrationsFolder = QStringLiteral(QM_SOURCE_DIR "/src/database/migrations");
  o.endpoints = http::Endpoints::allAt(scryfall.server.baseUrl());
  o.backfillSetNames = [](app::AppEnvironment&) {};
  o.backfillColorsAndTypes = [](app::AppEnvironment&) {};
  return o;
}

// The card detail sheet on a migrated test database and a fake Scryfall serving the real
// fixtures: the card of card-single.json with its rulings and the two forest search pages as
// its printings. Skips when the database server or the fixtures are absent.
class SheetTest : public qm::test::PgTest {
 protected:
  void SetUp() override {
    qm::test::PgTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto dir = qm::test::fixturesDir();
    if (!dir || !qm::test::fixturePath("scryfall/card-single.json"))
      GTEST_SKIP() << "fixtures scryfall/* absent (shared/fixtures)";
    scryfall = std::make_unique<FixtureScryfall>(*dir);
    fixtures = scryfall->fixtures;

    env = std::make_unique<app::AppEnvironment>(environmentOn(db(), *scryfall));
    auto boot = env->bootstrap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boot.isFinished(); }, 30000));
    QCoreApplication::processEvents();
    ASSERT_NE(env->phase().kind, app::AppEnvironment::Phase::Kind::error) << env->phase().text.toStdString();

    cardId = scryfall->cardId;
    rowId = addRow(cardId, "Urza's Saga", "mh2", "259", 2, unassigned());
  }

  void TearDown() override {
    sheet.reset();
    // Work still running holds references into the environment.
    QThreadPool::globalInstance()->waitForDone();
    app::ioThreadPool()->waitForDone();
    QCoreApplication::processEvents();
    env.reset();
    qm::test::PgTest::TearDown();
  }

  std::string url(const std::string& path) { return scryfall->url(path); }
  static std::string idText(const QUuid& id) { return FixtureScryfall::idText(id); }
  static QUuid idOf(const nlohmann::json& c) { return FixtureScryfall::idOf(c); }
  nlohmann::json forest(const std::string& set, const std::string& number) {
    return scryfall->forest(set, number);
  }
  QUuid serveForest(const std::string& set, const std::string& number, std::chrono::milliseconds delay = {},
                    const std::string& printsLink = {}) {
    return scryfall->serveForest(set, number, delay, printsLink);
  }
  void serveCard(const QUuid& id, const nlohmann::json& body, std::chrono::milliseconds delay = {}) {
    scryfall->serveCard(id, body, delay);
  }

  std::int64_t unassigned() { return env->unassignedBoxId(); }
  std::int64_t addRow(const QUuid& id, const QString& name, const QString& set, const QString& number,
                      std::int64_t quantity, std::int64_t box, bool foil = false) {
    env->cardStore()->addCard(id, name, set, number, QStringLiteral("rare"), quantity, foil, box);
    return std::stoll(db().scalar("SELECT id FROM cards WHERE scryfall_id = '" + idText(id) +
                                  "' AND box_id = " + std::to_string(box) +
                                  " AND foil_flag = " + (foil ? "true" : "false")));
  }
  std::optional<CardRow> storedRow(std::int64_t id) {
    for (const CardRow& r : env->cardStore()->allRows())
      if (r.id == id) return r;
    return std::nullopt;
  }
  std::string cell(const std::string& column, std::int64_t id) {
    return db().scalar("SELECT " + column + " FROM cards WHERE id = " + std::to_string(id));
  }

  // Opens the sheet on the row like the library's inspector, and waits for its first load.
  void open(std::int64_t id, std::int64_t collapsedCount = 4, bool waitForDetails = true) {
    row = *storedRow(id);
    sheet = std::make_unique<CardDetailSheet>(
        row, *env,
        [this] {
          host.calls.push_back("saved");
          host.dirty = false;
          if (auto reloaded = storedRow(row.id)) sheet->setRow(*reloaded);
        },
        [this] {
          host.calls.push_back("deleted");
          host.dirty = false;
        },
        [this] {
          host.calls.push_back("close");
          host.dirty = false;
        },
        collapsedCount);
    QObject::connect(sheet.get(), &CardDetailSheet::dirtyOut, [this](bool d) { host.dirty = d; });
    sheet->resize(440, 900);
    QSignalSpy loaded(sheet.get(), &CardDetailSheet::detailsFinished);
    sheet->show();
    if (waitForDetails) {
      ASSERT_TRUE(loaded.count() > 0 || loaded.wait(15000));
    }
  }

  bool waitIdle() {
    return QTest::qWaitFor([&] { return !sheet->state().working && !sheet->state().loadingDetails; }, 15000);
  }

  template <typename T>
  T* find(const char* name) {
    return sheet->findChild<T*>(QLatin1String(name));
  }

  std::unique_ptr<FixtureScryfall> scryfall;
  std::unique_ptr<app::AppEnvironment> env;
  std::string fixtures;
  QUuid cardId;
  std::int64_t rowId = 0;
  CardRow row;
  Host host;
  std::unique_ptr<CardDetailSheet> sheet;
};

}  // namespace qm::sheets::test
