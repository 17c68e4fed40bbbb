#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qm::scan {

// The window-modal sheet that names a new location: a field, Cancel (Escape) and Create (the
// default button, Return). Create asks for the location through `submitted`; the scan screen closes the
// sheet when the creation has ended. Create is disabled while the trimmed name is empty.
class NewLocationSheet : public QDialog {
  Q_OBJECT
 public:
  explicit NewLocationSheet(QWidget* parent = nullptr);

  QLineEdit* nameField() const { return field_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  // Create or Return: the text as typed.
  void submitted(const QString& text);

 private:
  QLineEdit* field_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace qm::scan
