/*
 * Asks for a save path through Qt's file dialog and, separately, writes text to a path. The dialog
 * reports its answer through a callback, whereas writeExportFile blocks and reports failure by
 * throwing.
 */
#include "design/SaveDialog.h"

#include <QSaveFile>
#include <stdexcept>

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace qm::design {

namespace {

class FileSaveDialog final : public SaveDialog {
 public:
  void choosePath(QWidget* parent, const SaveRequest& request,
                  std::function<void(std::optional<QString>)> done) override {
    // The dialog deletes itself on closing, so no one has to keep the pointer.
    auto* dialog = new QFileDialog(parent, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    if (!request.nameFilter.isEmpty()) dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(request.proposedName);
    // finished() comes once, for both answers; accepted() alone would leave a cancel unheard.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
      const QStringList chosen = dialog->selectedFiles();
      if (result == QDialog::Accepted && !chosen.isEmpty())
        done(chosen.front());
      else
        done(std::nullopt);
    });
    // open() returns at once and the answer comes later through done. The lambda therefore must
    // not use request, which is a reference that may be gone by then.
    dialog->open();
  }
};

}  // namespace

std::shared_ptr<SaveDialog> fileSaveDialog() { return std::make_shared<FileSaveDialog>(); }

void writeExportFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error(file.errorString().toStdString());
  const QByteArray bytes = text.toUtf8();
  // A short write and a failed commit end the same way: the target keeps its former content.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    // The reason is copied before cancelWriting(), so cleaning up cannot change the message that
    // is thrown.
    const QString reason = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(reason.toStdString());
  }
}

}  // namespace qm::design
