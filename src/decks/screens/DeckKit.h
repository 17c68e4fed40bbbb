#pragma once

#include "design/EditorialFont.h"
#include "design/EditorialPalette.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace qm::design {
class EditorialLabel;
}

// Small pieces the deck screens share: labels, number texts, fixed colours, bars and the
// folding panel header.
namespace qm::decks {

// A plain-text label in an Editorial colour.
design::EditorialLabel* label(const QString& text, double size, design::FontWeight weight,
                              design::EditorialColor color,
                              design::FontDesign fontDesign = design::FontDesign::Default,
                              double tracking = 0, QWidget* parent = nullptr);

// printf's "%.<decimals>f" under the C locale: always a point, never grouping.
QString fixedText(double value, int decimals);
// "%.0f%%" of ratio × 100.
QString percentText(double ratio);
// "%+.2f".
QString signedText(double value);

// The fixed colours of the deck screens (the same under both appearances).
QColor rgb(double r, double g, double b);
inline QColor coveredGreen() { return rgb(0.34, 0.58, 0.42); }  // list bars, owned marks
inline QColor meterGreen() { return rgb(0.3, 0.7, 0.45); }      // inspector meter, hover bars
inline QColor ownedGreen() { return rgb(0.4, 0.78, 0.55); }     // OWNED, check marks
inline QColor orange() { return rgb(0.92, 0.45, 0.20); }
inline QColor gold() { return rgb(0.85, 0.78, 0.30); }
inline QColor violet() { return rgb(0.78, 0.45, 0.95); }

// A deck counts as fully covered from this ratio on.
inline constexpr double kFullCoverage = 0.999;

// A thin bar: a Surface track and a fill from the leading edge, never narrower than 2.
// A change of ratio slides the fill over `animationMs`.
class CoverageBar : public QWidget {
  Q_OBJECT
 public:
  CoverageBar(int height, int animationMs, QWidget* parent = nullptr);
  void set(double ratio, QColor fill);
  // Shows `ratio` at once, as where the next change slides from.
  void setShown(double ratio);
  double ratio() const { return target_; }
  QColor fillColor() const { return fill_; }
  // The fill's width once the animation has ended.
  int targetFillWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation* animation_;
  double shown_ = 0;
  double target_ = 0;
  QColor fill_;
};

// A widget that takes clicks on its whole rectangle and tracks the pointer over it.
class ClickArea : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  bool isHovering() const { return hovering_; }
 signals:
  void clicked();
  void hoverChanged(bool hovering);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool hovering_ = false;
};

// The header row of the bracket and combo groups: a colour bar, the title in capitals and
// "· count".
QWidget* groupHeader(const QString& title, const QColor& color, qint64 count);

// The header of a folding panel: the section header, a spinner while loading or a count
// text, a spacer and the chevron. The whole row is the button.
class FoldingHeader : public ClickArea {
  Q_OBJECT
 public:
  FoldingHeader(const QString& number, const QString& title, bool expanded, bool loading,
                const QString& countText, QWidget* parent = nullptr);
};

// Deletes every item (and widget) of a layout.
void clearLayout(class QLayout* layout);

}  // namespace qm::decks
