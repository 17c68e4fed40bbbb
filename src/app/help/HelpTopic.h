#pragma once

#include <QString>

#include <array>
#include <optional>

namespace qm::app {

// The ten topics of the help window, in sidebar order.
enum class HelpTopic {
  gettingStarted,
  scanning,
  library,
  filters,
  locations,
  decks,
  stats,
  settings,
  shortcuts,
  troubleshooting,
};

inline constexpr std::array<HelpTopic, 10> kAllHelpTopics = {
    HelpTopic::gettingStarted, HelpTopic::scanning,        HelpTopic::library, HelpTopic::filters,
    HelpTopic::locations,      HelpTopic::decks,           HelpTopic::stats,   HelpTopic::settings,
    HelpTopic::shortcuts,      HelpTopic::troubleshooting,
};

// The case name, which is also how a topic is named from outside.
QString helpTopicRawValue(HelpTopic topic);
// Exactly one of the ten raw values (case-sensitive, whole text) gives a topic.
std::optional<HelpTopic> helpTopicFromRawValue(const QString& raw);

QString helpTopicTitle(HelpTopic topic);
// The symbol shown beside the title in the sidebar.
QString helpTopicSymbol(HelpTopic topic);
QString helpTopicSubtitle(HelpTopic topic);

}  // namespace qm::app
