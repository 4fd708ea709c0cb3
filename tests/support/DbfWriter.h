// Writes DBF files for test fixtures: header, field descriptors, records with their deletion
// flags, an optional 263-byte back-link area and end-of-file marker, any code page mark.
// Header numbers can be overridden to build damaged files. Test code only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DbfField {
  std::string name;  // at most 11 bytes are stored; shorter names are padded with zero bytes
  char type = 'C';
  std::uint8_t length = 10;
  std::uint8_t decimals = 0;
  std::uint8_t flags = 0;  // Visual FoxPro field flags (descriptor byte 18)
};

class DbfWriter {
 public:
  // Version byte 0x03 (dBASE III without memo); 0x30 is Visual FoxPro.
  DbfWriter& Version(std::uint8_t version);
  // Language driver byte (header offset 29): 0x26 CP866, 0x65 CP866 Russian, 0xC9 CP1251.
  DbfWriter& CodePageMark(std::uint8_t mark);
  DbfWriter& Field(std::string name, char type, std::uint8_t length, std::uint8_t decimals = 0);
  // Sets the Visual FoxPro flags byte of the field added last (0x01 system, 0x02 nullable).
  DbfWriter& Flags(std::uint8_t flags);
  // Adds n fields named F1 ... Fn of type C, length 1.
  DbfWriter& ManyFields(int n);
  // Puts 263 bytes behind the terminator, as Visual FoxPro does; the bytes are zero unless
  // given (a database container path, for example).
  DbfWriter& BackLink(std::string content = {});

  // A record from one value per field: text is placed left-aligned and padded with blanks,
  // except N and F values, which are right-aligned; values longer than the field are cut.
  DbfWriter& Record(const std::vector<std::string>& values, bool deleted = false);
  // A record given as its exact bytes, deletion flag included.
  DbfWriter& RawRecord(std::string bytes);
  // Adds the end-of-file marker 0x1A behind the records (on by default).
  DbfWriter& EofMarker(bool on);

  // Overrides of the computed header numbers.
  DbfWriter& RecordCount(std::uint32_t count);
  DbfWriter& HeaderLength(std::uint16_t length);
  DbfWriter& RecordLength(std::uint16_t length);

  std::uint16_t ComputedRecordLength() const;
  std::string Bytes() const;
  // Writes the file; throws std::runtime_error when it cannot be written.
  void Write(const std::string& path) const;

 private:
  std::uint8_t version_ = 0x03;
  std::uint8_t codePageMark_ = 0;
  std::vector<DbfField> fields_;
  std::optional<std::string> backLink_;
  std::vector<std::string> records_;
  bool eof_ = true;
  std::optional<std::uint32_t> recordCount_;
  std::optional<std::uint16_t> headerLength_;
  std::optional<std::uint16_t> recordLength_;
};

// A directory under the system's temporary directory, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
