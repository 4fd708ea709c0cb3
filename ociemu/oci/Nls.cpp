// OCI's character-set helpers as client drivers use them: names and ids of the
// character sets the engine knows, the NLS settings of the client environment,
// the largest character of a set, and text conversion between the environment's
// set (UTF-8) and UTF-16.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ociemu/oci/Codec.h"
#include "ociemu/oci/Internal.h"

namespace {

using namespace ociemu::oci;

// Monetary separators (OCI_NLS_MONDECIMAL, OCI_NLS_MONGROUP).
constexpr ub2 kNlsMonDecimal = 87;
constexpr ub2 kNlsMonGroup = 88;

struct Charset {
  ub2 id;
  const char* oracleName;
  const char* ianaName;
  sb4 maxBytes;
};

// The character sets the engine can name; every other one is unknown (id 0).
constexpr Charset kCharsets[] = {
    {1, "US7ASCII", "US-ASCII", 1},
    {31, "WE8ISO8859P1", "ISO-8859-1", 1},
    {152, "RU8PC866", "IBM866", 1},
    {171, "CL8MSWIN1251", "WINDOWS-1251", 1},
    {178, "WE8MSWIN1252", "WINDOWS-1252", 1},
    {196, "CL8KOI8R", "KOI8-R", 1},
    {871, "UTF8", "UTF-8", 3},
    {873, "AL32UTF8", "UTF-8", 4},
    {2000, "AL16UTF16", "UTF-16BE", 2},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const Charset* ById(ub2 id) {
  for (const Charset& c : kCharsets)
    if (c.id == id) return &c;
  return nullptr;
}

const Charset* ByOracleName(std::string_view name) {
  for (const Charset& c : kCharsets)
    if (SameName(name, c.oracleName)) return &c;
  return nullptr;
}

// Copies text with a terminating zero; false when buf cannot hold it.
bool PutText(OraText* buf, size_t buflen, std::string_view text) {
  if (buf == nullptr || buflen < text.size() + 1) return false;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = 0;
  return true;
}

// The client character set that NLS_LANG names (language_territory.charset).
ub2 NlsLangCharset() {
  const char* lang = std::getenv("NLS_LANG");
  const char* dot = lang != nullptr ? std::strrchr(lang, '.') : nullptr;
  if (dot == nullptr) return 873;
  const Charset* c = ByOracleName(dot + 1);
  return c != nullptr ? c->id : 873;
}

// The environment of hndl: the environment itself, or the one a service
// context, session or server handle was allocated from (callers of the NLS
// calls pass any of these).
Env* EnvOf(const void* hndl) {
  if (Env* env = AsEnv(hndl)) return env;
  for (ub4 type : {OCI_HTYPE_SVCCTX, OCI_HTYPE_SESSION, OCI_HTYPE_SERVER})
    if (auto* h = As<Handle>(hndl, type)) return h->env;
  return nullptr;
}

}  // namespace

extern "C" {

OCIEMU_EXPORT ub2 OCINlsCharSetNameToId(void* envhp, const OraText* name) {
  if (AsEnv(envhp) == nullptr || name == nullptr) return 0;
  const Charset* c = ByOracleName(reinterpret_cast<const char*>(name));
  return c != nullptr ? c->id : 0;
}

OCIEMU_EXPORT sword OCINlsCharSetIdToName(void* envhp, OraText* buf, size_t buflen, ub2 id) {
  if (AsEnv(envhp) == nullptr) return OCI_INVALID_HANDLE;
  const Charset* c = ById(id);
  if (c == nullptr) return OCI_ERROR;
  return PutText(buf, buflen, c->oracleName) ? OCI_SUCCESS : OCI_ERROR;
}

OCIEMU_EXPORT sword OCINlsNameMap(void* envhp, OraText* buf, size_t buflen, const OraText* srcbuf,
                                  ub4 flag) {
  if (AsEnv(envhp) == nullptr) return OCI_INVALID_HANDLE;
  if (srcbuf == nullptr) return OCI_ERROR;
  const std::string_view name = reinterpret_cast<const char*>(srcbuf);
  for (const Charset& c : kCharsets) {
    if (flag == OCI_NLS_CS_ORA_TO_IANA && SameName(name, c.oracleName))
      return PutText(buf, buflen, c.ianaName) ? OCI_SUCCESS : OCI_ERROR;
    if (flag == OCI_NLS_CS_IANA_TO_ORA && SameName(name, c.ianaName))
      return PutText(buf, buflen, c.oracleName) ? OCI_SUCCESS : OCI_ERROR;
  }
  return OCI_ERROR;
}

OCIEMU_EXPORT sword OCINlsEnvironmentVariableGet(void* val, size_t size, ub2 item, ub2 /*charset*/,
                                                 size_t* rsize) {
  if (val == nullptr) return OCI_ERROR;
  if (item != OCI_NLS_CHARSET_ID && item != OCI_NLS_NCHARSET_ID) return OCI_ERROR;
  if (size != 0 && size < sizeof(ub2)) return OCI_ERROR;
  // The national character set follows NLS_NCHAR, else the client's set.
  ub2 id = NlsLangCharset();
  if (item == OCI_NLS_NCHARSET_ID) {
    if (const char* nchar = std::getenv("NLS_NCHAR"); nchar != nullptr && *nchar != 0) {
      const Charset* c = ByOracleName(nchar);
      if (c != nullptr) id = c->id;
    }
  }
  std::memcpy(val, &id, sizeof id);
  if (rsize != nullptr) *rsize = sizeof id;
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCINlsNumericInfoGet(void* envhp, OCIError* errhp, sb4* val, ub2 item) {
  Env* env = AsEnv(envhp);
  ErrorH* err = AsError(errhp);
  if (env == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (val == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
    const ub2 id = env->charset != 0 ? env->charset : NlsLangCharset();
    const Charset* c = ById(id);
    const sb4 maxBytes = c != nullptr ? c->maxBytes : 4;
    switch (item) {
      case OCI_NLS_CHARSET_MAXBYTESZ:
        *val = maxBytes;
        return OCI_SUCCESS;
      case OCI_NLS_CHARSET_FIXEDWIDTH:
        *val = maxBytes == 1 ? 1 : 0;
        return OCI_SUCCESS;
      default:
        throw Ora(21560, "argument 4 is null, invalid, or out of range");
    }
  });
}

// hndl is the environment or a session handle (a session's settings are its
// environment's here).
OCIEMU_EXPORT sword OCINlsGetInfo(void* hndl, OCIError* errhp, OraText* buf, size_t buflen,
                                  ub2 item) {
  Env* env = EnvOf(hndl);
  ErrorH* err = AsError(errhp);
  if (env == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    std::string value;
    switch (item) {
      case OCI_NLS_CHARACTER_SET: {
        const Charset* c = ById(env->charset != 0 ? env->charset : NlsLangCharset());
        value = c != nullptr ? c->oracleName : "AL32UTF8";
        break;
      }
      case OCI_NLS_LANGUAGE:
        value = "AMERICAN";
        break;
      case OCI_NLS_TERRITORY:
        value = "AMERICA";
        break;
      case OCI_NLS_DECIMAL:
      case kNlsMonDecimal:
        value = ".";
        break;
      case OCI_NLS_GROUP:
      case kNlsMonGroup:
        value = ",";
        break;
      case OCI_NLS_DATEFORMAT:
        value = "DD-MON-RR";
        break;
      default:
        throw Ora(21560, "argument 5 is null, invalid, or out of range");
    }
    if (!PutText(buf, buflen, value))
      throw Ora(21560, "argument 4 is null, invalid, or out of range");
    return OCI_SUCCESS;
  });
}

// The environment's text is UTF-8; utext is UTF-16 in host byte order. Lengths
// count characters of the destination (bytes for OraText, units for utext); a
// destination too short takes what fits.
OCIEMU_EXPORT sword OCICharSetToUnicode(void* envhp, ub2* dst, size_t dstlen, const OraText* src,
                                        size_t srclen, size_t* rsize) {
  if (EnvOf(envhp) == nullptr) return OCI_INVALID_HANDLE;
  if (src == nullptr && srclen > 0) return OCI_ERROR;
  const std::string units =
      Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(src), srclen));
  size_t n = units.size() / 2;
  if (dst != nullptr && dstlen > 0) {
    n = std::min(n, dstlen);
    std::memcpy(dst, units.data(), n * 2);
  }
  if (rsize != nullptr) *rsize = n;
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIUnicodeToCharSet(void* envhp, OraText* dst, size_t dstlen, const ub2* src,
                                        size_t srclen, size_t* rsize) {
  if (EnvOf(envhp) == nullptr) return OCI_INVALID_HANDLE;
  if (src == nullptr && srclen > 0) return OCI_ERROR;
  const std::string out =
      Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(src), srclen * 2));
  size_t n = out.size();
  if (dst != nullptr && dstlen > 0) {
    n = std::min(n, dstlen);
    // A character that does not fit whole is left out.
    while (n > 0 && n < out.size() && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    std::memcpy(dst, out.data(), n);
  }
  if (rsize != nullptr) *rsize = n;
  return OCI_SUCCESS;
}

}  // extern "C"
