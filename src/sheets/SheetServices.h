#pragma once

#include "database/CardStore.h"
#include "model/Box.h"
#include "model/CardRow.h"
#include "model/RecognizedCard.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm {
class ScryfallIndex;
}
namespace qm::app {
class AppEnvironment;
}

namespace qm::sheets {

// The catalogue and store calls the add and review sheets make. Blocking: the sheets call it
// on a worker. The program passes the environment's objects; tests wrap them.
class SheetServices {
 public:
  virtual ~SheetServices() = default;

  virtual QStringList suggestNames(const QString& text, std::int64_t limit) = 0;
  virtual std::vector<RecognizedCard> searchByName(const QString& name, std::int64_t limit) = 0;
  virtual std::vector<Box> listBoxes() = 0;
  virtual std::int64_t unassignedBoxId() = 0;
  virtual void addCard(const RecognizedCard& printing, std::int64_t quantity, bool foil,
                       std::int64_t boxId) = 0;
  virtual std::vector<CardRow> reviewQueue(std::int64_t limit) = 0;
  virtual std::optional<CardStore::ScryfallEntry> lookupPrinting(const QString& setCode,
                                                                 const QString& collectorNumber) = 0;
  // The id of the row it merged into, if it merged.
  virtual std::optional<std::int64_t> updateRow(const CardRow& row, const RecognizedCard& printing,
                                                std::int64_t quantity) = 0;
  virtual void deleteRow(std::int64_t id) = 0;
  // The only folder a capture may be read from.
  virtual QString thumbnailsDir() const = 0;
};

// The environment's index and stores.
class EnvSheetServices : public SheetServices {
 public:
  explicit EnvSheetServices(const app::AppEnvironment& env);

  QStringList suggestNames(const QString& text, std::int64_t limit) override;
  std::vector<RecognizedCard> searchByName(const QString& name, std::int64_t limit) override;
  std::vector<Box> listBoxes() override;
  std::int64_t unassignedBoxId() override;
  void addCard(const RecognizedCard& printing, std::int64_t quantity, bool foil, std::int64_t boxId) override;
  std::vector<CardRow> reviewQueue(std::int64_t limit) override;
  std::optional<CardStore::ScryfallEntry> lookupPrinting(const QString& setCode,
                                                         const QString& collectorNumber) override;
  std::optional<std::int64_t> updateRow(const CardRow& row, const RecognizedCard& printing,
                                        std::int64_t quantity) override;
  void deleteRow(std::int64_t id) override;
  QString thumbnailsDir() const override;

 private:
  std::shared_ptr<ScryfallIndex> index_;
  std::shared_ptr<BoxStore> boxes_;
  std::shared_ptr<CardStore> cards_;
};

}  // namespace qm::sheets
