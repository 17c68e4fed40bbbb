#pragma once

#include <QDate>
#include <QWidget>

#include <optional>

namespace qm::design {

class EditorialLabel;

// The strip that opens a screen: an accent dot and the title in upper case at the leading
// edge, an optional preformatted date at the trailing edge.
class EditorialMasthead : public QWidget {
  Q_OBJECT
 public:
  explicit EditorialMasthead(const QString& title, std::optional<QString> date = std::nullopt,
                             QWidget* parent = nullptr);

  // The date text screens pass: "yyyy.MM.dd".
  static QString dateText(const QDate& date);
  static QString todayText();

  QString titleText() const;
  std::optional<QString> dateLabelText() const;

 private:
  EditorialLabel* title_ = nullptr;
  EditorialLabel* date_ = nullptr;
};

}  // namespace qm::design
