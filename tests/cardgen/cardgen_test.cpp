/*
 * Exercises the card image generator from single text fields up to a dataset written to disk.
 * Scene specs are judged by geometry alone, through `projectedCorners` and `zoneShare`, while the
 * render tests sample pixels at positions worked out from the corners the scene reports. Random
 * draws come from fixed seeds, so a run repeats, but one more draw from a shared generator shifts
 * those after it. Dataset tests write into temporary folders and compare what was returned with
 * what can be read back.
 */
#include "cardgen/CardFace.h"
#include "cardgen/CardRenderer.h"
#include "cardgen/Dataset.h"
#include "cardgen/SceneRenderer.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QSet>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>

namespace qm::cardgen {
namespace {

// A file that cannot be opened reads as empty, so a missing labels.csv fails at the line count
// instead of crashing the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Dataset, WritesImagesWithTheirLabels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatasetOptions options;
  options.level = Difficulty::Easy;
  options.count = 8;
  options.seed = 4;
  // The shares, seed and count belong together: among these eight images at least one must come
  // out without a card, or `sawNoCard` stays false.
  options.noCardShare = 0.4;
  options.outsideZoneShare = 0.3;
  const std::vector<DatasetEntry> entries = writeDataset(dir.path(), sampleFaces(), options);
  ASSERT_EQ(entries.size(), 8u);

  const QList<QByteArray> labels = readAll(dir.filePath("labels.csv")).split('\n');
  ASSERT_EQ(labels.size(), 10);  // header, eight rows, the empty rest after the last newline
  EXPECT_EQ(labels[0], "image,name,set,number");
  bool sawNoCard = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DatasetEntry& e = entries[i];
    // Joined without quoting, so it fits fields that hold no comma or quote mark. Entry i belongs
    // to line i + 1, after the header.
    const QString expected =
        e.image + ',' + e.face.name + ',' + e.face.setCode + ',' + e.face.collectorNumber;
    EXPECT_EQ(QString::fromUtf8(labels[int(i) + 1]), expected);
    EXPECT_EQ(e.face.name.isEmpty(), e.placement == Placement::NoCard);
    sawNoCard |= e.placement == Placement::NoCard;
    // `imread` reports an unreadable file as an empty matrix, which then fails on its size of 0.
    const cv::Mat image = cv::imread(dir.filePath(e.image).toStdString());
    EXPECT_EQ(image.cols, 1280);
    EXPECT_EQ(image.rows, 720);
  }
  EXPECT_TRUE(sawNoCard);
  EXPECT_TRUE(QFile::exists(dir.filePath("scenes.csv")));
}

TEST(Dataset, TheSameSeedGivesTheSameFiles) {
  QTemporaryDir a, b;
  DatasetOptions options;
  options.count = 3;
  options.seed = 9;
  const auto first = writeDataset(a.path(), sampleFaces(), options);
  writeDataset(b.path(), sampleFaces(), options);
  EXPECT_EQ(readAll(a.filePath("labels.csv")), readAll(b.filePath("labels.csv")));
  for (const DatasetEntry& e : first) {
    EXPECT_EQ(readAll(a.filePath(e.image)), readAll(b.filePath(e.image))) << e.image.toStdString();
  }
}

TEST(Dataset, RefusesToWorkWithoutFaces) {
  QTemporaryDir dir;
  EXPECT_THROW(writeDataset(dir.path(), {}, DatasetOptions{}), std::runtime_error);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csvField("Serra Angel"), "Serra Angel");
  EXPECT_EQ(csvField("Jace, the Mind Sculptor"), "\"Jace, the Mind Sculptor\"");
  // An inner quote is doubled and the field wrapped in a further pair, so a name that itself
  // starts with a quote begins with three.
  EXPECT_EQ(csvField("\"Ach! Hans, Run!\""), "\"\"\"Ach! Hans, Run!\"\"\"");
  EXPECT_EQ(csvField(""), "");
}

TEST(RandomSceneSpec, KeepsEachPlacementsPromise) {
  std::mt19937 rng(21);
  const CardFace face = sampleFaces()[0];
  const cv::Size frame(1280, 720);
  for (Difficulty level : {Difficulty::Easy, Difficulty::Medium, Difficulty::Hard}) {
    for (int i = 0; i < 25; ++i) {
      const SceneSpec inZone = randomSceneSpec(level, face, Placement::InZone, rng);
      ASSERT_TRUE(inZone.card);
      const auto corners = projectedCorners(inZone);
      EXPECT_GE(zoneShare(corners, frame), 0.8);
      // Needed beside the zone share: a box 80% inside the zone could still have a corner beyond
      // the frame. `contains` leaves out the right and bottom edges, so x stays below 1280.
      for (const auto& p : corners) EXPECT_TRUE(cv::Rect(0, 0, 1280, 720).contains(p));

      const SceneSpec outside = randomSceneSpec(level, face, Placement::PartlyOutside, rng);
      const double share = zoneShare(projectedCorners(outside), frame);
      // The upper limit stays well under the 0.8 demanded of cards in the zone, so the two
      // placements cannot be confused.
      EXPECT_GE(share, 0.15);
      EXPECT_LE(share, 0.6);

      EXPECT_FALSE(randomSceneSpec(level, face, Placement::NoCard, rng).card);
    }
  }
}

TEST(RenderScene, PutsTheCardWhereItsCornersSay) {
  SceneSpec sceneSpec;
  sceneSpec.card = sampleFaces()[1];
  sceneSpec.rotationDeg = 10;
  sceneSpec.tiltXDeg = 8;
  // A shadow would darken the table right where the outer samples are taken.
  sceneSpec.shadow = false;
  std::mt19937 rng(2);
  const Scene scene = renderScene(sceneSpec, rng);
  ASSERT_TRUE(scene.hasCard);
  EXPECT_EQ(scene.image.size(), cv::Size(1280, 720));
  // The black border lies just inside each corner, the plain table just outside.
  const cv::Point2d centre = (scene.corners[0] + scene.corners[2]) * 0.5;
  for (const cv::Point2d& c : scene.corners) {
    // Dividing by the norm makes a unit vector towards the middle, so the samples lie 16 pixels
    // inside and 12 outside the corner along the diagonal, whatever the rotation and tilt.
    const cv::Point2d in = c + (centre - c) * (16.0 / cv::norm(centre - c));
    const cv::Point2d out = c - (centre - c) * (12.0 / cv::norm(centre - c));
    const cv::Vec3b border = scene.image.at<cv::Vec3b>(cv::Point(in));
    const cv::Vec3b table = scene.image.at<cv::Vec3b>(cv::Point(out));
    // The channels are summed as int, so they do not wrap at 255; 150 is an average of 50 per
    // channel.
    EXPECT_LT(border[0] + border[1] + border[2], 150);
    EXPECT_GT(table[0] + table[1] + table[2], 200);
  }
}

TEST(RenderScene, DrawsTheSleevesBackAroundTheCardAndItsSheenOverIt) {
  SceneSpec sceneSpec;
  sceneSpec.card = sampleFaces()[1];
  sceneSpec.shadow = false;
  sceneSpec.sleeve.on = true;
  sceneSpec.sleeve.colour = cv::Vec3f(30, 30, 200);  // red, BGR
  // The border must be wider than the 6 pixel step taken below: a card 380 pixels wide would get
  // about 15.
  sceneSpec.sleeve.margin = 0.04;
  std::mt19937 rng(2);
  const Scene plain = renderScene(sceneSpec, rng);
  // The card's corners are the card's, not the sleeve's: just outside them lies the red back.
  const cv::Point2d centre = (plain.corners[0] + plain.corners[2]) * 0.5;
  for (const cv::Point2d& c : plain.corners) {
    const cv::Vec3b back = plain.image.at<cv::Vec3b>(cv::Point(c - (centre - c) * (6.0 / cv::norm(centre - c))));
    EXPECT_GT(back[2], 150);
    EXPECT_LT(back[0] + back[1], 120);
  }
  // A strong band of reflected light through the middle brightens the card there and only there.
  sceneSpec.sleeve.sheen = 0.8;
  // At angle 0 the band runs along the width of this unrotated card. Its width is 0.1 of 540, or
  // 54 pixels, around y 360, so the row at y 150 is still on the card (90 to 630) but far from the
  // light.
  sceneSpec.sleeve.sheenAngleDeg = 0;
  sceneSpec.sleeve.sheenAt = 0.5;
  sceneSpec.sleeve.sheenWidth = 0.1;
  // Starts the generator over, so both renders get the same draws and differ by the sheen alone.
  rng.seed(2);
  const Scene shiny = renderScene(sceneSpec, rng);
  // Sums the three channel means over a strip 280 by 6 pixels centred on x 640; a rise of 150 is
  // 50 per channel.
  auto brightness = [](const Scene& s, double y) {
    const cv::Rect row(500, int(y) - 3, 280, 6);
    return cv::mean(s.image(row))[0] + cv::mean(s.image(row))[1] + cv::mean(s.image(row))[2];
  };
  EXPECT_GT(brightness(shiny, 360), brightness(plain, 360) + 150);
  EXPECT_NEAR(brightness(shiny, 150), brightness(plain, 150), 10);
}

TEST(RandomSceneSpec, DrawsInstalledFacesAndSleevedCards) {
  for (const QString& family : titleFamilies() + cornerFamilies()) {
    EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
  }
  std::mt19937 rng(5);
  QSet<QString> titles;
  int sleeves = 0;
  for (int i = 0; i < 200; ++i) {
    const SceneSpec s = randomSceneSpec(Difficulty::Medium, sampleFaces()[0], Placement::InZone, rng);
    EXPECT_TRUE(titleFamilies().contains(s.style.titleFamily));
    EXPECT_TRUE(cornerFamilies().contains(s.style.cornerFamily));
    titles.insert(s.style.titleFamily);
    sleeves += s.sleeve.on;
  }
  // With fewer than six title faces installed, each of them has to turn up in the 200 draws.
  EXPECT_GE(titles.size(), std::min<qsizetype>(6, titleFamilies().size()));
  // Wide limits, between 10% and 60% of the draws, so the share of sleeved cards can be tuned
  // without breaking the test.
  EXPECT_GT(sleeves, 20);
  EXPECT_LT(sleeves, 120);
}

TEST(CardFaceText, RarityLettersManaSymbolsAndBottomLines) {
  CardFace face = sampleFaces()[0];
  struct Rarity {
    const char* rarity;
    const char* type;
    const char* letter;
  };
  // The last case shows that the type line wins over rarity: a common basic land gets L, not C.
  for (const Rarity& r : {Rarity{"common", "Creature", "C"}, Rarity{"uncommon", "Instant", "U"},
                          Rarity{"rare", "Sorcery", "R"}, Rarity{"mythic", "Planeswalker", "M"},
                          Rarity{"special", "Instant", "S"}, Rarity{"common", "Basic Land — Forest", "L"}}) {
    face.rarity = r.rarity;
    face.typeLine = r.type;
    EXPECT_EQ(rarityLetter(face), r.letter) << r.rarity << " " << r.type;
  }
  EXPECT_EQ(manaSymbols("{2}{G}{G}"), (QStringList{"2", "G", "G"}));
  // What stands between two braces is one symbol, so a hybrid or a two-digit cost is not split.
  EXPECT_EQ(manaSymbols("{W/U}{10}"), (QStringList{"W/U", "10"}));
  EXPECT_TRUE(manaSymbols("").isEmpty());

  // Taken afresh because the loop above left another rarity and type line in it.
  face = sampleFaces()[0];  // Llanowar Elves, dom 168, common
  CardStyle style;
  EXPECT_EQ(bottomLines(face, style), (QStringList{"0168 C", "DOM • EN"}));
  style.number = NumberStyle::WithTotal;
  EXPECT_TRUE(bottomLines(face, style)[0].startsWith("168/"));
  // Padding counts the digits alone: 45 becomes 0045, with the star kept before it and the letter
  // after.
  face.collectorNumber = "★45a";
  style.number = NumberStyle::Padded;
  EXPECT_EQ(bottomLines(face, style)[0], "★0045a C");
}

TEST(LoadScryfallFaces, KeepsPrintableSingleFacedPaperCards) {
  QM_REQUIRE_FIXTURE(path, "scryfall/cards-88.json");
  const std::vector<CardFace> faces = loadScryfallFaces(QString::fromStdString(path));
  // Looks for name and number together, since one name can have many printings; `end()` means the
  // loader left the card out.
  auto find = [&](const char* name, const char* number) {
    return std::find_if(faces.begin(), faces.end(), [&](const CardFace& f) {
      return f.name == QString::fromUtf8(name) && f.collectorNumber == QString::fromUtf8(number);
    });
  };
  const auto serra = find("Serra Angel", "3");
  ASSERT_NE(serra, faces.end());
  EXPECT_EQ(serra->setCode, "w16");
  EXPECT_EQ(serra->rarity, "uncommon");
  EXPECT_EQ(serra->manaCost, "{3}{W}{W}");
  EXPECT_EQ(serra->colors, "W");
  EXPECT_EQ(serra->power, "4");
  EXPECT_NE(find("Thallid", "74a"), faces.end());                // a letter after the number prints
  EXPECT_EQ(find("Ertai, the Corrupted", "107★"), faces.end());  // a trailing star does not
  EXPECT_EQ(find("Delver of Secrets // Insectile Aberration", "51"), faces.end());  // two faces
  EXPECT_EQ(find("Goblin", "5"), faces.end());                                      // a token
  EXPECT_EQ(find("Sylvan Library", "158"), faces.end());                            // French
  EXPECT_EQ(find("A-Cosmos Elixir", "A-237"), faces.end());                         // digital
  EXPECT_EQ(find("Plains", "B01"), faces.end());                                    // unprintable number
}

TEST(LoadScryfallFaces, FailsOnAFileThatIsNoCardList) {
  QTemporaryDir dir;
  QFile f(dir.filePath("object.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"object\": \"list\"}");
  // Flushes the text to disk before the loader opens the file by name.
  f.close();
  EXPECT_THROW(loadScryfallFaces(f.fileName()), std::runtime_error);
  EXPECT_THROW(loadScryfallFaces(dir.filePath("missing.json")), std::runtime_error);
}

}  // namespace
}  // namespace qm::cardgen
