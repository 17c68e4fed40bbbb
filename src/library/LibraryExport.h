#pragma once

#include "design/SaveDialog.h"
#include "model/CardExport.h"

#include <QDateTime>
#include <QString>

namespace qm::library {

// "quiremark-library-2025-03-14T09-26-53.csv": the UTC time to the second, ":" as "-".
QString proposedExportName(CardExport::Format format, const QDateTime& now);
// Title, proposed name, file type and suffix of the save dialog for a format.
design::SaveRequest exportSaveRequest(CardExport::Format format, const QDateTime& now);
using design::writeExportFile;

}  // namespace qm::library
