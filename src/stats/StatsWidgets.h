#pragma once

#include "design/EditorialPalette.h"
#include "design/FitTextLabel.h"
#include "stats/StatsNames.h"

#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QAbstractAnimation;

namespace qm::stats {

// A one-line text whose digits each take a cell of the widest digit's width, so figures in
// a face without equal-width digits (Inter) still line up and never jitter as they change.
class DigitCellLabel : public QWidget {
  Q_OBJECT
 public:
  DigitCellLabel(const QString& text, const QFont& font, design::EditorialColor color,
                 Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  void setText(const QString& text);
  // Widest digit's advance: the cell every digit is centred in.
  double digitCell() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double textWidth() const;
  QString text_;
  design::EditorialColor color_;
  Qt::Alignment alignment_;
};

// A figure that rolls from the shown number to a new one over a second (ease out), each
// frame written as the final text is. Shrinks to fit its width down to `minimumScale`.
class RollingFigure : public design::FitTextLabel {
  Q_OBJECT
 public:
  RollingFigure(std::function<QString(double)> format, const QFont& font, double minimumScale,
                QWidget* parent = nullptr);
  void setValue(double value);
  double target() const { return target_; }
  double shown() const { return shown_; }
  bool isRolling() const { return roll_.state() == QAbstractAnimation::Running; }

 private:
  void show(double value);
  std::function<QString(double)> format_;
  double shown_ = 0;
  double target_ = 0;
  QVariantAnimation roll_;
};

// The 3-high bar of a distribution row, centred in its cell: a track and a bar of the row's colour, at least
// 2 wide, that glides to a new fraction in half a second.
class BarTrack : public QWidget {
  Q_OBJECT
 public:
  BarTrack(StatsColor color, double fraction, QWidget* parent = nullptr);
  void setFraction(double fraction);
  double fraction() const { return target_; }
  // The bar's width in the current frame of the widget.
  double barWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatsColor color_;
  double shown_ = 0;
  double target_ = 0;
  QVariantAnimation glide_;
};

// Holds one element of the page for its entrance: transparent and lowered by `offset`
// until revealed. The offset is the wrapper's top margin, so the element itself stays where
// its layout puts it.
class RevealBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double offset READ offset WRITE setOffset)
 public:
  RevealBox(QWidget* content, double offset, QWidget* parent = nullptr);
  double offset() const { return offset_; }
  void setOffset(double offset);
  double opacity() const;
  // The element's entrance: fade in, and rise from its offset, after `delayMs`.
  QAbstractAnimation* entrance(int durationMs, int delayMs);
  QWidget* content() const { return content_; }

 private:
  QWidget* content_;
  double startOffset_;
  double offset_ = 0;
  QGraphicsOpacityEffect* effect_;
};

// A filled hairline 1 high (or 1 wide for a vertical rule).
QWidget* hairline(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

}  // namespace qm::stats
