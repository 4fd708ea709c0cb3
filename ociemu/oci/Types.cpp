// Type lookups as client drivers make them: a type by its full name, and the
// pin of a type's REF. The engine's REF of a type (OCI_ATTR_REF_TDO of its
// describe) is the type descriptor itself, so pinning it hands that back.
#include <string>

#include "ociemu/oci/Internal.h"

namespace {

// Splits SCHEMA.NAME (either part may be in double quotes); no dot: NAME only.
void SplitFullName(const std::string& full, std::string& schema, std::string& name) {
  bool quoted = false;
  size_t dot = std::string::npos;
  for (size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '"') quoted = !quoted;
    if (full[i] == '.' && !quoted) {
      dot = i;
      break;
    }
  }
  auto unquote = [](std::string part) {
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
      return part.substr(1, part.size() - 2);
    return part;
  };
  if (dot == std::string::npos) {
    schema.clear();
    name = unquote(full);
  } else {
    schema = unquote(full.substr(0, dot));
    name = unquote(full.substr(dot + 1));
  }
}

}  // namespace

using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT sword OCITypeByFullName(OCIEnv* env, OCIError* errhp, const OCISvcCtx* svc,
                                      const OraText* full_type_name, ub4 full_type_name_length,
                                      const OraText* version_name, ub4 version_name_length,
                                      OCIDuration pin_duration, OCITypeGetOpt get_option,
                                      OCIType** tdo) {
  if (full_type_name == nullptr || full_type_name_length == 0) {
    if (ErrorH* err = AsError(errhp))
      err->store.set(Ora(21560, "argument 4 is null, invalid, or out of range"));
    return AsError(errhp) != nullptr ? OCI_ERROR : OCI_INVALID_HANDLE;
  }
  std::string schema, name;
  SplitFullName(std::string(reinterpret_cast<const char*>(full_type_name), full_type_name_length),
                schema, name);
  return OCITypeByName(env, errhp, svc,
                       schema.empty() ? nullptr : reinterpret_cast<const OraText*>(schema.data()),
                       static_cast<ub4>(schema.size()),
                       reinterpret_cast<const OraText*>(name.data()), static_cast<ub4>(name.size()),
                       version_name, version_name_length, pin_duration, get_option, tdo);
}

OCIEMU_EXPORT sword OCIObjectPin(OCIEnv* env, OCIError* err, OCIRef* object_ref,
                                 OCIComplexObject* /*corhdl*/, OCIPinOpt /*pin_option*/,
                                 OCIDuration /*pin_duration*/, OCILockOpt /*lock_option*/,
                                 void** object) {
  ErrorH* e = AsError(err);
  if (AsEnv(env) == nullptr || e == nullptr || object == nullptr) return OCI_INVALID_HANDLE;
  if (AsType(object_ref) == nullptr) {
    e->store.set(Ora(21710, "argument is expecting a valid memory address of an object"));
    return OCI_ERROR;
  }
  *object = object_ref;
  return OCI_SUCCESS;
}

}  // extern "C"
