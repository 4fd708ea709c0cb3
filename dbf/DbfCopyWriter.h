// Writes a DBF file with the structure of another one: the source's header area (header,
// field descriptors, terminator and whatever a writer keeps behind it, such as the code page
// mark) is copied byte for byte, and records are appended exactly as the source stores them.
// So a record copied out keeps its code page and its values. The source's memo file, when it
// has one, is copied beside the target under the target's name, so the memo references of
// the copied records find their memos. After every append the file is a complete table
// (record count, end-of-file marker), so a process that dies leaves a file every DBF reader
// opens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TDbfCopyWriter {
 public:
  // Reads the header area of sourcePath. With append, a target that already holds records of
  // the same structure is continued; otherwise the target is created or emptied. Throws
  // std::runtime_error naming the file and the system's reason.
  TDbfCopyWriter(const std::string& sourcePath, const std::string& targetPath, bool append);
  ~TDbfCopyWriter();
  TDbfCopyWriter(const TDbfCopyWriter&) = delete;
  TDbfCopyWriter& operator=(const TDbfCopyWriter&) = delete;

  // Appends one record (deletion flag included, as long as the structure's record length;
  // shorter input is padded with blanks). Throws std::runtime_error when the write fails.
  void Append(std::string_view record);
  // Records the file holds.
  std::uint32_t Count() const { return count_; }
  const std::string& Path() const { return path_; }

 private:
  // Writes the header (continuing an existing file of the same structure when asked).
  void Start(bool append);
  // Copies the source's memo file, if any, beside the target.
  void CopyMemo(const std::string& sourcePath);
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  [[noreturn]] void Fail(const std::string& what) const;

  std::string path_;
  int fd_ = -1;
  std::vector<unsigned char> header_;
  std::uint16_t recordLength_ = 0;
  std::uint32_t count_ = 0;
};
