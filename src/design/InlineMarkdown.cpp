/*
 * Splits a Markdown string into runs and writes them out as HTML or as bare text. Both public
 * functions pass walk a callback, which gets plain, bold and code runs in reading order. For a
 * bold run the callback calls walk again with insideBold set, so nesting stops at one level. The
 * runs arrive raw, so the HTML callbacks must escape each one themselves.
 */
#include "design/InlineMarkdown.h"

namespace qm::design {

namespace {

enum class Span { Text, Bold, Code };

// Splits the text into runs. Code runs are literal (no bold inside); bold runs may hold code.
template <typename Emit>
void walk(const QString& text, Emit&& sink, bool insideBold = false) {
  QString plain;
  const auto flush = [&] {
    if (!plain.isEmpty()) sink(Span::Text, plain);
    plain.clear();
  };
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == QLatin1Char('`')) {
      const qsizetype close = text.indexOf(QLatin1Char('`'), i + 1);
      // Two adjacent backticks give close == i + 1 and a missing partner gives -1; both fail here,
      // and the backtick is kept as text.
      if (close > i + 1) {
        flush();
        sink(Span::Code, text.mid(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    } else if (!insideBold && text.mid(i, 2) == QLatin1String("**")) {
      const qsizetype close = text.indexOf(QLatin1String("**"), i + 2);
      // For "**a**" at i = 0, close is 3: the run is mid(2, 1) and the scan resumes at 5.
      if (close > i + 2) {
        flush();
        sink(Span::Bold, text.mid(i + 2, close - i - 2));
        i = close + 2;
        continue;
      }
    }
    plain += text[i];
    ++i;
  }
  flush();
}

// The two-argument arg() fills both places in one pass, so a "%1" inside the code stays as typed.
QString codeHtml(const QString& code, const QString& family) {
  return QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family, code.toHtmlEscaped());
}

}  // namespace

QString inlineMarkdownToHtml(const QString& markdown, const QString& codeFontFamily) {
  QString html;
  walk(markdown, [&](Span span, const QString& run) {
    switch (span) {
      case Span::Text:
        html += run.toHtmlEscaped();
        break;
      case Span::Code:
        html += codeHtml(run, codeFontFamily);
        break;
      case Span::Bold:
        html += QStringLiteral("<b>");
        walk(
            run,
            [&](Span inner, const QString& part) {
              html += inner == Span::Code ? codeHtml(part, codeFontFamily) : part.toHtmlEscaped();
            },
            true);
        html += QStringLiteral("</b>");
        break;
    }
  });
  return html;
}

QString inlineMarkdownToPlainText(const QString& markdown) {
  QString plain;
  walk(markdown, [&](Span span, const QString& run) {
    if (span == Span::Bold) {
      walk(
          run, [&](Span, const QString& part) { plain += part; }, true);
    } else {
      plain += run;
    }
  });
  return plain;
}

}  // namespace qm::design
