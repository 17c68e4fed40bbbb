/*
 * Provides the building blocks of the help pages: header, titled section, numbered step, tip box
 * and shortcut row. Each widget lays out its children in its constructor and hands them to Qt's
 * parent ownership. Running text goes through HelpParagraphLabel, which turns light markdown into
 * rich text, while titles use plain wrapping labels. Backgrounds that are painted by hand look up
 * their colour at each paint, so they follow a change between light and dark.
 */
#include "app/help/HelpComponents.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/EditorialFont.h"
#include "design/InlineMarkdown.h"
#include "design/SymbolView.h"

namespace qm::app {

namespace {

// Stretches across the layout but keeps its height of one pixel, so it reads as a thin rule.
QWidget* divider(QWidget* parent) {
  auto* line = new design::EditorialShape(design::EditorialShape::Kind::Rectangle,
                                          design::EditorialColor::Rule, parent);
  line->setFixedHeight(1);
  line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return line;
}

design::EditorialLabel* wrappingLabel(const QString& text, const QFont& font, design::EditorialColor color,
                                      QWidget* parent) {
  auto* label = new design::EditorialLabel(text, font, color, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The grey cap behind a shortcut's keys, rounded by 4.
class KeyCap : public design::EditorialLabel {
 public:
  KeyCap(const QString& keys, QWidget* parent)
      : design::EditorialLabel(
            keys, design::editorialFont(12, design::FontWeight::Semibold, design::FontDesign::Monospaced),
            design::EditorialColor::Ink, parent) {
    setContentsMargins(8, 4, 8, 4);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner block destroys this painter before the base class draws the keys, because a
      // widget can have only one active painter at a time. The cap is painted first and so lies
      // behind the text.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QColor gray = systemGray(design::appearanceOf(this));
      gray.setAlphaF(0.15f);
      painter.setPen(Qt::NoPen);
      painter.setBrush(gray);
      painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    design::EditorialLabel::paintEvent(event);
  }
};

}  // namespace

// Returns a fixed shade for each appearance instead of a palette role, so callers have to pass the
// appearance of the widget they draw.
QColor systemOrange(design::Appearance appearance) {
  return appearance == design::Appearance::Dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor systemGray(design::Appearance appearance) {
  return appearance == design::Appearance::Dark ? QColor(152, 152, 157) : QColor(142, 142, 147);
}

// The introduction is set one point larger, 14 against 13; the other constructor does the rest.
HelpParagraphLabel::HelpParagraphLabel(const QString& markdown, Role role, QWidget* parent)
    : HelpParagraphLabel(markdown, design::editorialFont(role == Role::Introduction ? 14 : 13),
                         design::EditorialColor::Ink, parent) {}

// The base label starts empty because the markdown has to be converted first. The source is kept
// for displayedText.
HelpParagraphLabel::HelpParagraphLabel(const QString& markdown, const QFont& font,
                                       design::EditorialColor color, QWidget* parent)
    : design::EditorialLabel(QString(), font, color, parent), markdown_(markdown) {
  // Our own fixed texts only: the rich text comes from escaping plus two markers.
  setTextFormat(Qt::RichText);
  // Only the family name of the monospaced font is passed on, so the 13 here does not set a text
  // size.
  setText(design::inlineMarkdownToHtml(
      markdown,
      design::editorialFont(13, design::FontWeight::Regular, design::FontDesign::Monospaced).family()));
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// Worked out from the markdown, since text() would return the HTML with its tags.
QString HelpParagraphLabel::displayedText() const { return design::inlineMarkdownToPlainText(markdown_); }

HelpHeader::HelpHeader(HelpTopic topic, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(6);
  const QString title = helpTopicTitle(topic);
  column->addWidget(new design::EditorialLabel(
      title.toUpper(), design::editorialFont(11, design::FontWeight::Bold, design::FontDesign::Default, 2.5),
      design::EditorialColor::InkTertiary, this));
  column->addWidget(
      wrappingLabel(title, design::editorialFont(32, design::FontWeight::Heavy, design::FontDesign::Serif),
                    design::EditorialColor::Ink, this));
  column->addWidget(wrappingLabel(helpTopicSubtitle(topic), design::editorialFont(14),
                                  design::EditorialColor::InkSecondary, this));
  // The layout already puts 6 between neighbours, so a spacer of 8 - 6 = 2 makes the gap above the
  // rule 8 in total.
  column->addSpacing(8 - column->spacing());
  column->addWidget(divider(this));
}

HelpSection::HelpSection(const QString& title, const std::vector<QWidget*>& body, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 6);
  column->setSpacing(8);
  column->addWidget(
      wrappingLabel(title, design::editorialFont(18, design::FontWeight::Heavy, design::FontDesign::Serif),
                    design::EditorialColor::Ink, this));
  // The section takes over the given widgets and shows them in the order of the vector. The
  // pointers must not be null, and the caller must not delete them afterwards. An empty vector
  // leaves the title alone.
  for (QWidget* child : body) {
    child->setParent(this);
    column->addWidget(child);
  }
}

// Pads to two digits: 3 becomes "03", 12 stays "12", and 100 keeps its three digits.
QString HelpStep::numberText(int number) { return QString::asprintf("%02d", number); }

HelpStep::HelpStep(int number, const QString& title, const QString& body, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  auto* numberLabel = new design::EditorialLabel(
      numberText(number), design::editorialFont(14, design::FontWeight::Bold, design::FontDesign::Monospaced),
      design::EditorialColor::InkSecondary, this);
  numberLabel->setContentsMargins(0, 1, 0, 0);
  // The minimum width, with the monospaced font, makes titles start at the same place in
  // successive steps, whichever digits stand before them.
  numberLabel->setMinimumWidth(28);
  numberLabel->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  row->addWidget(numberLabel, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  column->addWidget(wrappingLabel(title, design::editorialFont(14, design::FontWeight::Semibold),
                                  design::EditorialColor::Ink, this));
  column->addWidget(
      new HelpParagraphLabel(body, design::editorialFont(13), design::EditorialColor::InkSecondary, this));
  // The stretch gives the text the width left over by the number, so long bodies wrap there.
  row->addLayout(column, 1);
}

HelpTip::HelpTip(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  // The symbol gets both shades at once, whereas paintEvent picks the one for the current
  // appearance itself.
  row->addWidget(
      new design::SymbolView(QStringLiteral("lightbulb"), 15, systemOrange(design::Appearance::Light),
                             systemOrange(design::Appearance::Dark), this),
      0, Qt::AlignTop);
  row->addWidget(
      new HelpParagraphLabel(text, design::editorialFont(12), design::EditorialColor::InkSecondary, this), 1);
}

void HelpTip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor orange = systemOrange(design::appearanceOf(this));
  QColor fill = orange;
  fill.setAlphaF(0.08f);
  QColor stroke = orange;
  stroke.setAlphaF(0.30f);
  painter.fillRect(rect(), fill);
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(Qt::NoBrush);
  // A pen one wide is centred on its path, so the rectangle is moved in by half a pixel. At a
  // width of 100 the path runs from 0.5 to 99.5 and covers pixels 0 to 99; without this, half of
  // the line would fall outside the widget and be clipped.
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// The outer column has no margins or spacing, so the rule spans the full width directly under the
// row; the row's own margins of 4 keep the text off it.
ShortcutRow::ShortcutRow(const QString& keys, const QString& action, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 4, 0, 4);
  row->addWidget(
      new design::EditorialLabel(action, design::editorialFont(13), design::EditorialColor::Ink, this), 0,
      Qt::AlignVCenter);
  // Takes up the free width, which pushes the key cap to the far edge and lines the caps up from
  // row to row.
  row->addStretch(1);
  row->addWidget(new KeyCap(keys, this), 0, Qt::AlignVCenter);
  column->addLayout(row);
  column->addWidget(divider(this));
}

}  // namespace qm::app
