#pragma once

#include <QWidget>

#include "app/help/HelpPages.h"

namespace qm::app {

// Turns a page's elements into widgets: a leading-aligned column, 18 between elements.
QWidget* buildHelpPage(const HelpPage& page, QWidget* parent = nullptr);

}  // namespace qm::app
