// Fuzz target: arbitrary bytes opened as a DBF table. The table is listed, its listing mapped
// to the window's field lists and shown in both code pages, every live record walked and every
// listed field copied out of it, as a structure read followed by a load would do. The bytes
// are opened once from memory and once as a file (through a memory file descriptor); both
// must give the same results, so the read-ahead of the file path is checked as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/Dbf.h"
#include "loader/Structure.h"

namespace {

struct Outcome {
  int open = 0;
  std::vector<std::string> seen;  // listing, counts, results and field bytes in order

  bool operator==(const Outcome&) const = default;
};

Outcome Exercise(int openResult, std::uint8_t last) {
  Outcome o;
  o.open = openResult;
  if (openResult != 0) return o;

  TWindowState state;
  state.TableName = "FUZZ";
  const TStructureResult result = ReadOpenTableStructure(state);
  for (TCodePage page : {TCodePage::Cp866, TCodePage::Cp1251}) {
    for (const std::string& line : StructureMemoLines(state, result, page)) o.seen.push_back(line);
  }
  for (int i = 0; i < state.FieldNames.Count(); ++i) {
    o.seen.push_back(state.FieldTypes[i] + " " + state.FieldLengths[i] + " " +
                     state.FieldDecimals[i]);
  }
  if (result.FieldLimitExceeded) return o;  // the structure read closed the table

  // Copy every field with the destination size a load uses (the listed length, capped at
  // the field buffer) and with a full-size buffer.
  char buffer[257];
  int rc = dbf_goto(0);
  for (; rc == 0; rc = dbf_next()) {
    for (int i = 0; i < state.FieldNames.Count(); ++i) {
      const long listed = std::strtol(state.FieldLengths[i].c_str(), nullptr, 10);
      const unsigned len = listed < 0 ? 0u : listed > 256 ? 256u : static_cast<unsigned>(listed);
      o.seen.push_back(std::to_string(dbf_get_field(state.FieldNames[i], buffer, len)));
      if (dbf_get_field(state.FieldNames[i], buffer, sizeof buffer) == 0) {
        o.seen.emplace_back(buffer, sizeof buffer);
      }
    }
  }
  o.seen.push_back("end " + std::to_string(rc));
  // Every field by position, its null flag and its memo (the memo file is absent here).
  std::string memo;
  for (rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
    for (int i = 0; i < dbf_field_count(); ++i) {
      o.seen.emplace_back(dbf_field(i));
      o.seen.push_back(dbf_field_is_null(i) ? "null" : "value");
      bool binary = false;
      o.seen.push_back(std::to_string(dbf_memo(i, memo, binary)) + memo);
    }
  }
  // Positioning by a number taken from the input, then one step on.
  o.seen.push_back(std::to_string(dbf_goto(static_cast<std::int32_t>(last) - 1)));
  o.seen.push_back(std::to_string(dbf_next()));
  dbf_close();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::uint8_t last = size > 0 ? data[size - 1] : 0;
  const Outcome fromMemory = Exercise(dbf_open_memory(bytes), last);

  const int fd = memfd_create("dbf-fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == size) {
    const Outcome fromFile = Exercise(dbf_open("/proc/self/fd/" + std::to_string(fd)), last);
    if (!(fromFile == fromMemory)) std::abort();
  }
  close(fd);
  return 0;
}
