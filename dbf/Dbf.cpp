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

#include "dbf/MemoFile.h"
#include "dbf/Source.h"
#include "platform/Strings.h"

namespace {

using dbf_detail::FileSource;
using dbf_detail::MemoFile;
using dbf_detail::MemoFormat;
using dbf_detail::MemorySource;
using dbf_detail::Source;

constexpr int kOpenAttempts = 10;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kMaxDescriptors = 1024;
constexpr unsigned char kTerminator = 0x0D;
constexpr char kDeletedFlag = '*';
// Records are read in chunks of about this size, so many records come with one system call.
constexpr std::size_t kReadAhead = 64 * 1024;
constexpr std::size_t kListedNameWidth = 20;

// Field flags of Visual FoxPro descriptors.
constexpr unsigned char kSystemField = 0x01;
constexpr unsigned char kNullableField = 0x02;

// Where the descriptors are and how they are laid out.
struct Layout {
  std::size_t start;     // file offset of the first descriptor
  std::size_t size;      // bytes per descriptor
  std::size_t nameSize;  // bytes of the name
  std::size_t typeAt;    // offsets of the type letter, length, decimals and flags
  std::size_t lengthAt;
  std::size_t decimalsAt;
  std::size_t flagsAt;  // 0: the layout has no flags
};
constexpr Layout kClassic{32, 32, 11, 11, 16, 17, 18};
// dBASE 7: a 68-byte header (the language driver name behind the first 32 bytes), then
// 48-byte descriptors with 32-byte names.
constexpr Layout kLevel7{68, 48, 32, 32, 33, 34, 0};

struct Field {
  TDbfFieldInfo info;
  unsigned offset = 0;  // position of the field's first byte within the record
  unsigned char flags = 0;
  int nullBit = -1;    // Visual FoxPro null flag of the field
  int lengthBit = -1;  // Visual FoxPro "not full" flag of a varchar or varbinary field
};

struct Table {
  std::unique_ptr<Source> source;
  std::array<unsigned char, kHeaderSize> header{};
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
  TDbfFamily family = TDbfFamily::DBase;
  std::vector<Field> fields;  // in file order, _NullFlags left out
  int nullFlagsOffset = -1;   // record offset of _NullFlags, when there is one
  unsigned nullFlagsLength = 0;
  std::unique_ptr<MemoFile> memo;
  std::string memoProblem;            // set when the table needs a memo file it cannot use
  std::vector<unsigned char> record;  // the current record
  std::uint64_t nextRecord = 0;       // physical index of the record dbf_next reads first
  std::uint64_t current = 0;          // 1-based number of the record in the buffer; 0 none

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

  bool NullFlag(int bit) const {
    if (bit < 0 || nullFlagsOffset < 0 || static_cast<unsigned>(bit / 8) >= nullFlagsLength) {
      return false;
    }
    return (record[static_cast<std::size_t>(nullFlagsOffset) + static_cast<unsigned>(bit) / 8] >>
            (bit % 8)) &
           1;
  }
};

std::unique_ptr<Table> g_table;
int g_lastError = 0;
std::string g_lastReason;  // the reader's own reason for the last failure; empty: the system's
DbfOpenFunction g_openFunction = nullptr;

int OpenReadOnly(const char* path) {
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

int Fail(int error, std::string reason = {}) {
  g_table.reset();
  g_lastError = error;
  g_lastReason = std::move(reason);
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

TDbfFamily FamilyOf(unsigned char version) {
  return version >= 0x30 && version <= 0x32 ? TDbfFamily::VisualFoxPro : TDbfFamily::DBase;
}

// FoxBASE, FoxPro and Visual FoxPro tables keep their memos in .fpt files.
bool FoxProVersion(unsigned char version) {
  return version == 0x02 || version == 0xF5 || version == 0xFB || version == 0x30 ||
         version == 0x31 || version == 0x32;
}

struct Descriptors {
  std::vector<Field> fields;
  std::vector<unsigned char> lowLength;  // per field: 1 for C fields whose decimals is a high byte
  std::uint64_t narrowSum = 0;           // record bytes with every length one byte
  std::uint64_t wideSum = 0;             // record bytes with C lengths of two bytes
  bool tooMany = false;
};

// Reads the descriptors of a layout: they end at the terminator byte, at the header's end or
// at a block of zero bytes (padding some writers leave instead of a terminator). A descriptor
// without a name still describes bytes of the record and is kept.
int ReadDescriptors(Source& source, const Layout& layout, std::uint16_t headerLength,
                    Descriptors& out) {
  std::vector<unsigned char> raw(layout.size);
  for (std::uint64_t at = layout.start; at + layout.size <= headerLength; at += layout.size) {
    int error = 0;
    const std::size_t got = source.ReadAt(at, raw.data(), layout.size, error);
    if (got >= 1 && raw[0] == kTerminator) break;
    if (got != layout.size) return error ? error : EINVAL;
    if (std::all_of(raw.begin(), raw.end(), [](unsigned char c) { return c == 0; })) break;
    // The reader holds at most 1024 descriptors; a table with more is refused whole rather
    // than shown in part.
    if (out.fields.size() == kMaxDescriptors) {
      out.tooMany = true;
      return EINVAL;
    }
    Field f;
    const char* name = reinterpret_cast<const char*>(raw.data());
    f.info.Name.assign(name, strnlen(name, layout.nameSize));
    f.info.Type = static_cast<char>(raw[layout.typeAt]);
    f.info.Length = raw[layout.lengthAt];
    f.info.Decimals = raw[layout.decimalsAt];
    f.flags = layout.flagsAt ? raw[layout.flagsAt] : 0;
    out.narrowSum += f.info.Length;
    out.wideSum += f.info.Type == 'C' ? f.info.Length | f.info.Decimals << 8 : f.info.Length;
    out.fields.push_back(std::move(f));
  }
  return 0;
}

// Reads the header and the descriptors from the source and checks that they describe a table
// whose records can be read; the table is kept only when they do.
int Load(std::unique_ptr<Source> source, std::unique_ptr<Source> memo, std::string memoName,
         MemoFormat memoFormat) {
  auto table = std::make_unique<Table>();
  table->source = std::move(source);
  int error = 0;
  if (table->source->ReadAt(0, table->header.data(), kHeaderSize, error) != kHeaderSize) {
    if (error != 0) return Fail(error);
    return Fail(EINVAL, "заголовок файла короче 32 байт");
  }
  const unsigned char version = table->header[0];
  table->recordCount = Le32(table->header.data() + 4);
  table->headerLength = Le16(table->header.data() + 8);
  table->recordLength = Le16(table->header.data() + 10);
  table->family = FamilyOf(version);

  // The header length covers the header, the descriptors and the terminator byte. Up to 32
  // bytes leave no room for descriptors at all: such a file is not a table.
  if (table->headerLength <= kHeaderSize) {
    return Fail(EINVAL, "длина заголовка " + std::to_string(table->headerLength) +
                            " не оставляет места для описаний полей");
  }
  // The last byte the header length covers must be in the file.
  unsigned char last = 0;
  if (table->source->ReadAt(table->headerLength - 1u, &last, 1, error) != 1) {
    if (error != 0) return Fail(error);
    return Fail(EINVAL, "длина заголовка " + std::to_string(table->headerLength) +
                            " выходит за конец файла");
  }

  // Writers may put more bytes behind the terminator (Visual FoxPro keeps a 263-byte
  // back-link area there, dBASE 7 its field properties); those bytes are no descriptors.
  Descriptors d;
  // dBASE 7 (version bytes with level 4) lays its descriptors out otherwise; its layout is
  // taken when the field lengths it gives fill the record exactly.
  bool level7 = false;
  if ((version & 0x07) == 4) {
    Descriptors candidate;
    if (ReadDescriptors(*table->source, kLevel7, table->headerLength, candidate) == 0 &&
        !candidate.fields.empty() && candidate.narrowSum + 1 == table->recordLength) {
      d = std::move(candidate);
      level7 = true;
      table->family = TDbfFamily::DBase7;
    }
  }
  if (!level7) {
    if (int rc = ReadDescriptors(*table->source, kClassic, table->headerLength, d); rc != 0) {
      if (d.tooMany) {
        return Fail(EINVAL, "описаний полей больше " + std::to_string(kMaxDescriptors));
      }
      return Fail(rc);
    }
  }
  // C fields longer than 255 bytes keep the high byte of their length in the decimals byte
  // (Clipper, FoxPro); that reading holds when the lengths then fill the record exactly.
  const bool wide = d.narrowSum + 1 != table->recordLength && d.wideSum + 1 == table->recordLength;

  unsigned offset = 1;  // byte 0 of a record is the deletion flag
  int bit = 0;
  for (Field& f : d.fields) {
    if (wide && f.info.Type == 'C') {
      f.info.Length |= f.info.Decimals << 8;
      f.info.Decimals = 0;
    }
    f.offset = offset;
    offset += f.info.Length;
    if (table->family == TDbfFamily::VisualFoxPro && (f.flags & kSystemField) &&
        f.info.Type == '0') {
      // _NullFlags: one bit per nullable field and per varchar or varbinary field.
      table->nullFlagsOffset = static_cast<int>(f.offset);
      table->nullFlagsLength = f.info.Length;
      continue;
    }
    if (table->family == TDbfFamily::VisualFoxPro) {
      if (f.info.Type == 'V' || f.info.Type == 'Q') f.lengthBit = bit++;
      if (f.flags & kNullableField) f.nullBit = bit++;
    }
    const char t = f.info.Type;
    f.info.Memo = t == 'M' || t == 'G' || t == 'P' || (t == 'W' && f.info.Length == 4) ||
                  (t == 'B' && table->family != TDbfFamily::VisualFoxPro);
    table->fields.push_back(std::move(f));
  }
  // Every field must lie inside the record; otherwise copies would run past the record.
  if (offset > table->recordLength) {
    return Fail(EINVAL, "длина записи " + std::to_string(table->recordLength) +
                            " меньше суммы длин полей " + std::to_string(offset));
  }

  const bool needsMemo = std::any_of(table->fields.begin(), table->fields.end(),
                                     [](const Field& f) { return f.info.Memo; });
  if (needsMemo) {
    if (!memo) {
      table->memoProblem = "нет файла " + memoName;
    } else {
      table->memo =
          std::make_unique<MemoFile>(std::move(memo), memoName, memoFormat, version == 0x83);
    }
  }

  table->record.assign(table->recordLength, 0);
  table->chunk.reserve(table->RecordsPerChunk() * table->recordLength);
  table->fields.shrink_to_fit();
  g_table = std::move(table);
  g_lastError = 0;
  g_lastReason.clear();
  return 0;
}

struct MemoSeam {
  std::unique_ptr<Source> source;
  std::string name;
  MemoFormat format = MemoFormat::Dbt;
};

int Open(std::unique_ptr<Source> (*makeSource)(const void*), const void* arg,
         MemoSeam (*makeMemo)(const void*, unsigned char version), const void* memoArg) {
  dbf_close();
  try {
    std::unique_ptr<Source> source = makeSource(arg);
    if (!source) return Fail(g_lastError);
    unsigned char version = 0;
    int error = 0;
    source->ReadAt(0, &version, 1, error);
    MemoSeam memo = makeMemo(memoArg, version);
    return Load(std::move(source), std::move(memo.source), std::move(memo.name), memo.format);
  } catch (const std::bad_alloc&) {
    g_table.reset();
    g_lastError = ENOMEM;
    g_lastReason.clear();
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
      &path,
      [](const void* arg, unsigned char version) {
        MemoSeam memo;
        memo.source = dbf_detail::OpenMemoBeside(*static_cast<const std::string*>(arg),
                                                 FoxProVersion(version), memo.name, memo.format);
        return memo;
      },
      &path);
}

int dbf_open_memory(std::string_view bytes, std::string_view memo) {
  return Open(
      [](const void* arg) -> std::unique_ptr<Source> {
        return std::make_unique<MemorySource>(*static_cast<const std::string_view*>(arg));
      },
      &bytes,
      [](const void* arg, unsigned char version) {
        const std::string_view content = *static_cast<const std::string_view*>(arg);
        MemoSeam seam;
        const bool fox = FoxProVersion(version);
        seam.name = fox ? "memory.fpt" : "memory.dbt";
        seam.format = fox ? MemoFormat::Fpt : MemoFormat::Dbt;
        if (content.data() != nullptr) seam.source = std::make_unique<MemorySource>(content);
        return seam;
      },
      &memo);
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
  t.current = 0;
  std::int64_t live = 0;
  for (std::uint64_t k = 0; k < t.recordCount; ++k) {
    if (!t.ReadRecord(k)) {
      t.nextRecord = t.recordCount;
      return -2;
    }
    if (static_cast<char>(t.record[0]) == kDeletedFlag) continue;
    if (live == n) {
      t.nextRecord = k + 1;
      t.current = k + 1;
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
  t.current = 0;
  // Only the records the header counts are read: bytes behind them (an end-of-file marker or
  // anything a writer left there) are not records of the table.
  while (t.nextRecord < t.recordCount) {
    if (!t.ReadRecord(t.nextRecord)) {
      t.nextRecord = t.recordCount;
      return -2;
    }
    ++t.nextRecord;
    if (static_cast<char>(t.record[0]) != kDeletedFlag) {
      t.current = t.nextRecord;
      return 0;
    }
  }
  return -2;
}

std::uint32_t dbf_record_number() {
  return g_table ? static_cast<std::uint32_t>(g_table->current) : 0;
}

std::string_view dbf_record_bytes() {
  if (!g_table || g_table->current == 0) return {};
  return {reinterpret_cast<const char*>(g_table->record.data()), g_table->record.size()};
}

int dbf_get_field(std::string_view name, char* dst, unsigned len) {
  if (!g_table) return -1;
  const Field* found = nullptr;
  for (const Field& f : g_table->fields) {
    if (f.info.Name == name) {
      found = &f;
      break;
    }
  }
  // Some writers pad names with blanks instead of zero bytes. The structure listing shows
  // names trimmed, so a trimmed name must find its field too.
  if (!found) {
    for (const Field& f : g_table->fields) {
      if (Trim(f.info.Name) == name) {
        found = &f;
        break;
      }
    }
  }
  if (!found) return -1;
  std::memset(dst, 0, len);
  std::memcpy(dst, g_table->record.data() + found->offset, std::min(len, found->info.Length));
  return 0;
}

int dbf_field_count() {
  return g_table ? static_cast<int>(g_table->fields.size()) : 0;
}

TDbfFamily dbf_family() {
  return g_table ? g_table->family : TDbfFamily::DBase;
}

const TDbfFieldInfo* dbf_field_info(int index) {
  if (!g_table || index < 0 || index >= dbf_field_count()) return nullptr;
  return &g_table->fields[static_cast<std::size_t>(index)].info;
}

std::string_view dbf_field(int index) {
  if (!g_table || index < 0 || index >= dbf_field_count()) return {};
  const Table& t = *g_table;
  const Field& f = t.fields[static_cast<std::size_t>(index)];
  std::string_view bytes(reinterpret_cast<const char*>(t.record.data()) + f.offset, f.info.Length);
  // A varchar or varbinary that is not full keeps its length in its last byte.
  if (f.lengthBit >= 0 && t.NullFlag(f.lengthBit) && !bytes.empty()) {
    const unsigned used = static_cast<unsigned char>(bytes.back());
    bytes = bytes.substr(0, std::min<std::size_t>(used, bytes.size() - 1));
  }
  return bytes;
}

bool dbf_field_is_null(int index) {
  if (!g_table || index < 0 || index >= dbf_field_count()) return false;
  return g_table->NullFlag(g_table->fields[static_cast<std::size_t>(index)].nullBit);
}

int dbf_memo(int index, std::string& out, bool& binary) {
  out.clear();
  binary = false;
  const TDbfFieldInfo* info = dbf_field_info(index);
  if (info == nullptr || !info->Memo) return -1;
  Table& t = *g_table;
  if (!t.memo) return -2;
  std::uint32_t block = 0;
  if (!dbf_detail::MemoBlockNumber(dbf_field(index), block)) {
    // A reference that is no number: the memo cannot be found, the file stays usable.
    return -2;
  }
  return t.memo->Read(block, out, binary);
}

std::string dbf_memo_problem() {
  if (!g_table) return {};
  if (!g_table->memoProblem.empty()) return g_table->memoProblem;
  return g_table->memo ? g_table->memo->Problem() : std::string();
}

void dbf_list_structure(TStringList& list) {
  if (!g_table) return;
  const std::vector<Field>& fields = g_table->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TDbfFieldInfo& f = fields[i].info;
    std::string line = std::to_string(i + 1);
    line.append(6 - std::min<std::size_t>(line.size(), 5), ' ');
    // The name without control characters, trimmed and cut, so the type letter stays in
    // column 27 whatever the file stores.
    std::string shown;
    for (char c : f.Name) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
    }
    shown = Trim(shown).substr(0, kListedNameWidth);
    line += shown;
    line.append(kListedNameWidth - shown.size(), ' ');
    line += f.Type;
    line += ' ';
    line += std::to_string(f.Length);
    line += ' ';
    line += std::to_string(f.Decimals);
    list.Add(std::move(line));
  }
}

void dbf_close() {
  g_table.reset();
}

int dbf_last_error() {
  return g_lastError;
}

std::string dbf_last_error_text() {
  if (!g_lastReason.empty() || g_lastError == 0) return g_lastReason;
  return std::strerror(g_lastError);
}

void dbf_set_open_function(DbfOpenFunction open) {
  g_openFunction = open;
}
