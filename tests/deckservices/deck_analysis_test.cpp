#include "decks/services/DeckAnalysis.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DeckAnalysis, Placeholder) { EXPECT_EQ(DeckAnalyzer::manaCurve({}).nonLandTotal, 0); }

}  // namespace
}  // namespace qm
