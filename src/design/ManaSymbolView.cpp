/*
 * Draws mana symbols onto any painter and wraps that drawing in widgets for one symbol, a cost row
 * and running text. paintManaSymbol asks the cache for a picture, which symbolPicture renders from
 * SVG and keeps in QPixmapCache; without a usable picture, paintDisc draws a labelled disc. The
 * cost and text widgets split their strings with parseManaCost and tokenize and build a ManaSymbol
 * for each symbol found. Showing a ManaSymbol asks the cache to hydrate, and versionChanged later
 * repaints it.
 */
#include "design/ManaSymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "design/EditorialFont.h"
#include "design/FlowLayout.h"
#include "design/ManaText.h"

namespace qm::design {

namespace {

// A word or a single space of running text, exactly as wide as the text itself so the flow's
// own spacing is the only gap added between pieces.
class WordLabel : public QLabel {
 public:
  // The format is fixed before the text is set, so a word that looks like markup is shown as typed
  // and not detected as rich text.
  WordLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()), fm.height()};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

// The version in the cache key makes pictures from before a change unreachable; they are not
// removed here but left for QPixmapCache to evict. The symbol key is filled in last, so a percent
// sign in it cannot be taken for a placeholder.
QPixmap symbolPicture(const ManaSymbolCache& cache, const QString& key, const ManaSymbolImage& image,
                      QSize pixels) {
  // Rendered once per cache version, key and pixel size; table cells repaint often.
  const QString cacheKey = QStringLiteral("qm-mana:%1:%2:%3x%4:%5")
                               .arg(quintptr(&cache))
                               .arg(cache.version())
                               .arg(pixels.width())
                               .arg(pixels.height())
                               .arg(key);
  QPixmap pixmap;
  if (QPixmapCache::find(cacheKey, &pixmap)) return pixmap;
  QSvgRenderer renderer(image.svg);
  // The null pixmap makes paintManaSymbol fall back to the disc. It is not stored, so an
  // unreadable SVG is parsed again at the next paint.
  if (!renderer.isValid()) return {};
  pixmap = QPixmap(pixels);
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter before the finished pixmap is shared with the cache.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF natural = renderer.viewBoxF().size();
    if (natural.isEmpty()) natural = renderer.defaultSize();
    if (natural.isEmpty()) natural = QSizeF(pixels);
    // A 100 × 50 view box in 32 × 32 pixels is fitted to 32 × 16 and drawn 8 pixels down, so the
    // shape is kept and centred.
    const QSizeF fitted = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    renderer.render(
        &p, QRectF(QPointF((pixels.width() - fitted.width()) / 2, (pixels.height() - fitted.height()) / 2),
                   fitted));
  }
  QPixmapCache::insert(cacheKey, pixmap);
  return pixmap;
}

void paintDisc(QPainter& painter, const QRectF& square, const QString& symbol) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // The inset is half the pen width of 0.5, which keeps the outline inside the square.
  const QRectF disc = square.adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.18f), 0.5));
  painter.setBrush(fallbackColor(symbol));
  painter.drawEllipse(disc);

  const QString label = fallbackLabel(symbol);
  const double size = square.width();
  QFont font = editorialFont(size * 0.55, FontWeight::Bold, FontDesign::Rounded);
  // Shrink to fit the square, down to 0.6 of the size; past that the text is cut.
  const double natural = QFontMetricsF(font).horizontalAdvance(label);
  if (natural > size && natural > 0) {
    // In a square 16 wide, a label 20 wide is scaled by 0.8; one 40 wide would need 0.4, stops at
    // 0.6 and is then elided.
    font.setPointSizeF(font.pointSizeF() * std::max(0.6, size / natural));
  }
  painter.setFont(font);
  // B has the darkest of the fallback discs, so its label is white where the others are nearly
  // black.
  const bool black = symbol.toUpper() == QLatin1String("B");
  painter.setPen(black ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.82f));
  const QString shown = QFontMetricsF(font).elidedText(label, Qt::ElideRight, size);
  painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, shown);
  painter.restore();
}

}  // namespace

void paintManaSymbol(QPainter& painter, const QRectF& square, const QString& symbol,
                     const ManaSymbolCache* cache) {
  if (cache) {
    const QString key = ManaSymbolCache::manaSymbolKey(symbol);
    if (const ManaSymbolImage* image = cache->image(key)) {
      const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
      // Rendering happens in device pixels: a square of 16 at a ratio of 1.5 asks for 24 × 24. The
      // lower bound of 1 × 1 keeps a tiny square from asking for an empty pixmap.
      const QSize pixels = (square.size() * dpr).toSize().expandedTo(QSize(1, 1));
      const QPixmap picture = symbolPicture(*cache, key, *image, pixels);
      if (!picture.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(square, picture, QRectF(picture.rect()));
        painter.restore();
        return;
      }
    }
  }
  paintDisc(painter, square, symbol);
}

ManaSymbol::ManaSymbol(const QString& symbol, double size, ManaSymbolCache* cache, QWidget* parent)
    : QWidget(parent), symbol_(symbol), cache_(cache) {
  // Rounded up, so a size of 14.5 gives a widget 15 pixels wide that never crops the symbol.
  const int side = int(std::ceil(size));
  setFixedSize(side, side);
  if (cache) connect(cache, &ManaSymbolCache::versionChanged, this, qOverload<>(&QWidget::update));
}

bool ManaSymbol::hasPicture() const {
  return cache_ && cache_->image(ManaSymbolCache::manaSymbolKey(symbol_)) != nullptr;
}

void ManaSymbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintManaSymbol(painter, QRectF(rect()), symbol_, cache_);
}

void ManaSymbol::showEvent(QShowEvent* event) {
  // Done on show and not in the constructor, so a widget that is never shown starts no hydration.
  // The QPointer is tested because the cache may be destroyed before the widget.
  if (cache_) cache_->startHydrationIfNeeded();
  QWidget::showEvent(event);
}

ManaCostView::ManaCostView(const QString& cost, double size, ManaSymbolCache* cache, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // An empty cost leaves the row without children, while "{}" still adds a symbol, with an empty
  // name.
  for (const QString& symbol : parseManaCost(cost)) {
    row->addWidget(new ManaSymbol(symbol, size, cache, this), 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ManaInlineText::ManaInlineText(const QString& text, double size, ManaSymbolCache* cache, QWidget* parent)
    : QWidget(parent) {
  auto* lines = new QVBoxLayout(this);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  // split() keeps empty parts, so a blank line in the text still gets its own, empty row widget.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    auto* lineWidget = new QWidget(this);
    auto* flow = new FlowLayout(2, lineWidget);
    for (const ManaToken& token : tokenize(line)) {
      if (token.kind == ManaToken::Kind::symbol) {
        flow->addWidget(new ManaSymbol(token.value, size, cache, lineWidget));
      } else {
        flow->addWidget(new WordLabel(token.value, lineWidget));
      }
    }
    lines->addWidget(lineWidget);
  }
}

}  // namespace qm::design
