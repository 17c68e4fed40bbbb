#pragma once

#include "database/CardStore.h"
#include "model/CardRow.h"

#include <QWidget>

namespace qm::stats {

// The list rows of the statistics page, each over a hairline. Texts are plain; the labels
// carry object names ("rank", "title", "code", "name", "line", "value", "unit") for tests.
QWidget* setRow(int position, const CardStore::Bucket& bucket, QWidget* parent = nullptr);
QWidget* locationRow(const CardStore::Bucket& bucket, QWidget* parent = nullptr);
QWidget* valuableRow(int position, const CardRow& row, QWidget* parent = nullptr);

// "%02d" of a rank, "×q  ·  unit" of a most valuable row.
QString rankText(int rank);
QString quantityLine(const CardRow& row);

}  // namespace qm::stats
