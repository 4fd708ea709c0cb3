#include <gtest/gtest.h>

#include "platform/CodePages.h"

namespace {

TEST(ToUtf8, ConvertsCp866) {
  // "Привет" and "ёЁ" as stored by DOS programs.
  EXPECT_EQ(ToUtf8("\x8f\xe0\xa8\xa2\xa5\xe2", TCodePage::Cp866), "Привет");
  EXPECT_EQ(ToUtf8("\xf1\xf0", TCodePage::Cp866), "ёЁ");
  // Pseudographics and the no-break space at the top of the page.
  EXPECT_EQ(ToUtf8("\xb0\xc9\xff", TCodePage::Cp866), "░╔\u00a0");
}

TEST(ToUtf8, ConvertsCp1251AndMarksItsOneUndefinedByte) {
  EXPECT_EQ(ToUtf8("\xcf\xf0\xe8\xe2\xe5\xf2", TCodePage::Cp1251), "Привет");
  EXPECT_EQ(ToUtf8("\xb8\xa8\xb9", TCodePage::Cp1251), "ёЁ№");
  EXPECT_EQ(ToUtf8("a\x98z", TCodePage::Cp1251), "a?z");
}

TEST(ToUtf8, KeepsAsciiAndZeroBytes) {
  EXPECT_EQ(ToUtf8("plain text 123", TCodePage::Cp866), "plain text 123");
  EXPECT_EQ(ToUtf8(std::string("a\0\x8f", 3), TCodePage::Cp866), std::string("a\0П", 4));
  EXPECT_EQ(ToUtf8("", TCodePage::Cp1251), "");
}

TEST(ToUtf8, EveryByteOfBothPagesGivesOneCharacter) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  for (TCodePage page : {TCodePage::Cp866, TCodePage::Cp1251}) {
    const std::string out = ToUtf8(all, page);
    std::size_t characters = 0;
    for (char c : out) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size());
  }
}

TEST(OemToChar, ConvertsUpToTheZeroByte) {
  const char buffer[] = "\x88\xa2\xa0\xad\xae\xa2\0\x8f";
  EXPECT_EQ(OemToChar(buffer), "Иванов");
}

}  // namespace
