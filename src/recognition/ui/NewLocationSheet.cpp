/*
 * Builds a window-modal dialog with one name field and two buttons, and wires them together by
 * signals. Each edit decides whether Create is enabled, and a click on Create emits the text
 * untrimmed and leaves the dialog open, so the receiver has to trim the name and close the dialog.
 */
#include "recognition/ui/NewLocationSheet.h"

#include "design/EditorialFont.h"
#include "env/TextInput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::scan {

using app::trimSpaces;

NewLocationSheet::NewLocationSheet(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("newLocationSheet"));
  setWindowTitle(tr("New location"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(360);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  column->setContentsMargins(16, 16, 16, 16);

  auto* title = new QLabel(tr("New location"), this);
  title->setFont(design::editorialFont(15, design::FontWeight::Semibold));
  column->addWidget(title);

  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("newLocationName"));
  field_->setPlaceholderText(tr("Name"));
  column->addWidget(field_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  // A focused auto-default button would take Return for itself; with this off, Return still goes
  // to Create when Cancel has the focus.
  cancel_->setAutoDefault(false);
  create_ = new QPushButton(tr("Create"), this);
  create_->setDefault(true);
  // The field starts empty and textChanged has not fired yet, so the first state is set by hand.
  create_->setEnabled(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(create_);
  column->addLayout(buttons);

  connect(field_, &QLineEdit::textChanged, this,
          [this](const QString& text) { create_->setEnabled(!trimSpaces(text).isEmpty()); });
  // Return reaches Create as the default button; while the name is blank Create is disabled,
  // so Return does nothing then, as the screen would ignore a blank name anyway.
  connect(create_, &QPushButton::clicked, this, [this] { emit submitted(field_->text()); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace qm::scan
