#include "env/ErrorText.h"

#include "database/CardStore.h"

namespace qm::app {

QString genericErrorText() { return QStringLiteral("The operation couldn\u2019t be completed."); }

QString userText(const std::exception_ptr& error) {
  if (!error) return genericErrorText();
  try {
    std::rethrow_exception(error);
  } catch (const CardStore::Error& e) {
    switch (e.kind()) {
      case CardStore::Error::Kind::rowNotFound:
        return QStringLiteral(
            "The operation couldn\u2019t be completed. The card is no longer in the library.");
      case CardStore::Error::Kind::insufficientQuantity:
        return QStringLiteral(
                   "The operation couldn\u2019t be completed. The library holds %1 of this card, not %2.")
            .arg(e.have())
            .arg(e.requested());
    }
  } catch (const std::exception& e) {
    // Every other error of the system keeps its user text in what(): the database's and the
    // web client's descriptions, the server's primary message, the export's text.
    const QString text = QString::fromUtf8(e.what()).trimmed();
    if (!text.isEmpty()) return text;
  } catch (...) {
  }
  return genericErrorText();
}

}  // namespace qm::app
