// Where the bytes of a table or memo file come from: a file read with positioned reads, or
// bytes held in memory (tests and fuzzing).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dbf_detail {

class Source {
 public:
  virtual ~Source() = default;
  // Reads up to size bytes at offset; returns the count read (less only at the end of the
  // data or on an error, which is then left in error).
  virtual std::size_t ReadAt(std::uint64_t offset, unsigned char* dst, std::size_t size,
                             int& error) = 0;
  // The number of bytes there are.
  virtual std::uint64_t Size() = 0;
};

class FileSource : public Source {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t ReadAt(std::uint64_t offset, unsigned char* dst, std::size_t size,
                     int& error) override {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd_, dst + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  std::uint64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  }

 private:
  int fd_;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t ReadAt(std::uint64_t offset, unsigned char* dst, std::size_t size, int&) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(size, bytes_.size() - offset);
    std::memcpy(dst, bytes_.data() + offset, n);
    return n;
  }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

}  // namespace dbf_detail
