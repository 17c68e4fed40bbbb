/*
 * Loads bundled SVG icons by name and draws them in a requested colour, as pixmaps or as icons.
 * Lookups go through symbolSource, which registers the resources and remembers each file's bytes,
 * and drawing goes through paintSymbol, which recolours the SVG. A fixed colour is rendered into
 * pixmaps straight away, while an EditorialColor goes into SymbolIconEngine, which chooses the
 * real colour at each paint.
 */
#include "design/SymbolIcon.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <mutex>

// Resources of a static library are registered by hand, once, before the first lookup.
static void initSymbolResources() { Q_INIT_RESOURCE(design_resources); }

namespace qm::design {

namespace {

const QString kFolder = QStringLiteral(":/quiremark/symbols/");

// The map is shared by all callers and guarded by the mutex, and the resources are registered
// before the first file is opened. The result is a QByteArray by value, so it stays valid after
// the lock is released.
QByteArray symbolSource(const QString& name) {
  static QMutex mutex;
  static QHash<QString, QByteArray> sources;
  static std::once_flag once;
  std::call_once(once, initSymbolResources);
  QMutexLocker lock(&mutex);
  const auto found = sources.constFind(name);
  if (found != sources.constEnd()) return *found;
  QByteArray data;
  // Names hold only letters, digits and dots, so they cannot leave the resource folder.
  if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
    QFile file(kFolder + name + QStringLiteral(".svg"));
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
  }
  // Failures are stored too, as empty bytes, so an unknown name is tried only once. Callers read
  // empty as "no such icon".
  sources.insert(name, data);
  return data;
}

void paintSymbol(QPainter* painter, const QRectF& rect, const QByteArray& source, const QColor& color) {
  QByteArray svg = source;
  // The colour goes in as #rrggbb, which has no alpha; transparency is applied through the
  // painter's opacity below.
  svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return;
  painter->save();
  // Multiplied with the opacity already set: a half-transparent colour on a painter at 0.5 draws
  // at 0.25.
  if (color.alphaF() < 1.0) painter->setOpacity(painter->opacity() * color.alphaF());
  renderer.render(painter, rect);
  painter->restore();
}

// Draws on demand so the colour is resolved when the icon is painted, not when it is made.
class SymbolIconEngine : public QIconEngine {
 public:
  SymbolIconEngine(QString name, EditorialColor color) : name_(std::move(name)), color_(color) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette palette = QGuiApplication::palette();
    const Appearance appearance = appearanceOf(palette);
    // Selected rows are filled with the highlight (the accent), so the icon takes the
    // highlighted-text colour there.
    const QColor color = mode == QIcon::Selected   ? palette.color(QPalette::HighlightedText)
                         : mode == QIcon::Disabled ? editorialColor(EditorialColor::InkTertiary, appearance)
                                                   : editorialColor(color_, appearance);
    // The icon stays square and centred: a 32 × 20 rect gives a side of 20, moved 6 to the right.
    const int side = std::min(rect.width(), rect.height());
    const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                        side);
    paintSymbol(painter, square, symbolSource(name_), color);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    // The pixmap is sized in device pixels but painted in logical ones: size 16 at scale 2 gives
    // 32 × 32 pixels, and the device pixel ratio lets paint() still work in a 16 × 16 rect.
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(scale);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // QIcon deletes its engine, so a copy needs an engine of its own; name and colour are all its
  // state.
  QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }
  QString key() const override { return QStringLiteral("quiremark-symbol"); }
  bool isNull() override { return symbolSource(name_).isEmpty(); }

 private:
  QString name_;
  EditorialColor color_;
};

}  // namespace

bool hasSymbol(const QString& name) { return !symbolSource(name).isEmpty(); }

QStringList symbolNames() {
  // Without this call, a listing made before any other lookup would find no folder.
  symbolSource(QString());  // registers the resources
  QStringList names;
  for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
    // Cuts ".svg", so "xmark.svg" becomes "xmark", the form symbolSource expects.
    names << file.chopped(4);
  }
  return names;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
  const QByteArray source = symbolSource(name);
  if (source.isEmpty() || size <= 0) return {};
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.fill(Qt::transparent);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&pixmap);
  paintSymbol(&painter, QRectF(0, 0, size, size), source, color);
  return pixmap;
}

QIcon symbolIcon(const QString& name, const QColor& color) {
  if (!hasSymbol(name)) return {};
  QIcon icon;
  // QIcon picks or scales down from these fixed sizes. The colour is baked in, so a theme change
  // needs a new icon.
  for (const int size : {12, 16, 20, 24, 32, 48}) icon.addPixmap(symbolPixmap(name, color, size));
  return icon;
}

QIcon symbolIcon(const QString& name, EditorialColor color) {
  if (!hasSymbol(name)) return {};
  // The QIcon takes ownership of the engine.
  return QIcon(new SymbolIconEngine(name, color));
}

}  // namespace qm::design
