// Renders the scan screen and the first-run screen into PNG files, for a person to look at:
//   scan_screenshot <folder>
// The scan screen gets generated camera scenes through the real frame processor over a
// throw-away catalogue database on the test server (QM_TEST_PGHOST/PORT/USER), so the pending
// tiles, counters and the detection overlay are real. Run under xvfb-run for real fonts.

#include "FakeCameraBackend.h"
#include "app/OnboardingView.h"
#include "cardgen/SceneRenderer.h"
#include "design/EditorialPalette.h"
#include "platform/preferences/Preferences.h"
#include "recognition/CardDetector.h"
#include "recognition/PendingBatch.h"
#include "recognition/RecognitionDebug.h"
#include "recognition/ui/ScanView.h"
#include "support/PgTestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qm;

namespace {

// Every random draw comes from an engine seeded here, so a given seed restarts the same sequence
// on each run. Passing nullopt as the face gives a wooden background without a card, which main
// uses for the frames between cards.
QImage scene(std::optional<cardgen::CardFace> face, unsigned seed, double rotation) {
  cardgen::SceneSpec sceneSpec;
  sceneSpec.card = std::move(face);
  sceneSpec.rotationDeg = rotation;
  sceneSpec.background = cardgen::Background::Wood;
  sceneSpec.noiseSigma = 1.5;
  std::mt19937 rng(seed);
  return imageFromMat(cardgen::renderScene(sceneSpec, rng).image).convertToFormat(QImage::Format_RGB32);
}

// The finished config is captured by value, so loadConfig can be called at any later time without
// reaching back to this function or to the database object.
app::AppEnvironment::Options optionsFor(const test::PgTestDatabase& db) {
  app::AppEnvironment::Options o;
  DatabaseConfig c;
  c.host = QString::fromStdString(db.server().host);
  c.port = db.server().port;
  c.username = QString::fromStdString(db.server().user);
  c.database = QString::fromStdString(db.name());
  o.loadConfig = [c] { return c; };
  return o;
}

// Reports a failed write on stdout and returns false instead of stopping, so one missing picture
// does not keep the others from being made.
bool save(QWidget& w, const QString& path) {
  QCoreApplication::processEvents();
  QTest::qWait(300);  // let the list's scroll animation finish
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before anything asks for a standard location, so that those lookups lead to Qt's
  // test folders and not to the user's own.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setPalette(design::editorialPalette(design::Appearance::Light));  // as the application does
  QLoggingCategory::setFilterRules("brenvik.*=false\nping=false\nboot=false\nqt.*=false");
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const auto server = test::pgServer();
  if (!server) {
    std::fprintf(stderr, "set QM_TEST_PGHOST, QM_TEST_PGPORT and QM_TEST_PGUSER\n");
    return 2;
  }
  test::PgTestDatabase db(*server);
  app::AppEnvironment env(optionsFor(db));
  auto boot = env.bootstrap();
  // The wait keeps the event loop turning while the bootstrap runs; the database client and the
  // card index used below are read only after it has finished.
  if (!QTest::qWaitFor([&] { return boot.isFinished(); }, 30000)) return 1;

  bool ok = true;
  {
    // The block destroys the first-run screen before the scan screen is built over the same
    // environment.
    app::OnboardingView onboarding(env);
    onboarding.resize(1400, 900);
    onboarding.show();
    ok &= save(onboarding, QDir(folder).filePath("onboarding.png"));
  }

  static const QLoggingCategory log("scan.screenshot", QtWarningMsg);
  const auto faces = cardgen::sampleFaces();
  // Each sample face gets a catalogue row with its own set code, number, name and rarity, so the
  // cards drawn into the scenes have a printing to be matched with.
  for (const auto& face : faces)
    env.database()->client()->execute(
        log,
        "INSERT INTO scryfall_cards (scryfall_id, set_code, collector_number, name, rarity) VALUES ($1, $2, "
        "$3, "
        "$4, $5)",
        {pg::bind(QUuid::createUuid()), pg::bind(face.setCode), pg::bind(face.collectorNumber),
         pg::bind(face.name), pg::bind(face.rarity)});
  db.exec("INSERT INTO boxes (name) VALUES ('Trade Binder'), ('Cube Drafts')");

  QTemporaryDir scratch;
  auto debug = std::make_shared<RecognitionDebug>(scratch.path(), scratch.filePath("thumbs"));
  auto processor = std::make_shared<FrameProcessor>(env.scryfallIndex(), debug);
  auto camera = std::make_shared<test::FakeCameraLog>();
  // Drops a sound setting left by an earlier run, so the toggle in the picture shows the default
  // state.
  QSettings().remove(Preferences::name(Preferences::Key::scannerSoundsEnabled));
  scan::ScanView::Options o;
  o.cameraBackend = std::make_unique<test::FakeCameraBackend>(std::vector{test::webcam()}, camera);
  // The callback holds its own shared pointer, so the processor lives as long as any copy of the
  // callback.
  o.process = [processor](const QImage& frame, const FrameProcessor::NextFrame& next) {
    return processor->process(frame, nullptr, next);
  };
  o.playSound = [](scan::ScanSound) {};
  scan::ScanView view(env, std::move(o));
  view.resize(1400, 900);
  view.show();
  if (!QTest::qWaitFor([&] { return view.camera().isRunning(); }, 10000)) return 1;
  QTest::qWait(500);

  // Paused, with the start overlay over the picture.
  camera->deliver(scene(faces[3], 7, -4));
  QTest::qWait(300);
  ok &= save(view, QDir(folder).filePath("scan-paused.png"));

  view.startScanningFromOverlay();
  // Delivers one image and waits until the screen has handled it, for at most a minute. The spy is
  // connected before the delivery so the signal cannot be missed, and the wait keeps the next
  // image from replacing one that is still waiting.
  auto feed = [&](const QImage& image) {
    QSignalSpy handled(&view, &scan::ScanView::frameHandled);
    camera->deliver(image);
    handled.wait(60000);
  };
  const QImage empty = scene(std::nullopt, 99, 0);
  // Six empty frames follow each card because the sixth miss in a row releases the active tile.
  // Face 0 comes first and last, so its second showing can raise the quantity of its tile to 2.
  for (std::size_t i : {0u, 2u, 5u, 0u}) {
    feed(scene(faces[i], unsigned(i) + 1, 3));
    for (int k = 0; k < 6; ++k) feed(empty);
  }
  // With no active tile, the hand-made unknown card gets a tile of its own instead of being taken
  // as another read of the last one.
  env.pendingBatch().activeSessionTileId.reset();
  env.pendingBatch().ingestUnknown("Serra Angle", "DMU", "33", "Serra Angle\nDMU 033", std::nullopt);
  // No empty frames follow this card, so its detection outline is still on the preview when the
  // picture is taken.
  feed(scene(faces[1], 11, 5));
  ok &= save(view, QDir(folder).filePath("scan-scanning.png"));
  return ok ? 0 : 1;
}
