/*
 * Walks a page's elements in order, makes one widget for each and stacks them in a vertical
 * column. Page elements and the parts of a section body are both variants, so std::visit picks the
 * widget from the alternative held. A section's parts are built first and handed to the section
 * widget as a list; paragraph groups, steps and shortcuts each get a nested column.
 */
#include "app/help/HelpPageBuilder.h"

#include <QVBoxLayout>

#include "app/help/HelpComponents.h"

namespace qm::app {

namespace {

// Joins the lambdas into one callable whose overloads std::visit chooses between, so a variant
// alternative that no lambda accepts stops the build.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Clang before 17 does not deduce an aggregate's template arguments by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// With zero margins a nested column sits flush with its surroundings, and only the spacing
// separates its children: three steps at 10 have two gaps, 20 in total.
QWidget* column(int spacing, QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return widget;
}

QWidget* sectionBody(const HelpSectionBody& body, QWidget* parent) {
  return std::visit(Overloaded{
                        [&](const HelpParagraph& p) -> QWidget* {
                          return new HelpParagraphLabel(p.text, HelpParagraphLabel::Role::InSection, parent);
                        },
                        [&](const HelpParagraphGroup& group) -> QWidget* {
                          QWidget* box = column(group.spacing, parent);
                          for (const QString& text : group.paragraphs) {
                            box->layout()->addWidget(
                                new HelpParagraphLabel(text, HelpParagraphLabel::Role::InSection, box));
                          }
                          return box;
                        },
                        [&](const HelpSteps& steps) -> QWidget* {
                          QWidget* box = column(10, parent);
                          for (const HelpStepData& step : steps.steps) {
                            box->layout()->addWidget(new HelpStep(step.number, step.title, step.body, box));
                          }
                          return box;
                        },
                        [&](const HelpShortcutGroup& group) -> QWidget* {
                          QWidget* box = column(0, parent);
                          for (const HelpShortcut& shortcut : group.rows) {
                            box->layout()->addWidget(new ShortcutRow(shortcut.keys, shortcut.action, box));
                          }
                          return box;
                        },
                    },
                    body);
}

}  // namespace

// With a null parent the caller owns the result; otherwise Qt deletes it with the parent. An empty
// page gives an empty column.
QWidget* buildHelpPage(const HelpPage& page, QWidget* parent) {
  QWidget* pageWidget = column(18, parent);
  for (const HelpPageElement& element : page) {
    QWidget* child = std::visit(
        Overloaded{
            [&](const HelpIntro& intro) -> QWidget* {
              return new HelpParagraphLabel(intro.text, HelpParagraphLabel::Role::Introduction, pageWidget);
            },
            [&](const HelpSectionData& section) -> QWidget* {
              std::vector<QWidget*> body;
              // The parts have the page as parent from the start, so Qt already owns them before
              // HelpSection receives the list.
              for (const HelpSectionBody& part : section.body) body.push_back(sectionBody(part, pageWidget));
              return new HelpSection(section.title, body, pageWidget);
            },
            [&](const HelpTipData& tip) -> QWidget* { return new HelpTip(tip.text, pageWidget); },
        },
        element);
    pageWidget->layout()->addWidget(child);
  }
  return pageWidget;
}

}  // namespace qm::app
