// What a load needs to know about a DBF file besides its fields: its identity (name, size,
// header bytes, a fingerprint of its first and last bytes), so that a load journal entry can be
// matched to the same file later, and how many records it really holds: the header's count, the
// records the file is long enough for, and how many of those are live or marked deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TDbfFileInfo {
  std::string Name;       // the file name without its folder
  std::int64_t Size = 0;  // bytes
  // The 32 header bytes as 64 upper-case hex digits, ":" and a 16-digit fingerprint of the
  // file's first and last 64 KiB.
  std::string Header;
  std::uint32_t HeaderCount = 0;  // records the header announces, deleted included
  std::uint32_t Present = 0;      // records the file holds whole (at most HeaderCount)
  std::uint32_t Live = 0;         // present records not marked deleted
  std::uint32_t Deleted = 0;      // present records marked deleted

  // The file is shorter than its header says (a copy cut short).
  bool Short() const { return Present < HeaderCount; }
  // Live records a load of the whole file should deliver: the missing records of a short
  // file are counted as live, since nobody can tell.
  std::uint32_t LiveExpected() const { return Live + (HeaderCount - Present); }
};

// Reads the identity and record counts of path. The live and deleted counts walk the
// records through the DBF reader, which must hold the same file; the reader is left on its
// first live record. Nothing when the file cannot be read.
std::optional<TDbfFileInfo> ReadDbfFileInfo(const std::string& path);

// "В файле N записей, из них D помечены удалёнными" and, for a short file, the line that says
// the header promises more records than the file holds.
std::string DeletedRecordsLine(const TDbfFileInfo& info);
std::string ShortFileLine(const TDbfFileInfo& info);
