#pragma once

#include "design/EditorialPalette.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

namespace qm::design {

// Plain text on at most `maximumLines` lines that first shrinks its font, down to a floor
// (a fraction of its size), to fit its width, and only then ends in an ellipsis. For names
// and figures that must stay whole as long as they can.
class FitTextLabel : public QWidget {
  Q_OBJECT
 public:
  FitTextLabel(const QString& text, const QFont& font, EditorialColor color, int maximumLines = 1,
               double minimumScale = 0.6, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);
  void setColor(EditorialColor color);

  // How the text is set in a width: the point size used, the lines shown and whether the
  // last one was cut.
  struct Fit {
    double pointSize = 0;
    QStringList lines;
    bool elided = false;
  };
  Fit fitFor(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont fontOf(double pointSize) const;
  QString text_;
  QFont base_;
  EditorialColor color_;
  int maximumLines_;
  double minimumScale_;
};

}  // namespace qm::design
