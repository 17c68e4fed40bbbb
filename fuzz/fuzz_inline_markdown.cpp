/*
 * Renders the fuzz input once as rich text and once as plain text, then checks the first for
 * foreign tags and the second for its length.
 */
#include "FuzzInput.h"
#include "design/InlineMarkdown.h"

#include <QRegularExpression>

using namespace qm;

// Help text becomes rich text: whatever it holds, the only tags are the renderer's own.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString markdown = fuzz::text(data, size);
  const QString html = design::inlineMarkdownToHtml(markdown, QStringLiteral("Mono"));
  // The pattern spells out the font name handed to the renderer above, so the two must change
  // together.
  static const QRegularExpression ownTags(
      QStringLiteral("</?b>|<span style=\"font-family:'Mono'\">|</span>"));
  QString rest = html;
  rest.remove(ownTags);
  fuzz::check(!rest.contains(u'<') && !rest.contains(u'>'), "no tag but the renderer's own", markdown);
  const QString plain = design::inlineMarkdownToPlainText(markdown);
  fuzz::check(plain.size() <= markdown.size(), "plain text only loses markers", markdown);
  return 0;
}
