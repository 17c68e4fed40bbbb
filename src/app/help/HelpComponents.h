#pragma once

#include <QLabel>
#include <QWidget>

#include <vector>

#include "app/help/HelpTopic.h"
#include "design/EditorialLabel.h"

namespace qm::app {

// The building blocks of help pages. Titles, step numbers and shortcut rows are shown as
// written; paragraphs, step bodies and tips render their inline Markdown, so a sample in
// backticks reads as code wherever it stands.

// A paragraph: 14 as a page's introduction, 13 inside a section.
class HelpParagraphLabel : public design::EditorialLabel {
  Q_OBJECT
 public:
  enum class Role { Introduction, InSection };
  HelpParagraphLabel(const QString& markdown, Role role, QWidget* parent = nullptr);
  // Inline Markdown in another font and colour (step bodies, tips).
  HelpParagraphLabel(const QString& markdown, const QFont& font, design::EditorialColor color,
                     QWidget* parent = nullptr);

  const QString& markdown() const { return markdown_; }
  // What the reader sees (markers consumed).
  QString displayedText() const;

 private:
  QString markdown_;
};

// The page header: the title small and upper case, the title large in the serif, the
// subtitle, a divider.
class HelpHeader : public QWidget {
  Q_OBJECT
 public:
  explicit HelpHeader(HelpTopic topic, QWidget* parent = nullptr);
};

// A titled section over a body of one or more widgets, 8 apart.
class HelpSection : public QWidget {
  Q_OBJECT
 public:
  HelpSection(const QString& title, const std::vector<QWidget*>& body, QWidget* parent = nullptr);
};

// A numbered step: "01" in a 28-wide column, then the title over the wrapping body.
class HelpStep : public QWidget {
  Q_OBJECT
 public:
  HelpStep(int number, const QString& title, const QString& body, QWidget* parent = nullptr);

  // "%02d": 1 gives "01", 10 gives "10", 100 gives "100".
  static QString numberText(int number);
};

// A tip: a lightbulb and the text on a faint orange panel with a square orange border.
class HelpTip : public QWidget {
  Q_OBJECT
 public:
  explicit HelpTip(const QString& text, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One shortcut: the action, then the keys on a grey cap; a divider under the row.
class ShortcutRow : public QWidget {
  Q_OBJECT
 public:
  ShortcutRow(const QString& keys, const QString& action, QWidget* parent = nullptr);
};

// The system colours the help window uses beside the Editorial ones.
QColor systemOrange(design::Appearance appearance);
QColor systemGray(design::Appearance appearance);

}  // namespace qm::app
