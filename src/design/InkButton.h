#pragma once

#include "design/Ink.h"

#include <QAbstractButton>
#include <QFont>
#include <QMargins>

#include <optional>

class QPainter;

namespace qm::design {

// A plain button: an optional symbol and an optional text in one colour, padded, with an
// optional rectangular outline and an optional fixed frame. No bezel, no background. Also
// serves as a non-interactive badge.
class InkButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Look {
    QString symbol;         // one of our symbol icons, or empty
    double symbolSize = 0;  // pixels
    QString text;           // drawn as given (captions arrive upper-cased)
    QFont font;
    Ink ink;
    QMargins padding;
    double outlineWidth = 0;        // 0: no outline
    std::optional<Ink> outlineInk;  // the ink when not given
    std::optional<QSize> frame;     // a fixed size, content centred
    int spacing = 6;
    double disabledOpacity = 1.0;  // how strongly a disabled button is drawn
    bool operator==(const Look&) const = default;
  };

  explicit InkButton(Look look, QWidget* parent = nullptr);

  const Look& look() const { return look_; }
  void setLook(Look look);
  // Shows the look without reacting to the pointer.
  void setBadge(bool badge);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize contentSize() const;
  Look look_;
};

// The ring a focused control draws inside its edge, in the highlight colour.
void paintFocusRing(QPainter& painter, const QWidget* widget);

}  // namespace qm::design
