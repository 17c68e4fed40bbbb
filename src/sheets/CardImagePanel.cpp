/*
 * Chooses and paints one picture for the sheet: the catalogue image when there is one, otherwise
 * the capture stored with the row, with a spinner or a placeholder in their absence. refresh makes
 * that choice from the sheet's state and the progress of two asynchronous loads; each load stores
 * its outcome and calls refresh again. paintEvent then draws whatever shown_ says and decides
 * nothing itself.
 */
#include "sheets/CardImagePanel.h"

#include "database/CardStore.h"
#include "design/AccentSpinner.h"
#include "design/EditorialPalette.h"
#include "design/SymbolIcon.h"
#include "env/AppEnvironment.h"
#include "library/preview/CardImageLoader.h"
#include "sheets/CardDetailSheet.h"
#include "sheets/SheetPieces.h"

#include <QFontMetricsF>
#include <QPainter>

namespace qm::sheets {

using design::EditorialColor;

namespace {

// Scales to the largest size that keeps the proportions, enlarging small images too, and centres
// it. A 200x400 image in a 300x300 area becomes 150x300, 75 from the left. An empty image or area
// gives an empty rectangle.
QRectF fitted(const QSizeF& image, const QRectF& area) {
  if (image.isEmpty() || area.isEmpty()) return {};
  const QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatio);
  return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                size.height());
}

}  // namespace

CardImagePanel::CardImagePanel(CardDetailSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("imagePanel"));
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  spinner_ = new design::AccentSpinner(20, this);
  spinner_->hide();
  refresh();
  connect(&sheet_, &CardDetailSheet::stateChanged, this, &CardImagePanel::refresh);
}

void CardImagePanel::refresh() {
  const auto& state = sheet_.state();
  const std::optional<QUrl> url = state.apiCard ? state.apiCard->imageNormalURL : std::nullopt;
  // Only a changed address starts a load, so frequent state changes cost nothing. The old picture
  // is dropped at once, and imageUrl_ is set first because the load's callback compares against
  // it.
  if (url != imageUrl_) {
    imageUrl_ = url;
    catalogueImage_ = {};
    if (url) loadCatalogueImage(*url);
  }

  Shown next;
  // A failed catalogue image falls through to the capture, just like a card without an address.
  // While the details still load the spinner waits, as an address may yet come.
  if (imageUrl_ && remote_ != Remote::failed) {
    next = remote_ == Remote::loaded ? Shown::catalogueImage : Shown::spinner;
  } else if (!imageUrl_ && state.loadingDetails) {
    next = Shown::spinner;
  } else {
    loadCaptureIfNeeded();
    if (!capture_)
      next = Shown::spinner;
    else if (capture_->kind == Capture::Kind::image)
      next = Shown::capture;
    else if (capture_->kind == Capture::Kind::unreadable)
      next = Shown::captureUnreadable;
    else
      next = Shown::noImage;
  }
  spinner_->setVisible(next == Shown::spinner);
  const bool changedShown = next != shown_;
  shown_ = next;
  update();
  if (changedShown) emit shownChanged(shown_);
}

void CardImagePanel::loadCatalogueImage(const QUrl& url) {
  // Set before the load starts, so that an immediate answer is not overwritten.
  remote_ = Remote::loading;
  library::CardImageLoader::of(sheet_.env()).load(url, this, [this, url](std::optional<QImage> image) {
    if (url != imageUrl_) return;  // another printing's picture is wanted by now
    remote_ = image ? Remote::loaded : Remote::failed;
    catalogueImage_ = image.value_or(QImage());
    refresh();
  });
}

void CardImagePanel::loadCaptureIfNeeded() {
  const std::optional<QString>& path = sheet_.row().thumbnailPath;
  if (captureKey_ && *captureKey_ == path) return;
  // Remembered before the read begins: both callbacks end in refresh, which comes back here, and
  // without the early return above each finished read would start another.
  captureKey_ = path;
  capture_.reset();
  // The job gets its own copies of the path and the folder, so it does not reach into the sheet
  // while it runs.
  app::runAsync(
      this, captureGeneration_.next(),
      [path, folder = sheet_.env().cardStore()->thumbnailsDir()] { return readCapture(path, folder); },
      [this](Capture capture) {
        capture_ = std::move(capture);
        refresh();
      },
      [this](const app::Failure&) {
        // A failed read counts as an unreadable capture; with capture_ left empty the spinner
        // would never end.
        capture_ = Capture{Capture::Kind::unreadable, {}};
        refresh();
      });
}

void CardImagePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the spinner, so it is sized and centred by hand.
  spinner_->resize(spinner_->sizeHint());
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void CardImagePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = rect();
  painter.fillRect(area, design::editorialColor(EditorialColor::Surface, this));
  switch (shown_) {
    case Shown::catalogueImage:
      painter.drawImage(fitted(catalogueImage_.size(), area), catalogueImage_);
      break;
    case Shown::capture:
    case Shown::captureUnreadable:
      paintCapture(painter, area);
      break;
    case Shown::noImage:
      paintPlaceholder(painter, area, QStringLiteral("No image"));
      break;
    case Shown::spinner:
      break;
  }
  painter.setPen(QPen(design::editorialColor(EditorialColor::Rule, this), 1));
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1-wide line on pixel centres, inside the widget's edge.
  painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
}

// The capture above its caption, the pair centred in the area, 6 apart.
void CardImagePanel::paintCapture(QPainter& painter, const QRectF& area) {
  const QFont font = captionFont(9, 2);
  const QFontMetricsF fm(font);
  const QString caption = QStringLiteral("CAPTURED AT SCAN TIME");
  const double captionHeight = fm.height();
  // Leaves a margin of 8 and room for the caption with its gap. For a 300x400 area and a caption
  // 12 high, the image gets 284x366.
  const QRectF imageArea = area.adjusted(8, 8, -8, -8 - captionHeight - 6);
  QRectF drawn;
  if (shown_ == Shown::capture) {
    drawn = fitted(capture_->image.size(), imageArea);
    painter.drawImage(drawn, capture_->image);
  } else {
    // The placeholder counts as filling the whole image area, so the caption lands at its foot.
    drawn = imageArea;
    paintPlaceholder(painter, imageArea, QStringLiteral("Capture unreadable"));
  }
  painter.setFont(font);
  painter.setPen(design::editorialColor(EditorialColor::InkTertiary, this));
  const QRectF captionRect(area.left(), drawn.bottom() + 6, area.width(), captionHeight);
  painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignTop, caption);
}

void CardImagePanel::paintPlaceholder(QPainter& painter, const QRectF& area, const QString& caption) {
  const QColor ink = design::editorialColor(EditorialColor::InkTertiary, this);
  const QFont font = captionFont(9, 2);
  const QFontMetricsF fm(font);
  // Symbol 28, gap 8, then the text; 14 and 36 below follow from these. With text 12 high the
  // total is 48, so around a centre at 200 the symbol starts at 176 and the text at 212.
  const double total = 28 + 8 + fm.height();
  const double top = area.center().y() - total / 2;
  const QPixmap symbol = design::symbolPixmap(QStringLiteral("photo"), ink, 28, devicePixelRatioF());
  painter.drawPixmap(QPointF(area.center().x() - 14, top), symbol);
  painter.setFont(font);
  painter.setPen(ink);
  painter.drawText(QRectF(area.left(), top + 36, area.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   caption.toUpper());
}

}  // namespace qm::sheets
