/*
 * Builds one card that switches between two states, an empty result and a failed query. All labels
 * and buttons are created once in the constructor; showNoResults and showFailure then only change
 * texts and visibility, and the layout closes up around whatever is hidden. Both states write into
 * the same message label, so `failure_` records which of them its text belongs to. The buttons
 * pass their clicks on as signals, and the card itself neither clears filters nor repeats a query.
 */
#include "library/EmptyResultCard.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/EditorialPalette.h"
#include "design/InlineMarkdown.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::library {

EmptyResultCard::EmptyResultCard(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("emptyResultCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(12);
  heading_ = new design::EditorialLabel(
      QStringLiteral("NO RESULTS"),
      design::editorialFont(11, design::FontWeight::Bold, design::FontDesign::Default, 2.5),
      design::EditorialColor::InkSecondary, this);
  message_ = new design::EditorialLabel(QStringLiteral("No cards match the current filters."),
                                        design::editorialFont(14, design::FontWeight::Semibold),
                                        design::EditorialColor::Ink, this);
  message_->setObjectName(QStringLiteral("emptyMessage"));
  message_->setWordWrap(true);
  // Our own fixed sentence: its bold part is the only markup.
  hint_ = new design::EditorialLabel(QString(), design::editorialFont(11),
                                     design::EditorialColor::InkSecondary, this);
  hint_->setTextFormat(Qt::RichText);
  hint_->setText(design::inlineMarkdownToHtml(
      QStringLiteral(
          "If your library has cards in this color or type but the filter still shows nothing, your "
          "Scryfall metadata may need a backfill. Try **Settings \u2192 Backfill colors & types** "
          "\u2014 it's quick."),
      design::editorialFont(11, design::FontWeight::Regular, design::FontDesign::Monospaced).family()));
  hint_->setObjectName(QStringLiteral("backfillHint"));
  hint_->setWordWrap(true);
  hint_->setMaximumWidth(460);
  hint_->setAlignment(Qt::AlignCenter);
  clear_ = new QPushButton(QStringLiteral("Clear filters"), this);
  clear_->setObjectName(QStringLiteral("emptyClearFilters"));
  retry_ = new QPushButton(QStringLiteral("Retry"), this);
  retry_->setObjectName(QStringLiteral("retry"));
  // The horizontal alignment lets each label keep its own preferred width instead of stretching
  // across the column. That centres the label itself; centring wrapped lines inside it takes the
  // separate setAlignment calls.
  for (QWidget* w : std::initializer_list<QWidget*>{heading_, message_, hint_})
    column->addWidget(w, 0, Qt::AlignHCenter);
  column->addSpacing(4);
  column->addWidget(clear_, 0, Qt::AlignHCenter);
  column->addWidget(retry_, 0, Qt::AlignHCenter);
  message_->setAlignment(Qt::AlignCenter);
  connect(clear_, &QPushButton::clicked, this, &EmptyResultCard::clearFiltersClicked);
  connect(retry_, &QPushButton::clicked, this, &EmptyResultCard::retryClicked);
  setMinimumWidth(400);
  // At the full 560 the margins of 28 leave 504 for content, so the hint's limit of 460 still
  // fits.
  setMaximumWidth(560);
  // Puts the card in a defined state before its first display; until here both buttons and the
  // hint are set up to appear together. It uses every label and button, so it has to come after
  // they are created.
  showNoResults(false);
}

// Sets everything that showFailure changes, so the two can be called in any order and any number
// of times.
void EmptyResultCard::showNoResults(bool backfillHint) {
  failure_ = false;
  heading_->show();
  message_->setTextFormat(Qt::PlainText);
  message_->setText(QStringLiteral("No cards match the current filters."));
  hint_->setVisible(backfillHint);
  clear_->show();
  retry_->hide();
}

void EmptyResultCard::showFailure(const QString& text) {
  failure_ = true;
  heading_->hide();
  // A server's message: shown as it is, never as markup.
  message_->setTextFormat(Qt::PlainText);
  message_->setText(text);
  hint_->hide();
  clear_->hide();
  retry_->show();
}

// Reads the text back from the shared label. The check on `failure_` keeps the "No cards match"
// sentence from being returned as a failure.
QString EmptyResultCard::failureText() const { return failure_ ? message_->text() : QString(); }

void EmptyResultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A pen of width 1 is centred on its path, so the inset of half a pixel keeps the border inside
  // the widget. At a width of 400 the path runs from 0.5 to 399.5 and the stroke covers 0 to 400.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  QColor surface = design::editorialColor(design::EditorialColor::Surface, this);
  // Slightly see-through, so a trace of what lies behind the card stays visible.
  surface.setAlphaF(0.92);
  painter.fillPath(path, surface);
  painter.setPen(QPen(design::editorialColor(design::EditorialColor::Rule, this), 1));
  painter.drawPath(path);
}

}  // namespace qm::library
