/*
 * Tests the layer between the DBF reader and the window state. MapFieldType turns a DBF type
 * letter, length and decimals into a target column type. MapStructure parses the reader's listing
 * lines into five parallel lists, a record count and proposed values for two edit fields.
 * TableNameFromPath derives the table name from a file path. ReadOpenTableStructure applies these
 * to the table the reader holds and refuses more than 255 fields; StructureMemoLines renders the
 * lines for display in a chosen code page.
 */
#include <gtest/gtest.h>

#include "dbf/Dbf.h"
#include "loader/Structure.h"
#include "tests/support/DbfWriter.h"

using testsupport::DbfWriter;
using testsupport::TempDir;

namespace {

TEST(MapFieldType, FollowsTheTypeTable) {
  struct Case {
    char letter;
    const char *length, *decimals;
    TColumnType expected;
  };
  const Case cases[] = {
      {'C', "254", "0", {"VARCHAR2", "254", "0"}},
      {'N', "12", "2", {"NUMBER", "12", "2"}},
      {'F', "20", "5", {"NUMBER", "38", "0"}},
      {'B', "8", "4", {"NUMBER", "38", "0"}},
      {'D', "8", "0", {"DATE", "8", "0"}},
      {'C', "0", "0", {"VARCHAR2", "1", "0"}},
      {'C', "300", "0", {"VARCHAR2", "300", "0"}},
      {'C', "5000", "0", {"VARCHAR2", "4000", "0"}},
      {'V', "20", "0", {"VARCHAR2", "20", "0"}},
      {'N', "40", "0", {"NUMBER", "", ""}},
      {'O', "8", "0", {"NUMBER", "38", "0"}},
      {'I', "4", "0", {"NUMBER", "10", "0"}},
      {'+', "4", "0", {"NUMBER", "10", "0"}},
      {'Y', "8", "4", {"NUMBER", "19", "4"}},
      {'T', "8", "0", {"DATE", "8", "0"}},
      {'@', "8", "0", {"DATE", "8", "0"}},
      {'L', "1", "0", {"VARCHAR2", "1", "0"}},
      // A memo column is sized to the longest memo once the file is read.
      {'M', "10", "0", {"VARCHAR2", "1", "0"}},
      {'G', "10", "0", {"BLOB", "10", "0"}},
      {'Q', "10", "0", {"BLOB", "10", "0"}},
      // Any other letter keeps its text.
      {'X', "7", "0", {"VARCHAR2", "7", "0"}},
      {'c', "5", "0", {"VARCHAR2", "5", "0"}},  // letters compare exactly
      {'n', "5", "2", {"VARCHAR2", "5", "2"}},
      {'d', "8", "0", {"VARCHAR2", "8", "0"}},
  };
  for (const Case& c : cases) {
    // Length and decimals go in as text, as they appear in the listing, and come back as text.
    const TColumnType got = MapFieldType(c.letter, c.length, c.decimals);
    EXPECT_EQ(got.Type, c.expected.Type) << c.letter;
    EXPECT_EQ(got.Length, c.expected.Length) << c.letter;
    EXPECT_EQ(got.Decimals, c.expected.Decimals) << c.letter;
  }
}

TEST(MapStructure, FillsTheFiveParallelListsFromTheListing) {
  // Lines in the reader's listing format: the position in six columns, the name in twenty, then
  // the type letter, length and decimals separated by blanks. Position 3 is skipped on purpose, so
  // the lists follow the lines and not the numbers.
  TStringList listing;
  listing.Add("1     NAME                C 254 0");
  listing.Add("2     SUMMA               N 12 2");
  listing.Add("4     RATE                F 20 5");
  listing.Add("5     BORN                D 8 0");
  listing.Add("6     ACTIVE              L 1 0");
  listing.Add("7     NOTE                M 10 0");
  TWindowState state;
  state.TableName = "CLIENTS";
  state.FieldNames.Add("stale");  // a previous read is replaced, not extended
  const TStructureResult result = MapStructure(listing, 42, state);

  // StructureLines keeps the listing verbatim, while the other lists hold one entry per line.
  EXPECT_EQ(state.StructureLines.Items(), listing.Items());
  EXPECT_EQ(state.FieldNames.Items(),
            (std::vector<std::string>{"NAME", "SUMMA", "RATE", "BORN", "ACTIVE", "NOTE"}));
  EXPECT_EQ(state.FieldTypes.Items(), (std::vector<std::string>{"VARCHAR2", "NUMBER", "NUMBER",
                                                                "DATE", "VARCHAR2", "VARCHAR2"}));
  // The lengths pass through MapFieldType: F 20 becomes 38, L 1 stays 1 and M 10 becomes 1.
  EXPECT_EQ(state.FieldLengths.Items(),
            (std::vector<std::string>{"254", "12", "38", "8", "1", "1"}));
  EXPECT_EQ(state.FieldDecimals.Items(), (std::vector<std::string>{"0", "2", "0", "0", "0", "0"}));
  EXPECT_EQ(state.RecordCount, 42);
  // The count line is the table name with ".DBF", two blanks, the count and the word for records.
  EXPECT_EQ(result.CountLine, "В файле CLIENTS.DBF  42 записей!");
  EXPECT_FALSE(result.FieldLimitExceeded);
}

TEST(MapStructure, ProposesTheCountAndAPortionOfAtMost1000) {
  struct Case {
    std::uint32_t count;
    const char *edit3, *edit4;
  };
  // Edit3 is the count clamped to the 32-bit signed maximum, so 4294967295 gives 2147483647. Edit4
  // is the smaller of that and 1000, so 1001 gives 1000 and 999 gives 999.
  const Case cases[] = {
      {0, "0", "0"},
      {1, "1", "1"},
      {999, "999", "999"},
      {1000, "1000", "1000"},
      {1001, "1001", "1000"},
      {2147483647u, "2147483647", "1000"},
      // A count beyond the signed range stays positive.
      {4294967295u, "2147483647", "1000"},
  };
  for (const Case& c : cases) {
    TWindowState state;
    state.TableName = "T";
    // An empty listing is enough here, since these values come from the count alone.
    const TStructureResult result = MapStructure(TStringList(), c.count, state);
    EXPECT_EQ(result.Edit3, c.edit3) << c.count;
    EXPECT_EQ(result.Edit4, c.edit4) << c.count;
    EXPECT_EQ(result.CountLine, std::string("В файле T.DBF  ") + c.edit3 + " записей!");
  }
}

TEST(TableNameFromPath, TakesTheNameBeforeItsFirstDotInUpperCase) {
  // The name runs from the last slash to the first dot after it and is upper-cased, Cyrillic
  // included. "a.b.dbf" gives "A", a leading dot gives an empty name, and a dot only in the
  // directory ("/data.dir/noext") also gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"/data/clients.dbf", "CLIENTS"},
      {"/data/a.b.dbf", "A"},
      {"/data.dir/noext", ""},
      {"clients.DBF", "CLIENTS"},
      {"/home/user/клиенты.dbf", "КЛИЕНТЫ"},
      {"/data/.hidden.dbf", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(TableNameFromPath(path), name) << path;
}

// ReadOpenTableStructure leaves the table open when it accepts it, so TearDown closes the reader
// after every test.
class StructureRead : public ::testing::Test {
 protected:
  void TearDown() override { dbf_close(); }
  TempDir dir_;
};

TEST_F(StructureRead, AcceptsUpTo255FieldsAndKeepsTheTableOpen) {
  const std::string path = dir_.File("wide.dbf");
  // 255 fields is the largest count that is accepted; the one empty record gives dbf_goto(0) a
  // live record to find.
  DbfWriter().ManyFields(255).Record({}).Write(path);
  ASSERT_EQ(dbf_open(path), 0);
  TWindowState state;
  state.TableName = "WIDE";
  const TStructureResult result = ReadOpenTableStructure(state);
  EXPECT_FALSE(result.FieldLimitExceeded);
  EXPECT_EQ(state.FieldNames.Count(), 255);
  EXPECT_EQ(dbf_goto(0), 0);  // still open for the load
}

TEST_F(StructureRead, Refuses256FieldsClosesTheTableButKeepsTheLists) {
  const std::string path = dir_.File("wider.dbf");
  // Two records, so the count line can be checked even though the table is refused.
  DbfWriter().ManyFields(256).Record({}).Record({}).Write(path);
  ASSERT_EQ(dbf_open(path), 0);
  TWindowState state;
  state.TableName = "WIDER";
  const TStructureResult result = ReadOpenTableStructure(state);
  EXPECT_TRUE(result.FieldLimitExceeded);
  EXPECT_EQ(state.FieldNames.Count(), 256);
  // All 256 names stay in the lists, the last one at index 255.
  EXPECT_EQ(state.FieldNames[255], "F256");
  EXPECT_EQ(result.Edit3, "2");
  EXPECT_EQ(result.CountLine, "В файле WIDER.DBF  2 записей!");
  // A record count of 0 shows the reader no longer holds the table.
  EXPECT_EQ(dbf_record_count(), 0u);  // closed
}

TEST_F(StructureRead, MemoLinesShowStoredNamesInTheChosenCodePage) {
  const std::string path = dir_.File("names.dbf");
  // "СУММА" stored as CP866 and as CP1251 bytes.
  DbfWriter()
      .Field("\x91\x93\x8c\x8c\x80", 'N', 10, 2)
      .Field("\xd1\xd3\xcc\xcc\xc0", 'C', 5)
      .Write(path);
  ASSERT_EQ(dbf_open(path), 0);
  TWindowState state;
  // "names.dbf" gives the table name "NAMES", which the count line below carries as NAMES.DBF.
  state.TableName = TableNameFromPath(path);
  const TStructureResult result = ReadOpenTableStructure(state);
  // The lists keep the stored bytes: the reader finds fields by them.
  EXPECT_EQ(state.FieldNames[0], "\x91\x93\x8c\x8c\x80");
  // The conversion happens only in the display lines: the CP866 name reads correctly with Cp866
  // and the CP1251 name with Cp1251, and after the field lines comes the count line.
  const std::vector<std::string> dos = StructureMemoLines(state, result, TCodePage::Cp866);
  EXPECT_EQ(dos[0], "1     СУММА               N 10 2");
  const std::vector<std::string> win = StructureMemoLines(state, result, TCodePage::Cp1251);
  EXPECT_EQ(win[1], "2     СУММА               C 5 0");
  EXPECT_EQ(win[2], "В файле NAMES.DBF  0 записей!");
}

}  // namespace
