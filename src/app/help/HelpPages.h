#pragma once

#include <QString>

#include <variant>
#include <vector>

#include "app/help/HelpTopic.h"

namespace qm::app {

// A help page is data: a list of elements that one builder turns into widgets. Paragraph texts
// carry inline Markdown (**bold**, `code`); every other text is shown as written.

struct HelpParagraph {
  QString text;
};

// Paragraphs in a column of their own, with their own spacing.
struct HelpParagraphGroup {
  int spacing = 0;
  std::vector<QString> paragraphs;
};

struct HelpStepData {
  int number = 0;
  QString title;
  QString body;
};

struct HelpSteps {
  std::vector<HelpStepData> steps;
};

struct HelpShortcut {
  QString keys;
  QString action;
};

struct HelpShortcutGroup {
  std::vector<HelpShortcut> rows;
};

using HelpSectionBody = std::variant<HelpParagraph, HelpParagraphGroup, HelpSteps, HelpShortcutGroup>;

struct HelpSectionData {
  QString title;
  std::vector<HelpSectionBody> body;
};

// A page's introduction paragraph (set larger than paragraphs inside sections).
struct HelpIntro {
  QString text;
};

struct HelpTipData {
  QString text;
};

using HelpPageElement = std::variant<HelpIntro, HelpSectionData, HelpTipData>;
using HelpPage = std::vector<HelpPageElement>;

const HelpPage& helpPage(HelpTopic topic);

}  // namespace qm::app
