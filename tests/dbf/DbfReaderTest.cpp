/*
 * Tests the DBF reader, which holds one table at a time behind free functions. The tested calls
 * open a file through a replaceable open function that is retried, list the fields, walk live
 * records with dbf_goto and dbf_next, and copy fields by their exact stored names. Most tests
 * write a table with DbfWriter into a temporary directory and open it by path. The fixture closes
 * the reader and restores the default open function after every test, so no state carries over. A
 * damaged header is refused with -2, EINVAL and a reason text, after which nothing stays held and
 * every later call answers with an error code.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/Dbf.h"
#include "tests/support/DbfWriter.h"

using testsupport::DbfWriter;
using testsupport::TempDir;

namespace {

class DbfReader : public ::testing::Test {
 protected:
  // Passing nullptr restores the default open function, so the failing functions of
  // TriesTenTimesToOpen cannot reach other tests.
  void TearDown() override {
    dbf_close();
    dbf_set_open_function(nullptr);
  }

  // The default name means later Open calls in a test overwrite the same file; the result is
  // dbf_open's return code.
  int Open(const DbfWriter& writer, const std::string& name = "t.dbf") {
    const std::string path = dir_.File(name);
    writer.Write(path);
    return dbf_open(path);
  }

  static std::vector<std::string> Listing() {
    TStringList list;
    dbf_list_structure(list);
    return list.Items();
  }

  // The field copied with a destination one byte longer than name's field.
  static std::string Field(const std::string& name) {
    // 300 bytes is longer than any field in these tables (254 at most), so values come back
    // terminated; "<no field>" stands for a return of -1.
    char buffer[300];
    if (dbf_get_field(name, buffer, sizeof buffer) != 0) return "<no field>";
    return buffer;
  }

  // Values of one field for every live record, walked with dbf_goto(0) and dbf_next.
  static std::vector<std::string> Walk(const std::string& name) {
    std::vector<std::string> values;
    for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) values.push_back(Field(name));
    return values;
  }

  static DbfWriter People() {
    DbfWriter w;
    // The record length is 1 + 10 + 12 + 8 = 31, the number the refusal messages below quote.
    w.Field("NAME", 'C', 10).Field("SUMMA", 'N', 12, 2).Field("BORN", 'D', 8);
    return w;
  }

  TempDir dir_;
};

TEST_F(DbfReader, ListsEachFieldInFixedColumns) {
  DbfWriter w = People();
  w.Field("FLAG", 'L', 1).Field("NOTE", 'M', 10).Field("ABCDEFGHIJK", 'C', 254);
  ASSERT_EQ(Open(w), 0);
  // Names up to 11 characters fit the 20-column name area, so every type letter stands in column
  // 27.
  EXPECT_EQ(Listing(), (std::vector<std::string>{
                           "1     NAME                C 10 0",
                           "2     SUMMA               N 12 2",
                           "3     BORN                D 8 0",
                           "4     FLAG                L 1 0",
                           "5     NOTE                M 10 0",
                           "6     ABCDEFGHIJK         C 254 0",
                       }));
}

TEST_F(DbfReader, PadsPositionsToSixColumnsUpTo1024Fields) {
  // 1024 is the largest descriptor count accepted; 1025 is refused below.
  ASSERT_EQ(Open(DbfWriter().ManyFields(1024)), 0);
  const std::vector<std::string> lines = Listing();
  ASSERT_EQ(lines.size(), 1024u);
  const std::pair<int, const char*> expected[] = {
      {9, "9     F9"},     {10, "10    F10"},     {99, "99    F99"},     {100, "100   F100"},
      {999, "999   F999"}, {1000, "1000  F1000"}, {1024, "1024  F1024"},
  };
  for (const auto& [number, start] : expected) {
    const std::string& line = lines[static_cast<std::size_t>(number) - 1];
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    // substr(26) starts at column 27 whatever the width of the position.
    EXPECT_EQ(line.substr(26), "C 1 0") << line;  // the type letter in column 27
  }
}

TEST_F(DbfReader, HeaderLengthDecidesTheNumberOfDescriptors) {
  // 32 + 32 * n + 1 gives n; 65 gives one.
  ASSERT_EQ(Open(DbfWriter().ManyFields(3)), 0);
  EXPECT_EQ(Listing().size(), 3u);
  // 65 = 32 + 32 + 1, so one descriptor.
  ASSERT_EQ(Open(DbfWriter().Field("ONLY", 'C', 5).HeaderLength(65)), 0);
  EXPECT_EQ(Listing(), std::vector<std::string>{"1     ONLY                C 5 0"});
  // A header that announces no descriptors holds a table without fields.
  ASSERT_EQ(Open(DbfWriter().HeaderLength(33).RecordLength(1)), 0);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(DbfReader, BackLinkAreaIsNeitherListedNorShiftsTheFields) {
  // Both an empty back-link area and one holding a path leave the field count and the values
  // unchanged.
  for (const std::string& backLink : {std::string(), std::string("..\\data\\sales.dbc")}) {
    DbfWriter w = People();
    w.BackLink(backLink).Record({"Ann", "12.50", "20080815"}).Record({"Bob", "-1", ""});
    ASSERT_EQ(Open(w), 0) << backLink;
    EXPECT_EQ(Listing().size(), 3u) << backLink;
    // Bob's empty date reads as eight blanks, and names are padded to 10.
    EXPECT_EQ(Walk("BORN"), (std::vector<std::string>{"20080815", "        "}));
    EXPECT_EQ(Walk("NAME"), (std::vector<std::string>{"Ann       ", "Bob       "}));
  }
}

TEST_F(DbfReader, DescriptorsWithEmptyOrOddNamesKeepTheirFields) {
  DbfWriter w;
  // An empty name and a name starting with a zero byte are listed blank but keep their place, so
  // later fields keep their indexes.
  w.Field("A", 'C', 2).Field("", 'C', 3).Field(std::string("\0XY", 3), 'C', 2);
  w.Field("B\x01\"C", 'N', 4);
  w.Record({"aa", "xyz", "qq", "1234"});
  ASSERT_EQ(Open(w), 0);
  EXPECT_EQ(Listing(), (std::vector<std::string>{
                           "1     A                   C 2 0", "2                         C 3 0",
                           "3                         C 2 0", "4     B\"C                 N 4 0"}));
  ASSERT_EQ(dbf_field_count(), 4);
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(dbf_field(1), "xyz");
  EXPECT_EQ(dbf_field(2), "qq");
  EXPECT_EQ(dbf_field(3), "1234");
  // The listing drops the 0x01 byte, but the stored name keeps it.
  EXPECT_EQ(dbf_field_info(3)->Name, "B\x01\"C");
}

TEST_F(DbfReader, NamesStoredWithBlanksKeepColumn27AndAreFound) {
  DbfWriter w;
  // The listing trims blanks around names. Lookup matches the stored name as it is or without its
  // blanks, while a lookup name with extra blanks is not trimmed ("TEXT " fails below).
  w.Field("AB   ", 'N', 3).Field(" CD", 'C', 2).Record({"7", "zz"});
  ASSERT_EQ(Open(w), 0);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"1     AB                  N 3 0",
                                                 "2     CD                  C 2 0"}));
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(Field("AB"), "  7");
  EXPECT_EQ(Field("AB   "), "  7");
  EXPECT_EQ(Field("CD"), "zz");
}

TEST_F(DbfReader, GotoCountsLiveRecordsOnly) {
  DbfWriter w = People();
  // The second Record argument marks a record deleted, here the first and the third ones. dbf_goto
  // counts live records only, so 0, 1 and 2 give first, second and third.
  w.Record({"gone"}, true).Record({"first"}).Record({"gone2"}, true).Record({"second"});
  w.Record({"third"});
  ASSERT_EQ(Open(w), 0);
  EXPECT_EQ(dbf_record_count(), 5u);  // deleted records are counted
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(Field("NAME"), "first     ");
  ASSERT_EQ(dbf_goto(2), 0);
  EXPECT_EQ(Field("NAME"), "third     ");
  ASSERT_EQ(dbf_goto(1), 0);
  EXPECT_EQ(Field("NAME"), "second    ");
  EXPECT_EQ(dbf_next(), 0);
  EXPECT_EQ(Field("NAME"), "third     ");
  // -2 marks the end of the data.
  EXPECT_EQ(dbf_next(), -2);
  // Five records counted but three live: position 3 is beyond the data.
  EXPECT_EQ(dbf_goto(3), -2);
}

TEST_F(DbfReader, GotoRefusesPositionsOutsideTheCountAndKeepsTheRecord) {
  DbfWriter w = People();
  w.Record({"one"}).Record({"two"});
  ASSERT_EQ(Open(w), 0);
  ASSERT_EQ(dbf_goto(1), 0);
  // A position outside 0 up to the record count is refused with -1 and the current record stays; 2
  // equals the count here. Compare dbf_goto(3) above, which lies inside the count of 5 but has no
  // live record and gives -2.
  for (int n : {2, -1, 1 << 30}) EXPECT_EQ(dbf_goto(n), -1) << n;
  EXPECT_EQ(Field("NAME"), "two       ");
  EXPECT_EQ(dbf_next(), -2);

  // A table without records has count 0, so even position 0 is outside it.
  ASSERT_EQ(Open(People()), 0);
  EXPECT_EQ(dbf_record_count(), 0u);
  EXPECT_EQ(dbf_goto(0), -1);
}

TEST_F(DbfReader, EndOfDataWithDeletedRecords) {
  DbfWriter allDeleted = People();
  allDeleted.Record({"x"}, true).Record({"y"}, true);
  ASSERT_EQ(Open(allDeleted), 0);
  // Position 0 lies inside the count of 2, but with no live record the answer is -2 rather than
  // -1.
  EXPECT_EQ(dbf_goto(0), -2);

  // A deleted record last, with no end-of-file marker behind it.
  DbfWriter w = People();
  w.Record({"live"}).Record({"dead"}, true).EofMarker(false);
  ASSERT_EQ(Open(w), 0);
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(dbf_next(), -2);
  // A second dbf_next after the end still gives -2, so the deleted last record is never returned.
  EXPECT_EQ(dbf_next(), -2);
}

// Record numbers count deleted records, as DBF viewers show them; the raw bytes are the
// record as stored, deletion flag first.
TEST_F(DbfReader, RecordNumbersCountDeletedRecords) {
  DbfWriter w = People();
  w.Record({"a"}).Record({"b"}, true).Record({"c"}, true).Record({"d"});
  ASSERT_EQ(Open(w), 0);
  // Before any positioning the number is 0 and there are no record bytes.
  EXPECT_EQ(dbf_record_number(), 0u);
  EXPECT_TRUE(dbf_record_bytes().empty());
  ASSERT_EQ(dbf_goto(1), 0);
  // Live position 1 is the fourth physical record, counted from 1.
  EXPECT_EQ(dbf_record_number(), 4u);
  // 31 bytes, the whole record length: the blank deletion flag, then "d" padded to 10.
  EXPECT_EQ(dbf_record_bytes().size(), 31u);
  EXPECT_EQ(dbf_record_bytes().substr(0, 11), " d         ");
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(dbf_record_number(), 1u);
  ASSERT_EQ(dbf_next(), 0);
  EXPECT_EQ(dbf_record_number(), 4u);
  EXPECT_EQ(dbf_next(), -2);
  // Running past the end resets the record number to 0.
  EXPECT_EQ(dbf_record_number(), 0u);
}

TEST_F(DbfReader, NextRightAfterOpenReadsTheFirstLiveRecord) {
  DbfWriter w = People();
  w.BackLink().Record({"dead"}, true).Record({"alive"});
  ASSERT_EQ(Open(w), 0);
  // dbf_next without a prior dbf_goto starts at the first live record and skips the deleted one
  // before it.
  ASSERT_EQ(dbf_next(), 0);
  EXPECT_EQ(Field("NAME"), "alive     ");
}

TEST_F(DbfReader, RecordCountBeyondTheFileEndsTheWalkWithoutReadingPastIt) {
  DbfWriter w = People();
  // The header claims 1000000 records while the file holds two, so the walk ends where the data
  // ends.
  w.Record({"one"}).Record({"two"}).RecordCount(1000000);
  ASSERT_EQ(Open(w), 0);
  EXPECT_EQ(dbf_record_count(), 1000000u);
  EXPECT_EQ(Walk("NAME"), (std::vector<std::string>{"one       ", "two       "}));
  // 999999 lies inside the claimed count, so the answer is -2 rather than -1.
  EXPECT_EQ(dbf_goto(999999), -2);
  // The largest count the header can hold.
  ASSERT_EQ(Open(People().Record({"one"}).RecordCount(0xFFFFFFFFu)), 0);
  EXPECT_EQ(Walk("NAME").size(), 1u);
  // 0x7FFFFFFF is the largest int and lies inside the count 0xFFFFFFFF, so it too gives -2.
  EXPECT_EQ(dbf_goto(0x7FFFFFFF), -2);
}

TEST_F(DbfReader, RecordsBehindTheCountAreNotRecordsOfTheTable) {
  DbfWriter w = People();
  // The count of 2 ends the walk although a third record follows with no end-of-file marker.
  w.Record({"one"}).Record({"two"}).Record({"stray"}).RecordCount(2).EofMarker(false);
  ASSERT_EQ(Open(w), 0);
  EXPECT_EQ(Walk("NAME"), (std::vector<std::string>{"one       ", "two       "}));
}

TEST_F(DbfReader, GetFieldCopiesByExactNameAndCutsToTheDestination) {
  DbfWriter w;
  w.Field("TEXT", 'C', 10).Field("N", 'N', 3).Record({"0123456789", "42"});
  ASSERT_EQ(Open(w), 0);
  ASSERT_EQ(dbf_goto(0), 0);

  char dst[16];
  std::memset(dst, '#', sizeof dst);
  // 11 bytes is the field plus one, so all 10 bytes are copied and terminated, and the byte after
  // is left alone.
  ASSERT_EQ(dbf_get_field("TEXT", dst, 11), 0);
  EXPECT_EQ(std::string(dst, 12), std::string("0123456789\0#", 12));

  std::memset(dst, '#', sizeof dst);
  // 8 bytes is shorter than the 10-byte field, so exactly 8 bytes are written and dst[8] keeps
  // '#'.
  ASSERT_EQ(dbf_get_field("TEXT", dst, 8), 0);
  EXPECT_EQ(std::string(dst, 9), "01234567#");  // cut, no terminator of its own

  std::memset(dst, '#', sizeof dst);
  ASSERT_EQ(dbf_get_field("N", dst, 16), 0);
  // The numeric field comes back right-aligned as stored, " 42".
  EXPECT_EQ(std::string(dst, 4), std::string(" 42\0", 4));

  std::memset(dst, '#', sizeof dst);
  // Names compare byte for byte: another case, a prefix, an extra blank, an empty name and an
  // unknown name all give -1 and write nothing.
  for (const char* name : {"text", "Text", "TEX", "TEXT ", "", "MISSING"}) {
    EXPECT_EQ(dbf_get_field(name, dst, sizeof dst), -1) << name;
  }
  EXPECT_EQ(std::string(dst, sizeof dst), std::string(sizeof dst, '#'));  // untouched
}

TEST_F(DbfReader, ElevenByteNamesWithoutZeroByteAreWholeNames) {
  DbfWriter w;
  // The 11-byte name fills the descriptor's name area with no zero byte, and all 11 bytes count as
  // the name.
  w.Field("ABCDEFGHIJK", 'C', 2).Record({"ok"});
  ASSERT_EQ(Open(w), 0);
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(Field("ABCDEFGHIJK"), "ok");
  EXPECT_EQ(Field("ABCDEFGHIJ"), "<no field>");
}

TEST_F(DbfReader, RefusesFilesItCannotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // the reader's own words for it
  };
  // People with one record; the cases below are cut from these bytes or built with changed header
  // values.
  const std::string good = People().Record({"x"}).Bytes();
  std::vector<Case> cases = {
      {"empty file", "", "заголовок файла короче 32 байт"},
      {"header shorter than 32 bytes", good.substr(0, 31), "заголовок файла короче 32 байт"},
      {"descriptor cut short", good.substr(0, 32 + 32 + 20),
       "длина заголовка 129 выходит за конец файла"},
      {"header length past the end", DbfWriter(People()).HeaderLength(4000).Bytes(),
       "длина заголовка 4000 выходит за конец файла"},
      {"header length 32", DbfWriter(People()).HeaderLength(32).Bytes(),
       "длина заголовка 32 не оставляет места для описаний полей"},
      {"header length 0", DbfWriter(People()).HeaderLength(0).Bytes(),
       "длина заголовка 0 не оставляет места для описаний полей"},
      {"record length 0", DbfWriter(People()).RecordLength(0).Bytes(),
       "длина записи 0 меньше суммы длин полей 31"},
      {"record length without the deletion flag", DbfWriter(People()).RecordLength(30).Bytes(),
       "длина записи 30 меньше суммы длин полей 31"},
      {"1025 descriptors", DbfWriter().ManyFields(1025).Bytes(), "описаний полей больше 1024"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File("bad.dbf");
    std::ofstream(path, std::ios::binary) << c.bytes;
    // Each refusal gives -2 with EINVAL and the reason text.
    EXPECT_EQ(dbf_open(path), -2) << c.what;
    EXPECT_EQ(dbf_last_error(), EINVAL) << c.what;
    EXPECT_EQ(dbf_last_error_text(), c.reason) << c.what;
    // Nothing stays held.
    EXPECT_EQ(dbf_record_count(), 0u) << c.what;
    EXPECT_TRUE(Listing().empty()) << c.what;
    EXPECT_EQ(dbf_goto(0), -1) << c.what;
    // The same bytes are refused from memory as well.
    EXPECT_EQ(dbf_open_memory(c.bytes), -2) << c.what;
  }
  // A longer record than the fields need is readable; the rest of it is ignored.
  ASSERT_EQ(Open(DbfWriter(People()).RecordLength(40).RawRecord(std::string(40, ' '))), 0);
  EXPECT_EQ(dbf_goto(0), 0);
}

TEST_F(DbfReader, MissingFileGivesTheSystemError) {
  EXPECT_EQ(dbf_open(dir_.File("missing.dbf")), -2);
  EXPECT_EQ(dbf_last_error(), ENOENT);
  EXPECT_EQ(dbf_last_error_text(), std::strerror(ENOENT));
  EXPECT_EQ(dbf_open(dir_.Path()), -2);  // a directory opens but cannot be read
  EXPECT_EQ(dbf_last_error(), EISDIR);
  EXPECT_EQ(dbf_last_error_text(), std::strerror(EISDIR));
  People().Write(dir_.File("ok.dbf"));
  EXPECT_EQ(dbf_open(dir_.File("ok.dbf")), 0);
  // A successful open clears the previous error text.
  EXPECT_EQ(dbf_last_error_text(), "");
}

// Kept at namespace scope so the open functions below need no captures.
int g_attempts = 0;

TEST_F(DbfReader, TriesTenTimesToOpen) {
  People().Write(dir_.File("t.dbf"));
  g_attempts = 0;
  // An open that always fails with EACCES is tried exactly 10 times, then -2 is returned with that
  // errno.
  dbf_set_open_function([](const char*) {
    ++g_attempts;
    errno = EACCES;
    return -1;
  });
  EXPECT_EQ(dbf_open(dir_.File("t.dbf")), -2);
  EXPECT_EQ(g_attempts, 10);
  EXPECT_EQ(dbf_last_error(), EACCES);

  g_attempts = 0;
  // Two EBUSY failures, then a real open, so the third attempt succeeds and the error is 0.
  dbf_set_open_function([](const char* path) {
    if (++g_attempts < 3) {
      errno = EBUSY;
      return -1;
    }
    return ::open(path, O_RDONLY);
  });
  EXPECT_EQ(dbf_open(dir_.File("t.dbf")), 0);
  EXPECT_EQ(g_attempts, 3);
  EXPECT_EQ(dbf_last_error(), 0);
}

// Counts entries under /proc/self/fd. The directory's own descriptor and its "." and ".." entries
// are in every count, so comparing two counts stays exact.
int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(DbfReader, OpeningAgainReleasesThePreviousTable) {
  DbfWriter first;
  first.Field("FIRST", 'C', 3).Record({"one"});
  DbfWriter second;
  second.Field("SECOND", 'N', 2).Record({"2"}).Record({"3"});
  first.Write(dir_.File("first.dbf"));
  second.Write(dir_.File("second.dbf"));

  // TearDown of the previous test closed the reader, so this is the baseline with no table held.
  const int before = OpenDescriptors();
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(dbf_open(dir_.File("first.dbf")), 0);
    ASSERT_EQ(dbf_open(dir_.File("second.dbf")), 0);
  }
  // After 100 opens a single descriptor remains, the one of second.dbf.
  EXPECT_EQ(OpenDescriptors(), before + 1);  // only the table now held
  EXPECT_EQ(Listing(), std::vector<std::string>{"1     SECOND              N 2 0"});
  EXPECT_EQ(dbf_record_count(), 2u);
  ASSERT_EQ(dbf_goto(0), 0);
  // The first table's field is gone along with it.
  EXPECT_EQ(Field("FIRST"), "<no field>");
  EXPECT_EQ(Field("SECOND"), " 2");

  // A failed open leaves nothing held either.
  EXPECT_EQ(dbf_open(dir_.File("missing.dbf")), -2);
  EXPECT_EQ(dbf_record_count(), 0u);
  // Back to the baseline.
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(DbfReader, ClosedReaderAnswersSafely) {
  ASSERT_EQ(Open(People().Record({"x"})), 0);
  dbf_close();
  // Closing twice is allowed.
  dbf_close();
  char dst[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(dbf_record_count(), 0u);
  // A closed reader answers with codes: dbf_goto gives -1, dbf_next gives -2 and dbf_get_field
  // gives -1 without touching dst.
  EXPECT_EQ(dbf_goto(0), -1);
  EXPECT_EQ(dbf_next(), -2);
  EXPECT_EQ(dbf_get_field("NAME", dst, sizeof dst), -1);
  EXPECT_EQ(dst[0], '#');
  EXPECT_TRUE(Listing().empty());
}

TEST_F(DbfReader, WalksManyRecordsAcrossReadChunks) {
  // Record length 37 does not divide the read-ahead size, so records straddle chunks.
  DbfWriter w;
  // The record length is 1 + 8 + 28 = 37.
  w.Field("ID", 'N', 8).Field("PAD", 'C', 28);
  const int total = 6000;
  // Every record with i % 7 == 3 is deleted, 857 of the 6000, which leaves 5143 live records.
  for (int i = 0; i < total; ++i) w.Record({std::to_string(i), "p"}, i % 7 == 3);
  ASSERT_EQ(Open(w), 0);
  std::vector<int> live;
  for (int i = 0; i < total; ++i) {
    if (i % 7 != 3) live.push_back(i);
  }
  std::size_t seen = 0;
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next(), ++seen) {
    // The check keeps live[seen] inside the vector should the walk return extra records.
    ASSERT_LT(seen, live.size());
    ASSERT_EQ(std::stoi(Field("ID")), live[seen]);
  }
  EXPECT_EQ(seen, live.size());
  // Jumps forward and back, up to 5141, near the last live record.
  for (int n : {4000, 17, 5141}) {
    ASSERT_EQ(dbf_goto(n), 0);
    EXPECT_EQ(std::stoi(Field("ID")), live[static_cast<std::size_t>(n)]);
  }
}

TEST_F(DbfReader, PositioningSeesRecordsChangedSinceTheLastRead) {
  DbfWriter w;
  w.Field("V", 'C', 3).Record({"old"}).Record({"two"});
  ASSERT_EQ(Open(w), 0);
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(Field("V"), "old");
  DbfWriter changed;
  changed.Field("V", 'C', 3).Record({"new"}).Record({"two"});
  {
    // Rewrite in place, so the open descriptor sees the new bytes.
    const std::string bytes = changed.Bytes();
    // An in|out stream does not truncate, so the same-length bytes overwrite the file in place.
    std::fstream f(dir_.File("t.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // dbf_goto rereads the file and shows the new value instead of the data read before.
  ASSERT_EQ(dbf_goto(0), 0);
  EXPECT_EQ(Field("V"), "new");
}

TEST_F(DbfReader, MemoryTablesReadLikeFiles) {
  DbfWriter w = People();
  w.BackLink().Record({"Ann", "1.5", "20080815"}).Record({"gone"}, true).Record({"Bob"});
  ASSERT_EQ(Open(w), 0);
  const std::vector<std::string> listing = Listing();
  const std::vector<std::string> names = Walk("NAME");
  // Opening the same bytes from memory must give the same listing and the same walk, back link and
  // deleted record included.
  ASSERT_EQ(dbf_open_memory(w.Bytes()), 0);
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(Walk("NAME"), names);
}

}  // namespace
