/*
 * Prepares what the save dialog needs to export the library in a chosen format. The proposed name
 * and the default suffix take their ending from the format's own extension, and the switch adds
 * the matching file type. No dialog is opened and no file written here.
 */
#include "library/LibraryExport.h"

namespace qm::library {

QString proposedExportName(CardExport::Format format, const QDateTime& now) {
  return QStringLiteral("quiremark-library-") + now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
         QLatin1Char('.') + format.fileExtension();
}

design::SaveRequest exportSaveRequest(CardExport::Format format, const QDateTime& now) {
  design::SaveRequest request;
  request.title = QStringLiteral("Export library");
  request.proposedName = proposedExportName(format, now);
  request.defaultSuffix = format.fileExtension();
  // There is no default case, so a compiler can warn when a new format lacks its file type.
  switch (format) {
    case CardExport::Format::simpleCSV:
    case CardExport::Format::detailedCSV:
      request.nameFilter = QStringLiteral("Comma-separated text (*.csv)");
      break;
    case CardExport::Format::deckList:
      request.nameFilter = QStringLiteral("Plain text (*.txt)");
      break;
    case CardExport::Format::json:
      request.nameFilter = QStringLiteral("JSON (*.json)");
      break;
  }
  return request;
}

}  // namespace qm::library
