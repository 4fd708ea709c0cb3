// OCIDescribeAny: schema objects described into parameter descriptor trees.
#include <functional>

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

namespace {

using K = Param::Kind;

// Maps a server data type to the typecode reported in describe trees. Types 122 and 123 map to the
// named-collection typecode, as 108 does. Any type not listed here, data type 2 included, is
// reported as NUMBER.
int TypeCodeOf(const TypeRef& t) {
  switch (t.dataType) {
    case 1:
      return OCI_TYPECODE_VARCHAR2;
    case 96:
      return OCI_TYPECODE_CHAR;
    case 12:
      return OCI_TYPECODE_DATE;
    case 23:
      return OCI_TYPECODE_RAW;
    case 112:
      return OCI_TYPECODE_CLOB;
    case 113:
      return OCI_TYPECODE_BLOB;
    case 100:
      return OCI_TYPECODE_BFLOAT;
    case 101:
      return OCI_TYPECODE_BDOUBLE;
    case 108:
    case 122:
    case 123:
      return OCI_TYPECODE_NAMEDCOLLECTION;
    default:
      return OCI_TYPECODE_NUMBER;
  }
}

// Data types 1, 96, 8 and 112 count as character data here. For these, ScalarAttrs sets a nonzero
// character set id and the implicit form; every other type gets 0 for both.
bool IsChar(int dataType) {
  return dataType == 1 || dataType == 96 || dataType == 8 || dataType == 112;
}

// Attributes shared by arguments, collection elements and table columns.
void ScalarAttrs(Param* p, const TypeRef& t, int dataType) {
  p->num(OCI_ATTR_DATA_TYPE, K::UB2, dataType);
  // NUMBER (type 2) always reports 22 bytes and DATE (type 12) reports 7, whatever size the
  // TypeRef carries. Other types report their declared size, so a VARCHAR2(30) reports 30.
  p->num(OCI_ATTR_DATA_SIZE, K::UB2, t.dataType == 2 ? 22 : (t.dataType == 12 ? 7 : t.size));
  p->num(OCI_ATTR_PRECISION, K::UB1, t.precision);
  p->num(OCI_ATTR_SCALE, K::SB1, t.scale);
  // Only NUMBER reports a radix of 10; all other types report 0.
  p->num(OCI_ATTR_RADIX, K::UB1, t.dataType == 2 ? 10 : 0);
  p->num(OCI_ATTR_TYPECODE, K::UB2, TypeCodeOf(t));
  p->txt(OCI_ATTR_TYPE_NAME, t.typeName);
  p->txt(OCI_ATTR_SCHEMA_NAME, t.typeSchema);
  p->num(OCI_ATTR_CHARSET_ID, K::UB2, IsChar(t.dataType) ? 873 : 0);
  p->num(OCI_ATTR_CHARSET_FORM, K::UB1, IsChar(t.dataType) ? SQLCS_IMPLICIT : 0);
  p->num(OCI_ATTR_CHAR_USED, K::UB1, t.charSemantics ? 1 : 0);
  // Under character semantics this is the declared character count. Otherwise it falls back to the
  // byte size, so a byte-sized VARCHAR2(30) reports 30 here as well.
  p->num(OCI_ATTR_CHAR_SIZE, K::UB2, t.charSemantics ? t.charLength : t.size);
  p->num(OCI_ATTR_FSPRECISION, K::UB1, 0);
  p->num(OCI_ATTR_LFPRECISION, K::UB1, 0);
}

// OBJ_ID is std::hash of "schema.name" masked to 31 bits. The value therefore stays non-negative,
// and the same name gives the same id within one run of the process.
void ObjectAttrs(Param* p, const ObjectInfo& info, int ptype) {
  p->num(OCI_ATTR_PTYPE, K::UB1, ptype);
  p->txt(OCI_ATTR_OBJ_NAME, info.name);
  p->txt(OCI_ATTR_OBJ_SCHEMA, info.schema);
  p->num(OCI_ATTR_OBJ_ID, K::UB4,
         static_cast<std::int64_t>(std::hash<std::string>{}(info.schema + "." + info.name) &
                                   0x7fffffff));
  // Reads OBJ_ID back from the attribute map, so it must follow the line that sets OBJ_ID.
  p->num(OCI_ATTR_OBJID, K::UB4, p->attrs[OCI_ATTR_OBJ_ID].n);
  p->txt(OCI_ATTR_NAME, info.name);
  p->txt(OCI_ATTR_SCHEMA_NAME, info.schema);
}

// Creates a list descriptor under the owner's attribute. NUM_PARAMS starts at 0 and stays 0 unless
// CloseList is called after the elements are added. firstPos is the position OCIParamGet maps to
// the first element.
Param* NewList(Param* owner, ub4 attr, int ltype, ub4 firstPos) {
  Param* list = owner->child(attr);
  list->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_LIST);
  list->num(OCI_ATTR_LTYPE, K::UB2, ltype);
  list->firstPos = firstPos;
  list->num(OCI_ATTR_NUM_PARAMS, K::UB2, 0);
  return list;
}

// Must be called after the last element() call; the count is taken from the elements present at
// that moment.
void CloseList(Param* list) {
  list->num(OCI_ATTR_NUM_PARAMS, K::UB2, static_cast<std::int64_t>(list->elements.size()));
}

// Procedure arguments of a named type, collections included, report 108 as
// Oracle's server does: the caller tells a collection from an object by
// describing the type (OCI_ATTR_TYPE_NAME, OCI_ATTR_SCHEMA_NAME).
int ArgumentDataType(Session&, const TypeRef& t) {
  if (t.dataType == 122 || t.dataType == 123) return 108;
  return t.dataType;
}

// A function's argument list starts at position 0 and a procedure's at 1. OCIParamGet subtracts
// firstPos from the requested position to pick the element.
void Subprogram(Session& s, Param* p, const SubprogramInfo& sp) {
  p->num(OCI_ATTR_PTYPE, K::UB1, sp.isFunction ? OCI_PTYPE_FUNC : OCI_PTYPE_PROC);
  p->txt(OCI_ATTR_NAME, sp.name);
  p->num(OCI_ATTR_OVERLOAD_ID, K::UB2, sp.overload);
  p->num(OCI_ATTR_IS_INVOKER_RIGHTS, K::UB1, 0);
  Param* list =
      NewList(p, OCI_ATTR_LIST_ARGUMENTS, sp.isFunction ? OCI_LTYPE_ARG_FUNC : OCI_LTYPE_ARG_PROC,
              sp.isFunction ? 0 : 1);
  // Functions never get the placeholder; a function with no arguments gets an empty list.
  if (sp.arguments.empty() && !sp.isFunction) {
    // A procedure without arguments reports one entry of data type 0.
    Param* a = list->element();
    a->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_ARG);
    a->txt(OCI_ATTR_NAME, "");
    a->num(OCI_ATTR_POSITION, K::UB2, 1);
    a->num(OCI_ATTR_LEVEL, K::UB2, 0);
    a->num(OCI_ATTR_DATA_TYPE, K::UB2, 0);
    a->num(OCI_ATTR_DATA_SIZE, K::UB2, 0);
    a->num(OCI_ATTR_PRECISION, K::UB1, 0);
    a->num(OCI_ATTR_SCALE, K::SB1, 0);
    a->num(OCI_ATTR_IOMODE, K::SB4, 0);
    a->num(OCI_ATTR_HAS_DEFAULT, K::UB1, 0);
  }
  for (const ArgumentInfo& arg : sp.arguments) {
    Param* a = list->element();
    a->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_ARG);
    // The reported data type comes from ArgumentDataType, while the size, precision and typecode
    // still come from the argument's own TypeRef.
    ScalarAttrs(a, arg.type, ArgumentDataType(s, arg.type));
    a->txt(OCI_ATTR_NAME, arg.name);
    a->num(OCI_ATTR_POSITION, K::UB2, arg.position);
    a->num(OCI_ATTR_LEVEL, K::UB2, 0);
    a->num(OCI_ATTR_IOMODE, K::SB4, arg.mode);  // OCITypeParamMode, a 4-byte enum
    a->num(OCI_ATTR_HAS_DEFAULT, K::UB1, arg.hasDefault ? 1 : 0);
    a->num(OCI_ATTR_OVERLOAD_ID, K::UB2, sp.overload);
    a->txt(OCI_ATTR_SUB_NAME, "");
    a->txt(OCI_ATTR_LINK, "");
    // Every argument reports IS_NULL as 1, whatever its declaration says.
    a->num(OCI_ATTR_IS_NULL, K::UB1, 1);
    // Each argument gets an empty nested argument list. NewList already set NUM_PARAMS to 0, so no
    // CloseList call is needed for it.
    NewList(a, OCI_ATTR_LIST_ARGUMENTS, OCI_LTYPE_ARG_PROC, 1);
  }
  CloseList(list);
}

// The element descriptor hangs off OCI_ATTR_COLLECTION_ELEMENT and carries the element's scalar
// attributes. NUM_ELEMS is the varray bound, or 0 for a nested table.
void CollectionType(Param* root, const CollectionTypeInfo& c) {
  root->num(OCI_ATTR_TYPECODE, K::UB2, OCI_TYPECODE_NAMEDCOLLECTION);
  root->num(OCI_ATTR_COLLECTION_TYPECODE, K::UB2,
            c.isVarray ? OCI_TYPECODE_VARRAY : OCI_TYPECODE_TABLE);
  Param* e = root->child(OCI_ATTR_COLLECTION_ELEMENT);
  e->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_TYPE_COLL);
  ScalarAttrs(e, c.element, c.element.dataType);
  e->num(OCI_ATTR_NUM_ELEMS, K::UB4, c.isVarray ? c.maxElements : 0);
}

// Object types are described with empty attribute and method lists, and their flags say final,
// instantiable and not a subtype. A collection type replaces the OBJECT typecode with the
// named-collection one and adds its element.
void TypeAttrs(Param* root, const ObjectInfo& info) {
  root->num(OCI_ATTR_NUM_TYPE_ATTRS, K::UB2, 0);
  CloseList(NewList(root, OCI_ATTR_LIST_TYPE_ATTRS, OCI_LTYPE_TYPE_ATTR, 1));
  root->num(OCI_ATTR_NUM_TYPE_METHODS, K::UB2, 0);
  CloseList(NewList(root, OCI_ATTR_LIST_TYPE_METHODS, OCI_LTYPE_TYPE_METHOD, 1));
  root->num(OCI_ATTR_IS_FINAL_TYPE, K::UB1, 1);
  root->num(OCI_ATTR_IS_INSTANTIABLE_TYPE, K::UB1, 1);
  root->num(OCI_ATTR_IS_SUBTYPE, K::UB1, 0);
  root->num(OCI_ATTR_IS_INCOMPLETE_TYPE, K::UB1, 0);
  root->num(OCI_ATTR_IS_SYSTEM_TYPE, K::UB1, 0);
  root->num(OCI_ATTR_IS_PREDEFINED_TYPE, K::UB1, 0);
  root->num(OCI_ATTR_IS_TRANSIENT_TYPE, K::UB1, 0);
  root->num(OCI_ATTR_IS_SYSTEM_GENERATED_TYPE, K::UB1, 0);
  root->num(OCI_ATTR_HAS_NESTED_TABLE, K::UB1, 0);
  root->num(OCI_ATTR_HAS_LOB, K::UB1, 0);
  root->num(OCI_ATTR_HAS_FILE, K::UB1, 0);
  root->txt(OCI_ATTR_VERSION, "$8.0");
  root->txt(OCI_ATTR_PACKAGE_NAME, "");
  root->txt(OCI_ATTR_TYPE_NAME, info.name);
  if (info.collection) {
    CollectionType(root, *info.collection);
  } else {
    root->num(OCI_ATTR_TYPECODE, K::UB2, OCI_TYPECODE_OBJECT);
  }
}

// A kind not listed in the switch leaves ptype at 0, which falls through to the default
// column-list branch below.
std::unique_ptr<Param> BuildTree(Env* env, Session& s, const ObjectInfo& info, ub1 objtyp) {
  int ptype = 0;
  switch (info.kind) {
    case ObjectInfo::Kind::Procedure:
      ptype = OCI_PTYPE_PROC;
      break;
    case ObjectInfo::Kind::Function:
      ptype = OCI_PTYPE_FUNC;
      break;
    case ObjectInfo::Kind::Package:
      ptype = OCI_PTYPE_PKG;
      break;
    case ObjectInfo::Kind::Type:
      ptype = OCI_PTYPE_TYPE;
      break;
    case ObjectInfo::Kind::Synonym:
      ptype = OCI_PTYPE_SYN;
      break;
    case ObjectInfo::Kind::Table:
      ptype = OCI_PTYPE_TABLE;
      break;
    case ObjectInfo::Kind::View:
      ptype = OCI_PTYPE_VIEW;
      break;
  }
  // A requested type other than OCI_PTYPE_UNK must match the object's type, so asking for a table
  // on a view throws ORA-04043. A synonym is accepted whatever type was requested.
  if (objtyp != OCI_PTYPE_UNK && objtyp != ptype && ptype != OCI_PTYPE_SYN)
    throw Ora(4043, "object " + info.name + " does not exist");
  // Only procedures, functions and packages are rejected when invalid. Tables, views, types and
  // synonyms are described whatever their validity.
  if (!info.valid && (ptype == OCI_PTYPE_PROC || ptype == OCI_PTYPE_FUNC || ptype == OCI_PTYPE_PKG))
    throw Ora(24372, "invalid object for describe");
  auto root = std::make_unique<Param>(env);
  ObjectAttrs(root.get(), info, ptype);
  switch (ptype) {
    case OCI_PTYPE_PROC:
    case OCI_PTYPE_FUNC:
      if (info.subprograms.empty()) throw Ora(24372, "invalid object for describe");
      // Only the first subprogram of a standalone unit is described. Subprogram sets NAME to the
      // subprogram's name, so the next line must come after it to put back the object's name.
      Subprogram(s, root.get(), info.subprograms.front());
      root->txt(OCI_ATTR_NAME, info.name);
      break;
    case OCI_PTYPE_PKG: {
      // A package's subprogram list is numbered from 0, unlike the column lists, which start at 1.
      Param* list = NewList(root.get(), OCI_ATTR_LIST_SUBPROGRAMS, OCI_LTYPE_SUBPRG, 0);
      for (const SubprogramInfo& sp : info.subprograms) Subprogram(s, list->element(), sp);
      CloseList(list);
      root->num(OCI_ATTR_IS_INVOKER_RIGHTS, K::UB1, 0);
      break;
    }
    case OCI_PTYPE_TYPE:
      TypeAttrs(root.get(), info);
      // The type's REF: the engine's TDO itself, which OCIObjectPin hands back.
      if (info.collection)
        root->attrs[OCI_ATTR_REF_TDO] =
            Param::Attr{Param::Kind::Ptr, 0, {}, env->typeFor(*info.collection)};
      break;
    case OCI_PTYPE_SYN:
      // These overwrite the SCHEMA_NAME and NAME values set by ObjectAttrs with the synonym's
      // target. OBJ_NAME and OBJ_SCHEMA keep the synonym's own names.
      root->txt(OCI_ATTR_SCHEMA_NAME, info.synonymTargetSchema);
      root->txt(OCI_ATTR_NAME, info.synonymTargetName);
      root->txt(OCI_ATTR_LINK, "");
      break;
    default: {
      // Tables, views and the ptype 0 case land here. Columns are numbered from 1 in order, and
      // NUM_COLS on the root equals the number of columns listed.
      Param* list = NewList(root.get(), OCI_ATTR_LIST_COLUMNS, OCI_LTYPE_COLUMN, 1);
      ub2 pos = 0;
      for (const ColumnInfo& c : info.columns) {
        Param* p = list->element();
        p->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_COL);
        ScalarAttrs(p, c.type,
                    c.type.dataType == 122 || c.type.dataType == 123 ? 108 : c.type.dataType);
        p->txt(OCI_ATTR_NAME, c.name);
        p->num(OCI_ATTR_IS_NULL, K::UB1, c.nullable ? 1 : 0);
        p->num(OCI_ATTR_POSITION, K::UB2, ++pos);
      }
      CloseList(list);
      root->num(OCI_ATTR_NUM_COLS, K::UB2, pos);
      root->num(OCI_ATTR_IS_TEMPORARY, K::UB1, 0);
      root->num(OCI_ATTR_IS_TYPED, K::UB1, 0);
      root->num(OCI_ATTR_DURATION, K::UB2, 0);
      break;
    }
  }
  return root;
}

}  // namespace

}  // namespace ociemu::oci

using namespace ociemu;
using namespace ociemu::oci;

extern "C" {

// info_level is ignored. The three handles are checked before Guard, so a bad handle returns
// OCI_INVALID_HANDLE and records no error.
OCIEMU_EXPORT sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len,
                                   ub1 objptr_typ, ub1 /*info_level*/, ub1 objtyp,
                                   OCIDescribe* dschp) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  ErrorH* err = AsError(errhp);
  auto* dsc = As<DescribeH>(dschp, OCI_HTYPE_DESCRIBE);
  if (svc == nullptr || err == nullptr || dsc == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    // Drops the previous tree first, so a failed describe leaves the handle with no root;
    // OCIParamGet then fails with ORA-24334.
    dsc->root.reset();
    ConnLock lock(svc->env, svc->server);
    Session& s = LiveSession(svc);
    std::string name;
    if (objptr_typ == OCI_OTYPE_NAME) {
      if (objptr == nullptr || objnm_len == 0)
        throw Ora(21560, "argument 3 is null, invalid, or out of range");
      // The name is exactly objnm_len bytes and needs no NUL terminator. Any '@' means a database
      // link, which throws ORA-02019.
      name.assign(static_cast<const char*>(objptr), objnm_len);
      if (name.find('@') != std::string::npos)
        throw Ora(2019, "connection description for remote database not found");
    } else if (objptr_typ == OCI_OTYPE_PTR) {
      TypeObj* t = AsType(objptr);
      if (t == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
      // A type object is described by its quoted schema and name, for example "S"."T", so the
      // names are not folded to upper case on lookup.
      name = "\"" + t->info.schema + "\".\"" + t->info.name + "\"";
    } else {
      throw Ora(21560, "argument 5 is null, invalid, or out of range");
    }
    ObjectInfo info = s.describeObject(name);
    dsc->root = BuildTree(svc->env, s, info, objtyp);
    return OCI_SUCCESS;
  });
}

}  // extern "C"
