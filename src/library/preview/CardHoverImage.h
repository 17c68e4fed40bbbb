#pragma once

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace qm::design {
class AccentSpinner;
class EditorialLabel;
}  // namespace qm::design

namespace qm::library {

// The content of the hover preview: the accent spinner while the image loads, then the card
// image 280 wide (fading in from 97 % of its size), or "No preview" when it cannot be had.
class CardHoverImage : public QWidget {
  Q_OBJECT
 public:
  enum class State { loading, loaded, failed };

  explicit CardHoverImage(QWidget* parent = nullptr);

  State state() const { return state_; }
  void showImage(const QImage& image);
  void showFailure();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void setState(State state);

  State state_ = State::loading;
  QImage image_;
  QWidget* spinnerFrame_ = nullptr;
  design::EditorialLabel* failure_ = nullptr;
  // 0 → 1 as the image enters: opacity and scale from 0.97 about the centre.
  QVariantAnimation entrance_;
};

}  // namespace qm::library
