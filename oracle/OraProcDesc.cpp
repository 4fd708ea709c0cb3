/*
 * Describes a stored procedure, function, package subprogram or type method with OCIDescribeAny,
 * turns its argument list into TProcArgument entries and builds the anonymous PL/SQL block that
 * calls it. Describer::Run follows synonyms to the object, picks the subprogram by name and
 * overload, and reads each argument's name, direction and server type code. MapType turns that
 * code into an internal kind, guided by the context's UseUnicode, EnableIntegers and
 * EnableNumbers. BuildProcCallBlock then binds each argument by name, carries booleans through
 * converted local variables and turns the return value into an output bind.
 */
#include "oracle/OraProcDesc.h"

#include "oracle/OraError.h"
#include "platform/Strings.h"

using namespace oci;

namespace {

constexpr ub4 kAttrParam = 124;               // OCI_ATTR_PARAM, describe handle
constexpr ub4 kAttrDescPublic = 250;          // OCI_ATTR_DESC_PUBLIC, describe handle
constexpr ub4 kAttrDataSize = 1;              // OCI_ATTR_DATA_SIZE
constexpr ub4 kAttrDataType = 2;              // OCI_ATTR_DATA_TYPE
constexpr ub4 kAttrName = 4;                  // OCI_ATTR_NAME
constexpr ub4 kAttrPrecision = 5;             // OCI_ATTR_PRECISION
constexpr ub4 kAttrScale = 6;                 // OCI_ATTR_SCALE
constexpr ub4 kAttrTypeName = 8;              // OCI_ATTR_TYPE_NAME
constexpr ub4 kAttrSchemaName = 9;            // OCI_ATTR_SCHEMA_NAME
constexpr ub4 kAttrListArguments = 108;       // OCI_ATTR_LIST_ARGUMENTS
constexpr ub4 kAttrListSubprograms = 109;     // OCI_ATTR_LIST_SUBPROGRAMS
constexpr ub4 kAttrNumParams = 121;           // OCI_ATTR_NUM_PARAMS
constexpr ub4 kAttrPType = 123;               // OCI_ATTR_PTYPE
constexpr ub4 kAttrLType = 128;               // OCI_ATTR_LTYPE
constexpr ub4 kAttrIOMode = 213;              // OCI_ATTR_IOMODE
constexpr ub4 kAttrListTypeMethods = 231;     // OCI_ATTR_LIST_TYPE_METHODS
constexpr ub4 kAttrTypeCode = 216;            // OCI_ATTR_TYPECODE
constexpr ub4 kAttrCollectionTypeCode = 217;  // OCI_ATTR_COLLECTION_TYPECODE
// The type code of a named collection and the collection code of a VARRAY, as compared in
// NamedTypeKind.
constexpr std::uint32_t kTypeCodeNamedCollection = 122, kTypeCodeVarray = 247;
constexpr ub1 kOTypeName = 1;  // OCI_OTYPE_NAME

// The kinds read from OCI_ATTR_PTYPE that Run tells apart. The two list types mean the argument
// list begins with a return value at position 0.
constexpr unsigned kPTypeProc = 3;
constexpr unsigned kPTypeFunc = 4;
constexpr unsigned kPTypePkg = 5;
constexpr unsigned kPTypeType = 6;
constexpr unsigned kPTypeSyn = 7;
constexpr unsigned kLTypeArgFunc = 3;
constexpr unsigned kLTypeTypeArgFunc = 8;

// A synonym chain longer than this is taken for a loop.
constexpr int kMaxSynonymHops = 64;

// Internal data type codes the describe produces.
constexpr std::uint16_t kUnknown = 0, kString = 1, kInteger = 4, kFloat = 5, kDateTime = 8,
                        kBoolean = 10, kBlob = 13, kMemo = 14, kObject = 15, kReference = 16,
                        kArray = 17, kTable = 18, kVarBytes = 22, kWideString = 25, kCursor = 101,
                        kOraBlob = 102, kOraClob = 103, kBFile = 104, kCFile = 105,
                        kFixedChar = 107, kTimeStamp = 109, kTimeStampTZ = 110, kTimeStampLTZ = 111,
                        kIntervalYM = 112, kIntervalDS = 113, kNumber = 115, kFixedWideChar = 117;

// The ParamType of a return value. Elsewhere, 1 means IN, 2 OUT and 3 IN OUT.
constexpr int kResult = 4;

// Owns one describe handle and frees it when the scope ends, including when a describe raises.
class DescribeHandle {
 public:
  DescribeHandle(OCIEnv* env, const std::function<void(sword)>& check) {
    check(OCIHandleAlloc(env, reinterpret_cast<void**>(&handle_), OCI_HTYPE_DESCRIBE, 0, nullptr));
  }
  ~DescribeHandle() {
    if (handle_) OCIHandleFree(handle_, OCI_HTYPE_DESCRIBE);
  }
  DescribeHandle(const DescribeHandle&) = delete;
  DescribeHandle& operator=(const DescribeHandle&) = delete;
  OCIDescribe* get() const { return handle_; }

 private:
  OCIDescribe* handle_ = nullptr;
};

class Describer {
 public:
  explicit Describer(const TProcDescribeContext& context) : c_(context) {}

  // Attribute read into a zeroed 32-bit cell; the server writes one, two or four bytes.
  std::uint32_t Attr(const void* param, ub4 attr) const {
    std::uint32_t value = 0;
    c_.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &value, nullptr, attr, c_.ErrorHandle));
    return value;
  }
  void* Ptr(const void* param, ub4 attr, ub4 handleType = OCI_DTYPE_PARAM) const {
    void* value = nullptr;
    c_.Check(OCIAttrGet(param, handleType, &value, nullptr, attr, c_.ErrorHandle));
    return value;
  }
  // A name the server does not give reads as an empty string.
  std::string Text(const void* param, ub4 attr) const {
    OraText* text = nullptr;
    ub4 length = 0;
    c_.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &text, &length, attr, c_.ErrorHandle));
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
  }
  void* Element(const void* list, ub4 position) const {
    void* element = nullptr;
    c_.Check(OCIParamGet(list, OCI_DTYPE_PARAM, c_.ErrorHandle, &element, position));
    return element;
  }

  // Sets DataType and Size of arg from a server type code.
  void MapType(TProcArgument& arg, std::uint16_t code, std::uint32_t dataSize,
               std::uint32_t precision, int scale) const {
    // A data size of 0 leaves arg.Size as it was.
    const auto sizeIfAny = [&] {
      if (dataSize != 0) arg.Size = static_cast<int>(dataSize);
    };
    switch (code) {
      case 1:  // VARCHAR2
        arg.DataType = c_.UseUnicode ? kWideString : kString;
        sizeIfAny();
        break;
      case 2: {  // NUMBER
        // A NUMBER without a precision counts as 38, so it never becomes kInteger. With both
        // options on, NUMBER(9,0) gives kInteger and NUMBER(20) gives kNumber; NUMBER(12,2), or
        // any NUMBER when both options are off, gives kFloat.
        if (precision == 0) precision = 38;
        if (c_.EnableIntegers && precision <= 9 && scale == 0) {
          arg.DataType = kInteger;
        } else if (c_.EnableNumbers && precision > 15) {
          arg.DataType = kNumber;
        } else {
          arg.DataType = kFloat;
        }
        break;
      }
      case 3:
        arg.DataType = kInteger;
        break;
      case 8:
        arg.DataType = kMemo;
        break;
      case 11:
      case 104:  // ROWID, UROWID
        arg.DataType = c_.UseUnicode ? kWideString : kString;
        arg.Size = 19;
        break;
      case 12:
        arg.DataType = kDateTime;
        break;
      case 23:
        arg.DataType = kVarBytes;
        sizeIfAny();
        break;
      case 24:
        arg.DataType = kBlob;
        break;
      case 96:
        arg.DataType = c_.UseUnicode ? kFixedWideChar : kFixedChar;
        sizeIfAny();
        break;
      case 100:
      case 101:
        arg.DataType = kFloat;
        break;
      case 102:  // REF CURSOR as the 7.3 interface reports it
      case 116:  // REF CURSOR as the OCI 8 describe reports it
        arg.DataType = kCursor;
        break;
      case 108:
        arg.DataType = kObject;
        break;
      case 110:
        arg.DataType = kReference;
        break;
      case 112:
        arg.DataType = kOraClob;
        break;
      case 113:
        arg.DataType = kOraBlob;
        break;
      case 114:
        arg.DataType = kBFile;
        break;
      case 115:
        arg.DataType = kCFile;
        break;
      case 122:
        arg.DataType = kTable;
        break;
      case 123:
        arg.DataType = kArray;
        break;
      case 187:
        arg.DataType = kTimeStamp;
        break;
      case 188:
        arg.DataType = kTimeStampTZ;
        break;
      case 189:
        arg.DataType = kIntervalYM;
        break;
      case 190:
        arg.DataType = kIntervalDS;
        break;
      case 232:
        arg.DataType = kTimeStampLTZ;
        break;
      case 250:  // PL/SQL record: left unknown
        arg.DataType = kUnknown;
        break;
      case 252:
        arg.DataType = kBoolean;
        break;
      default:
        // A single unknown code stops the whole describe.
        RaiseError("Unsupported data type [" + std::to_string(code) + "]");
    }
  }

  // Reads the type of one argument element into arg.
  void ReadType(TProcArgument& arg, const void* element, std::uint16_t code) const {
    std::uint32_t dataSize = 0, precision = 0;
    int scale = 0;
    if (code != 108) {
      dataSize = Attr(element, kAttrDataSize) & 0xFFFF;
      scale = static_cast<signed char>(Attr(element, kAttrScale) & 0xFF);
      precision = Attr(element, kAttrPrecision) & 0xFFFF;
    }
    MapType(arg, code, dataSize, precision, scale);
    if (code == 108) arg.DataType = NamedTypeKind(element);
  }

  // A named-type argument (108) is an object or a collection: Oracle's server
  // tells which only in the describe of the type itself.
  std::uint16_t NamedTypeKind(const void* element) const {
    // A server that names no type leaves the argument an object.
    OraText* typeText = nullptr;
    ub4 typeLength = 0;
    if (OCIAttrGet(element, OCI_DTYPE_PARAM, &typeText, &typeLength, kAttrTypeName,
                   c_.ErrorHandle) != OCI_SUCCESS ||
        typeText == nullptr || typeLength == 0)
      return kObject;
    const std::string type(reinterpret_cast<const char*>(typeText), typeLength);
    const std::string schema = Text(element, kAttrSchemaName);
    const std::string fullName = schema.empty() ? type : schema + "." + type;
    // Describes the type under its schema-qualified name. Only a named collection becomes kArray
    // (VARRAY) or kTable; everything else stays kObject.
    DescribeHandle describe(c_.Env, c_.Check);
    c_.Check(OCIDescribeAny(c_.SvcCtx, c_.ErrorHandle, const_cast<char*>(fullName.data()),
                            static_cast<ub4>(fullName.size()), kOTypeName, 0,
                            static_cast<ub1>(kPTypeType), describe.get()));
    const void* param = Ptr(describe.get(), kAttrParam, OCI_HTYPE_DESCRIBE);
    if ((Attr(param, kAttrTypeCode) & 0xFFFF) != kTypeCodeNamedCollection) return kObject;
    return (Attr(param, kAttrCollectionTypeCode) & 0xFFFF) == kTypeCodeVarray ? kArray : kTable;
  }

  // Finds the subprogram, then fills args with its arguments in list order. args is cleared first,
  // so an error part way through leaves the entries added so far.
  void Run(const std::string& name, int overload, std::vector<TProcArgument>& args) const {
    DescribeHandle describe(c_.Env, c_.Check);
    ub4 descPublic = 1;
    c_.Check(OCIAttrSet(describe.get(), OCI_HTYPE_DESCRIBE, &descPublic, sizeof(descPublic),
                        kAttrDescPublic, c_.ErrorHandle));
    // Overloads 0 and 1 both take the first subprogram of the name, because with 0 the count of
    // matches stays 0 and equals it at once. Overload 2 takes the second match, and so on.
    if (overload == 1) overload = 0;
    const std::string upperName = UpperCase(name);
    std::string working = upperName;

    const void* object = nullptr;
    unsigned objectType = 0;
    // Each pass describes the current name; a synonym rewrites the name and starts a new pass.
    for (int hop = 0;; ++hop) {
      if (hop > kMaxSynonymHops) {
        RaiseOraError(4043, "Object " + upperName + " does not exist");
      }
      const std::size_t dot1 = working.find('.');
      const std::size_t dot2 =
          dot1 == std::string::npos ? std::string::npos : working.find('.', dot1 + 1);
      // Positions counted from 1, 0 when there is no such dot.
      std::size_t p1 = dot1 == std::string::npos ? 0 : dot1 + 1;
      std::size_t p2 = dot2 == std::string::npos ? 0 : dot2 + 1;
      // The part up to the second dot is what gets described. "A.B.C" describes "A.B" with
      // subprogram "C". "A.B" first tries "A.B" and, if that fails, "A" with subprogram "B". A
      // name without dots is described whole with no subprogram.
      std::string part = p2 > 0 ? working.substr(0, p2 - 1) : working;
      sword status =
          OCIDescribeAny(c_.SvcCtx, c_.ErrorHandle, part.data(), static_cast<ub4>(part.size()),
                         kOTypeName, 0, 0, describe.get());
      if (status != OCI_SUCCESS && p1 > 0 && p2 == 0) {
        // package.subprogram rather than schema.object
        part = working.substr(0, p1 - 1);
        status = OCIDescribeAny(c_.SvcCtx, c_.ErrorHandle, part.data(),
                                static_cast<ub4>(part.size()), kOTypeName, 0, 0, describe.get());
      }
      // Raises the error of the last describe tried.
      c_.Check(status);
      if (p2 == 0) p2 = p1;
      const std::string subprogram = p2 > 0 ? working.substr(p2) : std::string();

      const void* param = Ptr(describe.get(), kAttrParam, OCI_HTYPE_DESCRIBE);
      objectType = Attr(param, kAttrPType) & 0xFF;

      if (objectType == kPTypeProc || objectType == kPTypeFunc) {
        object = param;
        break;
      }
      // Package subprograms are listed from position 0 and type methods from 1. Each listed name
      // is upper-cased and compared with the subprogram part.
      if (objectType == kPTypePkg || objectType == kPTypeType) {
        const bool isPackage = objectType == kPTypePkg;
        const void* list = Ptr(param, isPackage ? kAttrListSubprograms : kAttrListTypeMethods);
        const std::uint32_t count = Attr(list, kAttrNumParams) & 0xFFFF;
        const std::uint32_t first = isPackage ? 0 : 1;
        int matches = 0;
        for (std::uint32_t pos = first; pos < first + count; ++pos) {
          const void* element = Element(list, pos);
          if (UpperCase(Text(element, kAttrName)) != subprogram) continue;
          if (overload > 0) ++matches;
          if (matches == overload) {
            object = element;
            break;
          }
        }
        if (!object) RaiseOraError(4043, "Object " + upperName + " does not exist");
        break;
      }
      // The synonym's target schema.name replaces the described part and the rest is kept. For
      // example, "S.PROC", with the synonym S pointing to X.PKG, becomes "X.PKG.PROC", and the
      // next pass describes "X.PKG" with subprogram "PROC".
      if (objectType == kPTypeSyn) {
        std::string rest = p2 > 0 ? "." + working.substr(p2) : std::string();
        working = Text(param, kAttrSchemaName) + "." + Text(param, kAttrName) + rest;
        continue;
      }
      // Any other kind of object, such as a table, is reported as not existing.
      RaiseOraError(4043, "Object " + part + " does not exist");
    }

    const void* list = Ptr(object, kAttrListArguments);
    const std::uint32_t count = Attr(list, kAttrNumParams) & 0xFFFF;
    bool hasResult = false;
    // From OCIVersion 8100 the list type tells whether position 0 holds a return value. Below
    // that, a function always has one, and in a package it counts as present when position 0 can
    // be fetched.
    if (OCIVersion >= 8100) {
      const unsigned listType = Attr(list, kAttrLType) & 0xFF;
      hasResult = listType == kLTypeArgFunc || listType == kLTypeTypeArgFunc;
    } else if (objectType == kPTypeFunc) {
      hasResult = true;
    } else if (objectType == kPTypePkg) {
      void* element = nullptr;
      hasResult = OCIParamGet(list, OCI_DTYPE_PARAM, c_.ErrorHandle, &element, 0) == OCI_SUCCESS;
    }

    args.clear();
    // Position 0 is read only when a return value was found.
    const std::uint32_t first = hasResult ? 0 : 1;
    for (std::uint32_t pos = first; pos < first + count; ++pos) {
      const void* element = Element(list, pos);
      std::uint16_t code = static_cast<std::uint16_t>(Attr(element, kAttrDataType) & 0xFFFF);
      if (code == 0) continue;  // the entry of a procedure without arguments
      TProcArgument arg;
      // The return value is always named RESULT, and its direction is not read.
      if (pos == 0) {
        arg.Name = "RESULT";
        arg.ParamType = kResult;
      } else {
        arg.Name = Text(element, kAttrName);
        // IO modes 1 and 4 map to OUT, 2 and 5 to IN OUT, and anything else to IN.
        switch (Attr(element, kAttrIOMode) & 0xFF) {
          case 1:
          case 4:  // OUT NOCOPY
            arg.ParamType = 2;
            break;
          case 2:
          case 5:  // IN OUT NOCOPY
            arg.ParamType = 3;
            break;
          default:
            arg.ParamType = 1;
        }
      }
      // The entry is in args before its type is read, so an argument whose type raises is already
      // in the list when the error leaves Run.
      args.push_back(arg);
      TProcArgument& added = args.back();
      // The type of an index-by table is read from the first entry of its own argument list, and
      // its Length starts at 1.
      if (code == 251) {
        // PL/SQL index-by table: the type is that of its element.
        added.Table = true;
        added.Length = 1;
        const void* elements = Ptr(element, kAttrListArguments);
        element = Element(elements, 1);
        code = static_cast<std::uint16_t>(Attr(element, kAttrDataType) & 0xFFFF);
      }
      ReadType(added, element, code);
    }
  }

 private:
  const TProcDescribeContext& c_;
};

// The marker of an argument in the block; booleans go through a local variable.
std::string Placeholder(const TProcArgument& arg, std::string& declarations, std::string& after) {
  // PL/SQL booleans cannot be bound directly, so one travels through a local v_NAME. Input
  // directions (0, 1, 3) initialise the local from the bound integer with INT_TO_BOOL, and output
  // directions (0, 2, 3, 4) copy it back with BOOL_TO_INT after the call. For example, an OUT
  // boolean FLAG declares "v_FLAG boolean;" and adds ":FLAG := sys.DIUTIL.BOOL_TO_INT(v_FLAG);".
  if (arg.DataType != kBoolean) return ":" + arg.Name;
  const std::string local = "v_" + arg.Name;
  declarations += "  " + local + " boolean";
  if (arg.ParamType == 0 || arg.ParamType == 1 || arg.ParamType == 3) {
    declarations += " := sys.DIUTIL.INT_TO_BOOL(:" + arg.Name + ");\r";
  } else {
    declarations += ";\r";
  }
  if (arg.ParamType == 0 || arg.ParamType == 2 || arg.ParamType == 3 || arg.ParamType == 4) {
    after += "  :" + arg.Name + " := sys.DIUTIL.BOOL_TO_INT(" + local + ");\r";
  }
  return local;
}

}  // namespace

// DescribeProcArguments wraps Describer::Run; see the overview for the path from a name to the
// argument list.
void DescribeProcArguments(const TProcDescribeContext& context, const std::string& name,
                           int overload, std::vector<TProcArgument>& args) {
  Describer(context).Run(name, overload, args);
}

// Lines are separated by CR. For example, a result RESULT with one IN argument A of procedure P
// gives "begin", ":RESULT := P(:A);" and "end;".
std::string BuildProcCallBlock(const std::string& name, std::vector<TProcArgument>& args) {
  std::string block = "begin\r  ";
  std::string declarations;
  std::string after;

  TProcArgument* result = nullptr;
  for (TProcArgument& arg : args) {
    // Only an entry with the result ParamType that is also named RESULT, in any case, becomes the
    // assignment target. Other result-typed entries are left out of the call entirely.
    if (arg.ParamType == kResult && UpperCase(arg.Name) == "RESULT") {
      result = &arg;
      break;
    }
  }
  if (result) block += Placeholder(*result, declarations, after) + " := ";
  block += name;
  bool first = true;
  for (const TProcArgument& arg : args) {
    if (arg.ParamType == kResult) continue;
    block += first ? "(" : ", ";
    first = false;
    block += Placeholder(arg, declarations, after);
  }
  // Parentheses appear only when there is at least one argument that is not the result.
  if (!first) block += ")";
  block += ";\r";
  // Boolean locals need a declare section ahead of the begin.
  if (!declarations.empty()) block = "declare\r" + declarations + block;
  // The copy-back assignments follow the call, so they see the values the call set.
  block += after;
  block += "end;";
  // The result entry is changed in place to OUT (2) so that it binds as an output.
  if (result) result->ParamType = 2;
  return block;
}
