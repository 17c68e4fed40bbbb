#pragma once

#include "design/EditorialPalette.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLineEdit;

namespace qm::design {
class EditorialLabel;
class EditorialShape;
}  // namespace qm::design

namespace qm::settings {

// A labelled row of the settings page: the label in small capitals in a 220-wide column,
// the value beside it, and a hairline rule under the row.
class SettingsRow : public QWidget {
  Q_OBJECT
 public:
  SettingsRow(const QString& label, const QString& value, QWidget* parent = nullptr);

  QString label() const { return label_; }
  QString value() const;
  void setValue(const QString& value);

 private:
  QString label_;
  design::EditorialLabel* value_ = nullptr;
};

// A status mark: a 3 by 14 bar and the text beside it, both in one palette colour.
class StatusTag : public QWidget {
  Q_OBJECT
 public:
  explicit StatusTag(design::EditorialColor color, const QString& text = {}, QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  design::EditorialColor color() const { return color_; }
  void setColor(design::EditorialColor color);

 private:
  design::EditorialColor color_;
  design::EditorialShape* bar_ = nullptr;
  design::EditorialLabel* label_ = nullptr;
};

// The outlined accent button of the sections: the symbol, then the title in upper case,
// inside a one-pixel accent outline; dimmed while disabled.
class ActionButton : public QPushButton {
  Q_OBJECT
 public:
  ActionButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

  // The title as given (the button shows it in upper case).
  QString title() const { return title_; }
  QString symbol() const { return symbol_; }
  void setLook(const QString& symbol, const QString& title);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  QString title_;
};

// The paper colour under a whole page or sheet, whatever the window's own palette says.
class PaperBackground : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A flat text button drawn as an underlined link.
class LinkButton : public QPushButton {
  Q_OBJECT
 public:
  explicit LinkButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Spaces and tabs (every horizontal white space, no line breaks) removed from both ends.
QString trimSpacesAndTabs(const QString& text);

// The page's small-capital caption font and its field-row label.
design::EditorialLabel* captionLabel(const QString& text, design::EditorialColor color,
                                     QWidget* parent = nullptr);

// A form row: the label in small capitals, 110 wide, and a frameless serif field with its
// prompt in the faint ink. Added to `into`.
QLineEdit* fieldRow(const QString& label, const QString& prompt, QBoxLayout* into, QWidget* parent);

}  // namespace qm::settings
