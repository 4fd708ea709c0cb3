// Every field type of files written by python3-dbf (Visual FoxPro, FoxPro 2, dBASE III,
// Clipper; see tests/data/make_fixtures.sh) read and converted as a load sends it, compared
// with what python3-dbfread reads from the same files (tests/data/types.expected.tsv).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "dbf/Dbf.h"
#include "loader/FieldRead.h"
#include "loader/Structure.h"

namespace {

std::string TypesFile(const std::string& name) {
  return std::string(MIROTAB_TEST_DATA) + "/../" + name;
}

std::string DateText(TDateTime d, bool withTime) {
  int y = 0, m = 0, day = 0, h = 0, mi = 0, s = 0, ms = 0;
  DecodeDate(d, y, m, day);
  DecodeTime(d, h, mi, s, ms);
  char text[32];
  if (withTime) {
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", day, m, y, h, mi, s);
  } else {
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, m, y);
  }
  return text;
}

// What a load sends for field i of the current record, in the form of the expectations.
std::string Sent(int i, const TCodePage& codePage, std::string& memo) {
  const TDbfFieldInfo& info = *dbf_field_info(i);
  const TColumnType column =
      MapFieldType(info.Type, std::to_string(info.Length), std::to_string(info.Decimals));
  TLoadField field;
  field.Index = i;
  field.Name = info.Name;
  // The memos of these files are longer than a VARCHAR2 column holds: the structure read
  // gives them CLOB columns, which take the whole text.
  field.TypeWord = info.Type == 'M' ? kLongTextTypeWord : column.Type;
  field.Letter = info.Type;
  const TFieldRead v = ReadFieldValue(field, codePage, memo);
  if (v.NotLoaded) return "<NOT LOADED>";
  if (v.Kind == TValueKind::Null) return "<NULL>";
  if (v.Kind == TValueKind::Failed) return "<FAILED " + v.Text + ">";
  if (field.TypeWord == "NUMBER") return v.Number.Decimal;
  if (field.TypeWord == "DATE") return DateText(v.Date, info.Type == 'T');
  return v.Text;
}

TEST(FieldTypes, EveryValueAsPythonDbfreadReadsIt) {
  std::ifstream in(TypesFile("types.expected.tsv"));
  ASSERT_TRUE(in) << "missing expectations";
  // file -> record -> field -> value
  std::map<std::string, std::map<int, std::map<std::string, std::string>>> expected;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string file, record, field, value;
    std::getline(fields, file, '\t');
    std::getline(fields, record, '\t');
    std::getline(fields, field, '\t');
    std::getline(fields, value);
    expected[file][std::stoi(record)][field] = value;
  }
  ASSERT_EQ(expected.size(), 5u);
  int compared = 0;
  for (const auto& [file, records] : expected) {
    SCOPED_TRACE(file);
    ASSERT_EQ(dbf_open(TypesFile(file)), 0);
    EXPECT_EQ(dbf_memo_problem(), "");
    const TCodePage codePage = file == "types_vfp.dbf" ? TCodePage::Cp1251() : TCodePage::Cp866();
    std::string memo;
    int record = 0;
    for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
      ++record;
      for (int i = 0; i < dbf_field_count(); ++i) {
        const std::string name = dbf_field_info(i)->Name;
        const auto at = records.at(record).find(name);
        ASSERT_NE(at, records.at(record).end()) << name;
        std::string want = at->second;
        const char type = dbf_field_info(i)->Type;
        if (want != "<NULL>" && (type == 'N' || type == 'F' || type == 'B' || type == 'Y')) {
          want = CanonicalDecimal(want).value_or("<bad expectation " + want + ">");
        }
        EXPECT_EQ(Sent(i, codePage, memo), want) << "record " << record << ", " << name;
        ++compared;
      }
    }
    EXPECT_EQ(record, static_cast<int>(records.size()));
    dbf_close();
  }
  EXPECT_GT(compared, 60);
}

}  // namespace
