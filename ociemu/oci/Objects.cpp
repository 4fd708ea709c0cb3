// The object cache: type descriptors, collection instances, strings, and the
// OCINumber / OCIDate helper functions.
#include "ociemu/oci/Objects.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "ociemu/oci/Codec.h"
#include "ociemu/oci/Lob.h"
#include "ociemu/server/Values.h"

namespace ociemu::oci {

namespace {

// Builds ORA-21560 naming the argument by its 1-based position in the public OCI signature, so
// BadArg(3) reads "argument 3 is null, invalid, or out of range"; each caller passes the position
// its own parameter list gives.
OraError BadArg(int n) {
  return Ora(21560, "argument " + std::to_string(n) + " is null, invalid, or out of range");
}

// ORA-22165 carrying the highest valid index; callers pass Size-1, so a 5-slot collection reports
// the range [0] to [4], and an empty one reports [0] to [-1].
OraError IndexRange(sb4 index, sb4 last) {
  return Ora(22165, "given index [" + std::to_string(index) + "] must be in the range of [0] to [" +
                        std::to_string(last) + "]");
}

// A plain cast with none of the checks AsString makes, applied only to cells this file keeps in
// Elem::str; a null cell stays null, so the delete calls below do nothing for elements that never
// got a cell.
StringObj* CellString(OCIString* cell) {
  return reinterpret_cast<StringObj*>(cell);
}

// Bytes of a string or raw element (see Elem).
std::string_view ElemText(const CollObj& c, const Elem& e) {
  // An element's text lives in one of two places: in its own StringObj once OCICollGetElem has
  // handed out a cell, otherwise in the collection's element store.
  return e.str != nullptr ? std::string_view(CellString(e.str)->data) : c.elems.text(e);
}
// Writes to the same place ElemText reads from, so text assigned after a cell exists is not left
// behind in the store.
void SetElemText(CollObj& c, Elem& e, std::string_view text) {
  if (e.str != nullptr)
    CellString(e.str)->data.assign(text);
  else
    c.elems.setText(e, text);
}

// Copies a client element value (pointer conventions of OCICollAppend and
// OCICollAssignElem) into an element slot.
void AssignElem(CollObj& c, Elem& e, const void* elem, const void* elemind) {
  // With no indicator the element counts as not null.
  OCIInd ind = elemind != nullptr ? *static_cast<const OCIInd*>(elemind) : OCI_IND_NOTNULL;
  // A null value pointer is accepted only with a NULL indicator; then the stored fields keep their
  // old contents and only the indicator changes.
  if (elem == nullptr && ind != OCI_IND_NULL) throw BadArg(3);
  if (elem != nullptr) {
    switch (c.kind) {
      case ElemKind::Number:
        std::memcpy(&e.num, elem, sizeof e.num);
        break;
      // Date fields are read one by one so that callers never need to supply a full OCIDate.
      case ElemKind::Date: {
        // Seven bytes of fields only: callers may hand a 7-byte buffer.
        const auto* b = static_cast<const ub1*>(elem);
        // The year is two bytes copied with memcpy, because the byte buffer carries no alignment
        // for a ub2.
        std::memcpy(&e.date.OCIDateYYYY, b, 2);
        e.date.OCIDateMM = b[2];
        e.date.OCIDateDD = b[3];
        e.date.OCIDateTime.OCITimeHH = b[4];
        e.date.OCIDateTime.OCITimeMI = b[5];
        e.date.OCIDateTime.OCITimeSS = b[6];
        break;
      }
      case ElemKind::Double:
        std::memcpy(&e.dbl, elem, sizeof e.dbl);
        break;
      case ElemKind::Float:
        std::memcpy(&e.flt, elem, sizeof e.flt);
        break;
      case ElemKind::String:
      case ElemKind::Raw: {
        // The source object must carry the tag that matches the collection: a raw object given to
        // a string collection fails AsString, and the call reports argument 3.
        StringObj* src = c.kind == ElemKind::String ? AsString(elem) : AsRaw(elem);
        if (src == nullptr) throw BadArg(3);
        // When the caller passes back the cell obtained from OCICollGetElem after editing it, the
        // text is already in place, and copying it would assign the string to itself.
        if (CellString(e.str) == src) break;  // the element's own cell, updated in place
        SetElemText(c, e, src->data);
        break;
      }
      case ElemKind::Clob:
      case ElemKind::Blob:
        AssignLobElem(c.kind, e, elem);
        break;
    }
  }
  // Any indicator other than OCI_IND_NULL is stored as OCI_IND_NOTNULL.
  e.ind = ind == OCI_IND_NULL ? OCI_IND_NULL : OCI_IND_NOTNULL;
  // Assigning to a slot that OCITableDelete removed brings it back.
  e.exists = true;
}

Value ElemToValue(const CollObj& c, const Elem& e) {
  // The indicator decides, whatever the value fields still hold.
  if (e.ind == OCI_IND_NULL) return Value::Null();
  switch (c.kind) {
    case ElemKind::Number:
      return ValueOfOCINumber(&e.num);
    case ElemKind::Date:
      return Value::Date(FromOCIDate(&e.date));
    case ElemKind::Double:
      return Value::Real(e.dbl);
    case ElemKind::Float:
      // The float is widened to double, so its value is kept exactly.
      return Value::Real(e.flt);
    case ElemKind::String: {
      std::string_view t = ElemText(c, e);
      // An empty string element comes out as NULL, the same rule the empty raw element below
      // follows.
      if (t.empty()) return Value::Null();  // '' is NULL
      return Value::Text(std::string(t));
    }
    case ElemKind::Raw: {
      std::string_view t = ElemText(c, e);
      if (t.empty()) return Value::Null();
      return Value::Bytes(std::string(t));
    }
    case ElemKind::Clob:
    case ElemKind::Blob:
      return LobElemValue(e);
  }
  // Reached only for a kind that none of the cases above covers.
  return Value::Null();
}

void ValueToElem(CollObj& c, const Value& v, Elem& e) {
  // A NULL value only changes the indicator; the number, date and text fields keep their previous
  // contents.
  e.exists = true;
  if (v.isNull()) {
    e.ind = OCI_IND_NULL;
    return;
  }
  e.ind = OCI_IND_NOTNULL;
  switch (c.kind) {
    case ElemKind::Number:
      ToOCINumber(DecimalOfValue(v), &e.num);
      break;
    case ElemKind::Date:
      // Only Date values are accepted here; text or numbers are not parsed into dates.
      if (v.kind != Value::Kind::Date) throw Ora(932, "inconsistent datatypes: expected DATE");
      ToOCIDate(v.dt, &e.date);
      break;
    case ElemKind::Double:
      e.dbl = DecimalToDouble(DecimalOfValue(v));
      break;
    case ElemKind::Float:
      // Goes through double and narrows to float, so precision beyond float is lost.
      e.flt = static_cast<float>(DecimalToDouble(DecimalOfValue(v)));
      break;
    case ElemKind::String:
    case ElemKind::Raw:
      // A RAW collection takes a Raw value's bytes unchanged. Every other value kind, and every
      // value stored into a string collection, is turned into its text by ValueToText first.
      SetElemText(c, e,
                  c.kind == ElemKind::Raw && v.kind == Value::Kind::Raw ? v.s : ValueToText(v));
      break;
    case ElemKind::Clob:
    case ElemKind::Blob:
      SetLobElem(c.kind, e, v);
      break;
  }
}

// argNo is the position of the collection parameter in the calling OCI function, which differs
// from call to call (3, 4, 5 or 6).
CollObj* CheckColl(const void* p, int argNo) {
  CollObj* c = AsColl(p);
  if (c == nullptr) throw BadArg(argNo);
  return c;
}

// Counts every slot, including the ones OCITableDelete has marked as gone; OCITableSize counts
// only the existing ones.
sb4 Size(const CollObj& c) {
  return static_cast<sb4>(c.elems.size());
}

struct EnvErr {
  Env* env;
  ErrorH* err;
};

}  // namespace

// The element kind is fixed at creation from the type's element description. The object comes from
// env->newColl, so OCIObjectFree can release it through env->freeColl.
CollObj* NewCollection(Env* env, TypeObj* tdo) {
  CollObj* c = env->newColl();
  c->tdo = tdo;
  c->kind = ElemKindOf(tdo->info.element);
  return c;
}

// Deleted slots are skipped and the later positions close up: a 3-slot nested table whose index 1
// was deleted becomes a 2-item value. NULL elements stay in as Null items.
Value CollectionToValue(const CollObj& c) {
  auto coll = std::make_shared<CollectionValue>();
  coll->schema = c.tdo->info.schema;
  coll->typeName = c.tdo->info.name;
  coll->items.reserve(c.elems.size());
  c.elems.forEach([&](const Elem& e) {
    if (e.exists) coll->items.push_back(ElemToValue(c, e));
  });
  Value v;
  v.kind = Value::Kind::Collection;
  v.coll = std::move(coll);
  return v;
}

// Expects v to hold a collection, since v.coll is dereferenced without a check. The element count
// is first matched to the item count, then every slot is overwritten in order.
void ValueToCollection(const Value& v, CollObj& c) {
  const auto& items = v.coll->items;
  while (c.elems.size() > items.size()) {
    // A cell handed out by OCICollGetElem belongs to its element, so it is freed before the slot
    // is dropped.
    delete CellString(c.elems.back().str);
    c.elems.pop_back();
  }
  while (c.elems.size() < items.size()) c.elems.emplace_back();
  for (size_t k = 0; k < items.size(); ++k) ValueToElem(c, items[k], c.elems[k]);
  // A collection filled from a value is itself never NULL.
  c.ind = OCI_IND_NOTNULL;
}

}  // namespace ociemu::oci

using namespace ociemu;
using namespace ociemu::oci;

namespace {

// Common checks of the object functions that take an environment and an error
// handle.
template <class F>
sword WithEnv(OCIEnv* envp, OCIError* errp, F&& f) {
  // Both handles are checked before any work is done; a bad handle returns OCI_INVALID_HANDLE and
  // leaves the error store untouched. After that, f runs under Guard with this error handle's
  // store, so the Ora errors thrown inside f go to that store.
  Env* env = AsEnv(envp);
  ErrorH* err = AsError(errp);
  if (env == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword { return f(env, err); });
}

template <class F>
sword WithErr(OCIError* errp, F&& f) {
  // The same wrapping for the number and date helpers, which take an error handle but no
  // environment.
  ErrorH* err = AsError(errp);
  if (err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword { return f(); });
}

}  // namespace

extern "C" {

OCIEMU_EXPORT sword OCITypeByName(OCIEnv* envp, OCIError* errp, const OCISvcCtx* svcp,
                                  const OraText* schema_name, ub4 s_length,
                                  const OraText* type_name, ub4 t_length,
                                  const OraText* /*version_name*/, ub4 /*v_length*/,
                                  OCIDuration /*pin_duration*/, OCITypeGetOpt /*get_option*/,
                                  OCIType** tdo) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    auto* svc = As<SvcCtxH>(svcp, OCI_HTYPE_SVCCTX);
    // The argument numbers follow OCITypeByName's parameter order: svcp is the 3rd parameter,
    // type_name the 6th and tdo the 12th.
    if (svc == nullptr) throw BadArg(3);
    if (tdo == nullptr) throw BadArg(12);
    if (type_name == nullptr || t_length == 0) throw BadArg(6);
    if (!env->objectMode()) throw Ora(21301, "not initialized in object mode");
    // The connection lock is held for as long as the session is being asked for the type.
    ConnLock lock(env, svc->server);
    Session& s = LiveSession(svc);
    // With no schema name given, the type is looked up in the session user's schema.
    std::string schema = schema_name != nullptr && s_length > 0
                             ? std::string(reinterpret_cast<const char*>(schema_name), s_length)
                             : s.user();
    std::string name(reinterpret_cast<const char*>(type_name), t_length);
    // The env turns the description into the descriptor that is handed back as OCIType*. A later
    // OCIObjectNew on that descriptor builds its collection from it.
    CollectionTypeInfo info = s.collectionType(schema, name);
    *tdo = reinterpret_cast<OCIType*>(env->typeFor(info));
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIObjectNew(OCIEnv* envp, OCIError* errp, const OCISvcCtx* /*svc*/,
                                 OCITypeCode typecode, OCIType* tdo, void* /*table*/,
                                 OCIDuration /*duration*/, boolean /*value*/, void** instance) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    if (instance == nullptr) throw BadArg(9);
    if (!env->objectMode()) throw Ora(21301, "not initialized in object mode");
    // The object, varray, table and named-collection typecodes all build a collection from tdo.
    // The character typecodes get a string object, RAW gets a raw object, and any other typecode
    // fails on argument 4.
    switch (typecode) {
      case OCI_TYPECODE_NAMEDCOLLECTION:
      case OCI_TYPECODE_VARRAY:
      case OCI_TYPECODE_TABLE:
      case OCI_TYPECODE_OBJECT: {
        TypeObj* t = AsType(tdo);
        if (t == nullptr) throw BadArg(5);
        *instance = NewCollection(env, t);
        return OCI_SUCCESS;
      }
      case OCI_TYPECODE_VARCHAR2:
      case OCI_TYPECODE_VARCHAR:
      case OCI_TYPECODE_CHAR:
        *instance = env->newString(kTagString);
        return OCI_SUCCESS;
      case OCI_TYPECODE_RAW:
        *instance = env->newString(kTagRaw);
        return OCI_SUCCESS;
      default:
        throw BadArg(4);
    }
  });
}

OCIEMU_EXPORT sword OCIObjectFree(OCIEnv* envp, OCIError* errp, void* instance, ub2 /*flags*/) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    // The instance is tried as a collection, then as a string, then as a raw object. The free
    // calls return false for an object the env does not own, and that case ends in ORA-21710.
    if (CollObj* c = AsColl(instance); c != nullptr && env->freeColl(c)) return OCI_SUCCESS;
    StringObj* s = AsString(instance);
    if (s == nullptr) s = AsRaw(instance);
    if (s != nullptr && env->freeString(s)) return OCI_SUCCESS;
    throw Ora(21710, "argument is expecting a valid memory address of an object");
  });
}

OCIEMU_EXPORT sword OCIObjectGetInd(OCIEnv* envp, OCIError* errp, void* instance,
                                    void** null_struct) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = AsColl(instance);
    if (c == nullptr) throw Ora(21710, "argument is expecting a valid memory address of an object");
    if (null_struct == nullptr) throw BadArg(4);
    *null_struct = &c->ind;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCICollSize(OCIEnv* envp, OCIError* errp, const OCIColl* coll, sb4* size) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(coll, 3);
    if (size == nullptr) throw BadArg(4);
    *size = Size(*c);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sb4 OCICollMax(OCIEnv* envp, const OCIColl* coll) {
  CollObj* c = AsColl(coll);
  // A null environment or collection gives 0, the same result as a collection that is not a
  // varray.
  if (AsEnv(envp) == nullptr || c == nullptr || c->tdo == nullptr) return 0;
  return c->tdo->info.isVarray ? c->tdo->info.maxElements : 0;
}

OCIEMU_EXPORT sword OCICollGetElem(OCIEnv* envp, OCIError* errp, const OCIColl* coll, sb4 index,
                                   boolean* exists, void** elem, void** elemind) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(coll, 3);
    if (exists == nullptr) throw BadArg(5);
    if (elem == nullptr) throw BadArg(6);
    // An index out of range or a deleted slot is not an error: the call succeeds with exists FALSE
    // and null pointers.
    if (index < 0 || index >= Size(*c) || !c->elems[static_cast<size_t>(index)].exists) {
      *exists = FALSE;
      *elem = nullptr;
      if (elemind != nullptr) *elemind = nullptr;
      return OCI_SUCCESS;
    }
    Elem& e = c->elems[static_cast<size_t>(index)];
    *exists = TRUE;
    // Every case hands out a pointer into the element itself, so writing through it changes the
    // collection without an assign call.
    switch (c->kind) {
      case ElemKind::Number:
        *elem = &e.num;
        break;
      case ElemKind::Date:
        *elem = &e.date;
        break;
      case ElemKind::Double:
        *elem = &e.dbl;
        break;
      case ElemKind::Float:
        *elem = &e.flt;
        break;
      case ElemKind::String:
      case ElemKind::Raw:
        // The collection's own string cell: the caller gets an OCIString**.
        if (e.str == nullptr) {
          // The cell is made with new, not through the env, so env->freeString does not know it;
          // that is why OCIStringResize deletes it itself.
          auto* s = new StringObj(c->kind == ElemKind::String ? kTagString : kTagRaw);
          s->data = c->elems.text(e);
          c->elems.setText(e, {});
          e.str = reinterpret_cast<OCIString*>(s);
        }
        *elem = &e.str;
        break;
      case ElemKind::Clob:
      case ElemKind::Blob:
        *elem = LobElemCell(c->kind, e);
        break;
    }
    if (elemind != nullptr) *elemind = &e.ind;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCICollAssignElem(OCIEnv* envp, OCIError* errp, sb4 index, const void* elem,
                                      const void* elemind, OCIColl* coll) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(coll, 6);
    // Any index up to Size-1 is valid, deleted slots included, so this call can bring a deleted
    // slot back.
    if (index < 0 || index >= Size(*c)) throw IndexRange(index, Size(*c) - 1);
    AssignElem(*c, c->elems[static_cast<size_t>(index)], elem, elemind);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCICollAssign(OCIEnv* envp, OCIError* errp, const OCIColl* rhs, OCIColl* lhs) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* src = CheckColl(rhs, 3);
    CollObj* dst = CheckColl(lhs, 4);
    // Assigning a collection to itself does nothing, which keeps the clear below from destroying
    // the source.
    if (src == dst) return OCI_SUCCESS;
    if (src->kind != dst->kind) throw BadArg(3);
    // A varray destination must hold every source slot: 5 slots into a varray of at most 3 report
    // index 4 against the range [0] to [2].
    if (dst->tdo->info.isVarray && Size(*src) > dst->tdo->info.maxElements)
      throw IndexRange(Size(*src) - 1, dst->tdo->info.maxElements - 1);
    // A deep copy; deleted slots of the source stay deleted in the copy.
    dst->elems.forEach([](Elem& e) { delete CellString(e.str); });
    // Every destination cell was freed just above, so the copy starts from empty slots.
    dst->elems.clear();
    src->elems.forEach([&](const Elem& e) {
      // Every field is copied whatever the element kind. Text goes into the destination's store,
      // never into a new cell, even when the source text sits in a cell; CopyLobElem carries the
      // LOB part.
      Elem& d = dst->elems.emplace_back();
      d.exists = e.exists;
      d.ind = e.ind;
      d.num = e.num;
      d.date = e.date;
      d.dbl = e.dbl;
      d.flt = e.flt;
      dst->elems.setText(d, ElemText(*src, e));
      CopyLobElem(e, d);
    });
    // The copy takes the source's top-level indicator as well.
    dst->ind = src->ind;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCICollAppend(OCIEnv* envp, OCIError* errp, const void* elem,
                                  const void* elemind, OCIColl* coll) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(coll, 5);
    // With 3 elements in a varray of at most 3, the call reports index 3 against the range [0] to
    // [2].
    if (c->tdo->info.isVarray && Size(*c) >= c->tdo->info.maxElements)
      throw IndexRange(Size(*c), c->tdo->info.maxElements - 1);
    // The slot is added first so that AssignElem can fill it in place. If AssignElem fails, the
    // slot and any cell it got are removed, so a failed append leaves the size unchanged.
    Elem& added = c->elems.emplace_back();
    try {
      AssignElem(*c, added, elem, elemind);
    } catch (...) {
      delete CellString(c->elems.back().str);
      c->elems.pop_back();
      throw;
    }
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCICollTrim(OCIEnv* envp, OCIError* errp, sb4 trim_num, OCIColl* coll) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(coll, 4);
    // Zero is allowed and removes nothing; trimming 5 from 4 slots raises ORA-22167.
    if (trim_num < 0 || trim_num > Size(*c))
      throw Ora(22167, "given trim size [" + std::to_string(trim_num) +
                           "] must be less than or equal to [" + std::to_string(Size(*c)) + "]");
    // Slots are removed from the end whether or not they were deleted, and each slot's cell is
    // freed.
    for (sb4 k = 0; k < trim_num; ++k) {
      delete CellString(c->elems.back().str);
      c->elems.pop_back();
    }
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCITableSize(OCIEnv* envp, OCIError* errp, const OCITable* tbl, sb4* size) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 3);
    if (size == nullptr) throw BadArg(4);
    sb4 n = 0;
    // Unlike OCICollSize, only the slots that still exist are counted.
    c->elems.forEach([&](const Elem& e) { n += e.exists ? 1 : 0; });
    *size = n;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCITableDelete(OCIEnv* envp, OCIError* errp, sb4 index, OCITable* tbl) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 4);
    // Varrays cannot have holes, so deletion is refused for them.
    if (c->tdo->info.isVarray) throw Ora(22161, "type code [247] is not valid");
    if (index < 0 || index >= Size(*c) || !c->elems[static_cast<size_t>(index)].exists)
      throw Ora(22160, "element at index [" + std::to_string(index) + "] does not exist");
    // The slot is kept and only marked as gone, so later elements keep their indexes. Deleting the
    // same index again raises ORA-22160.
    c->elems[static_cast<size_t>(index)].exists = false;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCITableExists(OCIEnv* envp, OCIError* errp, const OCITable* tbl, sb4 index,
                                   boolean* exists) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 3);
    if (exists == nullptr) throw BadArg(5);
    *exists = index >= 0 && index < Size(*c) && c->elems[static_cast<size_t>(index)].exists;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCITableFirst(OCIEnv* envp, OCIError* errp, const OCITable* tbl, sb4* index) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 3);
    if (index == nullptr) throw BadArg(4);
    // Returns the lowest existing index. When the collection is empty, or every slot is deleted,
    // the call raises ORA-22166.
    for (sb4 k = 0; k < Size(*c); ++k)
      if (c->elems[static_cast<size_t>(k)].exists) {
        *index = k;
        return OCI_SUCCESS;
      }
    throw Ora(22166, "collection is empty");
  });
}

OCIEMU_EXPORT sword OCITableLast(OCIEnv* envp, OCIError* errp, const OCITable* tbl, sb4* index) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 3);
    if (index == nullptr) throw BadArg(4);
    for (sb4 k = Size(*c) - 1; k >= 0; --k)
      if (c->elems[static_cast<size_t>(k)].exists) {
        *index = k;
        return OCI_SUCCESS;
      }
    throw Ora(22166, "collection is empty");
  });
}

OCIEMU_EXPORT sword OCITableNext(OCIEnv* envp, OCIError* errp, sb4 index, const OCITable* tbl,
                                 sb4* next_index, boolean* exists) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 4);
    if (next_index == nullptr || exists == nullptr) throw BadArg(5);
    *exists = FALSE;
    // The search starts at index+1, but never below 0, so a negative index begins at slot 0. With
    // no later element the call succeeds with exists FALSE and leaves next_index untouched.
    for (sb4 k = std::max(index + 1, 0); k < Size(*c); ++k)
      if (c->elems[static_cast<size_t>(k)].exists) {
        *next_index = k;
        *exists = TRUE;
        break;
      }
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCITablePrev(OCIEnv* envp, OCIError* errp, sb4 index, const OCITable* tbl,
                                 sb4* prev_index, boolean* exists) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    CollObj* c = CheckColl(tbl, 4);
    if (prev_index == nullptr || exists == nullptr) throw BadArg(5);
    *exists = FALSE;
    // The search starts at index-1, capped at the last slot: for 3 slots and index 10 it begins at
    // 2. With no earlier element exists is FALSE and prev_index is left untouched.
    for (sb4 k = std::min(index - 1, Size(*c) - 1); k >= 0; --k)
      if (c->elems[static_cast<size_t>(k)].exists) {
        *prev_index = k;
        *exists = TRUE;
        break;
      }
    return OCI_SUCCESS;
  });
}

// ---- Strings ----

OCIEMU_EXPORT sword OCIStringAssignText(OCIEnv* envp, OCIError* errp, const OraText* rhs,
                                        ub4 rhs_len, OCIString** lhs) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    // With *lhs null a new string is made from the env. A non-null *lhs must be a string object,
    // so a raw object fails on argument 5.
    if (lhs == nullptr) throw BadArg(5);
    if (rhs == nullptr && rhs_len > 0) throw BadArg(3);
    StringObj* s = *lhs != nullptr ? AsString(*lhs) : env->newString(kTagString);
    if (s == nullptr) throw BadArg(5);
    // Exactly rhs_len bytes are copied, without looking for a terminator; a null rhs is allowed
    // only with a length of 0.
    s->data.assign(reinterpret_cast<const char*>(rhs), rhs_len);
    *lhs = reinterpret_cast<OCIString*>(s);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIStringAssign(OCIEnv* envp, OCIError* errp, const OCIString* rhs,
                                    OCIString** lhs) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    StringObj* src = AsString(rhs);
    if (src == nullptr) throw BadArg(3);
    if (lhs == nullptr) throw BadArg(4);
    StringObj* s = *lhs != nullptr ? AsString(*lhs) : env->newString(kTagString);
    if (s == nullptr) throw BadArg(4);
    // Checked so that assigning a string to itself does not copy its data onto itself.
    if (s != src) s->data = src->data;
    *lhs = reinterpret_cast<OCIString*>(s);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIStringResize(OCIEnv* envp, OCIError* errp, ub4 new_size, OCIString** str) {
  return WithEnv(envp, errp, [&](Env* env, ErrorH*) -> sword {
    if (str == nullptr) throw BadArg(4);
    // A size of zero frees the string and nulls the caller's pointer; a null *str is left as it
    // is.
    if (new_size == 0) {
      if (*str != nullptr) {
        StringObj* s = AsString(*str);
        if (s == nullptr) throw BadArg(4);
        if (!env->freeString(s)) delete s;  // a collection's element string
        *str = nullptr;
      }
      return OCI_SUCCESS;
    }
    StringObj* s = *str != nullptr ? AsString(*str) : env->newString(kTagString);
    if (s == nullptr) throw BadArg(4);
    // new_size counts the terminator, so a new_size of 5 keeps at most 4 bytes of text. The
    // reserve makes OCIStringAllocSize report at least new_size + 1.
    s->data.reserve(new_size);
    if (s->data.size() > new_size - 1) s->data.resize(new_size - 1);
    *str = reinterpret_cast<OCIString*>(s);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT OraText* OCIStringPtr(OCIEnv* envp, const OCIString* vs) {
  StringObj* s = AsString(vs);
  if (AsEnv(envp) == nullptr || s == nullptr) return nullptr;
  // std::string keeps a zero after its data, so the result is terminated; it stays valid until the
  // string is changed or freed.
  return reinterpret_cast<OraText*>(s->data.data());
}

OCIEMU_EXPORT ub4 OCIStringSize(OCIEnv* envp, const OCIString* vs) {
  StringObj* s = AsString(vs);
  if (AsEnv(envp) == nullptr || s == nullptr) return 0;
  return static_cast<ub4>(s->data.size());
}

OCIEMU_EXPORT sword OCIStringAllocSize(OCIEnv* envp, OCIError* errp, const OCIString* vs,
                                       ub4* allocsize) {
  return WithEnv(envp, errp, [&](Env*, ErrorH*) -> sword {
    StringObj* s = AsString(vs);
    if (s == nullptr) throw BadArg(3);
    if (allocsize == nullptr) throw BadArg(4);
    *allocsize = static_cast<ub4>(s->data.capacity() + 1);
    return OCI_SUCCESS;
  });
}

// ---- Numbers ----

OCIEMU_EXPORT sword OCINumberFromInt(OCIError* errp, const void* inum, uword inum_length,
                                     uword inum_s_flag, OCINumber* number) {
  return WithErr(errp, [&]() -> sword {
    if (inum == nullptr) throw BadArg(2);
    if (number == nullptr) throw BadArg(5);
    // The flag decides how the same bytes are read; put receives both the signed and the unsigned
    // reading and uses one of them.
    bool isSigned = inum_s_flag == OCI_NUMBER_SIGNED;
    if (!isSigned && inum_s_flag != OCI_NUMBER_UNSIGNED) throw BadArg(4);
    // The value as a sign and a magnitude.
    auto put = [&](std::int64_t sv, std::uint64_t uv) {
      // A negative value is passed as a sign plus a magnitude negated in unsigned arithmetic,
      // which also works for the lowest sb8. For an sb1 of -5, ~(uint64)-5 + 1 = 5, with the sign
      // set.
      if (isSigned && sv < 0)
        IntToOCINumber(true, ~static_cast<std::uint64_t>(sv) + 1, number);
      else
        IntToOCINumber(false, isSigned ? static_cast<std::uint64_t>(sv) : uv, number);
    };
    switch (inum_length) {
      case 1:
        // One byte is read directly; the wider widths use memcpy because inum carries no alignment
        // guarantee.
        put(*static_cast<const sb1*>(inum), *static_cast<const ub1*>(inum));
        break;
      case 2: {
        sb2 s;
        ub2 u;
        std::memcpy(&s, inum, 2);
        std::memcpy(&u, inum, 2);
        put(s, u);
        break;
      }
      case 4: {
        sb4 s;
        ub4 u;
        std::memcpy(&s, inum, 4);
        std::memcpy(&u, inum, 4);
        put(s, u);
        break;
      }
      case 8: {
        sb8 s;
        ub8 u;
        std::memcpy(&s, inum, 8);
        std::memcpy(&u, inum, 8);
        put(s, u);
        break;
      }
      default:
        throw BadArg(3);
    }
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberToInt(OCIError* errp, const OCINumber* number, uword rsl_length,
                                   uword rsl_flag, void* rsl) {
  return WithErr(errp, [&]() -> sword {
    if (number == nullptr) throw BadArg(2);
    if (rsl == nullptr) throw BadArg(5);
    if (rsl_flag != OCI_NUMBER_SIGNED && rsl_flag != OCI_NUMBER_UNSIGNED) throw BadArg(4);
    if (rsl_length != 1 && rsl_length != 2 && rsl_length != 4 && rsl_length != 8) throw BadArg(3);
    Value v = ValueOfOCINumber(number);
    try {
      // WriteExternal writes the result as SQLT_INT or SQLT_UIN of rsl_length bytes. When it
      // raises ORA-1455 because the value does not fit, the call reports ORA-22053 instead.
      WriteExternal(rsl_flag == OCI_NUMBER_SIGNED ? SQLT_INT : SQLT_UIN, v, rsl,
                    static_cast<sb4>(rsl_length));
    } catch (const OraError& e) {
      if (e.code == 1455) throw Ora(22053, "overflow error");
      throw;
    }
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberFromReal(OCIError* errp, const void* rnum, uword rnum_length,
                                      OCINumber* number) {
  return WithErr(errp, [&]() -> sword {
    if (rnum == nullptr) throw BadArg(2);
    if (number == nullptr) throw BadArg(4);
    double v;
    // The byte size picks the type. Where long double is the same size as double, the double
    // branch matches first.
    if (rnum_length == sizeof(float)) {
      float f;
      std::memcpy(&f, rnum, sizeof f);
      v = f;
    } else if (rnum_length == sizeof(double)) {
      std::memcpy(&v, rnum, sizeof v);
    } else if (rnum_length == sizeof(long double)) {
      long double l;
      std::memcpy(&l, rnum, sizeof l);
      v = static_cast<double>(l);
    } else {
      throw BadArg(3);
    }
    // NaN and infinities cannot be stored and raise ORA-22065.
    if (!std::isfinite(v))
      throw Ora(22065, "number to text translation for the given format causes overflow");
    DoubleToOCINumber(v, number);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberToReal(OCIError* errp, const OCINumber* number, uword rsl_length,
                                    void* rsl) {
  return WithErr(errp, [&]() -> sword {
    if (number == nullptr) throw BadArg(2);
    if (rsl == nullptr) throw BadArg(4);
    // The conversion always goes through double, so a long double result gains no precision, and a
    // float result is narrowed.
    double v = DecimalToDouble(FromOCINumber(number));
    if (rsl_length == sizeof(float)) {
      float f = static_cast<float>(v);
      std::memcpy(rsl, &f, sizeof f);
    } else if (rsl_length == sizeof(double)) {
      std::memcpy(rsl, &v, sizeof v);
    } else if (rsl_length == sizeof(long double)) {
      long double l = v;
      std::memcpy(rsl, &l, sizeof l);
    } else {
      throw BadArg(3);
    }
    return OCI_SUCCESS;
  });
}

namespace {

// Decimal character of an NLS parameter text such as "NLS_NUMERIC_CHARACTERS=',.'".
char DecimalCharOf(const OraText* nls, ub4 len) {
  // Takes the character after the first quote, so "NLS_NUMERIC_CHARACTERS=',.'" gives ','. With no
  // quote, or a quote as the last character, the result is '.'.
  if (nls == nullptr || len == 0) return '.';
  std::string s(reinterpret_cast<const char*>(nls), len);
  size_t q = s.find('\'');
  if (q != std::string::npos && q + 1 < s.size()) return s[q + 1];
  return '.';
}

}  // namespace

OCIEMU_EXPORT sword OCINumberFromText(OCIError* errp, const OraText* str, ub4 str_length,
                                      const OraText* fmt, ub4 fmt_length, const OraText* nls_params,
                                      ub4 nls_p_length, OCINumber* number) {
  return WithErr(errp, [&]() -> sword {
    if (str == nullptr) throw BadArg(2);
    if (number == nullptr) throw BadArg(8);
    char dec = DecimalCharOf(nls_params, nls_p_length);
    std::string text(reinterpret_cast<const char*>(str), str_length);
    // The format matters only for whether it contains G or ','. Its other elements are ignored
    // when parsing.
    if (fmt != nullptr && fmt_length > 0) {
      // Group separators allowed by a format are dropped before parsing.
      std::string f(reinterpret_cast<const char*>(fmt), fmt_length);
      if (f.find_first_of("G,") != std::string::npos) {
        // The group character is whichever of '.' and ',' is not the decimal one: with decimal
        // ',', the text "1.234,5" becomes "1234,5".
        char group = dec == '.' ? ',' : '.';
        std::string kept;
        for (char c : text)
          if (c != group) kept += c;
        text = kept;
      }
    }
    Decimal d;
    if (!ParseDecimal(text, dec, d)) throw Ora(22062, "invalid input string [" + text + "]");
    ToOCINumber(d, number);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberToText(OCIError* errp, const OCINumber* number, const OraText* fmt,
                                    ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length,
                                    ub4* buf_size, OraText* buf) {
  return WithErr(errp, [&]() -> sword {
    if (number == nullptr) throw BadArg(2);
    if (buf_size == nullptr) throw BadArg(7);
    if (buf == nullptr) throw BadArg(8);
    const char dec = DecimalCharOf(nls_params, nls_p_length);
    std::string f =
        fmt != nullptr ? std::string(reinterpret_cast<const char*>(fmt), fmt_length) : "";
    // Upper-casing lets a lower-case "tm" match the text-minimum case below.
    for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text;
    if (f.empty()) {
      text = DecimalToText(FromOCINumber(number), dec);
    } else if (f == "TM" || f == "TM9") {
      // Text minimum: every digit, the exponent form only past 64 characters.
      Nls nls;
      nls.decimalChar = dec;
      text = NumberToText(ValueOfOCINumber(number), nls);
      // "Past 64" means longer than 64 characters; such text is replaced by the plain
      // DecimalToText form.
      if (text.size() > 64) text = DecimalToText(FromOCINumber(number), dec);
    } else {
      Nls nls;
      nls.decimalChar = dec;
      text = FormatNumber(ValueOfOCINumber(number), f, nls);
    }
    // *buf_size comes in as the buffer's capacity, terminator included, and goes out as the text
    // length without it. "12.5" needs 5 bytes, so a *buf_size of 4 raises ORA-22065.
    if (text.size() + 1 > *buf_size)
      throw Ora(22065, "number to text translation for the given format causes overflow");
    std::memcpy(buf, text.c_str(), text.size() + 1);
    *buf_size = static_cast<ub4>(text.size());
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberAssign(OCIError* errp, const OCINumber* from, OCINumber* to) {
  return WithErr(errp, [&]() -> sword {
    if (from == nullptr) throw BadArg(2);
    if (to == nullptr) throw BadArg(3);
    // memmove, so from and to may be the same number or overlap.
    std::memmove(to, from, sizeof(OCINumber));
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCINumberCmp(OCIError* errp, const OCINumber* number1, const OCINumber* number2,
                                 sword* result) {
  return WithErr(errp, [&]() -> sword {
    if (number1 == nullptr) throw BadArg(2);
    if (number2 == nullptr) throw BadArg(3);
    if (result == nullptr) throw BadArg(4);
    *result = CompareDecimal(FromOCINumber(number1), FromOCINumber(number2));
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIDateAssign(OCIError* errp, const OCIDate* from, OCIDate* to) {
  return WithErr(errp, [&]() -> sword {
    if (from == nullptr) throw BadArg(2);
    if (to == nullptr) throw BadArg(3);
    // The fields are gathered into a local copy first, so the same or overlapping pointers for
    // from and to still give the right fields, and only the named fields of to are written.
    OCIDate copy{};
    copy.OCIDateYYYY = from->OCIDateYYYY;
    copy.OCIDateMM = from->OCIDateMM;
    copy.OCIDateDD = from->OCIDateDD;
    copy.OCIDateTime = from->OCIDateTime;
    to->OCIDateYYYY = copy.OCIDateYYYY;
    to->OCIDateMM = copy.OCIDateMM;
    to->OCIDateDD = copy.OCIDateDD;
    to->OCIDateTime = copy.OCIDateTime;
    return OCI_SUCCESS;
  });
}

// Date texts in the formats of TO_CHAR / TO_DATE; the default format is
// Oracle's DD-MON-YY.
OCIEMU_EXPORT sword OCIDateFromText(OCIError* errp, const OraText* date_str, ub4 d_str_length,
                                    const OraText* fmt, ub1 fmt_length,
                                    const OraText* /*lang_name*/, ub4 /*lang_length*/,
                                    OCIDate* date) {
  return WithErr(errp, [&]() -> sword {
    if (date_str == nullptr) throw BadArg(2);
    if (date == nullptr) throw BadArg(8);
    std::string format = fmt != nullptr && fmt_length > 0
                             ? std::string(reinterpret_cast<const char*>(fmt), fmt_length)
                             : std::string("DD-MON-YY");
    // The language arguments are ignored; the date is always parsed with default NLS settings.
    DateTime d = ParseDate(std::string_view(reinterpret_cast<const char*>(date_str), d_str_length),
                           format, Nls{});
    // The parsed fields are checked before anything is stored, so *date is left unchanged when the
    // text is not a valid date.
    CheckDateTime(d);
    ToOCIDate(d, date);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIDateToText(OCIError* errp, const OCIDate* date, const OraText* fmt,
                                  ub1 fmt_length, const OraText* /*lang_name*/, ub4 /*lang_length*/,
                                  ub4* buf_size, OraText* buf) {
  return WithErr(errp, [&]() -> sword {
    if (date == nullptr) throw BadArg(2);
    if (buf_size == nullptr) throw BadArg(7);
    if (buf == nullptr) throw BadArg(8);
    std::string format = fmt != nullptr && fmt_length > 0
                             ? std::string(reinterpret_cast<const char*>(fmt), fmt_length)
                             : std::string("DD-MON-YY");
    std::string text = FormatDate(FromOCIDate(date), format, Nls{});
    // *buf_size follows the same rule as in OCINumberToText (capacity in, length out), but a short
    // buffer here raises ORA-1801.
    if (text.size() + 1 > *buf_size) throw Ora(1801, "date format is too long for internal buffer");
    std::memcpy(buf, text.c_str(), text.size() + 1);
    *buf_size = static_cast<ub4>(text.size());
    return OCI_SUCCESS;
  });
}

}  // extern "C"
