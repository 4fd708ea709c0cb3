/*
 * Creates or continues a DBF table that copies another table's structure. The constructor reads
 * the source's header area and opens the target. Start then writes that header with the current
 * record count and date, followed by the end marker. CopyMemo next copies the source's memo file
 * beside the target. Each Append writes one record plus the end marker into the slot after the
 * last record, then updates the count at offset 4 and syncs, so the count and the marker agree
 * after every call. All writes go through WriteAt, and every failure throws std::runtime_error
 * carrying a path and the system's text.
 */
#include "dbf/DbfCopyWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "dbf/MemoFile.h"

namespace {

// The fixed part of a DBF header; the whole header area's length is stored little-endian at offset
// 8, the record length at offset 10 and the record count at offset 4.
constexpr std::size_t kHeaderSize = 32;
// Written after the last record; Start and Append put it at the new end each time.
constexpr unsigned char kEndOfFile = 0x1A;

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Loops until exactly size bytes are read, retrying on EINTR and on short reads; false on an error
// or when the file ends first (pread returning 0).
bool ReadAll(int fd, std::uint64_t offset, unsigned char* dst, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, dst + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The header area of a DBF file; empty when it cannot be read whole.
std::vector<unsigned char> ReadHeaderArea(int fd) {
  unsigned char head[kHeaderSize];
  if (!ReadAll(fd, 0, head, kHeaderSize)) return {};
  const std::uint16_t length = Le16(head + 8);
  // A stored length of 32 or less leaves no room for descriptors, so the header counts as
  // unreadable; a length of 289 gives the 32-byte header plus 257 bytes of descriptors and
  // whatever follows them.
  if (length <= kHeaderSize) return {};
  std::vector<unsigned char> area(length);
  if (!ReadAll(fd, 0, area.data(), length)) return {};
  return area;
}

}  // namespace

TDbfCopyWriter::TDbfCopyWriter(const std::string& sourcePath, const std::string& targetPath,
                               bool append)
    : path_(targetPath) {
  // The source descriptor is only needed for the header read; Fd closes it when the constructor
  // returns or throws.
  Fd source{::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC)};
  if (source.fd < 0) {
    throw std::runtime_error(sourcePath + ": " + std::strerror(errno));
  }
  header_ = ReadHeaderArea(source.fd);
  if (header_.empty()) throw std::runtime_error(sourcePath + ": не удалось прочитать заголовок");
  recordLength_ = Le16(header_.data() + 10);

  // Without O_TRUNC an existing file keeps its bytes, so Start can compare its header before
  // continuing or emptying it.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("не удалось открыть");
  try {
    Start(append);
    CopyMemo(sourcePath);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

void TDbfCopyWriter::Start(bool append) {
  if (append) {
    // Continued only when the file has exactly the source's structure.
    const std::vector<unsigned char> existing = ReadHeaderArea(fd_);
    // Bytes 0-7 (version, date, record count) may differ; everything from the header length on,
    // descriptors included, must match byte for byte.
    if (existing.size() == header_.size() &&
        std::memcmp(existing.data() + 8, header_.data() + 8, header_.size() - 8) == 0) {
      count_ = Le32(existing.data() + 4);
    }
  }
  // The file is emptied for a new file, a mismatching structure, or a matching one holding 0
  // records; a continued file keeps its records and its count.
  if (count_ == 0 && ::ftruncate(fd_, 0) != 0) Fail("не удалось очистить");
  PutLe32(header_.data() + 4, count_);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Last-update date as year mod 100, month and day: tm_year 124 gives 24, tm_mon 2 gives 3.
  header_[1] = static_cast<unsigned char>(local.tm_year % 100);
  header_[2] = static_cast<unsigned char>(local.tm_mon + 1);
  header_[3] = static_cast<unsigned char>(local.tm_mday);
  WriteAt(0, header_.data(), header_.size());
  // The marker goes right after the last record: with a 289-byte header and 3 records of 50 bytes
  // it lands at offset 439.
  const std::uint64_t end = header_.size() + static_cast<std::uint64_t>(count_) * recordLength_;
  WriteAt(end, &kEndOfFile, 1);
}

void TDbfCopyWriter::CopyMemo(const std::string& sourcePath) {
  // FoxPro tables look for .fpt first, dBASE ones for .dbt.
  const unsigned char version = header_[0];
  const bool foxPro = version == 0x02 || version == 0xF5 || version == 0xFB || version == 0x30 ||
                      version == 0x31 || version == 0x32;
  std::string name;
  dbf_detail::MemoFormat format{};
  const std::unique_ptr<dbf_detail::Source> memo =
      dbf_detail::OpenMemoBeside(sourcePath, foxPro, name, format);
  if (!memo) return;
  // The target's name with the memo file's extension, in the letter case found.
  const std::size_t slash = path_.rfind('/');
  const std::size_t dot = path_.rfind('.');
  // A dot before the last slash belongs to a directory name, so in that case the whole path is the
  // stem.
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? path_
                               : path_.substr(0, dot);
  // OpenMemoBeside only returns a source for an entry named stem plus .fpt or .dbt, so name has a
  // dot here and its letter case carries over.
  const std::string target = stem + name.substr(name.rfind('.'));
  Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (out.fd < 0) throw std::runtime_error(target + ": " + std::strerror(errno));
  std::vector<unsigned char> buffer(1 << 20);
  const std::uint64_t size = memo->Size();
  // Copies in 1 MiB pieces; a read of 0 bytes before size is reached means an error or a file that
  // became shorter, and aborts the copy.
  for (std::uint64_t at = 0; at < size;) {
    int error = 0;
    const std::size_t got = memo->ReadAt(at, buffer.data(), buffer.size(), error);
    if (got == 0) {
      throw std::runtime_error(name + ": " +
                               (error != 0 ? std::strerror(error) : "файл стал короче"));
    }
    for (std::size_t done = 0; done < got;) {
      const ssize_t n = ::write(out.fd, buffer.data() + done, got - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::runtime_error(target + ": " + std::strerror(errno));
      done += static_cast<std::size_t>(n);
    }
    at += got;
  }
  if (::fsync(out.fd) != 0) throw std::runtime_error(target + ": " + std::strerror(errno));
}

TDbfCopyWriter::~TDbfCopyWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void TDbfCopyWriter::Append(std::string_view record) {
  // Longer input is cut to the record length and shorter input padded with blanks; the end marker
  // is appended so that one write places both the record and the new end.
  std::string bytes(record.substr(0, recordLength_));
  bytes.resize(recordLength_, ' ');
  bytes.push_back(static_cast<char>(kEndOfFile));
  // This slot follows the last counted record and so overwrites the previous end marker.
  const std::uint64_t at = header_.size() + static_cast<std::uint64_t>(count_) * recordLength_;
  WriteAt(at, bytes.data(), bytes.size());
  ++count_;
  unsigned char count[4];
  PutLe32(count, count_);
  // The count changes only after the record is in place, and the fsync below flushes both.
  WriteAt(4, count, sizeof count);
  if (::fsync(fd_) != 0) Fail("не удалось записать");
}

void TDbfCopyWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("не удалось записать");
    done += static_cast<std::size_t>(n);
  }
}

void TDbfCopyWriter::Fail(const std::string& what) const {
  // Reads errno left by the failing call, so it must be called before anything else can change
  // errno.
  throw std::runtime_error(path_ + ": " + what + ": " + std::strerror(errno));
}
