#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QComboBox;
class QLineEdit;

namespace qm::design {
class EditorialLabel;
class InkButton;
}  // namespace qm::design

namespace qm::sheets {

class CardDetailSheet;
class QuantityStepper;
class ToggleChip;

// The editor: name, set code, collector number and rarity, quantity, location, the Foil and
// Needs review toggles, re-resolve with its status, and Delete and Save.
class CardEditorSection : public QWidget {
  Q_OBJECT
 public:
  CardEditorSection(CardDetailSheet& sheet, QWidget* parent = nullptr);

 private:
  QLineEdit* addField(const QString& label, const char* objectName);
  QWidget* labelled(const QString& label, QWidget* control);
  void addRuled(QWidget* row);
  void refresh();
  void fillLocations();

  CardDetailSheet& sheet_;
  QLineEdit* name_ = nullptr;
  QLineEdit* setCode_ = nullptr;
  QLineEdit* number_ = nullptr;
  QLineEdit* rarity_ = nullptr;
  QuantityStepper* quantity_ = nullptr;
  QComboBox* location_ = nullptr;
  std::vector<std::int64_t> listedBoxIds_;
  ToggleChip* foil_ = nullptr;
  ToggleChip* needsReview_ = nullptr;
  design::InkButton* reResolve_ = nullptr;
  design::EditorialLabel* status_ = nullptr;
  design::InkButton* delete_ = nullptr;
  design::InkButton* save_ = nullptr;
};

}  // namespace qm::sheets
