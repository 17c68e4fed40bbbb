/*
 * Shows a quantity and lets two buttons move it by one. A click runs step(), which checks the
 * limit, changes value_, redraws through sync() and then emits stepped; setValue() takes the same
 * path without the signal, so an owner can write a value back from its stepped handler without a
 * loop.
 */
#include "sheets/QuantityStepper.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "design/SymbolIcon.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace qm::sheets {

using design::EditorialColor;

QuantityStepper::QuantityStepper(QWidget* parent) : QWidget(parent) {
  setMaximumWidth(160);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  label_ = new design::EditorialLabel(
      QString(), design::editorialFont(16, design::FontWeight::Heavy, design::FontDesign::Serif),
      EditorialColor::Ink, this);
  label_->setObjectName(QStringLiteral("quantityLabel"));
  row->addWidget(label_, 1);
  auto button = [this](const char* name, const char* symbol, const char* tip) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(design::symbolIcon(QLatin1String(symbol), EditorialColor::InkSecondary));
    b->setIconSize(QSize(10, 10));
    b->setAutoRaise(true);
    b->setToolTip(QLatin1String(tip));
    // Reached by Tab only, so a click doesn't take the focus from another widget.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
  };
  down_ = button("quantityDown", "minus", "One less");
  up_ = button("quantityUp", "plus", "One more");
  row->addWidget(down_);
  row->addWidget(up_);
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  sync();
}

void QuantityStepper::setValue(std::int64_t value) {
  if (value == value_) return;
  value_ = value;
  sync();
}

void QuantityStepper::step(int delta) {
  // Each direction checks just its own limit: at 0, minus is refused but plus still leads to 1.
  if (delta < 0 ? value_ <= kMinimum : value_ >= kMaximum) return;
  value_ += delta;
  sync();
  emit stepped(value_);
}

void QuantityStepper::sync() {
  label_->setText(QStringLiteral("×") + QString::number(value_));
  down_->setEnabled(value_ > kMinimum);
  up_->setEnabled(value_ < kMaximum);
}

}  // namespace qm::sheets
