// Reader of dBASE table files (DBF), read only, one open table at a time. It reads the table
// layouts of the common writers (dBASE III to 7, FoxBASE, FoxPro, Visual FoxPro, Clipper),
// lists the field descriptors, walks the live (not deleted) records, hands out the bytes of a
// field of the current record and reads the memo that a memo field refers to from the memo
// file beside the table (.dbt or .fpt). It interprets nothing inside a field beyond where its
// bytes are. Results are integers: 0 success, -1 memory or range, -2 file access (or a file
// that is not a readable table). The state is module-global and unguarded: call it from one
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StringList.h"

// Which family of writers the table layout comes from; some type letters mean other things
// in each (B is a double in Visual FoxPro and a binary memo elsewhere; dBASE 7 stores its
// integers and doubles in a byte order of its own).
enum class TDbfFamily {
  DBase,         // dBASE III/IV, FoxBASE, FoxPro 2, Clipper and the like
  VisualFoxPro,  // version bytes 0x30-0x32
  DBase7,        // 48-byte descriptors with 32-character names
};

// One field of the table as its descriptor describes it. Visual FoxPro's system field
// _NullFlags is no field of the table: its bits are read through dbf_field_is_null.
struct TDbfFieldInfo {
  std::string Name;       // the stored name: bytes up to the first zero byte (may be empty)
  char Type = ' ';        // the type letter as stored
  unsigned Length = 0;    // bytes in the record (C fields may use the decimals byte as high byte)
  unsigned Decimals = 0;  // 0 for C fields whose length takes the decimals byte
  bool Memo = false;      // the field holds a block number of the memo file
};

// Opens the table, releasing any table still held first. The file is opened read-only with
// up to 10 immediate attempts. Results: 0 ok; -2 the file could not be opened, its header or
// a descriptor could not be read whole, or the header does not describe a readable table;
// -1 memory ran out. On failure nothing stays held. A missing or damaged memo file does not
// fail the open: dbf_memo_problem says what is wrong with it.
int dbf_open(const std::string& path);

// The header's record count, deleted records included; 0 when no table is held.
std::uint32_t dbf_record_count();

// Loads the live record with 0-based position n (deleted records are not counted) into the
// record buffer. -1 when n < 0 or n >= the record count (nothing changes); -2 when the data
// ends first.
int dbf_goto(std::int32_t n);

// Loads the next live record behind the current one (the first one right after dbf_open).
// -2 at the end of the data.
int dbf_next();

// The current record's number in the file, 1-based and counting deleted records (the number
// DBF viewers show); 0 when no record is loaded.
std::uint32_t dbf_record_number();
// The current record's bytes as the file stores them (deletion flag included); empty when no
// record is loaded. Valid until the next call that moves or closes.
std::string_view dbf_record_bytes();

// Copies the field of the current record that bears the name (exact, case-sensitive):
// the len bytes of dst are zeroed, then min(len, field length) bytes are copied. -1 when no
// field bears the name; dst is then untouched.
int dbf_get_field(std::string_view name, char* dst, unsigned len);

// The fields by 0-based position, in file order (the order of the structure listing).
int dbf_field_count();
TDbfFamily dbf_family();
// nullptr when index is outside 0 ... dbf_field_count() - 1.
const TDbfFieldInfo* dbf_field_info(int index);
// The bytes of the field in the current record; for a Visual FoxPro varchar or varbinary
// field that is not full, only the bytes of its value. Empty for an index out of range.
std::string_view dbf_field(int index);
// True when Visual FoxPro's null flags mark the field of the current record NULL.
bool dbf_field_is_null(int index);

// Reads the memo that the memo field of the current record refers to into out (empty when
// the record refers to none). binary tells whether the memo file marks it as other than text.
// 0 ok; -1 not a memo field; -2 the memo file is missing or damaged, or the reference points
// outside it (dbf_memo_problem says which).
int dbf_memo(int index, std::string& out, bool& binary);
// Empty while the memo file of the table is usable (or not needed); otherwise what is wrong
// with it, in words for the log.
std::string dbf_memo_problem();

// Appends one line per field to list: the field's position padded with blanks to 6
// characters, its name padded to 20 (names are shown without control characters and cut to
// 20 characters), the type letter (column 27), a blank, the length, a blank and the decimal
// count.
void dbf_list_structure(TStringList& list);

// Releases the table: file, memo file, descriptors and record buffer.
void dbf_close();

// The system error code behind the last -2 of dbf_open (EINVAL when the file is not a
// readable table), 0 after a successful open. Also left in errno by dbf_open.
int dbf_last_error();

// Why the last dbf_open failed, in words: the reader's own reason when the header does not
// describe a readable table (a header shorter than 32 bytes, a header length past the end of
// the file, a record length smaller than its fields, too many descriptors), otherwise the
// system's text for dbf_last_error(). Empty after a successful open.
std::string dbf_last_error_text();

// Seams for tests and fuzzing.
// Replaces the call that opens a file (nullptr restores the default); returns a descriptor
// or -1 with errno set.
using DbfOpenFunction = int (*)(const char* path);
void dbf_set_open_function(DbfOpenFunction open);
// Opens a table held in memory (the bytes are copied) exactly as dbf_open opens a file; memo,
// when given, is the content of its memo file (.fpt for FoxPro tables, .dbt for others).
int dbf_open_memory(std::string_view bytes, std::string_view memo = {});
