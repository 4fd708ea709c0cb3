/*
 * Writes a rowid as 18 base-64 digits, most significant first, padded with 'A' (digit zero), so
 * rowid 65 (1·64+1) ends in "BB".
 */
#include "ociemu/server/Rowid.h"

namespace ociemu {

std::string RowidText(std::int64_t rowid) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(18, 'A');
  auto v = static_cast<std::uint64_t>(rowid);
  for (int i = 17; i >= 0 && v != 0; --i, v >>= 6) text[static_cast<size_t>(i)] = kDigits[v & 63];
  return text;
}

}  // namespace ociemu
