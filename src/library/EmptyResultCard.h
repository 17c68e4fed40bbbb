#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace qm::library {

// Centred over an empty table: "NO RESULTS" with "Clear filters" (and the backfill hint for
// colour and type filters), or the text of a failed query with "Retry".
class EmptyResultCard : public QFrame {
  Q_OBJECT
 public:
  explicit EmptyResultCard(QWidget* parent = nullptr);

  void showNoResults(bool backfillHint);
  void showFailure(const QString& text);
  bool showsFailure() const { return failure_; }
  QString failureText() const;

 signals:
  void clearFiltersClicked();
  void retryClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool failure_ = false;
  QLabel* heading_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* retry_ = nullptr;
};

}  // namespace qm::library
