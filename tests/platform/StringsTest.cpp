/*
 * Tests the string helpers. Substring and Pos use one-based positions. Trim strips blanks and
 * control characters, and UpperCase handles ASCII and Cyrillic. StrToInt and StrToFloat throw
 * EConvertError, quoting the text, for any input that is not wholly a number, and StrToFloat reads
 * the decimal separator from FormatSettings.
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Strings.h"

namespace {

TEST(Substring, CountsFromOneAndStaysInsideTheText) {
  struct Case {
    const char* text;
    int index, count;
    const char* expected;
  };
  const Case cases[] = {
      {"scott/tiger@db", 1, 5, "scott"},
      {"scott/tiger@db", 7, 5, "tiger"},
      {"abc", 2, 100, "bc"},  // count beyond the end is cut
      {"abc", 3, 1, "c"},     // last position
      {"abc", 4, 1, ""},      // index past the end
      {"abc", 0, 2, ""},      // index below 1
      {"abc", -5, 2, ""},
      {"abc", 1, -1, ""},  // negative count
      {"abc", 1, 0, ""},
      {"", 1, 1, ""},
  };
  // Substring never throws: a range outside the text gives the part that lies inside it, or ""
  // when no part does.
  for (const Case& c : cases) {
    EXPECT_EQ(Substring(c.text, c.index, c.count), c.expected)
        << c.text << " " << c.index << " " << c.count;
  }
}

TEST(Pos, IsOneBasedAndZeroWhenAbsent) {
  // The '/' is the sixth character of the text, so the result is 6.
  EXPECT_EQ(Pos('/', "scott/tiger"), 6);
  EXPECT_EQ(Pos('s', "scott"), 1);
  EXPECT_EQ(Pos('@', "scott/tiger"), 0);
  EXPECT_EQ(Pos('.', ""), 0);
}

TEST(Trim, RemovesBlanksAndControlCharactersOnBothSides) {
  EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
  // The string is built with an explicit length of 5 so that the leading zero byte is part of the
  // input.
  EXPECT_EQ(Trim(std::string("\0\x01x\x1f ", 5)), "x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  // Bytes above 0x7F are text (CP866 letters, UTF-8 sequences), never trimmed.
  EXPECT_EQ(Trim("\xa0\xe0 "), "\xa0\xe0");
}

TEST(UpperCase, MapsAsciiAndCyrillicAndKeepsInvalidBytes) {
  EXPECT_EQ(UpperCase("clients"), "CLIENTS");
  EXPECT_EQ(UpperCase("клиенты_ёж"), "КЛИЕНТЫ_ЁЖ");
  // "ß" has no single uppercase letter and is left as it is, while "é" becomes "É".
  EXPECT_EQ(UpperCase("Straße café"), "STRAßE CAFÉ");
  EXPECT_EQ(UpperCase("a\xff\xa0z"), "A\xff\xa0Z");  // stray bytes pass through
  EXPECT_EQ(UpperCase("123-_."), "123-_.");
}

TEST(StrToInt, ReadsThirtyTwoBitDecimalsOnly) {
  EXPECT_EQ(StrToInt("1000"), 1000);
  EXPECT_EQ(StrToInt("-17"), -17);
  EXPECT_EQ(StrToInt("+5"), 5);
  EXPECT_EQ(StrToInt("  42"), 42);
  EXPECT_EQ(StrToInt("2147483647"), 2147483647);
  // Writing -2147483647 - 1 keeps the literal within the range of int.
  EXPECT_EQ(StrToInt("-2147483648"), -2147483647 - 1);
  // A trailing blank is rejected even though leading blanks are accepted, and hexadecimal is
  // rejected too.
  for (const char* bad : {"", " ", "-", "12a", "1 ", "1.0", "2147483648", "-2147483649",
                          "99999999999999999999", "0x10"}) {
    EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
  }
}

TEST(StrToFloat, ReadsDecimalsWithTheProcessSeparator) {
  EXPECT_DOUBLE_EQ(StrToFloat("12.25"), 12.25);
  EXPECT_DOUBLE_EQ(StrToFloat(" -0.5 "), -0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("7"), 7.0);
  EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("5."), 5.0);
  EXPECT_DOUBLE_EQ(StrToFloat("1.5e3"), 1500.0);
  EXPECT_DOUBLE_EQ(StrToFloat("1E-2"), 0.01);
  // 1e-400 lies below the smallest double and reads as 0, while "1e400" lies above the largest and
  // throws.
  EXPECT_EQ(StrToFloat("1e-400"), 0.0);  // underflow is a tiny number, not an error
  for (const char* bad : {"", "   ", ".", "-", "1,5", "1.2.3", "inf", "nan", "0x1p3", "1e", "1e+",
                          "1e400", "12 3", "**********"}) {
    EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
  }
  // The separator is global state; it is set back to '.' on the last line so that later tests are
  // not affected.
  FormatSettings().DecimalSeparator = ',';
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_THROW(StrToFloat("1.5"), EConvertError);
  FormatSettings().DecimalSeparator = '.';
}

}  // namespace
