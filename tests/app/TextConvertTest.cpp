/*
 * Table-driven checks that TextToInt and TextToFloat give the parsed value for well-formed text
 * and the caller's default for anything else.
 */
#include <gtest/gtest.h>

#include "base/TextConvert.h"

namespace korvane {
namespace {

TEST(TextConvert, IntegersOrTheDefault) {
  struct Case {
    const char* text;
    int expected;
  };
  // Surrounding blanks and a leading sign are accepted. Empty text, a fraction, trailing junk, hex
  // and 2147483648 (one past the int maximum) all give the default 99.
  for (const Case c : {Case{"12", 12}, Case{" -7 ", -7}, Case{"+3", 3}, Case{"", 99},
                       Case{"1.5", 99}, Case{"12a", 99}, Case{"- 1", 99}, Case{"2147483647", 2147483647},
                       Case{"2147483648", 99}, Case{"0x10", 99}})
    EXPECT_EQ(TextToInt(c.text, 99), c.expected) << '"' << c.text << '"';
}

TEST(TextConvert, NumbersOrTheDefault) {
  struct Case {
    const char* text;
    double expected;
  };
  // A comma is taken as the decimal mark, as "-0,25" shows. "inf", "nan" and a second point fall
  // back to -1.
  for (const Case c : {Case{"1.5", 1.5}, Case{"-0,25", -0.25}, Case{" 3 ", 3.0}, Case{"1e2", 100.0},
                       Case{"abc", -1.0}, Case{"", -1.0}, Case{"1.5.2", -1.0}, Case{"inf", -1.0},
                       Case{"nan", -1.0}})
    EXPECT_DOUBLE_EQ(TextToFloat(c.text, -1.0), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace korvane
