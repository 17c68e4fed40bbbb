// The card detail sheet against a loopback fake Scryfall: the time from showing the sheet
// until the card, its rulings and 200 printings (two pages) are listed, the time to expand
// the printings list to all 200 rows and draw it, and the longest stall of the GUI thread
// meanwhile (a 5 ms heartbeat). The times are the best of the runs, the stall the worst.
// Creates its own database and drops it.
//   bench_card_detail [--host H --port P --user U --database D] [--runs N]
// Last line: card_detail printings=… open_ms=… expand_ms=… stall_ms=…

#include "database/CardStore.h"
#include "design/InkButton.h"
#include "env/AppEnvironment.h"
#include "httpfake/FakeHttpServer.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/PrintingsSection.h"
#include "support/BenchDatabase.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace qm;

namespace {

constexpr int kPageSize = 100;
constexpr int kPrintings = 200;

std::string idText(int n) {
  return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0')).toStdString();
}

nlohmann::json cardJson(int n, const std::string& prints) {
  return {{"object", "card"},
          {"id", idText(n)},
          {"name", "Forest"},
          {"set", "s" + std::to_string(n % 97)},
          {"set_name", "Set number " + std::to_string(n)},
          {"collector_number", std::to_string(n)},
          {"rarity", "common"},
          {"type_line", "Basic Land — Forest"},
          {"oracle_text", "({T}: Add {G}.)"},
          {"mana_cost", ""},
          {"prints_search_uri", prints},
          // Dates repeat so the stable order matters.
          {"released_at", "20" + std::to_string(10 + n % 15) + "-0" + std::to_string(1 + n % 9) + "-01"}};
}

// Watches the GUI thread: the longest gap between two ticks of a 5 ms timer, beyond 5 ms.
struct Heartbeat {
  QTimer timer;
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  Heartbeat() {
    timer.setInterval(5);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.nsecsElapsed();
      worst = std::max(worst, now - last);
      last = now;
    });
  }
  void start() {
    clock.start();
    last = 0;
    worst = 0;
    timer.start();
  }
  double stallMs() const { return std::max(0.0, worst / 1e6 - 5); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  bench::quietLogs();
  QLoggingCategory::setFilterRules("brenvik.*=false\nping=false\nboot=false\nqt.*=false");
  const auto options =
      bench::parseOptions(argc, argv, "bench_card_detail", "quiremark_bench_card_detail", {"runs"});
  if (!options) return 2;
  const int runs = options->flag("runs", "5").toInt();
  if (runs <= 0) return 2;

  double openMs = 1e9, expandMs = 1e9, stallMs = 0;
  std::size_t listed = 0;
  try {
    bench::BenchDatabase db(*options);
    test::FakeHttpServer server;
    const std::string prints = server.url("/prints/1").toString().toStdString();
    for (int page = 0; page < kPrintings / kPageSize; ++page) {
      nlohmann::json body = {{"object", "list"}, {"has_more", page + 1 < kPrintings / kPageSize}};
      for (int i = 0; i < kPageSize; ++i) body["data"].push_back(cardJson(page * kPageSize + i + 1, prints));
      if (page + 1 < kPrintings / kPageSize)
        body["next_page"] = server.url(QStringLiteral("/prints/%1").arg(page + 2)).toString().toStdString();
      server.on("GET", "/prints/" + std::to_string(page + 1), test::FakeReply::json(body.dump()));
    }
    server.on("GET", "/cards/" + idText(1), test::FakeReply::json(cardJson(1, prints).dump()));
    server.on("GET", "/cards/" + idText(1) + "/rulings",
              test::FakeReply::json(R"({"object":"list","has_more":false,"data":[]})"));

    app::AppEnvironment::Options envOptions;
    envOptions.loadConfig = [config = db.config()] { return config; };
    envOptions.endpoints = http::Endpoints::allAt(server.baseUrl());
    envOptions.backfillSetNames = [](app::AppEnvironment&) {};
    envOptions.backfillColorsAndTypes = [](app::AppEnvironment&) {};
    app::AppEnvironment env(envOptions);
    auto boot = env.bootstrap();
    bench::waitUntil([&] { return boot.isFinished(); });
    const QUuid id(QString::fromStdString(idText(1)));
    env.cardStore()->addCard(id, "Forest", "s1", "1", "common", 1, false, env.unassignedBoxId());
    const CardRow row = env.cardStore()->allRows().front();

    Heartbeat heartbeat;
    for (int run = 0; run < runs; ++run) {
      sheets::CardDetailSheet sheet(row, env, {}, {}, {}, 4);
      sheet.resize(440, 900);
      heartbeat.start();
      QElapsedTimer timer;
      timer.start();
      sheet.show();
      bench::waitUntil(
          [&] { return sheet.state().printings.size() >= kPrintings && !sheet.state().loadingDetails; });
      openMs = std::min(openMs, timer.nsecsElapsed() / 1e6);
      listed = sheet.state().printings.size();

      auto* section = sheet.findChild<sheets::PrintingsSection*>();
      timer.restart();
      section->toggle()->click();
      QCoreApplication::processEvents();
      sheet.grab();  // layout and paint of every row
      expandMs = std::min(expandMs, timer.nsecsElapsed() / 1e6);
      QCoreApplication::processEvents();
      heartbeat.timer.stop();
      stallMs = std::max(stallMs, heartbeat.stallMs());
      if (section->visibleRows().size() != listed) throw std::runtime_error("the list did not expand");
      std::printf("run %d: open %.1f ms, expand %.1f ms, stall %.1f ms\n", run + 1, openMs, expandMs,
                  heartbeat.stallMs());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_card_detail: %s\n", e.what());
    return 1;
  }
  std::fflush(stderr);
  std::printf("card_detail printings=%zu open_ms=%.1f expand_ms=%.1f stall_ms=%.1f\n", listed, openMs,
              expandMs, stallMs);
  return 0;
}
