#include "platform/CodePages.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Exceptions.h"

namespace {

constexpr std::size_t kMaxNameLength = 64;

// An iconv descriptor from one code page to UTF-8, closed with its owner.
class Iconv {
 public:
  explicit Iconv(const std::string& from) : cd_(iconv_open("UTF-8", from.c_str())) {}
  ~Iconv() {
    if (Valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts text, appending to out; each byte that starts no character gives "?". False
  // when the converter could not go on for another reason. cutShort tells whether the text
  // ended inside a character.
  bool Convert(std::string_view text, std::string& out, bool* cutShort = nullptr) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    const std::size_t start = out.size();
    // One byte of input gives at most one character, four bytes of UTF-8.
    std::size_t capacity = text.size() * 4 + 16;
    std::size_t used = 0;
    out.resize(start + capacity);
    const auto grow = [&] {
      capacity = capacity * 2 + 16;
      out.resize(start + capacity);
    };
    while (inLeft > 0) {
      if (capacity - used < 16) grow();
      char* dst = out.data() + start + used;
      std::size_t outLeft = capacity - used;
      const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &outLeft);
      used = capacity - outLeft;
      if (rc != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        grow();
      } else if (errno == EILSEQ || errno == EINVAL) {
        // A byte without a character in this code page, or a sequence cut short.
        if (errno == EINVAL && cutShort != nullptr) *cutShort = true;
        out[start + used++] = '?';
        ++in;
        --inLeft;
      } else {
        out.resize(start + used);
        return false;
      }
    }
    // A stateful converter may still hold something.
    if (capacity - used < 16) grow();
    char* dst = out.data() + start + used;
    std::size_t outLeft = capacity - used;
    iconv(cd_, nullptr, nullptr, &dst, &outLeft);
    used = capacity - outLeft;
    out.resize(start + used);
    return true;
  }

 private:
  iconv_t cd_;
};

// Length of the valid UTF-8 sequence at text[i], 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Upper case, surrounding blanks and control characters removed.
std::string Normalized(std::string_view name) {
  std::size_t b = 0;
  std::size_t e = name.size();
  while (b < e && static_cast<unsigned char>(name[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(name[e - 1]) <= ' ') --e;
  std::string s(name.substr(b, e - b));
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The one name a code page is kept under. Windows code page numbers, as .cpg files beside
// DBF tables give them ("1251", "ANSI 1251", "OEM 866", "65001", "88591"), and the common
// spellings of the same page lead to the same name.
std::string CanonicalName(std::string_view name) {
  std::string s = Normalized(name);
  for (const char* prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "CP", "MS", "WIN"}) {
    const std::size_t n = std::strlen(prefix);
    if (s.compare(0, n, prefix) != 0) continue;
    std::size_t k = n;
    while (k < s.size() && (s[k] == ' ' || s[k] == '-' || s[k] == '_')) ++k;
    if (AllDigits(std::string_view(s).substr(k))) {
      s = s.substr(k);
      break;
    }
  }
  if (AllDigits(s)) {
    static const std::map<std::string, std::string> kNumbers = {
        {"65001", "UTF-8"},       {"20866", "KOI8-R"},       {"21866", "KOI8-U"},
        {"28605", "ISO-8859-15"}, {"885915", "ISO-8859-15"},
    };
    if (auto it = kNumbers.find(s); it != kNumbers.end()) return it->second;
    // 28591-28599 (Windows) and 88591-88599 (shapefile companions) name ISO-8859-1 to -9.
    if (s.size() == 5 && (s.compare(0, 4, "2859") == 0 || s.compare(0, 4, "8859") == 0) &&
        s[4] != '0') {
      return std::string("ISO-8859-") + s[4];
    }
    return "CP" + s;
  }
  if (s == "UTF8") return "UTF-8";
  if (s == "KOI8R") return "KOI8-R";
  if (s == "KOI8U") return "KOI8-U";
  if (s == "LATIN1" || s == "L1") return "ISO-8859-1";
  // ISO8859-5, ISO_8859-5, ISO 8859 5 ... give ISO-8859-5.
  if (s.compare(0, 3, "ISO") == 0) {
    std::string digits;
    for (char c : s.substr(3)) {
      if (c >= '0' && c <= '9') {
        digits += c;
      } else if (c != '-' && c != '_' && c != ' ') {
        return s;
      }
    }
    if (digits.size() > 4 && digits.compare(0, 4, "8859") == 0)
      return "ISO-8859-" + digits.substr(4);
  }
  return s;
}

}  // namespace

// The conversion of one code page: a table for a single-byte page, validation for UTF-8, an
// iconv descriptor (one text at a time) for any other page.
class TCodePage::Impl {
 public:
  explicit Impl(std::string name) : name_(std::move(name)) {}

  // Builds the conversion; false when iconv has no converter for the name.
  bool Build() {
    if (name_ == "UTF-8") {
      utf8_ = true;
      return true;
    }
    auto probe = std::make_unique<Iconv>(name_);
    if (!probe->Valid()) return false;
    if (BuildTable(*probe)) {
      singleByte_ = true;
    } else {
      converter_ = std::move(probe);
    }
    return true;
  }

  const std::string& Name() const { return name_; }
  bool IsUtf8() const { return utf8_; }
  bool IsSingleByte() const { return singleByte_; }

  void Append(std::string_view text, std::string& out) const {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
      out.append(text);
    } else if (singleByte_) {
      for (char c : text) {
        const Entry& e = table_[static_cast<unsigned char>(c)];
        out.append(e.bytes, e.length);
      }
    } else if (utf8_) {
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
          out += '?';
          ++i;
        } else {
          out.append(text.substr(i, n));
          i += n;
        }
      }
    } else {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!converter_->Convert(text, out)) throw Exception("Code page conversion failed");
    }
  }

 private:
  struct Entry {
    char bytes[4] = {'?', 0, 0, 0};
    unsigned char length = 1;
  };

  // Converts each byte alone. The page is single-byte when every byte gives one character
  // or none (undefined), and converting all bytes in one run gives the same characters, so
  // no byte depends on its neighbours.
  bool BuildTable(Iconv& cd) {
    std::string run;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      Entry& e = table_[static_cast<std::size_t>(b)];
      if (b == 0) {
        e.bytes[0] = 0;
        continue;
      }
      std::string out;
      bool cutShort = false;
      if (!cd.Convert(std::string_view(&byte, 1), out, &cutShort) || cutShort) return false;
      if (out == "?" && byte != '?') continue;  // undefined in this page: stays "?"
      if (out.empty() || out.size() > 3 || Utf8SequenceLength(out, 0) != out.size()) return false;
      std::memcpy(e.bytes, out.data(), out.size());
      e.length = static_cast<unsigned char>(out.size());
      run += byte;
      expected += out;
    }
    std::string whole;
    if (!cd.Convert(run, whole) || whole != expected) return false;
    return true;
  }

  std::string name_;
  bool utf8_ = false;
  bool singleByte_ = false;
  std::array<Entry, 256> table_{};
  std::unique_ptr<Iconv> converter_;
  mutable std::mutex mutex_;
};

std::optional<TCodePage> TCodePage::Find(std::string_view name) {
  const std::string canonical = CanonicalName(name);
  if (canonical.empty() || canonical.size() > kMaxNameLength ||
      canonical.find('/') != std::string::npos) {
    return std::nullopt;
  }
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Impl>> pages;
  const std::lock_guard<std::mutex> lock(mutex);
  auto it = pages.find(canonical);
  if (it == pages.end()) {
    auto impl = std::make_shared<Impl>(canonical);
    // Unknown names are remembered too, so a wrong name costs one iconv_open only.
    it = pages.emplace(canonical, impl->Build() ? std::move(impl) : nullptr).first;
  }
  if (!it->second) return std::nullopt;
  return TCodePage(it->second);
}

TCodePage TCodePage::ByName(std::string_view name) {
  std::optional<TCodePage> page = Find(name);
  if (!page) throw Exception("Code page " + std::string(name) + " is not available");
  return *page;
}

TCodePage TCodePage::Cp866() {
  static const TCodePage page = ByName("CP866");
  return page;
}

TCodePage TCodePage::Cp1251() {
  static const TCodePage page = ByName("CP1251");
  return page;
}

TCodePage TCodePage::Utf8() {
  static const TCodePage page = ByName("UTF-8");
  return page;
}

const std::string& TCodePage::Name() const {
  return impl_->Name();
}

bool TCodePage::IsUtf8() const {
  return impl_->IsUtf8();
}

bool TCodePage::IsSingleByte() const {
  return impl_->IsSingleByte();
}

std::string TCodePage::ToUtf8(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  impl_->Append(text, out);
  return out;
}

void TCodePage::AppendUtf8(std::string_view text, std::string& out) const {
  impl_->Append(text, out);
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text, i);
    const auto b = static_cast<unsigned char>(text[i]);
    if (n == 0) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += c;
    i += n;
  }
  return out;
}

std::string OemToChar(const char* text) {
  return TCodePage::Cp866().ToUtf8(std::string_view(text, std::strlen(text)));
}
