/*
 * Gathers a DBF file's identity and record counts. The size comes from stat, the 32 header bytes
 * become hex with a hash of the first and last 64 KiB after them, and the header gives its record
 * count and lengths. The live count comes from walking the DBF reader, which is rewound
 * afterwards.
 */
#include "loader/DbfFileInfo.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "dbf/Dbf.h"

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kFingerprintBytes = 64 * 1024;

// Little-endian unsigned read: the bytes 10 27 (hex) give 0x2710, that is 10000.
std::uint32_t Le(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

std::optional<TDbfFileInfo> ReadDbfFileInfo(const std::string& path) {
  struct stat st {};
  // A failed stat, or fewer than 32 bytes to read, returns nothing before anything is hashed.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  unsigned char header[kHeaderSize] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), kHeaderSize)) return std::nullopt;
  }
  TDbfFileInfo info;
  const std::size_t slash = path.find_last_of('/');
  info.Name = slash == std::string::npos ? path : path.substr(slash + 1);
  info.Size = static_cast<std::int64_t>(st.st_size);
  for (unsigned char b : header) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    info.Header += hex;
  }
  // Two files of one name, size and header (copies of one day, say) differ in their
  // records: a fingerprint of the first and the last bytes tells them apart.
  {
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ULL;
    std::vector<char> chunk(kFingerprintBytes);
    auto mix = [&](std::int64_t offset) {
      // The first read of a file under 64 KiB hits its end and sets the fail bit; clear() lets the
      // next seek work.
      in.clear();
      in.seekg(offset);
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      for (std::streamsize i = 0; i < in.gcount(); ++i) {
        hash = (hash ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) *
               1099511628211ULL;
      }
    };
    mix(0);
    // For a file of 64 KiB or less, both reads start at offset 0.
    mix(std::max<std::int64_t>(0, info.Size - static_cast<std::int64_t>(kFingerprintBytes)));
    char hex[18];
    std::snprintf(hex, sizeof hex, ":%016llX", static_cast<unsigned long long>(hash));
    info.Header += hex;
  }
  info.HeaderCount = Le(header + 4, 4);
  const std::uint32_t headerLength = Le(header + 8, 2);
  const std::uint32_t recordLength = Le(header + 10, 2);
  // Example: size 1000, header length 200 and record length 100 give 8 whole records; a header
  // count of 10 leaves Present at 8.
  if (recordLength > 0 && info.Size > static_cast<std::int64_t>(headerLength)) {
    const auto whole = static_cast<std::uint64_t>(info.Size - headerLength) / recordLength;
    info.Present = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, info.HeaderCount));
  }
  for (int rc = dbf_goto(0); rc == 0; rc = dbf_next()) ++info.Live;
  // The clamp keeps Deleted from wrapping below zero when the reader walks more records than fit
  // whole.
  info.Live = std::min(info.Live, info.Present);
  info.Deleted = info.Present - info.Live;
  dbf_goto(0);
  return info;
}

std::string DeletedRecordsLine(const TDbfFileInfo& info) {
  return "В файле " + std::to_string(info.Present) + " записей, из них " +
         std::to_string(info.Deleted) + " помечены удалёнными";
}

std::string ShortFileLine(const TDbfFileInfo& info) {
  return "Файл обрезан: в заголовке указано " + std::to_string(info.HeaderCount) +
         " записей, в файле их " + std::to_string(info.Present) + "!";
}
