// Table layouts of the various writers and the memo files beside them, read from memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/Dbf.h"
#include "tests/support/DbfWriter.h"

using testsupport::DbfWriter;

namespace {

class DbfLayouts : public ::testing::Test {
 protected:
  void TearDown() override { dbf_close(); }

  // The listing lines of the table now open.
  static std::vector<std::string> Listing() {
    TStringList list;
    dbf_list_structure(list);
    return list.Items();
  }
  // Every field of the first live record.
  static std::vector<std::string> FirstRecord() {
    std::vector<std::string> values;
    // With no live record the list stays empty; dbf_field reads by field index and not by name.
    if (dbf_goto(0) != 0) return values;
    for (int i = 0; i < dbf_field_count(); ++i) values.emplace_back(dbf_field(i));
    return values;
  }
};

// Little-endian, low byte first: 96 becomes the bytes 0x60 and 0x00.
void PutLe16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> 8 * i);
}
// Big-endian, high byte first, the byte order the FoxPro memo file header and block headers use
// below.
void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> 8 * (3 - i));
  }
}

TEST_F(DbfLayouts, CharacterLengthsOfTwoBytesWhenTheRecordSaysSo) {
  // C(300): 300 = 0x12C, the high byte in the decimals byte; the lengths then fill the record.
  DbfWriter w;
  // Length byte 0x2C with decimals byte 0x01 reads as 0x012C = 300. Only that reading fills a
  // record of 1 + 300 + 3 = 304 bytes, because 1 + 44 + 3 would give 48.
  w.Field("WIDE", 'C', 0x2C, 0x01).Field("N", 'N', 3);
  w.RecordLength(1 + 300 + 3).RawRecord(" " + std::string(299, 'a') + "z" + "123");
  ASSERT_EQ(dbf_open_memory(w.Bytes()), 0);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"1     WIDE                C 300 0",
                                                 "2     N                   N 3 0"}));
  EXPECT_EQ(FirstRecord(), (std::vector<std::string>{std::string(299, 'a') + "z", "123"}));

  // When the one-byte lengths fill the record, the decimals byte stays decimals.
  DbfWriter narrow;
  // Here 1 + 4 + 3 = 8 matches the one-byte lengths, so the 1 stays the decimals.
  narrow.Field("C", 'C', 4, 1).Field("N", 'N', 3).Record({"abcd", "7"});
  ASSERT_EQ(dbf_open_memory(narrow.Bytes()), 0);
  EXPECT_EQ(Listing()[0], "1     C                   C 4 1");
  EXPECT_EQ(FirstRecord(), (std::vector<std::string>{"abcd", "  7"}));
}

TEST_F(DbfLayouts, DescriptorsEndAtTheHeaderWithoutTerminator) {
  DbfWriter w;
  w.Field("A", 'C', 2).Field("LAST", 'N', 2).Record({"ab", "12"});
  std::string bytes = w.Bytes();
  // The writer puts a 32-byte header and two 32-byte descriptors first, so the terminator sits at
  // byte 96. Setting the header length at bytes 8-9 to 96 makes the descriptors end exactly at the
  // header end.
  bytes.erase(32 + 64, 1);  // the terminator
  PutLe16(bytes, 8, 32 + 64);
  ASSERT_EQ(dbf_open_memory(bytes), 0);
  EXPECT_EQ(Listing().size(), 2u);
  EXPECT_EQ(FirstRecord(), (std::vector<std::string>{"ab", "12"}));
}

TEST_F(DbfLayouts, DBase7DescriptorsOf48BytesWithLongNames) {
  // A 68-byte header with version byte 4 and 48-byte descriptors, each with the name in its first
  // 32 bytes, the type at byte 32 and the length at byte 33.
  std::string bytes(68, '\0');
  bytes[0] = 0x04;
  const std::string name = "A_FIELD_NAME_OF_TWENTY_SIX_CH";  // 29 characters
  std::string d1(48, '\0');
  d1.replace(0, name.size(), name);
  d1[32] = 'C';
  d1[33] = 5;
  std::string d2(48, '\0');
  d2.replace(0, 3, "NUM");
  d2[32] = 'I';
  d2[33] = 4;
  bytes += d1 + d2 + "\x0D";
  // One record, header length at bytes 8-9 and record length 1 + 5 + 4 = 10 at bytes 10-11.
  PutLe32(bytes, 4, 1);
  PutLe16(bytes, 8, static_cast<unsigned>(bytes.size()));
  PutLe16(bytes, 10, 1 + 5 + 4);
  bytes += std::string(" hello") + std::string("\x80\x00\x00\x07", 4);
  ASSERT_EQ(dbf_open_memory(bytes), 0);
  EXPECT_EQ(dbf_family(), TDbfFamily::DBase7);
  ASSERT_EQ(dbf_field_count(), 2);
  EXPECT_EQ(dbf_field_info(0)->Name, name);
  // The listing cuts the 29-character name to 20 columns, so the type letter stays in column 27.
  EXPECT_EQ(Listing()[0], "1     A_FIELD_NAME_OF_TWENC 5 0");
  EXPECT_EQ(FirstRecord(), (std::vector<std::string>{"hello", std::string("\x80\x00\x00\x07", 4)}));
}

TEST_F(DbfLayouts, VisualFoxProNullFlagsAndVarchar) {
  // Bits: NAME nullable (0); VC varchar length (1), nullable (2); _NullFlags is no field.
  DbfWriter w;
  // Version byte 0x32 together with a back-link area is read as the VisualFoxPro family, as
  // checked below.
  w.Version(0x32).BackLink();
  w.Field("NAME", 'C', 4).Flags(0x02).Field("VC", 'V', 6).Flags(0x02).Field("NUM", 'N', 2);
  w.Field("_NullFlags", '0', 1).Flags(0x05);
  // In record 1 flag bit 1 is set, so VC's last byte (2) gives its used length and the value is
  // "xy". In record 2 the flags 0x05 set bits 0 and 2, so NAME and VC are null; in record 3 no bit
  // is set and VC is all six bytes.
  w.RawRecord(std::string(" abcd") + std::string("xy\0\0\0\x02", 6) + " 1" +
              "\x02");                                           // VC holds 2 bytes
  w.RawRecord(std::string(" abcd") + "uvwxyz" + " 2" + "\x05");  // NAME, VC NULL
  w.RawRecord(std::string(" abcd") + "uvwxyz" + " 3" + std::string(1, '\0'));
  ASSERT_EQ(dbf_open_memory(w.Bytes()), 0);
  EXPECT_EQ(dbf_family(), TDbfFamily::VisualFoxPro);
  // _NullFlags is not counted, so three fields remain.
  ASSERT_EQ(dbf_field_count(), 3);
  EXPECT_EQ(Listing().size(), 3u);
  std::vector<std::string> seen;
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
    std::string row;
    for (int i = 0; i < 3; ++i) {
      row += dbf_field_is_null(i) ? "<null>" : std::string(dbf_field(i));
      row += "|";
    }
    seen.push_back(row);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"abcd|xy| 1|", "<null>|<null>| 2|", "abcd|uvwxyz| 3|"}));
}

// A table with one memo field M of the given length, records referring to the blocks.
std::string MemoTable(std::uint8_t version, std::uint8_t length,
                      const std::vector<std::string>& references) {
  DbfWriter w;
  w.Version(version).Field("ID", 'N', 2).Field("NOTE", 'M', length);
  int id = 0;
  // Each record is the blank deletion flag, the ID as one digit and a blank filling its two bytes,
  // and the reference r, which must be exactly the memo field's length.
  for (const std::string& r : references) w.RawRecord(" " + std::to_string(++id % 10) + " " + r);
  return w.Bytes();
}

// A memo that reads gives its text, marked "<binary>" when the reader flags it binary; a failed
// read gives its return code in angle brackets.
std::string Memo(int index, std::string& text) {
  bool binary = false;
  const int rc = dbf_memo(index, text, binary);
  return rc == 0 ? text + (binary ? "<binary>" : "") : "<" + std::to_string(rc) + ">";
}

// The memo of field 1 (NOTE) for each live record, reusing one text buffer across records.
std::vector<std::string> Memos() {
  std::vector<std::string> memos;
  std::string text;
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) memos.push_back(Memo(1, text));
  return memos;
}

TEST_F(DbfLayouts, DBase3MemosEndAtTheMarker) {
  std::string dbt(512 * 3, '\0');
  // The file is made of 512-byte blocks. Block 1 holds "first" ended by 0x1A. Block 2 gets 700 x's
  // in place of its 512 bytes, followed by 300 y's and the marker, so that memo runs on past its
  // own block.
  dbt.replace(512, 7, "first\x1A\x1A");
  const std::string longText(700, 'x');  // runs over into the next block
  dbt.replace(1024, 512, longText);
  dbt += std::string(300, 'y') + "\x1A";
  const std::string table =
      MemoTable(0x83, 10, {"         1", "         2", "          ", "0000000000"});
  ASSERT_EQ(dbf_open_memory(table, dbt), 0);
  EXPECT_EQ(dbf_memo_problem(), "");
  // The second memo fills its block and goes on in the next one up to the marker.
  EXPECT_EQ(Memos(), (std::vector<std::string>{"first", longText + std::string(300, 'y'), "", ""}));
}

TEST_F(DbfLayouts, DBase4MemosCarryTheirLengthAndTheBlockSize) {
  std::string dbt(64 * 4, '\0');
  // The block size, 64, is stored at bytes 20-21 of the memo header, and the file is padded to 512
  // bytes.
  PutLe16(dbt, 20, 64);
  dbt += std::string(512 - dbt.size(), '\0');
  std::string block("\xFF\xFF\x08\x00", 4);
  block += std::string(4, '\0');
  // Block 2 starts at byte 128 with the marker bytes and a length of 13 that includes the 8-byte
  // block header, which leaves the 5 bytes "hello".
  PutLe32(block, 4, 8 + 5);
  dbt.replace(64 * 2, block.size(), block);
  dbt.replace(64 * 2 + 8, 5, "hello");
  // Reference 99 points at byte 99 * 64 = 6336, far past the 512-byte file.
  ASSERT_EQ(dbf_open_memory(MemoTable(0x8B, 10, {"         2", "        99"}), dbt), 0);
  EXPECT_EQ(dbf_memo_problem(), "");
  // A reference behind the end of the file is refused; the other memos stay readable.
  EXPECT_EQ(Memos(), (std::vector<std::string>{"hello", "<-2>"}));
}

TEST_F(DbfLayouts, FoxProMemosAreTypedBlocksWithBinaryOrAsciiNumbers) {
  std::string fpt(512, '\0');
  // The block size sits big-endian in bytes 6-7, so the first block after the 512-byte header is
  // number 8.
  fpt[7] = 64;  // block size 64, big-endian
  std::string text(8, '\0');
  // Each block starts with a 4-byte type and a 4-byte length, both big-endian. Type 1 makes "memo"
  // text, while type 0 in the next block makes its two bytes binary.
  PutBe32(text, 0, 1);
  PutBe32(text, 4, 4);
  text += "memo";
  std::string picture(8, '\0');
  PutBe32(picture, 0, 0);
  PutBe32(picture, 4, 2);
  picture += "\x01\x02";
  fpt += text + std::string(64 - text.size(), '\0') + picture;
  std::string one(4, '\0');
  PutLe32(one, 0, 8);  // 512 / 64
  std::string two(4, '\0');
  PutLe32(two, 0, 9);
  // With a memo length of 4 the references are 4-byte little-endian numbers (8, 9 and 0).
  ASSERT_EQ(dbf_open_memory(MemoTable(0x30, 4, {one, two, std::string(4, '\0')}), fpt), 0);
  EXPECT_EQ(Memos(), (std::vector<std::string>{"memo", "\x01\x02<binary>", ""}));
  // With a memo length of 10 the same block 8 is referred to as the text "8".
  ASSERT_EQ(dbf_open_memory(MemoTable(0xF5, 10, {"         8"}), fpt), 0);
  EXPECT_EQ(Memos(), (std::vector<std::string>{"memo"}));
}

TEST_F(DbfLayouts, MissingOrDamagedMemoFileIsOneProblem) {
  const std::string table = MemoTable(0x83, 10, {"         1"});
  ASSERT_EQ(dbf_open_memory(table), 0);
  // Without a memo file the problem is recorded once at open, and each memo read then returns -2.
  EXPECT_EQ(dbf_memo_problem(), "нет файла memory.dbt");
  EXPECT_EQ(Memos(), (std::vector<std::string>{"<-2>"}));
  // A 100-byte memo file is reported as damaged because it has no header.
  ASSERT_EQ(dbf_open_memory(table, std::string(100, '\0')), 0);
  EXPECT_EQ(dbf_memo_problem(), "файл memory.dbt повреждён: в нём нет заголовка");
  // A table without memo fields needs no memo file.
  ASSERT_EQ(dbf_open_memory(DbfWriter().Field("A", 'C', 1).Bytes()), 0);
  EXPECT_EQ(dbf_memo_problem(), "");
}

}  // namespace
