// Fuzz target: arbitrary bytes opened as a DBF table. The table is listed, its listing mapped
// to the window's field lists and shown in both code pages, every live record walked and every
// listed field copied out of it, as a structure read followed by a load would do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dbf/Dbf.h"
#include "loader/Structure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (dbf_open_memory(bytes) != 0) return 0;

  TWindowState state;
  state.TableName = "FUZZ";
  const TStructureResult result = ReadOpenTableStructure(state);
  for (TCodePage page : {TCodePage::Cp866, TCodePage::Cp1251}) {
    (void)StructureMemoLines(state, result, page);
  }
  if (result.FieldLimitExceeded) return 0;  // the structure read closed the table

  // Copy every field with the destination sizes a load uses (the listed length, capped at
  // the field buffer) and with a full-size buffer.
  char buffer[257];
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) {
    for (int i = 0; i < state.FieldNames.Count(); ++i) {
      const long listed = std::strtol(state.FieldLengths[i].c_str(), nullptr, 10);
      const unsigned len = listed < 0 ? 0u : listed > 256 ? 256u : static_cast<unsigned>(listed);
      dbf_get_field(state.FieldNames[i], buffer, len);
      dbf_get_field(state.FieldNames[i], buffer, sizeof buffer);
    }
  }
  // Positioning by a number taken from the input.
  if (size > 0) dbf_goto(static_cast<std::int32_t>(data[size - 1]) - 1);
  dbf_next();
  dbf_close();
  return 0;
}
