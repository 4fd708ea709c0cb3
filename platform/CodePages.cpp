#include "platform/CodePages.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Exceptions.h"

namespace {

class Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw Exception(std::string("Code page conversion from ") + from + " is not available");
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::string Convert(std::string_view text) {
    std::string out;
    // A byte of either code page is at most 3 bytes of UTF-8.
    out.resize(text.size() * 3 + 4);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
      if (iconv(cd_, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
      if (errno == EILSEQ || errno == EINVAL) {
        // A byte without a character in this code page.
        *dst++ = '?';
        --outLeft;
        ++in;
        --inLeft;
      } else {
        throw Exception("Code page conversion failed");
      }
    }
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& ConverterFor(TCodePage codePage) {
  thread_local std::unique_ptr<Converter> cp866;
  thread_local std::unique_ptr<Converter> cp1251;
  std::unique_ptr<Converter>& slot = codePage == TCodePage::Cp866 ? cp866 : cp1251;
  if (!slot) slot = std::make_unique<Converter>(codePage == TCodePage::Cp866 ? "CP866" : "CP1251");
  return *slot;
}

}  // namespace

std::string ToUtf8(std::string_view text, TCodePage codePage) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(text);
  return ConverterFor(codePage).Convert(text);
}

std::string OemToChar(const char* text) {
  return ToUtf8(std::string_view(text, std::strlen(text)), TCodePage::Cp866);
}
