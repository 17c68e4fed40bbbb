/*
 * Produces a folder of labelled JPEG scenes from a list of card faces. One random generator,
 * seeded from the options, picks each scene's placement and face and is then handed on to the
 * scene spec and the rendering, so an extra or moved draw changes the scenes after it. Each scene
 * is written at once and adds one row to both CSV tables, which stay in memory until the loop
 * ends.
 */
#include "cardgen/Dataset.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>

#include <stdexcept>

namespace qm::cardgen {

QString csvField(const QString& value) {
  if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
      !value.contains(QLatin1Char('\n'))) {
    return value;
  }
  QString quoted = value;
  // An inner quote is doubled before the outer pair goes on: 6" ruler, red becomes "6"" ruler,
  // red".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  // QSaveFile replaces the target only on commit, so a failed write leaves an earlier file of that
  // name as it was.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

const char* placementName(Placement p) {
  switch (p) {
    case Placement::InZone:
      return "in_zone";
    case Placement::PartlyOutside:
      return "outside_zone";
    case Placement::NoCard:
      return "no_card";
  }
  return "";
}

}  // namespace

std::vector<DatasetEntry> writeDataset(const QString& folder, const std::vector<CardFace>& faces,
                                       const DatasetOptions& options) {
  if (faces.empty()) throw std::runtime_error("no card faces to render");
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
  std::mt19937 rng(options.seed);
  std::vector<DatasetEntry> entries;
  QByteArray labels = "image,name,set,number\n";
  QByteArray detail = "image,name,set,number,placement,zone_share,tl_x,tl_y,tr_x,tr_y,br_x,br_y,bl_x,bl_y\n";
  const int width = QString::number(std::max(1, options.count)).size();
  for (int i = 0; i < options.count; ++i) {
    // One draw decides among three cases: with shares 0.1 and 0.2, r = 0.05 gives no card, 0.25 a
    // card partly outside and 0.5 a card in the zone.
    const double r = std::uniform_real_distribution<double>(0, 1)(rng);
    const Placement placement = r < options.noCardShare ? Placement::NoCard
                                : r < options.noCardShare + options.outsideZoneShare
                                    ? Placement::PartlyOutside
                                    : Placement::InZone;
    const CardFace& face = faces[std::uniform_int_distribution<std::size_t>(0, faces.size() - 1)(rng)];
    const SceneSpec sceneSpec = randomSceneSpec(options.level, face, placement, rng);
    const Scene scene = renderScene(sceneSpec, rng);

    DatasetEntry e;
    // At least four digits, more when the count needs them: 100 scenes start at scene_0001.jpg,
    // 20000 at scene_00001.jpg.
    e.image = QStringLiteral("scene_%1.jpg").arg(i + 1, std::max(4, width), 10, QLatin1Char('0'));
    e.placement = placement;
    e.zoneShare = scene.zoneShare;
    if (scene.hasCard) e.face = face;
    std::vector<uchar> bytes = scene.jpeg;
    // A scene rendered without JPEG compression brings no bytes and is encoded here at quality 95.
    if (bytes.empty()) cv::imencode(".jpg", scene.image, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
    writeFile(QDir(folder).filePath(e.image),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));

    // A card without corner lines can only be told by its name.
    const bool corner = sceneSpec.style.cornerLines;
    // Without a card e.face is still default-made, so the name comes out empty.
    const QString name = e.face.catalogueName.isEmpty() ? e.face.name : e.face.catalogueName;
    const QString row = e.image + QLatin1Char(',') + csvField(name) + QLatin1Char(',') +
                        (corner ? e.face.setCode : QString()) + QLatin1Char(',') +
                        csvField(corner ? e.face.collectorNumber : QString());
    labels += row.toUtf8() + '\n';
    QString more = row + QLatin1Char(',') + QLatin1String(placementName(placement)) + QLatin1Char(',') +
                   QString::number(scene.zoneShare, 'f', 3);
    for (const auto& p : scene.corners) {
      more +=
          QLatin1Char(',') + QString::number(p.x, 'f', 1) + QLatin1Char(',') + QString::number(p.y, 'f', 1);
    }
    detail += more.toUtf8() + '\n';
    entries.push_back(e);
  }
  writeFile(QDir(folder).filePath(QStringLiteral("labels.csv")), labels);
  writeFile(QDir(folder).filePath(QStringLiteral("scenes.csv")), detail);
  return entries;
}

}  // namespace qm::cardgen
