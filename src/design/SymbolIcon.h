#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "design/EditorialPalette.h"

namespace qm::design {

// Our own small set of line icons, named after the platform symbols the screens ask for
// ("viewfinder", "books.vertical", "xmark", ...). Drawn from bundled SVGs in any colour.

// Whether an icon of that name is bundled.
bool hasSymbol(const QString& name);
QStringList symbolNames();

// The icon drawn in a fixed colour. An unknown name gives a null pixmap / icon.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color);

// The icon drawn in an Editorial colour resolved against the application palette each time
// it is painted, so it follows theme changes.
QIcon symbolIcon(const QString& name, EditorialColor color = EditorialColor::InkSecondary);

}  // namespace qm::design
