#include "library/LibraryInspector.h"

#include "design/EditorialFont.h"
#include "design/EditorialLabel.h"
#include "library/LibraryTableModel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qm::library {

LibraryInspector::LibraryInspector(app::AppEnvironment& env, DetailSheetFactory factory, QWidget* parent)
    : QWidget(parent), env_(env), factory_(factory ? std::move(factory) : &placeholderSheet) {
  setObjectName(QStringLiteral("inspector"));
  setMinimumWidth(kMinimumWidth);
  setMaximumWidth(kMaximumWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  hide();
}

namespace {
// A sheet closes itself from inside its own button's click: it goes once that returns.
void retire(QWidget* sheet) {
  if (!sheet) return;
  sheet->hide();
  sheet->deleteLater();
}
}  // namespace

void LibraryInspector::show(const std::optional<CardRow>& row, DetailSheetCallbacks callbacks) {
  if (!row) {
    retire(sheet_.widget);
    sheet_ = {};
    rowId_.reset();
    hide();
    return;
  }
  if (rowId_ == row->id && sheet_.widget) {
    if (sheet_.setRow) sheet_.setRow(*row);
  } else {
    retire(sheet_.widget);
    sheet_ = factory_(*row, env_, std::move(callbacks), this);
    rowId_ = row->id;
    layout()->addWidget(sheet_.widget);
  }
  setVisible(true);
}

DetailSheet LibraryInspector::placeholderSheet(const CardRow& row, app::AppEnvironment&,
                                               DetailSheetCallbacks callbacks, QWidget* parent) {
  auto* sheet = new QWidget(parent);
  sheet->setObjectName(QStringLiteral("placeholderSheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 20, 20, 20);
  auto* name = new design::EditorialLabel(
      LibraryTableModel::nameText(row),
      design::editorialFont(24, design::FontWeight::Heavy, design::FontDesign::Serif),
      design::EditorialColor::Ink, sheet);
  name->setWordWrap(true);
  auto* printing =
      new design::EditorialLabel(LibraryTableModel::setNumberText(row), design::editorialFont(12),
                                 design::EditorialColor::InkSecondary, sheet);
  auto* close = new QPushButton(QStringLiteral("Close"), sheet);
  close->setObjectName(QStringLiteral("closeSheet"));
  QObject::connect(close, &QPushButton::clicked, sheet, [onClose = callbacks.onClose] {
    if (onClose) onClose();
  });
  column->addWidget(name);
  column->addWidget(printing);
  column->addStretch(1);
  column->addWidget(close, 0, Qt::AlignRight);
  auto* label = name;
  return {sheet, [label, printing](const CardRow& updated) {
            label->setText(LibraryTableModel::nameText(updated));
            printing->setText(LibraryTableModel::setNumberText(updated));
          }};
}

}  // namespace qm::library
