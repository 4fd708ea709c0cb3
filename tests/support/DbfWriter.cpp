/*
 * Builds the bytes of a DBF file in memory from the settings gathered by the chained setters, then
 * writes them to disk. Bytes lays out a 32-byte header, one 32-byte descriptor per field, the 0x0D
 * terminator, the optional back-link block, the records as stored and an optional 0x1A marker. The
 * record count, header length and record length are computed unless overridden, so a header can be
 * made to disagree with the body. TempDir creates a uniquely named directory and removes it,
 * ignoring any errors.
 */
#include "tests/support/DbfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

// The low byte comes first: 0x0102 is stored as 0x02, 0x01.
void PutLe16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void PutLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

DbfWriter& DbfWriter::Version(std::uint8_t version) {
  version_ = version;
  return *this;
}

DbfWriter& DbfWriter::CodePageMark(std::uint8_t mark) {
  codePageMark_ = mark;
  return *this;
}

DbfWriter& DbfWriter::Field(std::string name, char type, std::uint8_t length,
                            std::uint8_t decimals) {
  fields_.push_back({std::move(name), type, length, decimals});
  return *this;
}

DbfWriter& DbfWriter::Flags(std::uint8_t flags) {
  // If no field has been added yet, the call has no effect.
  if (!fields_.empty()) fields_.back().flags = flags;
  return *this;
}

DbfWriter& DbfWriter::ManyFields(int n) {
  for (int i = 1; i <= n; ++i) Field("F" + std::to_string(i), 'C', 1);
  return *this;
}

DbfWriter& DbfWriter::BackLink(std::string content) {
  // The content is padded with zero bytes, or cut, to exactly 263 bytes.
  content.resize(263, '\0');
  backLink_ = std::move(content);
  return *this;
}

DbfWriter& DbfWriter::Record(const std::vector<std::string>& values, bool deleted) {
  std::string bytes(1, deleted ? '*' : ' ');
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const DbfField& f = fields_[i];
    // A field with no value is filled entirely with blanks.
    std::string v = i < values.size() ? values[i] : std::string();
    if (v.size() > f.length) v.resize(f.length);
    const std::string pad(f.length - v.size(), ' ');
    // For a field of length 5 the value "12" becomes "   12" when the type is N or F, and "12   "
    // otherwise.
    bytes += (f.type == 'N' || f.type == 'F') ? pad + v : v + pad;
  }
  records_.push_back(std::move(bytes));
  return *this;
}

// The bytes are not checked against the record length, so a record can be made shorter or longer
// than the header says.
DbfWriter& DbfWriter::RawRecord(std::string bytes) {
  records_.push_back(std::move(bytes));
  return *this;
}

DbfWriter& DbfWriter::EofMarker(bool on) {
  eof_ = on;
  return *this;
}

DbfWriter& DbfWriter::RecordCount(std::uint32_t count) {
  recordCount_ = count;
  return *this;
}

DbfWriter& DbfWriter::HeaderLength(std::uint16_t length) {
  headerLength_ = length;
  return *this;
}

DbfWriter& DbfWriter::RecordLength(std::uint16_t length) {
  recordLength_ = length;
  return *this;
}

std::uint16_t DbfWriter::ComputedRecordLength() const {
  // The count starts at 1 for the deletion-flag byte, so fields C(10) and N(5) give 16.
  unsigned length = 1;
  for (const DbfField& f : fields_) length += f.length;
  return static_cast<std::uint16_t>(length);
}

std::string DbfWriter::Bytes() const {
  std::string out(32, '\0');
  out[0] = static_cast<char>(version_);
  // These three bytes are fixed, so the output depends only on the settings.
  out[1] = 126;  // 2026-12-12
  out[2] = 12;
  out[3] = 12;
  PutLe32(out, 4, recordCount_.value_or(static_cast<std::uint32_t>(records_.size())));
  // Two fields with no back-link give 32 + 64 + 1 = 97; adding a back-link gives 360.
  const std::size_t computedHeader =
      32 + 32 * fields_.size() + 1 + (backLink_ ? backLink_->size() : 0);
  PutLe16(out, 8, headerLength_.value_or(static_cast<std::uint16_t>(computedHeader)));
  PutLe16(out, 10, recordLength_.value_or(ComputedRecordLength()));
  out[29] = static_cast<char>(codePageMark_);

  unsigned offset = 1;
  for (const DbfField& f : fields_) {
    std::string d(32, '\0');
    // Names longer than 11 bytes are cut, and the rest of the descriptor stays zero.
    std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), 11), d.begin());
    d[11] = f.type;
    // Offsets start at 1, just past the deletion flag, so C(10) followed by N(5) gives offsets 1
    // and 11.
    PutLe32(d, 12, offset);  // Visual FoxPro keeps the field's offset here
    d[16] = static_cast<char>(f.length);
    d[17] = static_cast<char>(f.decimals);
    d[18] = static_cast<char>(f.flags);
    offset += f.length;
    out += d;
  }
  out += '\x0D';
  if (backLink_) out += *backLink_;
  for (const std::string& r : records_) out += r;
  if (eof_) out += '\x1A';
  return out;
}

void DbfWriter::Write(const std::string& path) const {
  const std::string bytes = Bytes();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing the file first means a failure during the final flush also shows in the stream state
  // checked next.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mirotab-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
