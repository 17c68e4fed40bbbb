/*
 * Checks how a location's cards are exported, from the proposed file name to the bytes on disk.
 * The first test needs no database and looks only at the request handed to the save dialog. The
 * second runs four exports on one open inspector, in an order that matters: each step checks what
 * the earlier ones left in the status line, the error line and the file.
 */
#include "LocationsHarness.h"

#include "model/CardExport.h"

#include <QFile>

namespace qm::locations::test {
namespace {

using ExportTest = LocationsTest;

// An unreadable file gives an empty string, so a missing export fails the comparison with the
// expected text.
QString readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

TEST(LocationExportRequestTest, ProposesTheCleanedNameUnderTheFormatsFilter) {
  using F = CardExport::Format;
  // The slash and the colon in "A/B:C" each become a dash in the file name, while the dialog's
  // title keeps the name as it is. JSON gets its own extension but shares the text filter.
  const std::tuple<F, QString, QString> cases[] = {
      {F::simpleCSV, "A-B-C.csv", "*.csv"},
      {F::detailedCSV, "A-B-C.csv", "*.csv"},
      {F::deckList, "A-B-C.txt", "*.txt"},
      {F::json, "A-B-C.json", "*.txt"},
  };
  for (const auto& [format, name, filter] : cases) {
    const design::SaveRequest r = locationExportRequest("A/B:C", format);
    EXPECT_EQ(r.title, "Export A/B:C");
    EXPECT_EQ(r.proposedName, name);
    EXPECT_TRUE(r.nameFilter.contains(filter)) << r.nameFilter.toStdString();
    // A single star means that the filter holds one pattern, with no extra entry for other files.
    EXPECT_EQ(r.nameFilter.count(QLatin1Char('*')), 1);
  }
}

TEST_F(ExportTest, WritesTheListedRowsAndReportsEachOutcome) {
  const std::int64_t box = addBox("A/B:C");
  addPriced("Shock", "0.30", 2, box, "m19", "164");
  addPriced("Opt", "0.10", 1, box, "xln", "65");
  addPriced("Bolt", "0.50", 4, box, "m10", "146");
  openView();
  LocationDetailSheet& sheet = inspect(box);
  QTemporaryDir dir;
  const QString path = dir.filePath("out.csv");

  // Runs one export from menu to result. The answer is queued and the spy set up before the format
  // is chosen, because the scripted dialog replies within that call. The result is the signal's
  // first argument, true only when a file was written.
  auto exportOnce = [&](CardExport::Format format, std::optional<QString> answer) {
    dialog->answers.push_back(answer);
    QSignalSpy finished(&sheet, &LocationDetailSheet::exportFinished);
    sheet.toggleExportMenu();
    EXPECT_TRUE(sheet.exportPopover() && sheet.exportPopover()->isVisible());
    sheet.chooseExportFormat(format);
    EXPECT_FALSE(sheet.exportPopover() && sheet.exportPopover()->isVisible());
    EXPECT_TRUE(finished.wait(15000));
    return finished.front().front().toBool();
  };

  // Written: the rows in the inspector's order, reported by name.
  ASSERT_TRUE(exportOnce(CardExport::Format::detailedCSV, path));
  EXPECT_EQ(dialog->asked.back().proposedName, "A-B-C.csv");
  // The expected text is built from the inspector's own rows, so a different order in the file
  // would fail as well.
  EXPECT_EQ(readAll(path), CardExport::exportRows(sheet.rows(), CardExport::Format::detailedCSV));
  EXPECT_EQ(sheet.statusLineText(), "Saved out.csv");
  EXPECT_EQ(sheet.errorLineText(), "");

  // Cancelled: both lines stay.
  EXPECT_FALSE(exportOnce(CardExport::Format::simpleCSV, std::nullopt));
  EXPECT_EQ(sheet.statusLineText(), "Saved out.csv");

  // Overwritten whole by a shorter text.
  ASSERT_TRUE(exportOnce(CardExport::Format::simpleCSV, path));
  // Any tail left over from the longer detailed export would make this comparison fail.
  EXPECT_EQ(readAll(path), CardExport::exportRows(sheet.rows(), CardExport::Format::simpleCSV));

  // A failed write: the error shows, the status goes, the file stays.
  EXPECT_FALSE(exportOnce(CardExport::Format::json, dir.filePath("missing/dir/out.json")));
  EXPECT_EQ(sheet.statusLineText(), "");
  EXPECT_FALSE(sheet.errorLineText().isEmpty());
  EXPECT_EQ(readAll(path), CardExport::exportRows(sheet.rows(), CardExport::Format::simpleCSV));

  // A later success shows the status again; the error stays.
  const QString failure = sheet.errorLineText();
  ASSERT_TRUE(exportOnce(CardExport::Format::deckList, dir.filePath("list.txt")));
  EXPECT_EQ(sheet.statusLineText(), "Saved list.txt");
  EXPECT_EQ(sheet.errorLineText(), failure);
}

}  // namespace
}  // namespace qm::locations::test
