// Reader of dBASE table files (DBF), read only, one open table at a time. It lists the
// field descriptors, walks the live (not deleted) records and copies raw field bytes out of
// the current record by field name; it interprets nothing inside a field. Results are
// integers: 0 success, -1 memory or range, -2 file access (or a file that is not a readable
// table). The state is module-global and unguarded: call it from one thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StringList.h"

// Opens the table, releasing any table still held first. The file is opened read-only with
// up to 10 immediate attempts. Results: 0 ok; -2 the file could not be opened, its header or
// a descriptor could not be read whole, or the header does not describe a readable table;
// -1 memory ran out. On failure nothing stays held.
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

// Copies the field of the current record that bears the name (exact, case-sensitive):
// the len bytes of dst are zeroed, then min(len, field length) bytes are copied. -1 when no
// field bears the name; dst is then untouched.
int dbf_get_field(std::string_view name, char* dst, unsigned len);

// Appends one line per field to list: the field's position padded with blanks to 6
// characters, its name padded to 20, the type letter (column 27), a blank, the length, a
// blank and the decimal count.
void dbf_list_structure(TStringList& list);

// The language driver byte of the header (offset 29), which names the code page of the
// table's text in many writers; 0 when no table is held.
std::uint8_t dbf_language_driver();

// Releases the table: file, descriptors and record buffer.
void dbf_close();

// The system error code behind the last -2 of dbf_open (EINVAL when the file is not a
// readable table), 0 after a successful open. Also left in errno by dbf_open.
int dbf_last_error();

// Seams for tests and fuzzing.
// Replaces the call that opens a file (nullptr restores the default); returns a descriptor
// or -1 with errno set.
using DbfOpenFunction = int (*)(const char* path);
void dbf_set_open_function(DbfOpenFunction open);
// Opens a table held in memory (the bytes are copied) exactly as dbf_open opens a file.
int dbf_open_memory(std::string_view bytes);
