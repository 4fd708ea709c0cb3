// The reader against DBF files written by other programs (see tests/data/make_fixtures.sh).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbf/Dbf.h"

namespace {

std::string DataFile(const char* name) {
  return std::string(MIROTAB_TEST_DATA_DIR) + "/" + name;
}

// Returns the reader's listing of the open table as a plain vector, ready for size checks.
std::vector<std::string> Listing() {
  TStringList list;
  dbf_list_structure(list);
  return list.Items();
}

// Each live record as the values of the given fields joined with "|".
std::vector<std::string> Records(const std::vector<std::string>& fields) {
  std::vector<std::string> rows;
  // dbf_goto(0) starts at the first live record and dbf_next returns nonzero at the end, so
  // deleted records never appear.
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
    std::string row;
    for (const std::string& f : fields) {
      // 256 bytes is longer than any field in these fixtures, so every value comes back whole and
      // terminated.
      char buffer[256];
      EXPECT_EQ(dbf_get_field(f, buffer, sizeof buffer), 0) << f;
      row += (row.empty() ? "" : "|") + std::string(buffer);
    }
    rows.push_back(row);
  }
  return rows;
}

// The reader holds one table behind free functions, so each test closes it.
class ForeignFiles : public ::testing::Test {
 protected:
  void TearDown() override { dbf_close(); }
};

TEST_F(ForeignFiles, PythonDbaseIiiWithADeletedRecord) {
  ASSERT_EQ(dbf_open(DataFile("py_db3_cp866.dbf")), 0);
  // The header counts 4 records including the deleted one, while the walk below returns 3.
  EXPECT_EQ(dbf_record_count(), 4u);
  EXPECT_EQ(Listing().size(), 6u);
  // CP866 bytes as stored: "Иванов Иван", "Петров Пётр", "Сидорова Анна".
  EXPECT_EQ(
      Records({"NAME", "SUMMA", "BORN", "ACTIVE"}),
      (std::vector<std::string>{
          "\x88\xa2\xa0\xad\xae\xa2 \x88\xa2\xa0\xad              |     1234.50|19700503|T",
          "\x8f\xa5\xe2\xe0\xae\xa2 \x8f\xf1\xe2\xe0              |        0.25|        |F",
          "\x91\xa8\xa4\xae\xe0\xae\xa2\xa0 \x80\xad\xad\xa0            |      -17.75|20080815|T",
      }));
}

TEST_F(ForeignFiles, VisualFoxProWithBackLinkArea) {
  ASSERT_EQ(dbf_open(DataFile("py_vfp.dbf")), 0);
  // Three records in the header but only two in the walk, so one of them is deleted.
  EXPECT_EQ(dbf_record_count(), 3u);
  EXPECT_EQ(Listing().size(), 7u);
  EXPECT_EQ(Records({"CODE", "PRICE", "WHEN"}),
            (std::vector<std::string>{"B-2       |    22.125|        ",
                                      "C-3       |     0.000|19991231"}));
  // B is a little-endian IEEE double in 8 raw bytes.
  ASSERT_EQ(dbf_goto(1), 0);
  // Eight bytes for the field plus one for the terminator the reader appends.
  char raw[9];
  ASSERT_EQ(dbf_get_field("RATE", raw, sizeof raw), 0);
  double rate = 0;
  std::memcpy(&rate, raw, sizeof rate);
  EXPECT_EQ(rate, 0.5);
}

TEST_F(ForeignFiles, GdalDbaseIii) {
  ASSERT_EQ(dbf_open(DataFile("ogr_cp866.dbf")), 0);
  EXPECT_EQ(Records({"NAME", "QTY"}),
            (std::vector<std::string>{"\x88\xa2\xa0\xad\xae\xa2              |    3",
                                      "\x8f\xa5\xe2\xe0\xae\xa2              |   10"}));
}

TEST_F(ForeignFiles, GdalCyrillicFieldNamesAreFoundByTheirStoredBytes) {
  ASSERT_EQ(dbf_open(DataFile("ogr_names_cp866.dbf")), 0);
  // "ФАМИЛИЯ" and "СУММА" in CP866.
  EXPECT_EQ(Records({"\x94\x80\x8c\x88\x8b\x88\x9f", "\x91\x93\x8c\x8c\x80"}),
            (std::vector<std::string>{"\x88\xa2\xa0\xad\xae\xa2              |     12.50"}));
}

}  // namespace
