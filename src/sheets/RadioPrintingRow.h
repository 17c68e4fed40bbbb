#pragma once

#include <QString>
#include <QWidget>

namespace qm::sheets {

// Each word's first letter upper-cased and the rest lower-cased, the same in every locale.
QString capitalizedWords(const QString& text);

// One printing to choose among others: a radio mark, "SET number" and the rarity (or the
// name above both). A click
// anywhere on the row chooses it; the chosen row is tinted and outlined in the accent colour.
class RadioPrintingRow : public QWidget {
  Q_OBJECT
 public:
  RadioPrintingRow(const QString& setCode, const QString& collectorNumber, const QString& rarity,
                   QWidget* parent = nullptr);
  // The review queue's form: the name above "SET number · Rarity".
  RadioPrintingRow(const QString& name, const QString& setCode, const QString& collectorNumber,
                   const QString& rarity, QWidget* parent = nullptr);

  bool isPicked() const { return picked_; }
  void setPicked(bool picked);
  QString titleText() const;
  QString rarityText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  QString rarity_;
  bool picked_ = false;
};

}  // namespace qm::sheets
