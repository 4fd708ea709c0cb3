// Finding the code page of a table's text: the hint sources and the check of a hint against
// the text.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf/Dbf.h"
#include "loader/CodePageDetect.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

// Characters below 0x80 are kept as they are. A character the page has no byte for is left out, so
// the result can be shorter than the text.
std::string In(const char* page, const std::string& utf8) {
  // The bytes of a UTF-8 text in a single-byte page, found by trying every byte.
  const TCodePage cp = TCodePage::ByName(page);
  std::string out;
  const std::u32string chars = DecodeUtf8(utf8);
  for (char32_t c : chars) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    for (int b = 0x80; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      if (DecodeUtf8(cp.ToUtf8(std::string_view(&byte, 1))) == std::u32string(1, c)) {
        out += byte;
        break;
      }
    }
  }
  return out;
}

// A hint as if read from the table header's language driver byte, with "byte" as its origin text.
TCodePageHint Hint(const char* page) {
  return {TCodePage::ByName(page), TCodePageSource::LanguageDriver, "byte"};
}

TEST(CodePageDetect, TheTextDecidesOrChecksTheHint) {
  struct Case {
    const char* name;
    std::optional<TCodePageHint> hint;
    std::vector<std::string> sample;
    const char* expected;
    TCodePageSource source;
  };
  using S = TCodePageSource;
  // The same four names in UTF-8 and in the two single-byte pages, so a sample can carry a label
  // its bytes do not match.
  const std::vector<std::string> russian = {"Иванов Пётр", "Москва", "Сидорова Анна", "Ёлкино"};
  std::vector<std::string> ru866, ru1251;
  for (const std::string& s : russian) {
    ru866.push_back(In("CP866", s));
    ru1251.push_back(In("CP1251", s));
  }
  // A hint is kept when the text fits it, even plain ASCII, one short word, a byte both pages
  // read, or pseudo-graphics lines. It is replaced, with Text as the source, when the text reads
  // as another page. With no hint the text decides, and plain ASCII falls to the default CP866.
  const std::vector<Case> cases = {
      {"three short records, no hint",
       std::nullopt,
       {In("CP1251", "Иван"), In("CP1251", "Пётр"), In("CP1251", "Юля")},
       "CP1251",
       S::Text},
      {"three short CP866 records, no hint",
       std::nullopt,
       {In("CP866", "Иван"), In("CP866", "Пётр"), In("CP866", "Юля")},
       "CP866",
       S::Text},
      {"plain ASCII keeps its label",
       Hint("CP1251"),
       {"Ivanov", "Moscow"},
       "CP1251",
       S::LanguageDriver},
      {"plain ASCII without a hint", std::nullopt, {"Ivanov"}, "CP866", S::Default},
      {"one short word keeps a right label",
       Hint("CP1251"),
       {In("CP1251", "Юля")},
       "CP1251",
       S::LanguageDriver},
      {"a byte that reads in both keeps the label",
       Hint("CP866"),
       {"\xE0"},
       "CP866",
       S::LanguageDriver},
      {"CP866 labelled CP1251", Hint("CP1251"), ru866, "CP866", S::Text},
      {"CP1251 labelled CP866", Hint("CP866"), ru1251, "CP1251", S::Text},
      {"UTF-8 labelled CP1251", Hint("CP1251"), russian, "UTF-8", S::Text},
      {"UTF-8 labelled CP866", Hint("CP866"), {"Пётр"}, "UTF-8", S::Text},
      {"UTF-8 without a hint", std::nullopt, russian, "UTF-8", S::Text},
      {"Latin text keeps CP1252",
       Hint("CP1252"),
       {In("CP1252", "Müller Café")},
       "CP1252",
       S::LanguageDriver},
      {"Latin text keeps CP437",
       Hint("CP437"),
       {In("CP437", "Müller Café")},
       "CP437",
       S::LanguageDriver},
      {"Latin text without a hint",
       std::nullopt,
       {In("CP1252", "Müller"), In("CP1252", "Noël")},
       "CP1252",
       S::Text},
      {"Russian text labelled CP1252", Hint("CP1252"), ru1251, "CP1251", S::Text},
      {"Polish text keeps CP1250",
       Hint("CP1250"),
       {In("CP1250", "Łódź Świętokrzyska")},
       "CP1250",
       S::LanguageDriver},
      {"frame lines keep a CP866 label",
       Hint("CP866"),
       {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
        In("CP866", "ООО Ромашка")},
       "CP866",
       S::LanguageDriver},
      {"a little pseudo-graphics keeps a CP866 label",
       Hint("CP866"),
       {"\xC9\xCD\xCD\xBB", "\xBA \xBA"},
       "CP866",
       S::LanguageDriver},
  };
  for (const Case& c : cases) {
    // On a mismatch the decision's origin and its first note are printed with the case name.
    const TCodePageDecision d = DecideCodePage(c.hint, c.sample);
    EXPECT_EQ(d.Page.Name(), c.expected)
        << c.name << ": " << d.Origin << (d.Notes.empty() ? "" : " / " + d.Notes[0]);
    EXPECT_EQ(d.Source, c.source) << c.name;
    // Overruling a hint is explained in the log.
    const bool overruled = c.hint && c.source == S::Text;
    const bool explained =
        !d.Notes.empty() && d.Notes[0].find("не согласуется") != std::string::npos;
    EXPECT_EQ(explained, overruled) << c.name;
  }
}

TEST(CodePageDetect, LanguageDriverBytes) {
  // Pairs of a header byte and the page it must name.
  const std::vector<std::pair<std::uint8_t, const char*>> known = {
      {0x26, "CP866"}, {0x65, "CP866"},  {0xC9, "CP1251"}, {0x01, "CP437"},
      {0x02, "CP850"}, {0x03, "CP1252"}, {0x64, "CP852"},  {0xC8, "CP1250"}};
  for (const auto& [ldid, name] : known) {
    ASSERT_TRUE(CodePageOfLanguageDriver(ldid).has_value()) << int(ldid);
    EXPECT_EQ(CodePageOfLanguageDriver(ldid)->Name(), name);
  }
  // 0x57 and 0x00 mean "unknown", not Latin-1.
  EXPECT_FALSE(CodePageOfLanguageDriver(0x57).has_value());
  EXPECT_FALSE(CodePageOfLanguageDriver(0x00).has_value());
}

TEST(CodePageDetect, OperatorChoices) {
  std::optional<TCodePage> page;
  // "auto" succeeds and leaves no page, so the choice is left to detection.
  EXPECT_TRUE(ParseCodePageChoice("auto", page));
  EXPECT_FALSE(page.has_value());
  // Short aliases and page names are accepted, in the mixed cases these inputs use.
  EXPECT_TRUE(ParseCodePageChoice("DOS", page));
  EXPECT_EQ(page->Name(), "CP866");
  EXPECT_TRUE(ParseCodePageChoice("win", page));
  EXPECT_EQ(page->Name(), "CP1251");
  EXPECT_TRUE(ParseCodePageChoice("koi8-r", page));
  EXPECT_EQ(page->Name(), "KOI8-R");
  // An empty or unknown choice returns false.
  EXPECT_FALSE(ParseCodePageChoice("", page));
  EXPECT_FALSE(ParseCodePageChoice("klingon", page));
}

TEST(CodePageDetect, CpgFilesBesideTheTable) {
  TempDir dir;
  // The table name has two dots, so a .cpg must match the whole stem "a.b".
  const std::string table = dir.File("a.b.dbf");
  EXPECT_EQ(FindCpgFile(table), "");
  // a.cpg belongs to a table named a.dbf and is not picked up.
  std::ofstream(dir.File("a.cpg")) << "866";  // another table's
  EXPECT_EQ(FindCpgFile(table), "");
  // The extension matches regardless of case, and the file's name is returned as it is on disk.
  std::ofstream(dir.File("a.b.CpG")) << "1251";
  EXPECT_EQ(FindCpgFile(table), dir.File("a.b.CpG"));

  // The .cpg names the page; an unknown or empty one is passed over for the header byte.
  DbfWriter w;
  w.Field("NAME", 'C', 10).Record({"Ivanov"});
  w.Write(table);
  struct Case {
    const char* cpg;
    const char* expected;
    TCodePageSource source;
    std::size_t notes;
  };
  // Surrounding spaces and a trailing CRLF are trimmed, and "ANSI 1251" is read as CP1251. An
  // empty .cpg falls to the default CP866 with no note; the unrecognised "OEM" falls to it with
  // one note. The record is plain ASCII, so the text does not decide.
  const std::vector<Case> cases = {{"ANSI 1251\r\n", "CP1251", TCodePageSource::CpgFile, 0},
                                   {" utf-8 ", "UTF-8", TCodePageSource::CpgFile, 0},
                                   {"", "CP866", TCodePageSource::Default, 0},
                                   {"OEM", "CP866", TCodePageSource::Default, 1}};
  for (const Case& c : cases) {
    // The file is truncated each time, so no text of the previous case remains.
    std::ofstream(dir.File("a.b.CpG"), std::ios::trunc) << c.cpg;
    // DetectCodePage is called while the table is open, and the table is closed before the next
    // case opens it again.
    ASSERT_EQ(dbf_open(table), 0);
    const TCodePageDecision d = DetectCodePage(table, std::nullopt);
    dbf_close();
    EXPECT_EQ(d.Page.Name(), c.expected) << c.cpg;
    EXPECT_EQ(d.Source, c.source) << c.cpg;
    EXPECT_EQ(d.Notes.size(), c.notes) << c.cpg;
  }
  // The operator's choice wins over the .cpg.
  ASSERT_EQ(dbf_open(table), 0);
  // A page given by the operator wins over the .cpg file still present, and the memo line records
  // that the user chose it.
  const TCodePageDecision d = DetectCodePage(table, TCodePage::Cp1251());
  dbf_close();
  EXPECT_EQ(d.Source, TCodePageSource::User);
  EXPECT_EQ(CodePageMemoLines(d),
            (std::vector<std::string>{"Кодировка файла: CP1251 (указана пользователем)"}));
}

}  // namespace
