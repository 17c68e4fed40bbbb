#pragma once

#include <QString>

namespace qm::design {

// Renders the inline Markdown of help paragraphs as Qt rich text: **bold** and `code`; every
// other character is escaped. A marker without its closing partner stays as typed.
QString inlineMarkdownToHtml(const QString& markdown, const QString& codeFontFamily);

// The text a reader sees: the same rules, markers removed.
QString inlineMarkdownToPlainText(const QString& markdown);

}  // namespace qm::design
