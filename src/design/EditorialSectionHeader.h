#pragma once

#include <QWidget>

namespace qm::design {

class EditorialLabel;
class EditorialShape;

// A numbered section header: the number in accent, a slash, the title in upper case and a
// hairline rule (at most 280 wide) at the trailing end. The title keeps its natural width;
// the rule gives way first when the row is narrow.
class EditorialSectionHeader : public QWidget {
  Q_OBJECT
 public:
  EditorialSectionHeader(const QString& number, const QString& title, QWidget* parent = nullptr);

  QString numberText() const;
  QString titleText() const;
  // The trailing rule, for layout checks.
  const QWidget* rule() const;

 private:
  EditorialLabel* number_ = nullptr;
  EditorialLabel* title_ = nullptr;
  EditorialShape* rule_ = nullptr;
};

}  // namespace qm::design
