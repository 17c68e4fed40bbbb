/*
 * Shows a card picture in a small padded widget, with a spinner while it loads and a label when it
 * fails. setState picks which of the three is visible and resizes the widget to match. A loaded
 * picture is painted directly rather than held in a child widget, fading and growing slightly as
 * entrance_ runs.
 */
#include "library/preview/CardHoverImage.h"

#include "design/AccentSpinner.h"
#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialPalette.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qm::library {

namespace {
constexpr int kPadding = 8;
constexpr int kImageWidth = 280;
constexpr QSize kSpinnerFrame{240, 336};
}  // namespace

CardHoverImage::CardHoverImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cardHoverImage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);

  spinnerFrame_ = new QWidget(this);
  spinnerFrame_->setFixedSize(kSpinnerFrame);
  auto* centred = new QVBoxLayout(spinnerFrame_);
  centred->setContentsMargins(0, 0, 0, 0);
  centred->addWidget(new design::AccentSpinner(20, spinnerFrame_), 0, Qt::AlignCenter);
  layout->addWidget(spinnerFrame_, 0, Qt::AlignCenter);

  failure_ = new design::EditorialLabel(
      QStringLiteral("No preview"),
      design::editorialFont(11, design::FontWeight::Bold, design::FontDesign::Default, 2),
      design::EditorialColor::InkSecondary, this);
  failure_->setObjectName(QStringLiteral("noPreview"));
  // The layout already adds kPadding, so 40 - 8 = 32 here puts the text 40 from the widget's edge.
  failure_->setContentsMargins(40 - kPadding, 40 - kPadding, 40 - kPadding, 40 - kPadding);
  failure_->hide();
  layout->addWidget(failure_, 0, Qt::AlignCenter);

  entrance_.setStartValue(0.0);
  entrance_.setEndValue(1.0);
  entrance_.setDuration(180);
  entrance_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&entrance_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CardHoverImage::setState(State state) {
  state_ = state;
  spinnerFrame_->setVisible(state == State::loading);
  failure_->setVisible(state == State::failed);
  // The size hint depends on the state, so the layout is told first and the widget then takes its
  // new size.
  updateGeometry();
  adjustSize();
  update();
}

void CardHoverImage::showImage(const QImage& image) {
  // Set before setState, whose resize reads the new picture's proportions through sizeHint.
  image_ = image;
  setState(State::loaded);
  // Stopping first makes a picture that arrives mid-fade start again from zero.
  entrance_.stop();
  entrance_.start();
}

void CardHoverImage::showFailure() { setState(State::failed); }

QSize CardHoverImage::sizeHint() const {
  if (state_ == State::loaded && !image_.isNull() && image_.width() > 0) {
    // Fixed width, height by proportion: a 488 x 680 picture gives 390, so the hint is 296 x 406
    // with padding. The width check above prevents a division by zero.
    const int height = int(std::lround(double(kImageWidth) * image_.height() / image_.width()));
    return {kImageWidth + 2 * kPadding, height + 2 * kPadding};
  }
  return QWidget::sizeHint();
}

void CardHoverImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), design::editorialColor(design::EditorialColor::Paper, this));
  if (state_ != State::loaded || image_.isNull()) return;
  // When the animation isn't running the picture is drawn in full.
  const double t =
      entrance_.state() == QAbstractAnimation::Running ? entrance_.currentValue().toDouble() : 1.0;
  const QRectF area = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
  QSizeF fitted = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatio);
  // Halfway, at t = 0.5, the picture is at 98.5% size and half opacity, still centred.
  const double scale = 0.97 + 0.03 * t;
  fitted *= scale;
  QRectF target(QPointF(), fitted);
  target.moveCenter(area.center());
  painter.setOpacity(t);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

}  // namespace qm::library
