#pragma once

#include "env/Async.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace qm::app {
class AppEnvironment;
}

namespace qm::library {

class CardHoverImage;
class CardImageLoader;

// The card image that opens beside a printing's row when the pointer rests on it for
// 280 ms, and closes when the pointer leaves or a click lands outside it.
//
// The window is a tool tip window that takes neither focus nor the pointer, so the row keeps
// its hover while the image is shown; a popup would grab the pointer and end the hover.
// Each opening loads the image afresh (through the loader's cache); an image that arrives
// after its preview closed is dropped.
//
// Two entries: attach(widget, id, env) for a single widget (one preview per widget), and
// attach(view, idOf, env) for the rows of an item view (one preview per view, moving with
// the hovered row). Both are owned by what they decorate. GUI thread only.
class CardHoverPreview : public QObject {
  Q_OBJECT
 public:
  static constexpr int kRevealDelayMs = 280;

  CardHoverPreview(CardImageLoader& loader, QString scryfallAPIBaseURL, QObject* parent = nullptr);
  ~CardHoverPreview() override;

  // Decorates one widget showing printing `scryfallId`.
  static CardHoverPreview* attach(QWidget* widget, const QUuid& scryfallId, app::AppEnvironment& env);
  // Decorates every row of `view`; `idOf` gives the printing of a row's index, or a null id
  // for rows without one.
  using PrintingOf = std::function<QUuid(const QModelIndex&)>;
  static CardHoverPreview* attach(QAbstractItemView* view, PrintingOf idOf, app::AppEnvironment& env);
  // The same with the loader and Scryfall's address given (the environment's by default).
  static CardHoverPreview* attach(QWidget* widget, const QUuid& scryfallId, CardImageLoader& loader,
                                  const QString& scryfallAPIBaseURL);
  static CardHoverPreview* attach(QAbstractItemView* view, PrintingOf idOf, CardImageLoader& loader,
                                  const QString& scryfallAPIBaseURL);

  // The printing a widget entry shows; a widget reused for another row sets it again.
  void setScryfallId(const QUuid& id) { widgetId_ = id; }

  // The two primitives the entries call: the pointer rests on `rect` of `anchor` (in its
  // coordinates), which shows printing `id`; and the pointer has left it.
  void hoverEntered(QWidget* anchor, const QRect& rect, const QUuid& id);
  void hoverLeft();

  // Scryfall's normal-size image of a printing: the id in lower case.
  QUrl imageURL(const QUuid& id) const;

  bool isShown() const { return shown_; }
  bool isWaiting() const { return reveal_.isActive(); }
  QUuid shownId() const { return shownId_; }
  // The preview's window while it exists (also during the closing animation).
  QWidget* window() const { return window_; }
  CardHoverImage* content() const { return content_; }

 signals:
  void shownChanged(bool shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reveal();
  void close();
  void place();
  bool filterWidget(QEvent* event);
  bool filterItemView(QEvent* event);

  CardImageLoader& loader_;
  QString baseURL_;
  QTimer reveal_;
  app::LoadGeneration loads_;

  QPointer<QWidget> anchor_;
  QRect anchorRect_;
  QUuid pendingId_;
  bool hovering_ = false;
  bool shown_ = false;
  QUuid shownId_;

  QPointer<QWidget> window_;
  CardHoverImage* content_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;

  // Entries.
  QPointer<QWidget> widget_;
  QUuid widgetId_;
  QPointer<QAbstractItemView> view_;
  // The view's viewport, which events are compared with: while the view is being destroyed
  // its viewport still sends events, and view_ must not be read as a view then.
  QPointer<QWidget> viewport_;
  PrintingOf idOf_;
  int hoveredRow_ = -1;
};

}  // namespace qm::library
