#include "dbf/Dbf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/Strings.h"

namespace {

constexpr int kOpenAttempts = 10;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kMaxDescriptors = 1024;
constexpr std::size_t kNameSize = 11;
constexpr unsigned char kTerminator = 0x0D;
constexpr char kDeletedFlag = '*';
// Records are read in chunks of about this size, so many records come with one system call.
constexpr std::size_t kReadAhead = 64 * 1024;

// Where the bytes of the table come from.
class Source {
 public:
  virtual ~Source() = default;
  // Reads up to size bytes at offset; returns the count read (less only at the end of the
  // data or on an error, which is then left in error).
  virtual std::size_t ReadAt(std::uint64_t offset, unsigned char* dst, std::size_t size,
                             int& error) = 0;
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

 private:
  std::string bytes_;
};

struct Descriptor {
  std::array<unsigned char, kDescriptorSize> raw{};
  unsigned offset = 0;  // position of the field's first byte within the record

  // The stored name: the bytes up to the first zero byte, all 11 when there is none.
  std::string_view Name() const {
    const char* name = reinterpret_cast<const char*>(raw.data());
    return std::string_view(name, strnlen(name, kNameSize));
  }
  char Type() const { return static_cast<char>(raw[11]); }
  unsigned Length() const { return raw[16]; }
  unsigned Decimals() const { return raw[17]; }
};

struct Table {
  std::unique_ptr<Source> source;
  std::array<unsigned char, kHeaderSize> header{};
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  std::vector<Descriptor> descriptors;  // in file order; the index is the descriptor position
  std::vector<unsigned char> record;    // the current record
  std::uint64_t nextRecord = 0;         // physical index of the record dbf_next reads first

  // Read-ahead: bytes of the file from chunkOffset on.
  std::vector<unsigned char> chunk;
  std::uint64_t chunkOffset = 0;

  // Reads physical record k into the record buffer; false when it is not there whole (the
  // buffer then holds the bytes that were there).
  bool ReadRecord(std::uint64_t k) {
    const std::uint64_t offset = headerLength + k * recordLength;
    if (offset >= chunkOffset && offset + recordLength <= chunkOffset + chunk.size()) {
      std::memcpy(record.data(), chunk.data() + (offset - chunkOffset), recordLength);
      return true;
    }
    // Read from this record on, but never past the records the header counts.
    const std::uint64_t recordsLeft = recordCount - k;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(recordsLeft, RecordsPerChunk())) *
        recordLength;
    chunk.resize(want);  // within the capacity reserved at opening: never allocates
    int error = 0;
    const std::size_t got = source->ReadAt(offset, chunk.data(), want, error);
    chunk.resize(got);
    chunkOffset = offset;
    if (got < recordLength) {
      std::memcpy(record.data(), chunk.data(), got);
      chunk.clear();
      return false;
    }
    std::memcpy(record.data(), chunk.data(), recordLength);
    return true;
  }

  std::size_t RecordsPerChunk() const {
    return std::max<std::size_t>(1, kReadAhead / recordLength);
  }

  void DropReadAhead() {
    chunk.clear();
    chunkOffset = 0;
  }
};

std::unique_ptr<Table> g_table;
int g_lastError = 0;
DbfOpenFunction g_openFunction = nullptr;

int OpenReadOnly(const char* path) {
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

int Fail(int error) {
  g_table.reset();
  g_lastError = error;
  errno = error;
  return -2;
}

std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads the header and the descriptors from the source and checks that they describe a table
// whose records can be read; the table is kept only when they do.
int Load(std::unique_ptr<Source> source) {
  auto table = std::make_unique<Table>();
  table->source = std::move(source);
  int error = 0;
  if (table->source->ReadAt(0, table->header.data(), kHeaderSize, error) != kHeaderSize) {
    return Fail(error ? error : EINVAL);
  }
  table->recordCount = Le32(table->header.data() + 4);
  table->headerLength = Le16(table->header.data() + 8);
  table->recordLength = Le16(table->header.data() + 10);

  // The header length covers the header, the descriptors and the terminator byte. Up to 32
  // bytes leave no room for descriptors at all: such a file is not a table.
  const int declared = (static_cast<int>(table->headerLength) - 1) / 32 - 1;
  if (declared < 0) return Fail(EINVAL);

  // Descriptors are read up to the terminator. Writers may put more bytes behind it (Visual
  // FoxPro keeps a 263-byte back-link area there, which names the database container of the
  // table when there is one); those bytes are no descriptors and are not read as such.
  unsigned offset = 1;  // byte 0 of a record is the deletion flag
  for (int i = 0; i < declared; ++i) {
    Descriptor d;
    const std::uint64_t at = kHeaderSize + static_cast<std::uint64_t>(i) * kDescriptorSize;
    const std::size_t got = table->source->ReadAt(at, d.raw.data(), kDescriptorSize, error);
    if (got >= 1 && d.raw[0] == kTerminator) break;
    if (got != kDescriptorSize) return Fail(error ? error : EINVAL);
    // The reader holds at most 1024 descriptors; a table with more is refused whole rather
    // than shown in part.
    if (table->descriptors.size() == kMaxDescriptors) return Fail(EINVAL);
    d.offset = offset;
    offset += d.Length();
    table->descriptors.push_back(d);
  }
  // Every field must lie inside the record; otherwise copies would run past the record.
  if (offset > table->recordLength) return Fail(EINVAL);

  table->record.assign(table->recordLength, 0);
  table->chunk.reserve(table->RecordsPerChunk() * table->recordLength);
  table->descriptors.shrink_to_fit();
  g_table = std::move(table);
  g_lastError = 0;
  return 0;
}

int Open(std::unique_ptr<Source> (*makeSource)(const void*), const void* arg) {
  dbf_close();
  try {
    std::unique_ptr<Source> source = makeSource(arg);
    if (!source) return Fail(g_lastError);
    return Load(std::move(source));
  } catch (const std::bad_alloc&) {
    g_table.reset();
    g_lastError = ENOMEM;
    return -1;
  }
}

}  // namespace

int dbf_open(const std::string& path) {
  return Open(
      [](const void* arg) -> std::unique_ptr<Source> {
        const char* file = static_cast<const std::string*>(arg)->c_str();
        const DbfOpenFunction open = g_openFunction ? g_openFunction : OpenReadOnly;
        // Immediate retries: a file being copied or held by another program may become
        // readable a moment later.
        int fd = -1;
        for (int attempt = 0; attempt < kOpenAttempts && fd < 0; ++attempt) fd = open(file);
        if (fd < 0) {
          g_lastError = errno;
          return nullptr;
        }
        try {
          return std::make_unique<FileSource>(fd);
        } catch (...) {
          ::close(fd);
          throw;
        }
      },
      &path);
}

int dbf_open_memory(std::string_view bytes) {
  return Open(
      [](const void* arg) -> std::unique_ptr<Source> {
        return std::make_unique<MemorySource>(*static_cast<const std::string_view*>(arg));
      },
      &bytes);
}

std::uint32_t dbf_record_count() {
  return g_table ? g_table->recordCount : 0;
}

int dbf_goto(std::int32_t n) {
  if (!g_table || n < 0 || static_cast<std::uint32_t>(n) >= g_table->recordCount) return -1;
  Table& t = *g_table;
  // Positioning reads the file afresh, so records changed by another program since the last
  // positioning are seen.
  t.DropReadAhead();
  std::int64_t live = 0;
  for (std::uint64_t k = 0; k < t.recordCount; ++k) {
    if (!t.ReadRecord(k)) {
      t.nextRecord = t.recordCount;
      return -2;
    }
    if (static_cast<char>(t.record[0]) == kDeletedFlag) continue;
    if (live == n) {
      t.nextRecord = k + 1;
      return 0;
    }
    ++live;
  }
  t.nextRecord = t.recordCount;
  return -2;
}

int dbf_next() {
  if (!g_table) return -2;
  Table& t = *g_table;
  // Only the records the header counts are read: bytes behind them (an end-of-file marker or
  // anything a writer left there) are not records of the table.
  while (t.nextRecord < t.recordCount) {
    if (!t.ReadRecord(t.nextRecord)) {
      t.nextRecord = t.recordCount;
      return -2;
    }
    ++t.nextRecord;
    if (static_cast<char>(t.record[0]) != kDeletedFlag) return 0;
  }
  return -2;
}

int dbf_get_field(std::string_view name, char* dst, unsigned len) {
  if (!g_table) return -1;
  const Descriptor* found = nullptr;
  for (const Descriptor& d : g_table->descriptors) {
    if (d.Name() == name) {
      found = &d;
      break;
    }
  }
  // Some writers pad names with blanks instead of zero bytes. The structure listing shows
  // names trimmed, so a trimmed name must find its field too.
  if (!found) {
    for (const Descriptor& d : g_table->descriptors) {
      if (Trim(d.Name()) == name) {
        found = &d;
        break;
      }
    }
  }
  if (!found) return -1;
  std::memset(dst, 0, len);
  std::memcpy(dst, g_table->record.data() + found->offset, std::min(len, found->Length()));
  return 0;
}

void dbf_list_structure(TStringList& list) {
  if (!g_table) return;
  const std::vector<Descriptor>& descriptors = g_table->descriptors;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const Descriptor& d = descriptors[i];
    const std::string_view stored = d.Name();
    // Empty names mark zero-filled blocks; a lone carriage return is the terminator.
    if (stored.empty() || stored == "\r") continue;
    std::string line = std::to_string(i + 1);
    line.append(6 - std::min<std::size_t>(line.size(), 5), ' ');
    const std::string name = Trim(stored);
    line += name;
    // Padded by the trimmed name's length, so the type letter stays in column 27 even for a
    // name stored with blanks around it.
    line.append(20 - name.size(), ' ');
    line += d.Type();
    line += ' ';
    line += std::to_string(d.Length());
    line += ' ';
    line += std::to_string(d.Decimals());
    list.Add(std::move(line));
  }
}

std::uint8_t dbf_language_driver() {
  return g_table ? g_table->header[29] : 0;
}

void dbf_close() {
  g_table.reset();
}

int dbf_last_error() {
  return g_lastError;
}

void dbf_set_open_function(DbfOpenFunction open) {
  g_openFunction = open;
}
