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
// Writes `text` as UTF-8 through a temporary file that replaces the target only when
// complete; throws std::runtime_error with the system's reason.
void writeExportFile(const QString& path, const QString& text);

}  // namespace qm::library
