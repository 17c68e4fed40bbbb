#pragma once

#include <QPointer>
#include <QWidget>

#include "catalogue/ManaSymbolCache.h"

class QPainter;

namespace qm::design {

// Draws one symbol into a square: its cached picture scaled to fit, or, while the cache has
// none (or there is no cache), a disc in the symbol's fallback colour with its label.
// Table delegates call this directly; the widgets below use it too.
void paintManaSymbol(QPainter& painter, const QRectF& square, const QString& symbol,
                     const ManaSymbolCache* cache);

// One mana symbol, exactly size × size. Showing it may start the cache's one hydration;
// it redraws whenever the cache's version changes.
class ManaSymbol : public QWidget {
  Q_OBJECT
 public:
  ManaSymbol(const QString& symbol, double size, ManaSymbolCache* cache, QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  // Whether the cache holds a picture for this symbol now (else the disc is drawn).
  bool hasPicture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString symbol_;
  QPointer<ManaSymbolCache> cache_;
};

// A cost such as "{2}{W}{U}" as a row of symbols, 2 apart, centred vertically.
class ManaCostView : public QWidget {
  Q_OBJECT
 public:
  ManaCostView(const QString& cost, double size, ManaSymbolCache* cache, QWidget* parent = nullptr);
};

// Running text with symbols inside ("Add {G}."): one wrapping row per line, lines 4 apart.
// The words are plain text in the surrounding style; `size` is the symbols' size.
class ManaInlineText : public QWidget {
  Q_OBJECT
 public:
  ManaInlineText(const QString& text, double size, ManaSymbolCache* cache, QWidget* parent = nullptr);
};

}  // namespace qm::design
