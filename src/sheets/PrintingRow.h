#pragma once

#include "catalogue/ScryfallAPI.h"

#include <QWidget>

class QHBoxLayout;
class QVariantAnimation;

namespace qm::design {
class InkButton;
}

namespace qm::sheets {

// One printing in the sheet's list: whether the library holds it, its set and number,
// "Use this" (or "Current") and "ADD ×1". Hovering highlights it. The badge and the titles
// are painted rather than child widgets: an expanded list holds a few hundred rows.
class PrintingRow : public QWidget {
  Q_OBJECT
 public:
  struct Props {
    ScryfallAPI::Card printing;
    bool isCurrent = false;
    bool owned = false;
    bool working = false;
    bool operator==(const Props&) const = default;
  };

  explicit PrintingRow(Props props, QWidget* parent = nullptr);

  const Props& props() const { return props_; }
  void setProps(Props props);
  bool isHovering() const { return hovering_; }

  design::InkButton* useButton() const { return use_; }
  design::InkButton* addButton() const { return add_; }
  // The badge's and the title's texts as drawn.
  QString badgeToolTip() const;
  QString titleText() const;

 signals:
  void useRequested(const qm::ScryfallAPI::Card& printing);
  void addCopyRequested(const qm::ScryfallAPI::Card& printing);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void sync();
  void setHovering(bool hovering);
  int leadingInset() const;
  QRect badgeRect() const;

  Props props_;
  bool hovering_ = false;
  double hoverLevel_ = 0;  // 0…1, eased
  QVariantAnimation* hoverAnimation_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  design::InkButton* use_ = nullptr;
  design::InkButton* add_ = nullptr;
};

}  // namespace qm::sheets
