/*
 * Turns pointer events on a widget, or on the rows of an item view, into a delayed window with the
 * card image. Both entries end in hoverEntered, which records the target and starts the timer, or
 * in hoverLeft, which cancels the wait and closes. When the timer fires, reveal builds the window
 * if there is none, gives it new content, starts the load and fades it in. close fades it out but
 * keeps it for the next opening. shown_ separates the two states and is switched before either
 * fade starts, since the fade's end handler reads it.
 */
#include "library/preview/CardHoverPreview.h"

#include "env/AppEnvironment.h"
#include "library/preview/CardHoverImage.h"
#include "library/preview/CardImageLoader.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>

namespace qm::library {

CardHoverPreview::CardHoverPreview(CardImageLoader& loader, QString scryfallAPIBaseURL, QObject* parent)
    : QObject(parent), loader_(loader), baseURL_(std::move(scryfallAPIBaseURL)) {
  reveal_.setSingleShot(true);
  reveal_.setInterval(kRevealDelayMs);
  reveal_.setObjectName(QStringLiteral("revealTimer"));
  connect(&reveal_, &QTimer::timeout, this, &CardHoverPreview::reveal);
}

// The window has no parent to delete it, so it goes here; if it was not built, the QPointer is
// null and the delete does nothing.
CardHoverPreview::~CardHoverPreview() {
  qApp->removeEventFilter(this);
  delete window_.data();
}

CardHoverPreview* CardHoverPreview::attach(QWidget* widget, const QUuid& scryfallId,
                                           app::AppEnvironment& env) {
  return attach(widget, scryfallId, CardImageLoader::of(env), env.endpoints().scryfallAPIBaseURL);
}

CardHoverPreview* CardHoverPreview::attach(QAbstractItemView* view, PrintingOf idOf,
                                           app::AppEnvironment& env) {
  return attach(view, std::move(idOf), CardImageLoader::of(env), env.endpoints().scryfallAPIBaseURL);
}

CardHoverPreview* CardHoverPreview::attach(QWidget* widget, const QUuid& scryfallId, CardImageLoader& loader,
                                           const QString& scryfallAPIBaseURL) {
  auto* preview = new CardHoverPreview(loader, scryfallAPIBaseURL, widget);
  preview->widget_ = widget;
  preview->widgetId_ = scryfallId;
  widget->setAttribute(Qt::WA_Hover);
  widget->installEventFilter(preview);
  return preview;
}

CardHoverPreview* CardHoverPreview::attach(QAbstractItemView* view, PrintingOf idOf, CardImageLoader& loader,
                                           const QString& scryfallAPIBaseURL) {
  auto* preview = new CardHoverPreview(loader, scryfallAPIBaseURL, view);
  preview->view_ = view;
  preview->viewport_ = view->viewport();
  preview->idOf_ = std::move(idOf);
  // Without tracking, move events arrive only while a button is held, and a change of row would go
  // unnoticed.
  view->viewport()->setMouseTracking(true);
  view->viewport()->installEventFilter(preview);
  return preview;
}

QUrl CardHoverPreview::imageURL(const QUuid& id) const {
  return QUrl(baseURL_ + QStringLiteral("/cards/") + id.toString(QUuid::WithoutBraces).toLower() +
              QStringLiteral("?format=image&version=normal"));
}

void CardHoverPreview::hoverEntered(QWidget* anchor, const QRect& rect, const QUuid& id) {
  // The same target again, waiting or shown, changes nothing: neither the wait nor the open image
  // starts over. A different target closes the open image and waits the full delay.
  if (hovering_ && anchor == anchor_ && id == pendingId_ && (shown_ || reveal_.isActive())) return;
  if (shown_) close();
  hovering_ = true;
  anchor_ = anchor;
  anchorRect_ = rect;
  pendingId_ = id;
  reveal_.start();  // restarts a pending wait: the delay counts from the latest entry
}

void CardHoverPreview::hoverLeft() {
  hovering_ = false;
  reveal_.stop();
  close();
}

void CardHoverPreview::reveal() {
  // The anchor can be destroyed during the wait, which turns the QPointer null; a null id has no
  // image to show.
  if (!hovering_ || !anchor_ || pendingId_.isNull()) return;
  if (!window_) {
    // Parentless: a tool tip window of the decorated window would be clipped to nothing
    // on some platforms; it is deleted with this object.
    window_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window_->setObjectName(QStringLiteral("cardHoverPreview"));
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to its layout's size hint, so it resizes when the image replaces the
    // spinner.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fade_ = new QPropertyAnimation(window_, "windowOpacity", this);
    // Both fades end here; shown_ is false only after close, so a finished fade-in leaves the
    // window visible.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
      if (!shown_ && window_) window_->hide();
    });
  }
  // A new content per opening, so an image of an earlier opening never shows here.
  delete content_;
  content_ = new CardHoverImage(window_);
  window_->layout()->addWidget(content_);
  shown_ = true;
  shownId_ = pendingId_;

  // Content and ticket must exist before the load: a cached image calls back inside load itself.
  // Any other image comes later, when close may have invalidated the ticket.
  const auto ticket = loads_.next();
  loader_.load(imageURL(shownId_), content_, [this, ticket](std::optional<QImage> image) {
    if (!ticket.isCurrent() || !content_) return;
    if (image)
      content_->showImage(*image);
    else
      content_->showFailure();
    place();
  });

  // Placed before it is shown, so it does not appear elsewhere first; the load callback places it
  // again because the size can change.
  place();
  fade_->stop();
  fade_->setDuration(180);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  window_->setWindowOpacity(0.0);
  window_->show();
  fade_->start();
  // Installed only while shown, since it sees the events of the whole application; close removes
  // it.
  qApp->installEventFilter(this);
  emit shownChanged(true);
}

void CardHoverPreview::close() {
  if (!shown_) return;
  shown_ = false;
  shownId_ = QUuid();
  loads_.invalidate();
  qApp->removeEventFilter(this);
  if (window_) {
    fade_->stop();
    fade_->setDuration(120);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    // Starts from the current opacity: closed at 0.4 during the fade-in, it goes from 0.4 to 0
    // without a jump.
    fade_->setStartValue(window_->windowOpacity());
    fade_->setEndValue(0.0);
    fade_->start();
  }
  emit shownChanged(false);
}

void CardHoverPreview::place() {
  if (!window_ || !anchor_) return;
  window_->adjustSize();
  const QSize size = window_->sizeHint().expandedTo(window_->size());
  const QRect anchor(anchor_->mapToGlobal(anchorRect_.topLeft()), anchorRect_.size());
  const bool rtl = anchor_->layoutDirection() == Qt::RightToLeft;
  // Beside the anchor's leading edge, vertically centred on it, kept on its screen; when the
  // leading side has no room it goes to the other side.
  const QRect screen = anchor_->screen() ? anchor_->screen()->availableGeometry() : QRect();
  const int gap = 6;
  // For a window 280 wide and a left-to-right anchor starting at 500, x is 500 - 6 - 280 = 214.
  // With the anchor at 200 it would be -86, off a screen that starts at 0, so the window goes to
  // the right of the anchor.
  int x = rtl ? anchor.right() + gap : anchor.left() - gap - size.width();
  if (screen.isValid() && (x < screen.left() || x + size.width() > screen.right()))
    x = rtl ? anchor.left() - gap - size.width() : anchor.right() + gap;
  int y = anchor.center().y() - size.height() / 2;
  if (screen.isValid()) {
    // std::clamp needs an upper bound not below the lower one. A window taller than the screen
    // would break that, so the inner max raises the bound to the screen's top and the window is
    // pinned there.
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() - size.height()));
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() - size.width()));
  }
  window_->move(x, y);
}

// While the image is shown, an event of the anchor can pass here twice, through the application
// filter and through its own. The second pass changes nothing, because hoverEntered ignores a
// repeat and hoverLeft can be repeated.
bool CardHoverPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) return filterWidget(event);
  if (viewport_ && watched == viewport_) return filterItemView(event);
  // The application filter, installed while shown: a press anywhere outside the image closes it.
  if (shown_ && event->type() == QEvent::MouseButtonPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    // A receiver that is not a widget counts as outside.
    if (!target || !window_ || (target != window_ && !window_->isAncestorOf(target))) {
      // In an item view hoveredRow_ keeps its value, so moving on within the same row does not
      // reopen the image.
      hovering_ = false;
      reveal_.stop();
      close();
    }
  }
  return false;
}

bool CardHoverPreview::filterWidget(QEvent* event) {
  switch (event->type()) {
    case QEvent::Enter:
      hoverEntered(widget_, widget_->rect(), widgetId_);
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      hoverLeft();
      break;
    default:
      break;
  }
  return false;
}

bool CardHoverPreview::filterItemView(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter: {
      const QPoint pos = event->type() == QEvent::MouseMove
                             ? static_cast<QMouseEvent*>(event)->position().toPoint()
                             : static_cast<QEnterEvent*>(event)->position().toPoint();
      const QModelIndex index = view_->indexAt(pos);
      // -1 stands for the empty area that belongs to no row.
      const int row = index.isValid() ? index.row() : -1;
      if (row == hoveredRow_) break;  // a new row, not every move, restarts the wait
      hoveredRow_ = row;
      const QUuid id = index.isValid() && idOf_ ? idOf_(index) : QUuid();
      if (id.isNull()) {
        hoverLeft();
        break;
      }
      const QRect cell = view_->visualRect(index);
      // The anchor spans the viewport's width, not the cell's, so the image stands beside the row
      // whichever column is hovered.
      hoverEntered(view_->viewport(), QRect(0, cell.top(), view_->viewport()->width(), cell.height()), id);
      break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
      // Forgetting the row lets a return to it start a new wait.
      hoveredRow_ = -1;
      hoverLeft();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace qm::library
