/*
 * Draws a translucent dark card with a paused line, a headline, a hint and one outlined button,
 * all laid out in the constructor. It keeps no scanning state: a click on the button only emits
 * startRequested, and showing or hiding the card is left to the owner.
 */
#include "recognition/ui/ScanStartOverlay.h"

#include "design/EditorialFont.h"
#include "recognition/ui/ScanButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qm::scan {

using design::EditorialColor;
using design::editorialFont;
using design::FontDesign;
using design::FontWeight;

namespace {

// `alpha` runs from 0 to 1; 0.7 lets 30 percent of what lies behind show through.
QColor white(double alpha) {
  QColor c(Qt::white);
  c.setAlphaF(float(alpha));
  return c;
}

// A filled shape in the accent colour, resolved when painted.
class AccentShape : public QWidget {
 public:
  AccentShape(QSize size, bool circle, QWidget* parent) : QWidget(parent), circle_(circle) {
    setFixedSize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(design::editorialColor(EditorialColor::Accent, this));
    if (circle_)
      p.drawEllipse(rect());
    else
      p.drawRect(rect());
  }

 private:
  bool circle_;
};

QLabel* whiteText(const QString& text, const QFont& font, double alpha, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps the label from looking for markup, and a newline, as in the headline, still
  // breaks the line.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  // WindowText is the role a label draws its text with. The change is made on a copy of the
  // palette and set on this label, so its neighbours keep theirs.
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, white(alpha));
  label->setPalette(p);
  return label;
}

}  // namespace

ScanStartOverlay::ScanStartOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("scanStartOverlay"));
  // The card is filled with partly transparent black, so the widget must not be treated as opaque,
  // or the picture behind it would not show through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  // The gaps between the blocks differ (14, 14 and 22), so they are added one by one and the
  // layout's own spacing stays at zero.
  column->setSpacing(0);

  auto* status = new QHBoxLayout;
  status->setSpacing(10);
  status->addWidget(new AccentShape(QSize(8, 8), true, this), 0, Qt::AlignVCenter);
  status->addWidget(
      whiteText(tr("PAUSED"), editorialFont(11, FontWeight::Bold, FontDesign::Default, 3), 0.7, this));
  status->addStretch(1);
  column->addLayout(status);
  column->addSpacing(14);

  auto* headline = whiteText(tr("Pick a destination,\nthen start scanning"),
                             editorialFont(28, FontWeight::Heavy, FontDesign::Serif), 1.0, this);
  headline->setObjectName(QStringLiteral("overlayHeadline"));
  column->addWidget(headline);

  column->addSpacing(14);
  auto* hint = new QHBoxLayout;
  hint->setSpacing(10);
  hint->addWidget(new AccentShape(QSize(28, 2), false, this), 0, Qt::AlignVCenter);
  hint->addWidget(whiteText(tr("CARDS LAND IN THE SELECTED LOCATION"),
                            editorialFont(9, FontWeight::Bold, FontDesign::Default, 2.5), 0.6, this));
  hint->addStretch(1);
  column->addLayout(hint);
  column->addSpacing(22);

  ScanButton::Look look;
  look.symbol = QStringLiteral("play.fill");
  look.symbolSize = 11;
  look.text = tr("START SCANNING");
  look.font = editorialFont(12, FontWeight::Bold, FontDesign::Default, 2.5);
  look.ink = ScanInk::rgba(Qt::white);
  look.padding = QMargins(18, 12, 18, 12);
  look.outlineWidth = 1.5;
  look.outlineInk = ScanInk::of(EditorialColor::Accent);
  look.spacing = 8;
  start_ = new ScanButton(look, this);
  start_->setObjectName(QStringLiteral("startScanningButton"));
  column->addWidget(start_, 0, Qt::AlignLeft);
  connect(start_, &QAbstractButton::clicked, this, &ScanStartOverlay::startRequested);
}

void ScanStartOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor fill(Qt::black);
  fill.setAlphaF(0.65f);
  p.fillRect(rect(), fill);
  p.setPen(QPen(white(0.15), 1));
  p.setBrush(Qt::NoBrush);
  // A pen one pixel wide is centred on its path, so each edge moves in by half a pixel. At a width
  // of 200 the path runs from 0.5 to 199.5, which puts the line on the outermost pixels instead of
  // half outside the widget.
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace qm::scan
