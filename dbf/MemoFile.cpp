/*
 * Reads memos from a .fpt or .dbt memo file through a Source. The MemoFile constructor checks the
 * 512-byte header and settles the block size. Read turns a block number into an offset and decodes
 * the memo stored there in the FoxPro, dBASE IV or dBASE III layout. OpenMemoBeside finds the memo
 * file next to a table by a case-insensitive directory match and reports its name and format.
 * MemoBlockNumber turns a memo field's bytes into the block number Read takes. A problem found at
 * construction makes every later Read return -2.
 */
#include "dbf/MemoFile.h"

#include <dirent.h>
#include <fcntl.h>

#include <cctype>
#include <vector>

namespace dbf_detail {

namespace {

constexpr std::uint64_t kHeaderSize = 512;
constexpr std::uint32_t kDbase3Block = 512;
constexpr unsigned char kEndOfMemo = 0x1A;
// A memo is read in pieces of this size while its end marker is looked for.
constexpr std::size_t kScanPiece = 4096;

std::uint32_t Be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<Source> source, std::string name, MemoFormat format, bool dbase3)
    : source_(std::move(source)), name_(std::move(name)), format_(format), dbase3_(dbase3) {
  size_ = source_->Size();
  unsigned char header[32] = {};
  int error = 0;
  // Only the first 32 bytes are used, but a file shorter than the full 512-byte header is treated
  // as damaged; size_ is measured once and bounds every later read.
  if (size_ < kHeaderSize || source_->ReadAt(0, header, sizeof header, error) != sizeof header) {
    problem_ = "файл " + name_ + " повреждён: в нём нет заголовка";
    return;
  }
  if (format_ == MemoFormat::Fpt) {
    // FoxPro stores the block size big-endian in bytes 6-7: 00 40 gives 64.
    blockSize_ = static_cast<std::uint32_t>(header[6] << 8 | header[7]);
  } else if (!dbase3_) {
    // dBASE IV keeps its block size in the header; dBASE III and its kin leave it zero.
    const std::uint32_t size = static_cast<std::uint32_t>(header[20] | header[21] << 8);
    blockSize_ = size != 0 ? size : kDbase3Block;
  } else {
    blockSize_ = kDbase3Block;
  }
  // With a zero block size every block number would map to offset 0, so the file is marked damaged
  // instead.
  if (blockSize_ == 0) problem_ = "файл " + name_ + " повреждён: размер блока 0";
}

int MemoFile::Read(std::uint32_t block, std::string& out, bool& binary) {
  out.clear();
  binary = false;
  if (!problem_.empty()) return -2;
  // Block 0 means the record refers to no memo: success with an empty out.
  if (block == 0) return 0;
  // Block 3 with 64-byte blocks starts at offset 192; the product is taken in 64 bits so it cannot
  // wrap.
  const std::uint64_t at = static_cast<std::uint64_t>(block) * blockSize_;
  if (at >= size_) return -2;
  int error = 0;
  unsigned char head[8] = {};
  const std::size_t got = source_->ReadAt(at, head, sizeof head, error);

  if (format_ == MemoFormat::Fpt) {
    // A FoxPro block starts with a big-endian type and length; type 1 is text, any other type is
    // reported as binary.
    if (got != sizeof head) return -2;
    const std::uint32_t type = Be32(head);
    const std::uint64_t length = Be32(head + 4);
    // The whole memo must lie inside the file as measured at construction.
    if (at + 8 + length > size_) return -2;
    binary = type != 1;
    out.resize(length);
    if (source_->ReadAt(at + 8, reinterpret_cast<unsigned char*>(out.data()), length, error) !=
        length) {
      return -2;
    }
    return 0;
  }

  // dBASE IV marks a memo block with FF FF 08 00 and gives the length, header included.
  if (got == sizeof head && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0x08 &&
      head[3] == 0x00) {
    const std::uint64_t length = Le32(head + 4);
    // The stored length counts the 8 marker and length bytes, so less than 8 is damage; a length
    // of 72 gives 64 memo bytes.
    if (length < 8 || at + length > size_) return -2;
    out.resize(length - 8);
    if (source_->ReadAt(at + 8, reinterpret_cast<unsigned char*>(out.data()), length - 8, error) !=
        length - 8) {
      return -2;
    }
    return 0;
  }
  // dBASE III: the text runs up to the end marker (or the end of the file).
  std::vector<unsigned char> piece(kScanPiece);
  // Without an end marker the memo runs to the end of the file and still counts as success; a read
  // of 0 bytes ends the scan the same way.
  for (std::uint64_t pos = at; pos < size_;) {
    const std::size_t n = source_->ReadAt(pos, piece.data(), piece.size(), error);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) {
      if (piece[i] == kEndOfMemo) {
        out.append(reinterpret_cast<const char*>(piece.data()), i);
        return 0;
      }
    }
    out.append(reinterpret_cast<const char*>(piece.data()), n);
    pos += n;
  }
  return 0;
}

std::unique_ptr<Source> OpenMemoBeside(const std::string& tablePath, bool foxPro, std::string& name,
                                       MemoFormat& format) {
  const std::size_t slash = tablePath.rfind('/');
  // With no slash, "." is listed but the opened path is the bare entry, which resolves against the
  // same working directory.
  const std::string dir = slash == std::string::npos ? "." : tablePath.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? tablePath : tablePath.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const char* order[2] = {foxPro ? ".fpt" : ".dbt", foxPro ? ".dbt" : ".fpt"};
  // A default name for the caller's messages when nothing is found; it is replaced by the entry
  // actually opened.
  name = stem + (foxPro ? ".FPT" : ".DBT");

  std::vector<std::string> entries;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) entries.emplace_back(e->d_name);
    ::closedir(d);
  }
  // The preferred extension is tried against every entry before the other one; an entry that
  // cannot be opened is skipped in favour of the next match.
  for (const char* ext : order) {
    for (const std::string& entry : entries) {
      if (!SameLetters(entry, stem + ext)) continue;
      const std::string path = (slash == std::string::npos ? "" : dir) + entry;
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      try {
        auto source = std::make_unique<FileSource>(fd);
        name = entry;
        format = SameLetters(ext, ".fpt") ? MemoFormat::Fpt : MemoFormat::Dbt;
        return source;
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
  }
  return nullptr;
}

bool MemoBlockNumber(std::string_view field, std::uint32_t& block) {
  block = 0;
  // A 4-byte field holds the block number as a little-endian binary integer.
  if (field.size() == 4) {
    block = Le32(reinterpret_cast<const unsigned char*>(field.data()));
    return true;
  }
  // Otherwise the field is decimal text: blanks and zero bytes before the digits are skipped and
  // the first one after them ends the number, so "      12  " gives 12, and an all-blank field
  // gives block 0 with true.
  bool digits = false;
  for (char c : field) {
    if (c == ' ' || c == '\0') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '9') return false;
    // The limit (4294967295 - 9) / 10 = 429496728 keeps block * 10 + 9 within 32 bits; any other
    // character or a longer number makes the field no memo reference.
    if (block > (UINT32_MAX - 9) / 10) return false;
    block = block * 10 + static_cast<std::uint32_t>(c - '0');
    digits = true;
  }
  return true;
}

}  // namespace dbf_detail
