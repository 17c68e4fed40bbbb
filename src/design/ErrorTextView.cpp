/*
 * Keeps a read-only text box exactly as tall as its wrapped text. Changes to the text, font or
 * width lead to fitHeight, which asks heightForWidth for the height and pins it as the minimum.
 * Colour and alignment live in the document's formats rather than in the widget, so applyFormat
 * writes them again whenever the text, the settings or the palette change.
 */
#include "design/ErrorTextView.h"

#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qm::design {

namespace {

// Wide enough for a sentence per line before the layout gives it more.
constexpr int kPreferredWidth = 480;

}  // namespace

ErrorTextView::ErrorTextView(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::ClickFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  // The default margin would inset the text from its neighbours and add to the measured height.
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Setting plain text shows any markup literally. The format is applied after the text because it
// is attached to the document's contents, which have just been replaced.
void ErrorTextView::setText(const QString& text) {
  setPlainText(text);
  applyFormat();
  updateGeometry();
  fitHeight();
}

void ErrorTextView::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  applyFormat();
}

void ErrorTextView::setColorRole(QPalette::ColorRole role) {
  role_ = role;
  // Dropping the fixed colour lets the role count again, since applyFormat prefers color_ whenever
  // it is set.
  color_.reset();
  applyFormat();
}

void ErrorTextView::setColor(const QColor& color) {
  color_ = color;
  applyFormat();
}

// Merging over the whole document touches only alignment and foreground. The role is looked up in
// the palette on each call, which is how a theme change reaches the text, while a fixed colour
// stays as it is.
void ErrorTextView::applyFormat() {
  QTextCursor cursor(document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat block;
  block.setAlignment(alignment_);
  cursor.mergeBlockFormat(block);
  QTextCharFormat character;
  character.setForeground(color_.value_or(palette().color(role_)));
  cursor.mergeCharFormat(character);
}

void ErrorTextView::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  // Formats are not palette changes, so this cannot call itself.
  if (event->type() == QEvent::PaletteChange) applyFormat();
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    fitHeight();
  }
}

int ErrorTextView::heightForWidth(int width) const {
  // An empty document still measures one line high, so without this an empty view would leave a
  // gap.
  if (toPlainText().isEmpty()) return 0;
  // A copy lays out at that width without disturbing what is on screen.
  std::unique_ptr<QTextDocument> copy(document()->clone());
  // At least 1, because a negative text width tells the document not to wrap at all.
  copy->setTextWidth(std::max(1, width - 2 * frameWidth()));
  return int(std::ceil(copy->size().height())) + 2 * frameWidth();
}

QSize ErrorTextView::sizeHint() const { return {kPreferredWidth, heightForWidth(kPreferredWidth)}; }

QSize ErrorTextView::minimumSizeHint() const { return {0, 0}; }

void ErrorTextView::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  fitHeight();
}

void ErrorTextView::fitHeight() {
  // Layouts that ignore height-for-width still learn the height at the present width.
  const int needed = heightForWidth(width());
  // Raising the minimum can trigger another resize, which calls back here; at an unchanged width
  // the height matches and the chain ends.
  if (minimumHeight() != needed) setMinimumHeight(needed);
}

}  // namespace qm::design
