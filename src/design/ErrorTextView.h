#pragma once

#include <QTextEdit>

#include <optional>

namespace qm::design {

// The one way screens show a failure's text: plain text (failures quote servers and files),
// wrapped at word boundaries and, for a path or address wider than the column, anywhere, and
// always as tall as its text at the width it is given, so no layout cuts a line off. The text
// can be selected and copied with mouse or keyboard.
class ErrorTextView : public QTextEdit {
  Q_OBJECT
 public:
  explicit ErrorTextView(QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  void setAlignment(Qt::Alignment alignment);
  // The text's colour: a role of the palette (followed through theme changes), or a fixed one.
  void setColorRole(QPalette::ColorRole role);
  void setColor(const QColor& color);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitHeight();
  void applyFormat();

  Qt::Alignment alignment_ = Qt::AlignLeading;
  QPalette::ColorRole role_ = QPalette::Text;
  std::optional<QColor> color_;
};

}  // namespace qm::design
