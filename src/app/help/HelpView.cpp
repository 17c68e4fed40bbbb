/*
 * Lays out the help window as a topic list beside a scrolling page and keeps the two in step with
 * topic_. A click or key in the list reaches setTopic through the selection handler, and a call
 * from outside moves the list's row from setTopic; both ways end in showPage, which builds a fresh
 * header and page for topic_. The code relies on a row number being equal to the enum value of its
 * topic.
 */
#include "app/help/HelpView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/help/HelpComponents.h"
#include "app/help/HelpPageBuilder.h"
#include "design/EditorialFont.h"
#include "design/SymbolIcon.h"

namespace qm::app {

namespace {

constexpr int kDetailMaxWidth = 760;
// The padding lies inside the maximum width, so a page's content gets at most 760 - 2 × 36 = 688.
constexpr int kDetailPadding = 36;

// The topic list sits on the surface colour, which follows the theme like every Editorial colour.
class Sidebar : public QListWidget {
 public:
  explicit Sidebar(QWidget* parent) : QListWidget(parent) { setViewportMargins(8, 10, 8, 10); }

 protected:
  void changeEvent(QEvent* event) override {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) syncSurface();
  }
  void showEvent(QShowEvent* event) override {
    syncSurface();
    QListWidget::showEvent(event);
  }

 private:
  void syncSurface() {
    const QColor surface = design::editorialColor(design::EditorialColor::Surface, this);
    // setPalette raises another PaletteChange, which comes back here through changeEvent; this
    // test ends that loop once the colour is in place. WA_SetPalette is tested too because an
    // inherited Base may happen to match before the list has a palette of its own.
    if (testAttribute(Qt::WA_SetPalette) && palette().color(QPalette::Base) == surface) return;
    QPalette p;  // only Base is set; the rest keeps following the application palette
    p.setColor(QPalette::Base, surface);
    setPalette(p);
  }
};

}  // namespace

HelpView::HelpView(HelpTopic topic, QWidget* parent) : QWidget(parent), topic_(topic) {
  setWindowTitle(QStringLiteral("Quiremark Help"));
  setMinimumSize(760, 540);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setChildrenCollapsible(false);
  layout->addWidget(split);

  sidebar_ = new Sidebar(split);
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  sidebar_->setMinimumWidth(200);
  sidebar_->setMaximumWidth(260);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setIconSize(QSize(16, 16));
  sidebar_->setSpacing(1);
  sidebar_->setFont(design::editorialFont(13));
  for (const HelpTopic t : kAllHelpTopics) {
    auto* item =
        new QListWidgetItem(design::symbolIcon(helpTopicSymbol(t), design::EditorialColor::InkSecondary),
                            helpTopicTitle(t), sidebar_);
    item->setData(Qt::UserRole, helpTopicRawValue(t));
    item->setSizeHint(QSize(0, 28));
  }

  scroll_ = new QScrollArea(split);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  split->addWidget(sidebar_);
  split->addWidget(scroll_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({220, 760});

  // One row is always selected: a click that would clear the selection puts it back.
  connect(sidebar_, &QListWidget::itemSelectionChanged, this, [this] {
    const auto selected = sidebar_->selectedItems();
    if (selected.isEmpty()) {
      sidebar_->setCurrentRow(static_cast<int>(topic_));
      return;
    }
    if (auto t = helpTopicFromRawValue(selected.first()->data(Qt::UserRole).toString())) setTopic(*t);
  });

  // Selecting the starting row calls setTopic with the topic already held, which returns early, so
  // the first page needs its own showPage and no topicChanged is emitted during construction.
  sidebar_->setCurrentRow(static_cast<int>(topic_));
  showPage();

  // A window of its own that the desktop's close keys close.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
}

void HelpView::setTopic(HelpTopic topic) {
  if (topic == topic_) return;
  // Set before the row moves: setCurrentRow re-enters setTopic through the selection handler, and
  // the inner call must see the new topic and return. Otherwise the page would be built and
  // topicChanged emitted twice.
  topic_ = topic;
  if (sidebar_->currentRow() != static_cast<int>(topic)) sidebar_->setCurrentRow(static_cast<int>(topic));
  showPage();
  emit topicChanged(topic);
}

void HelpView::present() {
  show();
  // show() leaves a minimized window minimized, so it is restored separately.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void HelpView::showPage() {
  // The padded column is at most 760 wide and keeps to the leading side of a wider window.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  // Replaced on every topic change, so a pointer taken from detail() is valid only until the next
  // showPage.
  detail_ = new QWidget(holder);
  detail_->setMaximumWidth(kDetailMaxWidth);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding, kDetailPadding);
  column->setSpacing(20);
  column->addWidget(new HelpHeader(topic_, detail_));
  column->addWidget(buildHelpPage(helpPage(topic_), detail_));
  column->addStretch(1);
  row->addWidget(detail_, 1);
  row->addStretch(0);

  scroll_->setWidget(holder);  // deletes the previous page
  scroll_->verticalScrollBar()->setValue(0);
}

}  // namespace qm::app
