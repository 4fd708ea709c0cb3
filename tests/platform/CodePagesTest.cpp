// Code pages by name, their conversion tables and the UTF-8 pass-through.
#include <gtest/gtest.h>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"

namespace {

TEST(CodePages, ConvertTheRussianPages) {
  // "Привет" and "ёЁ" in CP866 and CP1251, and CP1251's one undefined byte.
  EXPECT_EQ(TCodePage::Cp866().ToUtf8("\x8f\xe0\xa8\xa2\xa5\xe2"), "Привет");
  EXPECT_EQ(TCodePage::Cp866().ToUtf8("\xf1\xf0"), "ёЁ");
  EXPECT_EQ(TCodePage::Cp866().ToUtf8("\xb0\xc9\xff"), "░╔\u00a0");
  EXPECT_EQ(TCodePage::Cp1251().ToUtf8("\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет");
  EXPECT_EQ(TCodePage::Cp1251().ToUtf8("\xb8\xa8\xb9"), "ёЁ№");
  EXPECT_EQ(TCodePage::Cp1251().ToUtf8("a\x98z"), "a?z");
  EXPECT_EQ(TCodePage::Cp866().ToUtf8(std::string("a\0\x8f", 3)), std::string("a\0П", 4));
  EXPECT_EQ(TCodePage::Cp1251().ToUtf8(""), "");
}

TEST(CodePages, NamesOfCpgFilesAndUsersFindTheSamePage) {
  struct Case {
    const char* name;
    const char* canonical;
  };
  const std::vector<Case> cases = {
      {"866", "CP866"},
      {"OEM 866", "CP866"},
      {"cp866", "CP866"},
      {"IBM866", "CP866"},
      {"ANSI 1251", "CP1251"},
      {"windows-1251", "CP1251"},
      {" 1251\r\n", "CP1251"},
      {"UTF-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"65001", "UTF-8"},
      {"koi8-r", "KOI8-R"},
      {"20866", "KOI8-R"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"88591", "ISO-8859-1"},
      {"latin1", "ISO-8859-1"},
      {"iso8859_5", "ISO-8859-5"},
      {"28595", "ISO-8859-5"},
      {"1252", "CP1252"},
      {"cp437", "CP437"},
      {"850", "CP850"},
      {"852", "CP852"},
      {"1250", "CP1250"},
  };
  for (const Case& c : cases) {
    const std::optional<TCodePage> page = TCodePage::Find(c.name);
    ASSERT_TRUE(page.has_value()) << c.name;
    EXPECT_EQ(page->Name(), c.canonical) << c.name;
    EXPECT_TRUE(*page == TCodePage::ByName(c.canonical)) << c.name;
  }
  for (const char* unknown : {"", "no-such-page", "OEM", "CP1251//TRANSLIT", "99999"}) {
    EXPECT_FALSE(TCodePage::Find(unknown).has_value()) << unknown;
  }
  EXPECT_THROW(TCodePage::ByName("no-such-page"), Exception);
}

TEST(CodePages, SingleBytePagesConvertEveryByteToOneCharacterLikeIconv) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::vector<std::pair<const char*, std::string>> samples = {
      {"CP1252", "M\xfcller caf\xe9 \x80"},
      {"CP437", "M\x81ller caf\x82"},
      {"CP850", "M\x81ller \xb5"},
      {"CP852", "\xa5\x88\xa4"},
      {"CP1250", "\xb9\xb3\xbf"},
      {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4"},
      {"ISO-8859-5", "\xbf\xe0\xd8\xd2\xd5\xe2"},
      {"ISO-8859-1", "\xe9\xe8"},
  };
  const std::vector<std::string> expected = {"Müller café €", "Müller café", "Müller Á", "ąłĄ",
                                             "ąłż",           "Привет",      "Привет",   "éè"};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const TCodePage page = TCodePage::ByName(samples[i].first);
    EXPECT_TRUE(page.IsSingleByte()) << samples[i].first;
    EXPECT_EQ(page.ToUtf8(samples[i].second), expected[i]) << samples[i].first;
    const std::string out = page.ToUtf8(all);
    std::size_t characters = 0;
    for (char c : out) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size()) << samples[i].first;
  }
}

TEST(CodePages, Utf8IsPassedThroughAndInvalidBytesAreMarked) {
  const TCodePage utf8 = TCodePage::Utf8();
  EXPECT_TRUE(utf8.IsUtf8());
  EXPECT_FALSE(utf8.IsSingleByte());
  EXPECT_EQ(utf8.ToUtf8("Иванов Пётр €"), "Иванов Пётр €");
  // A lone continuation byte, an overlong form, a surrogate and a sequence cut short.
  EXPECT_EQ(utf8.ToUtf8("a\x80z"), "a?z");
  EXPECT_EQ(utf8.ToUtf8("\xc0\xaf"), "??");
  EXPECT_EQ(utf8.ToUtf8("\xed\xa0\x80"), "???");
  EXPECT_EQ(utf8.ToUtf8("\xd0\x98\xd0"), "И?");
  EXPECT_EQ(DecodeUtf8("\xd0\x98\xff"), U"И\uFFFD");
}

TEST(CodePages, MultiBytePagesGoThroughIconv) {
  const TCodePage gbk = TCodePage::ByName("GBK");
  EXPECT_FALSE(gbk.IsSingleByte());
  EXPECT_EQ(gbk.ToUtf8("\xc4\xe3\xba\xc3 ok"), "你好 ok");
  EXPECT_EQ(gbk.ToUtf8("a\xc4"), "a?");
}

TEST(OemToChar, ConvertsUpToTheZeroByte) {
  const char buffer[] = "\x88\xa2\xa0\xad\xae\xa2\0\x8f";
  EXPECT_EQ(OemToChar(buffer), "Иванов");
}

}  // namespace
