#pragma once

#include <QWidget>

#include "app/help/HelpTopic.h"

class QListWidget;
class QScrollArea;

namespace qm::app {

// The help window's content: the ten topics in a sidebar, the selected topic's header and
// page in a scrolling detail column (at most 760 wide, leading side). Static: it reads and
// writes nothing. Shown as its own window titled "Quiremark Help", at least 760 × 540.
class HelpView : public QWidget {
  Q_OBJECT
 public:
  explicit HelpView(HelpTopic topic = HelpTopic::gettingStarted, QWidget* parent = nullptr);

  HelpTopic topic() const { return topic_; }
  void setTopic(HelpTopic topic);

  // Shows the window, or brings it to the front when it is already open.
  void present();

  QListWidget* sidebar() const { return sidebar_; }
  // The widget holding the current header and page.
  QWidget* detail() const { return detail_; }

 signals:
  void topicChanged(qm::app::HelpTopic topic);

 private:
  void showPage();

  HelpTopic topic_;
  QListWidget* sidebar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* detail_ = nullptr;
};

}  // namespace qm::app
