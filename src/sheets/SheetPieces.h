#pragma once

#include "design/EditorialPalette.h"

#include <QString>
#include <QWidget>

class QFont;
class QFrame;
class QPushButton;

namespace qm::sheets {

// The sections' small shared pieces.

// A small accent spinner with an upper-cased title beside it, for a section that loads.
class LoadingRow : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingRow(const QString& title, QWidget* parent = nullptr);
};

// A hairline across the full width.
QWidget* hairline(QWidget* parent);

// Text in one Editorial colour for a widget whose children draw plain text in the widget's
// palette (mana text); kept in step with theme changes by the section that owns it.
void paintTextIn(QWidget* widget, design::EditorialColor color);

// A caption drawn upper-cased with tracking, in the small label style of the sheet.
QFont captionFont(double size, double tracking);

// A button that Return in a sheet never clicks: a dialog clicks an auto-default one while the
// focus is in a text field.
QPushButton* plainButton(const QString& text, QWidget* parent);

// A faint horizontal rule between a dialog's blocks.
QFrame* divider(QWidget* parent);

// `font` at `factor` times its size, bold or not.
QFont scaled(QFont font, double factor, bool bold = false);

}  // namespace qm::sheets
