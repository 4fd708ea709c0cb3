// The memo file beside a table: dBASE .dbt (dBASE III: 512-byte blocks, a memo ends at 0x1A;
// dBASE IV: blocks of the size its header gives, each memo with a length header) and FoxPro
// .fpt (big-endian block size, typed blocks with a length). A memo field of a record holds
// the number of the memo's first block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/Source.h"

namespace dbf_detail {

enum class MemoFormat { Dbt, Fpt };

class MemoFile {
 public:
  // dbase3 tells that the table is a dBASE III one (fixed 512-byte blocks).
  MemoFile(std::unique_ptr<Source> source, std::string name, MemoFormat format, bool dbase3);

  // Empty when the file can be read; otherwise what is wrong with it.
  const std::string& Problem() const { return problem_; }

  // Reads the memo starting at block into out (block 0 is the header: no memo).
  // 0 ok; -2 the block lies outside the file or its header is damaged. One bad reference
  // leaves the other memos of the file readable.
  int Read(std::uint32_t block, std::string& out, bool& binary);

 private:
  std::unique_ptr<Source> source_;
  std::string name_;
  MemoFormat format_;
  std::uint64_t size_ = 0;
  std::uint32_t blockSize_ = 512;
  bool dbase3_ = false;
  std::string problem_;
};

// The memo file of the table at tablePath: its name with the extension .fpt or .dbt in any
// letter case, the one the table's family uses first. nullptr when there is none; name then
// holds the name that was looked for.
std::unique_ptr<Source> OpenMemoBeside(const std::string& tablePath, bool foxPro, std::string& name,
                                       MemoFormat& format);

// The block number a memo field holds: 4 bytes little-endian, or decimal digits padded with
// blanks or zero bytes. False when the bytes are neither.
bool MemoBlockNumber(std::string_view field, std::uint32_t& block);

}  // namespace dbf_detail
