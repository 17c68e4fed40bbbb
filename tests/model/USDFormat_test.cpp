#include "model/USDFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qm {
namespace {

TEST(USDFormatTexts, CompactForms) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {12.5, "$12.50"},
      {999.99, "$999.99"},
      {0.0, "$0.00"},
      {-5.0, "$-5.00"},
      {-12345.0, "$-12345.00"},  // the thresholds test the signed value
      {0.125, "$0.12"},          // exact tie goes to the even digit
      {1000.0, "$1,000.00"},
      {1234.5, "$1,234.50"},
      {1234.565, "$1,234.56"},  // currency form rounds the decimal text, half to even
      {9999.994, "$9,999.99"},
      {9999.995, "$10,000.00"},
      {10000.0, "$10K"},
      {12345.0, "$12K"},
      {12500.0, "$12K"},
      {13500.0, "$14K"},
      {999500.0, "$1000K"},
      {999999.0, "$1000K"},
      {1000000.0, "$1.00M"},
      {1234567.0, "$1.23M"},
      {std::numeric_limits<double>::quiet_NaN(), "$nan"},
      {std::numeric_limits<double>::infinity(), "$infM"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(USDFormat::compact(c.amount), QString::fromLatin1(c.text)) << c.amount;
}

TEST(USDFormatTexts, ExactForm) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {{0.0, "$0.00"},     {1234567.891, "$1234567.89"},
               {-0.004, "$-0.00"}, {2.675, "$2.67"},  // 2.675 is just below in binary
               {0.375, "$0.38"},   {1e6, "$1000000.00"}};
  for (const auto& c : cases) EXPECT_EQ(USDFormat::exact(c.amount), QString::fromLatin1(c.text)) << c.amount;
}

// The suite runs a second time with LC_ALL=de_DE.UTF-8; make sure that run really has a
// comma-decimal C library locale, or the texts above would prove nothing.
TEST(ProcessLocale, CommaLocaleIsInEffectWhenAsked) {
  const char* asked = std::getenv("LC_ALL");
  if (!asked || std::strncmp(asked, "de_DE", 5) != 0) GTEST_SKIP() << "runs under LC_ALL=de_DE.UTF-8";
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

}  // namespace
}  // namespace qm
