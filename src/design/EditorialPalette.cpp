/*
 * Turns an abstract colour name into a concrete colour in two steps: a palette is first judged
 * dark or light by its window colour, then the matching half of a fixed dark and light pair is
 * taken. The widget overloads funnel into the same two steps, so widgets and the application
 * palettes built here draw on one table. No state is kept; each call resolves afresh, which is why
 * a changed palette shows at the next lookup.
 */
#include "design/EditorialPalette.h"

#include <QGuiApplication>
#include <QWidget>

namespace qm::design {

namespace {

struct Variants {
  Rgb dark;
  Rgb light;
};

// Each pair is positional, dark first and light second, matching the field order of Variants;
// swapping them would compile and invert the themes.
Variants variants(EditorialColor color) {
  switch (color) {
    case EditorialColor::Paper:
      return {{0.046, 0.048, 0.054}, {0.985, 0.982, 0.972}};
    case EditorialColor::Surface:
      return {{0.085, 0.088, 0.098}, {0.945, 0.94, 0.925}};
    case EditorialColor::Rule:
      return {{0.18, 0.18, 0.20}, {0.84, 0.83, 0.81}};
    case EditorialColor::Ink:
      return {{0.97, 0.97, 0.97}, {0.08, 0.08, 0.10}};
    case EditorialColor::InkSecondary:
      return {{0.62, 0.62, 0.66}, {0.42, 0.42, 0.46}};
    case EditorialColor::InkTertiary:
      return {{0.36, 0.36, 0.40}, {0.66, 0.66, 0.70}};
    case EditorialColor::Accent:
      return {{0.98, 0.36, 0.13}, {0.83, 0.27, 0.08}};
  }
  // Reached only by a value outside the enumeration; both triples are then zero, which is black.
  return {};
}

}  // namespace

QColor editorialDynamicColor(Appearance appearance, Rgb dark, Rgb light) {
  const Rgb& c = appearance == Appearance::Dark ? dark : light;
  return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), 1.0f);
}

QColor editorialColor(EditorialColor color, Appearance appearance) {
  const Variants v = variants(color);
  return editorialDynamicColor(appearance, v.dark, v.light);
}

Appearance appearanceOf(const QPalette& palette) {
  return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

// A null widget falls back to the application palette.
Appearance appearanceOf(const QWidget* widget) {
  return appearanceOf(widget ? widget->palette() : QGuiApplication::palette());
}

QColor editorialColor(EditorialColor color, const QWidget* widget) {
  return editorialColor(color, appearanceOf(widget));
}

QPalette editorialPalette(Appearance appearance) {
  const auto c = [appearance](EditorialColor color) { return editorialColor(color, appearance); };
  const QColor paper = c(EditorialColor::Paper);
  const QColor surface = c(EditorialColor::Surface);
  const QColor rule = c(EditorialColor::Rule);
  const QColor ink = c(EditorialColor::Ink);
  const QColor tertiary = c(EditorialColor::InkTertiary);
  const QColor accent = c(EditorialColor::Accent);
  const bool dark = appearance == Appearance::Dark;

  QPalette p;
  p.setColor(QPalette::Window, paper);
  p.setColor(QPalette::WindowText, ink);
  // Base and AlternateBase trade places between the appearances: dark views sit on Surface with
  // Paper as the alternate, light views the other way round.
  p.setColor(QPalette::Base, dark ? surface : paper);
  p.setColor(QPalette::AlternateBase, dark ? paper : surface);
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::Button, surface);
  p.setColor(QPalette::ButtonText, ink);
  p.setColor(QPalette::BrightText, accent);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, dark ? ink : paper);
  p.setColor(QPalette::Link, accent);
  p.setColor(QPalette::LinkVisited, accent);
  p.setColor(QPalette::PlaceholderText, tertiary);
  p.setColor(QPalette::ToolTipBase, surface);
  p.setColor(QPalette::ToolTipText, ink);
  // Bevel roles: the Fusion style draws frames and handles from these.
  p.setColor(QPalette::Light, dark ? surface.lighter(130) : paper);
  p.setColor(QPalette::Midlight, dark ? surface.lighter(115) : surface);
  p.setColor(QPalette::Mid, rule);
  // The factor is a percentage: darker(130) divides the colour's brightness by 1.3, as
  // lighter(130) above multiplies it by 1.3.
  p.setColor(QPalette::Dark, dark ? rule.darker(130) : rule.darker(115));
  p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : rule.darker(150));
  // The calls above set a role for all colour groups at once, so these overrides for the disabled
  // group must come after them or they would be overwritten.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, tertiary);
  }
  p.setColor(QPalette::Disabled, QPalette::Highlight, rule);
  return p;
}

}  // namespace qm::design
