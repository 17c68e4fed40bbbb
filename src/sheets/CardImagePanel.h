#pragma once

#include "env/Async.h"
#include "sheets/CaptureLoader.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace qm::design {
class AccentSpinner;
}

namespace qm::sheets {

class CardDetailSheet;

// The image area: the catalogue's picture of the edited printing; while the details load, a
// spinner; else, or when the picture fails, the row's scan-time capture or a placeholder.
class CardImagePanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 360;

  enum class Shown { spinner, catalogueImage, capture, captureUnreadable, noImage };

  CardImagePanel(CardDetailSheet& sheet, QWidget* parent = nullptr);

  Shown shown() const { return shown_; }

 signals:
  void shownChanged(Shown shown);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void loadCatalogueImage(const QUrl& url);
  void loadCaptureIfNeeded();
  void paintCapture(QPainter& painter, const QRectF& area);
  void paintPlaceholder(QPainter& painter, const QRectF& area, const QString& caption);

  enum class Remote { loading, loaded, failed };

  CardDetailSheet& sheet_;
  design::AccentSpinner* spinner_ = nullptr;
  Shown shown_ = Shown::noImage;

  std::optional<QUrl> imageUrl_;
  Remote remote_ = Remote::loading;
  QImage catalogueImage_;

  std::optional<std::optional<QString>> captureKey_;  // the thumbnail path last asked for
  std::optional<Capture> capture_;                    // none while it loads
  app::LoadGeneration captureGeneration_;
};

}  // namespace qm::sheets
