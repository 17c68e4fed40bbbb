/*
 * Keeps the fixed texts of the help topics in one table and serves them through small accessors.
 * The enum value of a topic is its index in that table, so raw name, title, symbol and subtitle
 * all come from the same row. Going back from a raw name to a topic is a search over
 * kAllHelpTopics.
 */
#include "app/help/HelpTopic.h"

namespace qm::app {

namespace {

struct TopicTexts {
  const char* raw;
  const char* title;
  const char* symbol;
  const char* subtitle;
};

const TopicTexts& texts(HelpTopic topic) {
  // Rows must stand in the order of the HelpTopic enumerators, since the lookup indexes by value:
  // decks is 5 and takes the sixth row. A row too few still compiles and leaves null pointers at
  // the end.
  static const std::array<TopicTexts, 10> table = {{
      {"gettingStarted", "Getting Started", "sparkles", "Set up Quiremark and scan your first card."},
      {"scanning", "Scanning Cards", "viewfinder", "Get the most out of the camera and recognition."},
      {"library", "The Library", "books.vertical", "Browse, sort, and edit every card you own."},
      {"filters", "Filters & Search", "line.3.horizontal.decrease.circle",
       "Find cards by color, type, location, or rarity."},
      {"locations", "Locations", "shippingbox", "Group cards into named bins, drawers, or decks."},
      {"decks", "Decks", "rectangle.stack",
       "Import decks, see what you own, push the rest into the library."},
      {"stats", "Stats", "chart.bar.fill",
       "Visualize your collection by color, type, rarity, set, and value."},
      {"settings", "Settings & Theme", "gearshape", "Camera, theme, and Scryfall data refresh."},
      {"shortcuts", "Keyboard Shortcuts", "keyboard", "Keys to move around faster."},
      {"troubleshooting", "Troubleshooting", "stethoscope", "Common issues and the fastest fixes."},
  }};
  return table[static_cast<size_t>(topic)];
}

}  // namespace

QString helpTopicRawValue(HelpTopic topic) { return QString::fromUtf8(texts(topic).raw); }

std::optional<HelpTopic> helpTopicFromRawValue(const QString& raw) {
  for (const HelpTopic topic : kAllHelpTopics) {
    if (raw == QLatin1String(texts(topic).raw)) return topic;
  }
  return std::nullopt;
}

QString helpTopicTitle(HelpTopic topic) { return QString::fromUtf8(texts(topic).title); }
QString helpTopicSymbol(HelpTopic topic) { return QString::fromUtf8(texts(topic).symbol); }
QString helpTopicSubtitle(HelpTopic topic) { return QString::fromUtf8(texts(topic).subtitle); }

}  // namespace qm::app
