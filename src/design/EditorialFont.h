#pragma once

#include <QFont>

namespace qm::design {

// The designs of the system font: the plain sans serif, its monospaced design, a serif and
// a rounded one (drawn with the plain face; no rounded face is installed).
enum class FontDesign { Default, Monospaced, Serif, Rounded };

// The weights the screens name, mapped onto the font's weights.
enum class FontWeight { Regular, Medium, Semibold, Bold, Heavy };

// A font at `size` device-independent pixels with `tracking` pixels of extra space between
// characters. Families: Inter, JetBrains Mono, Noto Serif, each with generic fallbacks.
QFont editorialFont(double size, FontWeight weight = FontWeight::Regular,
                    FontDesign design = FontDesign::Default, double tracking = 0);

}  // namespace qm::design
