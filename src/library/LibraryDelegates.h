#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>

namespace qm {
class ManaSymbolCache;
}

namespace qm::library {

// The name cell: the name, then an orange warning triangle for a row that needs review,
// whose tool tip says so.
class NameDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Where the triangle of a flagged row sits in its cell.
  static QRect triangleRect(const QStyleOptionViewItem& option, const QString& name);
};

// The type cell: the type (or a faint dash) and the colour pips, "C" for a colourless row.
// Pips are drawn once per symbol into pixmaps, dropped when the symbol cache has new images.
class TypeColorDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TypeColorDelegate(ManaSymbolCache* symbols, QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 signals:
  // The symbol images changed; the view repaints.
  void picturesChanged();

 private:
  QPixmap pip(const QString& symbol, qreal dpr) const;
  QPointer<ManaSymbolCache> symbols_;
  mutable QHash<QString, QPixmap> pips_;
};

// Value and other cells whose missing value is a dash in the faint ink.
class FaintDashDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace qm::library
