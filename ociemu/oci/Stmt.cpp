// Statements: prepare, bind, define, execute and fetch.
#include <algorithm>
#include <cctype>

#include "ociemu/oci/Codec.h"
#include "ociemu/oci/Internal.h"
#include "ociemu/oci/Objects.h"
#include "ociemu/server/Engine.h"

namespace ociemu::oci {

namespace {

// Accepts letters, digits, '_', '$', '#' and any byte at or above 0x80, so a multibyte UTF-8 name
// continues an identifier. The cast to unsigned char keeps isalnum away from negative char values.
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
         (static_cast<unsigned char>(c) >= 0x80);
}

// Works on a copy and uppercases byte by byte. Unquoted placeholder names are folded through it so
// that binding and matching ignore case.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Finds the placeholders of a statement (":name", ":\"Name\"", ":1") outside
// literals, quoted identifiers and comments; ":=" is assignment.
std::vector<Placeholder> ScanPlaceholders(const std::string& sql) {
  std::vector<Placeholder> out;
  // Keeps placeholders in first-seen order and drops a repeat with the same name and quotedness.
  // For example, ":a ... :A" yields the single entry "A" because both are uppercased first.
  auto add = [&](Placeholder p) {
    for (const auto& q : out)
      if (q.name == p.name && q.quoted == p.quoted) return;
    out.push_back(std::move(p));
  };
  size_t i = 0, n = sql.size();
  while (i < n) {
    char c = sql[i];
    // String literal: a doubled '' is an escaped quote and does not end the literal. An
    // unterminated literal runs to the end of the text, so no placeholder is found inside it.
    if (c == '\'') {
      for (++i; i < n; ++i) {
        if (sql[i] == '\'') {
          if (i + 1 < n && sql[i + 1] == '\'') {
            ++i;
            continue;
          }
          break;
        }
      }
      ++i;
    } else if (c == '"') {
      size_t end = sql.find('"', i + 1);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == ':' && i + 1 < n) {
      char d = sql[i + 1];
      // Quoted placeholder: its case is kept and it is flagged quoted. An unterminated one stops
      // the whole scan, so no later placeholders are recorded.
      if (d == '"') {
        size_t end = sql.find('"', i + 2);
        if (end == std::string::npos) break;
        add(Placeholder{sql.substr(i + 2, end - i - 2), true});
        i = end + 1;
      } else if (IsIdentChar(d)) {
        size_t j = i + 1;
        while (j < n && IsIdentChar(sql[j])) ++j;
        add(Placeholder{Upper(sql.substr(i + 1, j - i - 1)), false});
        i = j;
      } else {
        i += 2;  // ":=" and the like
      }
    } else {
      ++i;
    }
  }
  return out;
}

ub2 ClassifyStatement(const std::string& sql) {
  size_t i = 0, n = sql.size();
  for (;;) {
    while (i < n && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    if (i + 1 < n && sql[i] == '-' && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      i = end == std::string::npos ? n : end + 1;
      continue;
    }
    if (i + 1 < n && sql[i] == '/' && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
      continue;
    }
    break;
  }
  size_t j = i;
  while (j < n && std::isalpha(static_cast<unsigned char>(sql[j]))) ++j;
  std::string word = Upper(sql.substr(i, j - i));
  static const std::pair<const char*, ub2> kWords[] = {
      {"SELECT", OCI_STMT_SELECT},     {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
      {"DELETE", OCI_STMT_DELETE},     {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
      {"DROP", OCI_STMT_DROP},         {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
      {"DECLARE", OCI_STMT_DECLARE},   {"CALL", OCI_STMT_CALL},     {"MERGE", OCI_STMT_MERGE},
      {"ROLLBACK", OCI_STMT_ROLLBACK}, {"COMMIT", OCI_STMT_COMMIT}, {"EXPLAIN", OCI_STMT_EXPLAIN2},
  };
  for (const auto& [w, t] : kWords)
    if (word == w) return t;
  return OCI_STMT_UNKNOWN;
}

// Only these statement types get changed OUT values copied back into their binds after each
// execution.
bool IsPlsql(ub2 t) {
  return t == OCI_STMT_BEGIN || t == OCI_STMT_DECLARE || t == OCI_STMT_CALL;
}

// This whitelist is consulted by both binding and defining. Any other type code is rejected with
// ORA-3115 before a handle is touched.
bool SupportedDty(ub2 dty) {
  switch (dty) {
    case SQLT_CHR:
    case SQLT_NUM:
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_STR:
    case SQLT_VNU:
    case SQLT_LNG:
    case SQLT_VCS:
    case SQLT_DAT:
    case SQLT_VBI:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE:
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_UIN:
    case SQLT_LVC:
    case SQLT_LVB:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_NTY:
    case SQLT_VST:
    case SQLT_ODT:
    case SQLT_CLOB:
    case SQLT_BLOB:
      return true;
    default:
      return false;
  }
}

// The NLS settings of the session a statement runs on, for implicit conversions.
const Nls* SessionNls(const SessionH* s) {
  // Returns null when there is no session handle, no session behind it, or a session that is not a
  // SessionImpl. WriteExternal then receives no NLS settings.
  if (s == nullptr || !s->session) return nullptr;
  auto* impl = dynamic_cast<const SessionImpl*>(s->session.get());
  return impl != nullptr ? &impl->nls : nullptr;
}

// Computes the address of element `index` as base + skip*index. The product is widened to size_t
// so it cannot wrap in ub4. For example, skip 24 and index 3 give base+72. A null base stays null,
// so optional arrays the caller did not supply simply read as absent.
template <class T>
T* At(void* base, ub4 skip, ub4 index) {
  return base == nullptr ? nullptr
                         : reinterpret_cast<T*>(static_cast<char*>(base) + size_t{skip} * index);
}

// The actual-length cell of one element: 2 bytes, or 4 for the binds and
// defines made by the ...2 calls.
struct LenCell {
  // At most one width is used per access: get prefers the 4-byte cell when present. set narrows to
  // ub2 when only the 2-byte cell exists.
  ub2* p2;
  ub4* p4;
  bool present() const { return p2 != nullptr || p4 != nullptr; }
  ub4 get() const { return p4 != nullptr ? *p4 : *p2; }
  void set(ub4 v) const {
    if (p4 != nullptr)
      *p4 = v;
    else if (p2 != nullptr)
      *p2 = static_cast<ub2>(v);
  }
};

// Without array-of-struct skips, length cells are packed at their own width: 2 bytes for ub2 and 4
// for ub4. With skips set, both use the caller's alskip/rlskip stride.
LenCell LenAt(ub2* p2, ub4* p4, bool skipsSet, ub4 skip, ub4 index) {
  return {At<ub2>(p2, skipsSet ? skip : sizeof(ub2), index),
          At<ub4>(p4, skipsSet ? skip : sizeof(ub4), index)};
}

// Without explicit skips, the value stride equals the buffer size valueSz, so elements are
// contiguous. A negative size gives stride 0.
ub4 ValueSkip(ub4 skip, bool set, sb4 valueSz) {
  return set ? skip : static_cast<ub4>(valueSz < 0 ? 0 : valueSz);
}

StmtH* CheckStmt(OCIStmt* p) {
  // Callers treat a null result as OCI_INVALID_HANDLE.
  return As<StmtH>(p, OCI_HTYPE_STMT);
}

// Reuses the cached server statement only if it was prepared on this same session handle and
// session generation. Otherwise it drops the old statement and prepares again. On a parse error
// the server's offset is kept (narrowed to ub2) for the caller and the error is rethrown, leaving
// session, generation and server unassigned.
Statement& EnsureServerStatement(StmtH* st, SvcCtxH* svc) {
  Session& sess = LiveSession(svc);
  SessionH* sh = svc->session;
  if (!st->serverStmt || st->session != sh || st->sessionGeneration != sh->generation) {
    st->dropServerStatement();
    try {
      st->serverStmt = sess.prepare(st->sql);
    } catch (const OraError& e) {
      st->parseErrorOffset = static_cast<ub2>(e.offset);
      throw;
    }
    st->session = sh;
    st->sessionGeneration = sh->generation;
    st->server = svc->server;
  }
  return *st->serverStmt;
}

// Index of our placeholder for each of the server statement's placeholders.
std::vector<size_t> PlaceholderMap(StmtH* st) {
  // Builds the map in the server's placeholder order. Quoted names match exactly, and unquoted
  // ones match the server name uppercased. If the server lists a name twice, both entries map to
  // the same bind. A name that is unknown or unbound raises ORA-1008.
  std::vector<size_t> map;
  for (const std::string& name : st->serverStmt->placeholders()) {
    size_t found = st->placeholders.size();
    for (size_t k = 0; k < st->placeholders.size(); ++k) {
      const Placeholder& p = st->placeholders[k];
      if (p.quoted ? p.name == name : p.name == Upper(name)) {
        found = k;
        break;
      }
    }
    if (found == st->placeholders.size() || st->binds[found] == nullptr)
      throw Ora(1008, "not all variables bound");
    map.push_back(found);
  }
  // Every scanned placeholder must be bound, even one the server statement does not report.
  for (size_t k = 0; k < st->binds.size(); ++k)
    if (st->binds[k] == nullptr) throw Ora(1008, "not all variables bound");
  return map;
}

// Converts one bind at iteration `iter` into a Value. An object bind reads the pointer arrays
// pgvpp/indpp directly by iter, without skips. A PL/SQL index-by table yields one Collection for
// the whole array. Otherwise a single scalar element is decoded through ReadExternal.
Value ReadBind(BindH* b, ub4 iter) {
  if (b->dty == SQLT_NTY) {
    // An SQLT_NTY bind needs OCIBindObject to have supplied the instance array.
    if (b->pgvpp == nullptr) throw Ora(21560, "argument 4 is null, invalid, or out of range");
    void* instance = b->pgvpp[iter];
    if (instance == nullptr) return Value::Null();
    if (b->indpp != nullptr && b->indpp[iter] != nullptr &&
        *static_cast<OCIInd*>(b->indpp[iter]) == OCI_IND_NULL)
      return Value::Null();
    CollObj* c = AsColl(instance);
    if (c == nullptr) throw Ora(21560, "argument 4 is null, invalid, or out of range");
    // A collection whose own indicator is null reads as NULL even when the caller's indicator
    // array is absent.
    if (c->ind == OCI_IND_NULL) return Value::Null();
    return CollectionToValue(*c);
  }
  ub4 pvskip = ValueSkip(b->pvskip, b->skipsSet, b->valueSz);
  // Indicators default to a packed sb2 array when no skips were set.
  ub4 indskip = b->skipsSet ? b->indskip : sizeof(sb2);
  // The array form applies only when both a maximum length and a current-element pointer were
  // given. `iter` is then ignored, and all elements go into one value.
  if (b->maxarrLen > 0 && b->curelep != nullptr) {
    // PL/SQL index-by table: one element per array entry.
    auto coll = std::make_shared<CollectionValue>();
    // Reads min(*curelep, maxarrLen) entries. For example, maxarrLen 10 and *curelep 3 read
    // elements 0..2.
    for (ub4 k = 0; k < *b->curelep && k < b->maxarrLen; ++k) {
      sb2* ind = At<sb2>(b->indp, indskip, k);
      if (ind != nullptr && *ind == -1) {
        coll->items.push_back(Value::Null());
        continue;
      }
      // Each element's actual length comes from its length cell. Without a cell, the full valueSz
      // is passed and the present flag is cleared.
      const LenCell alen = LenAt(b->alenp, b->alenp4, b->skipsSet, b->alskip, k);
      coll->items.push_back(ReadExternal(
          b->dty,
          InBuffer{At<char>(b->valuep, pvskip, k), b->valueSz,
                   alen.present() ? alen.get() : static_cast<ub4>(b->valueSz), alen.present()},
          b->charsetId));
    }
    Value v;
    v.kind = Value::Kind::Collection;
    v.coll = std::move(coll);
    return v;
  }
  sb2* ind = At<sb2>(b->indp, indskip, iter);
  // An indicator of -1 or a null value buffer both bind as NULL.
  if (ind != nullptr && *ind == -1) return Value::Null();
  if (b->valuep == nullptr) return Value::Null();
  const LenCell alen = LenAt(b->alenp, b->alenp4, b->skipsSet, b->alskip, iter);
  return ReadExternal(
      b->dty,
      InBuffer{At<char>(b->valuep, pvskip, iter), b->valueSz,
               alen.present() ? alen.get() : static_cast<ub4>(b->valueSz), alen.present()},
      b->charsetId);
}

// Compares kind first, then the payload of that kind. Collections compare by shared pointer, not
// contents, so a collection counts as changed only when the server put a different object in its
// place.
bool SameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Integer:
      return a.i == b.i;
    case Value::Kind::Real:
      return a.d == b.d;
    case Value::Kind::Text:
    case Value::Kind::Raw:
    case Value::Kind::Decimal:
      return a.s == b.s;
    case Value::Kind::Date:
      return a.dt == b.dt;
    case Value::Kind::Collection:
      return a.coll == b.coll;
  }
  return false;
}

// Writes an OUT value of a PL/SQL block back into the bind's buffers.
void WriteBind(BindH* b, ub4 iter, const Value& v) {
  // A missing object array means there is nowhere to write, so the value is dropped.
  if (b->dty == SQLT_NTY) {
    if (b->pgvpp == nullptr) return;
    if (v.isNull()) {
      if (b->indpp != nullptr && b->indpp[iter] != nullptr)
        *static_cast<OCIInd*>(b->indpp[iter]) = OCI_IND_NULL;
      return;
    }
    // A non-null OUT value for an object bind must be a collection, else ORA-932.
    if (v.kind != Value::Kind::Collection)
      throw Ora(932, "inconsistent datatypes: expected a collection");
    CollObj* c = AsColl(b->pgvpp[iter]);
    // Creates a collection from the bind's type when the caller's slot is empty, and stores it in
    // the caller's array.
    if (c == nullptr) {
      if (b->tdo == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
      c = NewCollection(b->env, const_cast<TypeObj*>(b->tdo));
      b->pgvpp[iter] = c;
    }
    ValueToCollection(v, *c);
    // Repoints the caller's indicator slot at the collection's own indicator, so the two stay in
    // agreement.
    if (b->indpp != nullptr) b->indpp[iter] = &c->ind;
    return;
  }
  ub4 pvskip = ValueSkip(b->pvskip, b->skipsSet, b->valueSz);
  sb2* ind = At<sb2>(b->indp, b->skipsSet ? b->indskip : sizeof(sb2), iter);
  const LenCell alen = LenAt(b->alenp, b->alenp4, b->skipsSet, b->alskip, iter);
  ub2* rcode = At<ub2>(b->rcodep, b->skipsSet ? b->rcskip : sizeof(ub2), iter);
  // A NULL OUT value needs an indicator, else ORA-1405. When one exists it gets -1, length 0 and
  // return code 1405.
  if (v.isNull()) {
    if (ind == nullptr) throw Ora(1405, "fetched column value is NULL");
    *ind = -1;
    alen.set(0);
    if (rcode != nullptr) *rcode = 1405;
    return;
  }
  // Without a value buffer, the non-null value is dropped and indicator and length are left as
  // they were.
  if (b->valuep == nullptr) return;
  OutResult r = WriteExternal(b->dty, v, At<char>(b->valuep, pvskip, iter), b->valueSz,
                              SessionNls(b->stmt->session), b->charsetId);
  // Truncation throws before the indicator, length or return code is updated.
  if (r.truncated)
    throw Ora(6502, "PL/SQL: numeric or value error: character string buffer too small");
  if (ind != nullptr) *ind = 0;
  alen.set(r.length);
  if (rcode != nullptr) *rcode = 0;
}

enum class RowIssue { None, Truncated };

// Stores one fetched row into the defines at array index `r`.
RowIssue StoreRow(StmtH* st, const std::vector<Value>& row, ub4 r) {
  RowIssue issue = RowIssue::None;
  for (auto& dp : st->defines) {
    DefineH* d = dp.get();
    // DefineByPos rejects position 0, so only positions past the row's last column need checking
    // here.
    if (d->position > row.size()) throw Ora(1007, "variable not in select list");
    const Value& v = row[d->position - 1];
    if (d->dty == SQLT_NTY) {
      if (d->pgvpp == nullptr) throw Ora(21560, "argument 4 is null, invalid, or out of range");
      // Object defines step both the instance and indicator arrays by pvskip when skips are set,
      // else by one pointer.
      ub4 skip = d->skipsSet ? d->pvskip : sizeof(void*);
      void** slot = At<void*>(d->pgvpp, skip, r);
      void** indSlot = d->indpp != nullptr ? At<void*>(d->indpp, skip, r) : nullptr;
      // A NULL column marks an existing collection and indicator as null. It does not create a
      // collection.
      if (v.isNull()) {
        CollObj* c = AsColl(*slot);
        if (c != nullptr) c->ind = OCI_IND_NULL;
        if (indSlot != nullptr && *indSlot != nullptr)
          *static_cast<OCIInd*>(*indSlot) = OCI_IND_NULL;
        continue;
      }
      if (v.kind != Value::Kind::Collection)
        throw Ora(932, "inconsistent datatypes: expected a collection");
      CollObj* c = AsColl(*slot);
      // Creates and stores a new collection when the caller's slot is empty. A type from
      // OCIDefineObject is required.
      if (c == nullptr) {
        TypeObj* tdo = const_cast<TypeObj*>(d->tdo);
        if (tdo == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
        c = NewCollection(st->env, tdo);
        *slot = c;
      }
      ValueToCollection(v, *c);
      if (indSlot != nullptr) *indSlot = &c->ind;
      continue;
    }
    ub4 pvskip = ValueSkip(d->pvskip, d->skipsSet, d->valueSz);
    sb2* ind = At<sb2>(d->indp, d->skipsSet ? d->indskip : sizeof(sb2), r);
    const LenCell rlen = LenAt(d->rlenp, d->rlenp4, d->skipsSet, d->rlskip, r);
    ub2* rcode = At<ub2>(d->rcodep, d->skipsSet ? d->rcskip : sizeof(ub2), r);
    if (v.isNull()) {
      // The return code is written before the indicator check, so it reads 1405 even when the call
      // then throws.
      if (rcode != nullptr) *rcode = 1405;
      if (ind == nullptr) throw Ora(1405, "fetched column value is NULL");
      *ind = -1;
      rlen.set(0);
      continue;
    }
    // A define without a value buffer skips non-null values entirely.
    if (d->valuep == nullptr) continue;
    OutResult res = WriteExternal(d->dty, v, At<char>(d->valuep, pvskip, r), d->valueSz,
                                  SessionNls(st->session), d->charsetId);
    // The length cell gets the stored, possibly truncated length before the truncation check.
    rlen.set(res.length);
    if (res.truncated) {
      if (rcode != nullptr) *rcode = 1406;
      if (ind == nullptr) throw Ora(1406, "fetched column value was truncated");
      *ind = res.fullLength > 32767 ? -2 : static_cast<sb2>(res.fullLength);
      issue = RowIssue::Truncated;
    } else {
      if (ind != nullptr) *ind = 0;
      if (rcode != nullptr) *rcode = 0;
    }
  }
  return issue;
}

// Reads the next row of the cursor (through the cache for scrollable cursors).
bool NextServerRow(StmtH* st, std::vector<Value>& row) {
  // A scrollable cursor appends every row it reads to the cache, so row number k is cache[k-1].
  if (!st->serverStmt->fetch(row)) return false;
  if (st->scrollable) st->cache.push_back(row);
  return true;
}

// Requires, in this order: a prepared statement, a SELECT, and an executed cursor. It then takes
// the connection lock and checks that the session is still live. rowsFetched counts only this
// call's rows.
sword FetchRows(StmtH* st, ErrorH* err, ub4 nrows, ub2 orientation, sb4 offset) {
  if (!st->prepared) throw Ora(24337, "statement handle not prepared");
  if (st->stmtType != OCI_STMT_SELECT)
    throw Ora(24374, "define not done before fetch or execute and fetch");
  if (!st->executed || !st->serverStmt) throw Ora(1002, "fetch out of sequence");
  ServerH* srv = As<ServerH>(st->server, OCI_HTYPE_SERVER);
  ConnLock lock(st->env, srv);
  if (st->session == nullptr || RegistryTag(st->session) != OCI_HTYPE_SESSION ||
      !st->session.load()->session || st->session.load()->session->lost())
    throw Ora(3114, "not connected to ORACLE");
  st->rowsFetched = 0;
  // nrows 0 marks the cursor exhausted without reading any row. Later forward fetches then return
  // OCI_NO_DATA.
  if (nrows == 0) {  // cancels the cursor
    st->endOfData = true;
    return OCI_SUCCESS;
  }
  bool warn = false;
  std::vector<Value> row;
  if (!st->scrollable) {
    // A forward-only cursor accepts only NEXT, 0 and CURRENT, and CURRENT behaves as NEXT. The
    // other orientations raise ORA-24391.
    if (orientation != OCI_FETCH_NEXT && orientation != 0 && orientation != OCI_FETCH_CURRENT)
      throw Ora(24391, "invalid fetch operation");
    // Once the end has been reached, the server is not asked again.
    if (st->endOfData) return OCI_NO_DATA;
    InjectFault("fetch", st->session);
    for (ub4 r = 0; r < nrows; ++r) {
      if (!NextServerRow(st, row)) {
        st->endOfData = true;
        break;
      }
      try {
        if (StoreRow(st, row, r) == RowIssue::Truncated) warn = true;
      } catch (...) {
        st->rowCount += st->rowsFetched;
        throw;
      }
      ++st->rowsFetched;
    }
  } else {
    InjectFault("fetch", st->session);
    // start is a 1-based row number. For example, at position 10, PRIOR with nrows 3 starts at row
    // 7 and returns rows 7..9. LAST first drains the cursor: with 100 cached rows and nrows 5,
    // start is 96.
    sb8 start;
    switch (orientation) {
      case 0:
      case OCI_FETCH_NEXT:
        start = st->position + 1;
        break;
      case OCI_FETCH_CURRENT:
        start = st->position;
        break;
      case OCI_FETCH_FIRST:
        start = 1;
        break;
      case OCI_FETCH_PRIOR:
        start = st->position - static_cast<sb8>(nrows);
        break;
      case OCI_FETCH_ABSOLUTE:
        start = offset;
        break;
      case OCI_FETCH_RELATIVE:
        start = st->position + offset;
        break;
      case OCI_FETCH_LAST:
        while (!st->endOfData && NextServerRow(st, row)) {
        }
        st->endOfData = true;
        start = static_cast<sb8>(st->cache.size()) - static_cast<sb8>(nrows) + 1;
        break;
      default:
        throw Ora(24391, "invalid fetch operation");
    }
    // A start before the first row is clamped to row 1. This covers PRIOR past the beginning and
    // ABSOLUTE or RELATIVE offsets of 0 or below.
    if (start < 1) start = 1;
    for (ub4 r = 0; r < nrows; ++r) {
      sb8 want = start + r;
      // Pulls server rows only as far as the wanted row, or until the cursor ends.
      while (static_cast<sb8>(st->cache.size()) < want && !st->endOfData) {
        if (!NextServerRow(st, row)) st->endOfData = true;
      }
      if (static_cast<sb8>(st->cache.size()) < want) break;
      if (StoreRow(st, st->cache[static_cast<size_t>(want - 1)], r) == RowIssue::Truncated)
        warn = true;
      ++st->rowsFetched;
      // Position ends on the last row delivered, so the next NEXT continues after it.
      st->position = want;
    }
    // A short scrollable fetch returns OCI_NO_DATA and does not report the truncation warning.
    if (st->rowsFetched == 0) return OCI_NO_DATA;
    if (st->rowsFetched < nrows) {
      // For scrollable cursors, rowCount is the highest row number reached, not a running sum of
      // delivered rows.
      st->rowCount = std::max<ub8>(st->rowCount, static_cast<ub8>(st->position));
      return OCI_NO_DATA;
    }
    st->rowCount = std::max<ub8>(st->rowCount, static_cast<ub8>(st->position));
    if (warn) {
      err->store.set(Ora(24345, "A Truncation or null fetch error occurred"));
      return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
  }
  // For forward cursors, rowCount accumulates across calls. A short batch returns OCI_NO_DATA even
  // though rowsFetched rows were stored.
  st->rowCount += st->rowsFetched;
  if (st->rowsFetched < nrows) return OCI_NO_DATA;
  if (warn) {
    err->store.set(Ora(24345, "A Truncation or null fetch error occurred"));
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

// The steps run in this order: lock the connection, check the live session, ensure the server
// statement (preparing when needed), then resolve binds. Because the map is built before the
// result state is reset, a missing bind (ORA-1008) leaves the previous cursor state untouched.
sword Execute(SvcCtxH* svc, StmtH* st, ErrorH* err, ub4 iters, ub4 rowoff, ub4 mode) {
  if (!st->prepared) throw Ora(24337, "statement handle not prepared");
  ConnLock lock(svc->env, svc->server);
  Session& sess = LiveSession(svc);
  InjectFault("execute", svc->session);
  st->parseErrorOffset = 0;
  Statement& stmt = EnsureServerStatement(st, svc);
  // Parse-only stops after the server prepare, before any bind is read.
  if ((mode & OCI_PARSE_ONLY) != 0) return OCI_SUCCESS;
  std::vector<size_t> map = PlaceholderMap(st);
  // Reads all binds for one iteration in the server's placeholder order.
  auto gather = [&](ub4 iter) {
    std::vector<Value> values;
    values.reserve(map.size());
    for (size_t k : map) values.push_back(ReadBind(st->binds[k], iter));
    return values;
  };
  // Records a server error's offset only when it is positive, then rethrows.
  auto guarded = [&](auto&& f) {
    try {
      return f();
    } catch (const OraError& e) {
      if (e.offset > 0) st->parseErrorOffset = static_cast<ub2>(e.offset);
      throw;
    }
  };
  // Clears all cursor and result state before the statement runs, so a failed execute leaves no
  // stale rows to fetch.
  st->executed = false;
  st->described = false;
  st->endOfData = false;
  st->rowsFetched = 0;
  st->rowCount = 0;
  st->rowId.clear();
  st->columnParams.clear();
  st->cache.clear();
  st->position = 0;
  sword status = OCI_SUCCESS;

  // A query reads binds from iteration 0 only. Here iters is the number of rows to fetch straight
  // into the defines.
  if (st->stmtType == OCI_STMT_SELECT) {
    std::vector<Value> values = gather(0);
    // Describe-only gets the column list without executing. executed stays false, so a later fetch
    // fails with ORA-1002.
    if ((mode & OCI_DESCRIBE_ONLY) != 0) {
      st->columns = guarded([&] { return stmt.describe(values); });
      st->described = true;
      return OCI_SUCCESS;
    }
    ExecResult res = guarded([&] { return stmt.execute(values); });
    st->columns = stmt.columns();
    st->executed = true;
    st->described = true;
    st->sqlFnCode = static_cast<ub2>(res.sqlFunctionCode != 0 ? res.sqlFunctionCode : 4);
    st->scrollable = (mode & OCI_STMT_SCROLLABLE_READONLY) != 0;
    // A prefetch needs defines, else ORA-24374. Its status, including OCI_NO_DATA or the
    // truncation warning, becomes the result.
    if (iters > 0) {
      if (st->defines.empty())
        throw Ora(24374, "define not done before fetch or execute and fetch");
      status = FetchRows(st, err, iters, OCI_FETCH_NEXT, 0);
    }
    if ((mode & OCI_COMMIT_ON_SUCCESS) != 0) sess.commit();
    return status;
  }

  // Non-queries need at least one iteration, and describing one yields no columns.
  if (iters == 0) throw Ora(24333, "zero iteration count");
  if ((mode & OCI_DESCRIBE_ONLY) != 0) {
    st->columns.clear();
    st->described = true;
    return OCI_SUCCESS;
  }
  std::optional<OraError> warning;
  // Runs iterations rowoff..iters-1. For example, iters 5 and rowoff 2 execute elements 2, 3 and
  // 4. Row counts add up, the row id is from the last iteration, and the last non-empty warning is
  // kept.
  for (ub4 it = rowoff; it < iters; ++it) {
    std::vector<Value> values = gather(it);
    std::vector<Value> before;
    // A copy of the inputs is kept so that only entries changed by the execution are written back
    // as OUT values.
    if (IsPlsql(st->stmtType)) before = values;
    try {
      ExecResult res = guarded([&] { return stmt.execute(values); });
      st->rowCount += res.rowCount;
      st->rowId = res.rowId;
      if (res.sqlFunctionCode != 0) st->sqlFnCode = static_cast<ub2>(res.sqlFunctionCode);
      if (res.warning) warning = res.warning;
      if (IsPlsql(st->stmtType)) {
        for (size_t k = 0; k < map.size(); ++k)
          if (!SameValue(values[k], before[k])) WriteBind(st->binds[map[k]], it, values[k]);
      }
    } catch (const OraError&) {
      // In an array execution, the failing iteration's index is stored with the error before it
      // propagates.
      if (iters > 1) err->store.setDmlRowOffset(it);
      throw;
    }
  }
  st->executed = true;
  if (st->sqlFnCode == 0) {
    // Used only when the server supplied no function code; the table is indexed by statement type.
    // Types from 10 up keep 0.
    static const ub2 kCodes[] = {0, 4, 5, 9, 3, 0, 0, 0, 34, 34};
    if (st->stmtType < 10) st->sqlFnCode = kCodes[st->stmtType];
  }
  // Commits only after every iteration has succeeded.
  if ((mode & OCI_COMMIT_ON_SUCCESS) != 0) sess.commit();
  if (warning) {
    err->store.set(*warning);
    return OCI_SUCCESS_WITH_INFO;
  }
  return OCI_SUCCESS;
}

// Rebinding a placeholder reuses its existing handle, which the statement owns through
// bindHandles. reset clears the previous settings before the new ones are stored.
BindH* NewBind(StmtH* st, size_t slot, OCIBind** bindp) {
  BindH* b = st->binds[slot];
  if (b == nullptr) {
    st->bindHandles.push_back(std::make_unique<BindH>(st->env, st));
    b = st->bindHandles.back().get();
    b->slot = slot;
    st->binds[slot] = b;
  }
  b->reset();
  if (bindp != nullptr) *bindp = reinterpret_cast<OCIBind*>(static_cast<Handle*>(b));
  return b;
}

// All checks run before NewBind, so a rejected call leaves any existing bind for this slot
// unchanged. Data-at-exec mode and negative sizes are refused.
sword Bind(StmtH* st, ErrorH* err, size_t slot, OCIBind** bindp, void* valuep, sb4 value_sz,
           ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  return Guard(err->store, [&]() -> sword {
    if (!SupportedDty(dty)) throw Ora(3115, "unsupported network datatype or representation");
    if ((mode & OCI_DATA_AT_EXEC) != 0)
      throw Ora(3115, "unsupported network datatype or representation");
    if (value_sz < 0) throw Ora(24323, "value not allowed");
    BindH* b = NewBind(st, slot, bindp);
    b->valuep = valuep;
    b->valueSz = value_sz;
    b->dty = dty;
    b->indp = indp;
    b->alenp = alenp;
    b->rcodep = rcodep;
    b->maxarrLen = maxarr_len;
    b->curelep = curelep;
    b->mode = mode;
    return OCI_SUCCESS;
  });
}

}  // namespace

}  // namespace ociemu::oci

using namespace ociemu;
using namespace ociemu::oci;

extern "C" {

// The mode is ignored. The text is cut at the first NUL, so a stmt_len longer than the string is
// harmless. Whitespace-only text is ORA-24373. Re-preparing discards the server statement, every
// bind and every define, so they must be set up again. It then sizes binds to the scanned
// placeholders, all unbound.
OCIEMU_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt,
                                   ub4 stmt_len, ub4 language, ub4 /*mode*/) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (stmt == nullptr) throw Ora(1009, "missing mandatory parameter");
    if (language != OCI_NTV_SYNTAX && language != OCI_V7_SYNTAX && language != OCI_V8_SYNTAX)
      throw Ora(24323, "value not allowed");
    std::string text(reinterpret_cast<const char*>(stmt), stmt_len);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      throw Ora(24373, "invalid length specified for statement");
    st->dropServerStatement();
    st->binds.clear();
    st->bindHandles.clear();
    st->defines.clear();
    st->columnParams.clear();
    st->columns.clear();
    st->sql = text;
    st->stmtType = ClassifyStatement(text);
    st->placeholders = ScanPlaceholders(text);
    st->binds.assign(st->placeholders.size(), nullptr);
    st->sqlFnCode = 0;
    st->rowCount = 0;
    st->rowsFetched = 0;
    st->parseErrorOffset = 0;
    st->prepared = true;
    return OCI_SUCCESS;
  });
}

// Snapshot arguments are ignored. All work and error capture go through Execute inside Guard.
OCIEMU_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                   ub4 rowoff, const OCISnapshot* /*snap_in*/,
                                   OCISnapshot* /*snap_out*/, ub4 mode) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (svc == nullptr || st == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword { return Execute(svc, st, err, iters, rowoff, mode); });
}

// The plain fetch never passes an offset, so ABSOLUTE and RELATIVE act on offset 0.
OCIEMU_EXPORT sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                 ub4 /*mode*/) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword { return FetchRows(st, err, nrows, orientation, 0); });
}

OCIEMU_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 /*mode*/) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store,
               [&]() -> sword { return FetchRows(st, err, nrows, orientation, fetchOffset); });
}

// Placeholder errors are stored directly instead of going through Guard. A null or empty name is
// looked up as an empty string.
OCIEMU_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                  const OraText* placeholder, sb4 placeh_len, void* valuep,
                                  sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep,
                                  ub4 maxarr_len, ub4* curelep, ub4 mode) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr || bindp == nullptr) return OCI_INVALID_HANDLE;
  if (!st->prepared) {
    err->store.set(Ora(24337, "statement handle not prepared"));
    return OCI_ERROR;
  }
  std::string name;
  if (placeholder != nullptr && placeh_len > 0)
    name.assign(reinterpret_cast<const char*>(placeholder), static_cast<size_t>(placeh_len));
  // A leading ':' is optional. A name wrapped in double quotes is compared exactly against either
  // kind of placeholder, while a bare name matches a quoted placeholder exactly or an unquoted one
  // case-insensitively.
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  bool quoted = name.size() >= 2 && name.front() == '"' && name.back() == '"';
  if (quoted) name = name.substr(1, name.size() - 2);
  size_t slot = st->placeholders.size();
  for (size_t k = 0; k < st->placeholders.size(); ++k) {
    const Placeholder& p = st->placeholders[k];
    if (quoted ? p.name == name : (p.quoted ? p.name == name : p.name == Upper(name))) {
      slot = k;
      break;
    }
  }
  if (slot == st->placeholders.size()) {
    err->store.set(Ora(1036, "illegal variable name/number"));
    return OCI_ERROR;
  }
  return Bind(st, err, slot, bindp, valuep, value_sz, dty, indp, alenp, rcodep, maxarr_len, curelep,
              mode);
}

// Positions are 1-based over the distinct scanned placeholders, so a name that appears twice in
// the text counts once.
OCIEMU_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                                 void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                                 ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr || bindp == nullptr) return OCI_INVALID_HANDLE;
  if (!st->prepared) {
    err->store.set(Ora(24337, "statement handle not prepared"));
    return OCI_ERROR;
  }
  if (position < 1 || position > st->placeholders.size()) {
    err->store.set(Ora(1036, "illegal variable name/number"));
    return OCI_ERROR;
  }
  return Bind(st, err, position - 1, bindp, valuep, value_sz, dty, indp, alenp, rcodep, maxarr_len,
              curelep, mode);
}

OCIEMU_EXPORT sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                         ub4 alskip, ub4 rcskip) {
  // The skips take effect on the next read or write of the bind. The error store is cleared
  // because this call reports no error of its own.
  auto* b = As<BindH>(bindp, OCI_HTYPE_BIND);
  ErrorH* err = AsError(errhp);
  if (b == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  err->store.clear();
  b->pvskip = pvskip;
  b->indskip = indskip;
  b->alskip = alskip;
  b->rcskip = rcskip;
  b->skipsSet = true;
  return OCI_SUCCESS;
}

// Only a bind made with SQLT_NTY accepts an object type. The size arguments are ignored.
OCIEMU_EXPORT sword OCIBindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type,
                                  void** pgvpp, ub4* /*pvszsp*/, void** indpp, ub4* /*indszp*/) {
  auto* b = As<BindH>(bindp, OCI_HTYPE_BIND);
  ErrorH* err = AsError(errhp);
  if (b == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (b->dty != SQLT_NTY) throw Ora(24323, "value not allowed");
    TypeObj* tdo = AsType(type);
    if (tdo == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
    if (pgvpp == nullptr) throw Ora(21560, "argument 4 is null, invalid, or out of range");
    b->tdo = tdo;
    b->pgvpp = pgvpp;
    b->indpp = indpp;
    return OCI_SUCCESS;
  });
}

// Redefining an existing position reuses and resets its handle. Whether the position exists in the
// select list is checked only at fetch time (ORA-1007). Dynamic fetch and negative sizes are
// refused.
OCIEMU_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                   void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                   ub2* rcodep, ub4 mode) {
  StmtH* st = CheckStmt(stmtp);
  ErrorH* err = AsError(errhp);
  if (st == nullptr || err == nullptr || defnp == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (!st->prepared) throw Ora(24337, "statement handle not prepared");
    if (position < 1) throw Ora(1007, "variable not in select list");
    if (!SupportedDty(dty)) throw Ora(3115, "unsupported network datatype or representation");
    if ((mode & OCI_DYNAMIC_FETCH) != 0 || value_sz < 0) throw Ora(24323, "value not allowed");
    DefineH* d = nullptr;
    for (auto& x : st->defines)
      if (x->position == position) d = x.get();
    if (d == nullptr) {
      st->defines.push_back(std::make_unique<DefineH>(st->env, st));
      d = st->defines.back().get();
    }
    d->reset();
    d->position = position;
    d->valuep = valuep;
    d->valueSz = value_sz;
    d->dty = dty;
    d->indp = indp;
    d->rlenp = rlenp;
    d->rcodep = rcodep;
    d->mode = mode;
    *defnp = reinterpret_cast<OCIDefine*>(static_cast<Handle*>(d));
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip,
                                           ub4 indskip, ub4 rlskip, ub4 rcskip) {
  // The skips replace the defaults that StoreRow otherwise derives from valueSz and the cell
  // widths.
  auto* d = As<DefineH>(defnp, OCI_HTYPE_DEFINE);
  ErrorH* err = AsError(errhp);
  if (d == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  err->store.clear();
  d->pvskip = pvskip;
  d->indskip = indskip;
  d->rlskip = rlskip;
  d->rcskip = rcskip;
  d->skipsSet = true;
  return OCI_SUCCESS;
}

// Only a define made with SQLT_NTY accepts an object type. pgvpp is required, while indpp may be
// null.
OCIEMU_EXPORT sword OCIDefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type,
                                    void** pgvpp, ub4* /*pvszsp*/, void** indpp, ub4* /*indszp*/) {
  auto* d = As<DefineH>(defnp, OCI_HTYPE_DEFINE);
  ErrorH* err = AsError(errhp);
  if (d == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (d->dty != SQLT_NTY) throw Ora(24323, "value not allowed");
    TypeObj* tdo = AsType(type);
    if (tdo == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
    if (pgvpp == nullptr) throw Ora(21560, "argument 4 is null, invalid, or out of range");
    d->tdo = tdo;
    d->pgvpp = pgvpp;
    d->indpp = indpp;
    return OCI_SUCCESS;
  });
}

}  // extern "C"
