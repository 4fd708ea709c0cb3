// The PL/SQL subset: compilation of stored units and anonymous blocks (name
// resolution, SQL translation, USER_ERRORS rows), and the interpreter that
// runs them inside the session's transaction.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "ociemu/server/Engine.h"
#include "ociemu/server/Errors.h"
#include "ociemu/server/Number.h"

namespace ociemu {

// resolveType calls this for every sized or otherwise ordinary base type and passes the session's
// character-semantics default; any OraError it throws is taken to mean the base name is unknown
// and becomes a PLS-00201 compile error at the type's position.
TypeRef TypeRefOf(const TypeSpec& ts, bool charDefault, int offset);

namespace {

// One row of ora_errors. The number is the PLS or ORA code, and it is 0 for the "Statement
// ignored" and "Item ignored" follow-up rows. Line and column 0 mark errors about the unit as a
// whole.
struct CompileError {
  int line = 0, col = 0;
  std::string text;
  int number = 0;
};

// One variable slot of a compiled unit; its index in Unit::slots is also its index in Frame::vals.
// Record fields of a cursor FOR loop are slots named "REC.FIELD".
struct VarInfo {
  std::string name;
  SType type;
  bool constant = false;
};

// What a name in an expression stands for, decided at compile time.
struct Res {
  // How a resolved name is read at run time. Slot, Elem, Count, First, Last and Exists use `slot`,
  // BindRef uses `bind`, and UserCall uses the unit fields below.
  enum K {
    Slot,
    Elem,
    Count,
    First,
    Last,
    Exists,
    BindRef,
    BindElem,
    BindCount,
    UserCall,
    SqlCode,
    SqlErrm,
    SqlRowCount,
    Exception
  } k = Slot;
  int slot = -1;
  int bind = -1;
  // UserCall keeps names rather than a Unit pointer, so targetUnit looks the unit up again through
  // unitFor at every call.
  std::string unitOwner, unitName;  // UserCall
  std::string unitType;             // PROCEDURE, FUNCTION or PACKAGE BODY
  // Index into the package body Unit's `members` vector; it is not a name, and it is -1 for
  // standalone units.
  int member = -1;                  // member of a package body
};

// Shortcut for kinds that need only a slot; the other fields keep their defaults.
Res MakeRes(Res::K k, int slot) {
  Res r;
  r.k = k;
  r.slot = slot;
  return r;
}

// How a parameter's value is found at run time, resolved once per statement:
// a variable, an element c(i) whose index is a variable, or anything else.
struct ParamAccess {
  // Slot binds the variable's Value in place. ElemBySlot binds c(i) when i is a variable holding
  // an Integer. Other falls back to evaluating the expression through evalRef.
  enum K { Other, Slot, ElemBySlot } k = Other;
  int slot = -1, indexSlot = -1;
};

// Per embedded SQL statement. `st` is prepared on first use in sqlInfo and then reused; `access`
// is built on the first bindParams call.
struct SqlInfo {
  TranslatedSql tr;
  StmtHandle st;
  std::vector<ParamAccess> access;
};

struct Unit;

// One activation of a unit. vals is sized to the unit's slot count before running. binds is set
// only for anonymous blocks, so a called unit's frame has none. line follows the statement being
// run and feeds the ORA-06512 text.
struct Frame {
  Unit* unit = nullptr;
  std::vector<Value> vals;
  std::vector<Value>* binds = nullptr;
  int line = 0;
  // Set only while a handler body runs; SQLCODE, SQLERRM and a bare RAISE read it.
  std::optional<OraError> current;  // exception being handled
  // Rows affected by the last DML or SELECT INTO in this frame, read back through SQL%ROWCOUNT.
  std::uint64_t rowCount = 0;
};

// A compiled unit. res, sql, loopSlot and declSlot are keyed by addresses of syntax-tree nodes, so
// the tree owned by sp or block must live as long as the Unit.
struct Unit {
  std::string owner, name, type;  // type: PROCEDURE, FUNCTION, BLOCK
  std::string source;
  std::unique_ptr<Parser> parser;
  Subprogram sp;                   // stored procedure/function
  std::unique_ptr<PlBlock> block;  // anonymous block
  std::vector<VarInfo> slots;
  std::unordered_map<const Expr*, Res> res;
  std::unordered_map<const SqlStmt*, std::unique_ptr<SqlInfo>> sql;
  std::unordered_map<const PlStmt*, int> loopSlot;
  std::unordered_map<const PlDecl*, int> declSlot;
  std::vector<CompileError> errors;
  // Pairs of "OWNER.NAME" and object type, collected during compilation; storeCompilationRows
  // sorts them and drops duplicates before writing.
  std::vector<std::pair<std::string, std::string>> deps;  // owner.name, type
  // Types of the host binds of an anonymous block, taken from the bound values in runBlock; they
  // are empty for stored units.
  std::vector<SType> bindTypes;
  // Set to errors.empty() at the end of compilation. Because it starts true, a unit that is still
  // being compiled and is reached again through the cache looks valid.
  bool valid = true;
  // Packages: the package declarations; the body's compiled members.
  std::vector<Subprogram> specSubs;
  // For a package body, one Unit per subprogram. Each member has the same owner, name and source
  // as the body and differs in `member` and `sp`.
  std::vector<std::shared_ptr<Unit>> members;
  std::string member;  // name of a package member unit
};

struct ExitLoop {};
struct ReturnFromUnit {};

// ASCII upper-casing through an unsigned char cast, so bytes above 127 are left unchanged. It is
// used to match named-notation arguments such as p_id => 1 against parameter names, which are
// upper case, e.g. "p_id" becomes "P_ID".
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Carries EXIT and RETURN up through nested statement lists. A loop clears exitLoop when it stops,
// while ret is left set all the way up to callUnit.
struct Flow {
  bool exitLoop = false;
  bool ret = false;
};

}  // namespace

// Holds both the compiler and the interpreter. It is also the VarResolver that TranslateSql calls
// back for PL/SQL names inside embedded SQL. cache_ maps "OWNER.NAME.TYPE" to compiled stored
// units.
struct PlsqlEngine::Impl : VarResolver {
  explicit Impl(SessionImpl& s) : s_(s) {}
  SessionImpl& s_;
  std::map<std::string, std::shared_ptr<Unit>> cache_;
  // Starts at -1, so the first checkCache finds a different generation and clears both caches.
  std::int64_t cacheGen_ = -1;

  // ---- compile state ----
  Unit* cu_ = nullptr;
  // Name-to-slot maps, with the innermost scope last. It is empty between compilations and
  // replaced while a nested unit compiles.
  std::vector<std::map<std::string, int>> scopes_;
  // Points at the error list of the unit being compiled. resolveTypeQuiet points it at a throwaway
  // list instead.
  std::vector<CompileError>* errs_ = nullptr;
  // Records the first unknown name met since the last checkName, with its position, so the
  // statement-level error names the right identifier.
  bool unresolved_ = false;
  std::string unresolvedName_;
  int unresolvedLine_ = 0, unresolvedCol_ = 0;

  void lineCol(int offset, int& line, int& col) {
    const std::string& src = cu_->source;
    line = 1;
    col = 1;
    for (int i = 0; i < offset && static_cast<size_t>(i) < src.size(); ++i) {
      char c = src[static_cast<size_t>(i)];
      if (c == '\n' || (c == '\r' && !(static_cast<size_t>(i + 1) < src.size() &&
                                       src[static_cast<size_t>(i + 1)] == '\n'))) {
        ++line;
        col = 1;
      } else if (c != '\r') {
        ++col;
      }
    }
  }

  // Searches from the innermost scope outward, so an inner declaration hides an outer one of the
  // same name; returns -1 when nothing matches.
  int findVar(const std::string& n) {
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      auto f = it->find(n);
      if (f != it->end()) return f->second;
    }
    return -1;
  }

  // Appends a new slot on every call, even for a name already declared, and points the innermost
  // scope's entry at it. Slots are never reused, so a unit's slot count is the total over all its
  // scopes and loops.
  int declare(const std::string& n, const SType& t) {
    cu_->slots.push_back({n, t, false});
    int slot = static_cast<int>(cu_->slots.size() - 1);
    scopes_.back()[n] = slot;
    return slot;
  }

  // Resolves a type of a declaration; returns false (with an error) when unknown.
  bool resolveType(const TypeSpec& ts, SType& out) {
    // Named types come in three forms: col%TYPE with a table prefix, var%TYPE with a single name,
    // or a stored collection type. Any of them that cannot be found falls through to the PLS-00201
    // error below.
    if (!ts.named.empty()) {
      if (ts.pctType && ts.named.size() >= 2) {
        // All parts but the last name the table. For example HR.EMP.SAL%TYPE looks up table [HR,
        // EMP] and then column SAL.
        std::vector<Name> tbl(ts.named.begin(), ts.named.end() - 1);
        std::optional<TableMeta> tm = s_.findTable(tbl);
        if (tm)
          for (const ColumnMeta& c : tm->cols)
            if (c.name == ts.named.back().s) {
              out.t = VtOfTypeRef(c.type);
              out.ref = c.type;
              return true;
            }
      } else if (ts.pctType) {
        int v = findVar(ts.named[0].s);
        if (v >= 0) {
          out = cu_->slots[static_cast<size_t>(v)].type;
          return true;
        }
      } else {
        // Outside %TYPE, a named type is accepted only when it resolves to a collection type. It
        // also records a TYPE dependency for ora_dependencies.
        auto r = s_.resolveObject(ts.named);
        if (r) {
          auto ct = s_.findCollectionType(r->first, r->second);
          if (ct) {
            out.t = VT::Coll;
            out.coll = ct;
            // These codes are the ones storeCompilationRows writes as "VARRAY" and "TABLE".
            out.ref.dataType = ct->isVarray ? 123 : 122;
            out.ref.typeSchema = ct->schema;
            out.ref.typeName = ct->name;
            cu_->deps.push_back({r->first + "." + r->second, "TYPE"});
            return true;
          }
        }
      }
      // Rebuilds the dotted name for the message, e.g. parts [HR, T] give 'HR.T'.
      std::string n;
      for (const Name& p : ts.named) n += (n.empty() ? "" : ".") + p.s;
      errs_->push_back(
          {ts.line, ts.col, "PLS-00201: identifier '" + n + "' must be declared", 201});
      return false;
    }
    // The BOOLEAN code is the one written to ora_arguments as "PL/SQL BOOLEAN".
    if (ts.base == "BOOLEAN") {
      out.t = VT::Bool;
      out.ref.dataType = 252;
      return true;
    }
    // All integer subtypes share the code written as "PL/SQL BINARY_INTEGER", with precision 38.
    if (ts.base == "PLS_INTEGER" || ts.base == "BINARY_INTEGER" || ts.base == "NATURAL" ||
        ts.base == "POSITIVE" || ts.base == "SIMPLE_INTEGER") {
      out.t = VT::Number;
      out.ref.dataType = 3;
      out.ref.size = 22;
      out.ref.precision = 38;
      return true;
    }
    // LONG is kept as a VARCHAR2-coded text of 32767 bytes.
    if (ts.base == "LONG") {
      out.t = VT::Text;
      out.ref.dataType = 1;
      out.ref.size = 32767;
      return true;
    }
    if (ts.base == "CLOB" || ts.base == "NCLOB" || ts.base == "BLOB") {
      out.t = ts.base == "BLOB" ? VT::Raw : VT::Text;
      out.ref.dataType = ts.base == "BLOB" ? 113 : 112;
      return true;
    }
    // Binary floating types use the NUMBER code with scale -127. The ora_arguments writer and
    // describeUnit treat that scale as "no scale".
    if (ts.base == "BINARY_DOUBLE" || ts.base == "BINARY_FLOAT") {
      out.t = VT::Number;
      out.ref.dataType = 2;
      out.ref.size = 22;
      out.ref.scale = -127;
      return true;
    }
    // TypeRefOf may throw for a base name it does not know; the catch below turns that into
    // PLS-00201.
    try {
      TypeSpec t2 = ts;
      // Parameters are usually declared without a length. These forms are handled here with size 0
      // meaning unconstrained, except CHAR, which defaults to 1.
      if ((t2.base == "VARCHAR2" || t2.base == "CHAR" || t2.base == "RAW") && !t2.hasLen) {
        out.t = t2.base == "RAW" ? VT::Raw : VT::Text;
        out.ref.dataType = t2.base == "RAW" ? 23 : t2.base == "CHAR" ? 96 : 1;
        out.ref.size = t2.base == "CHAR" ? 1 : 0;  // 0: unconstrained (parameter)
        out.ref.charLength = out.ref.size;
        return true;
      }
      // A VARCHAR2 longer than 4000 is built here directly instead of being passed to TypeRefOf,
      // keeping its length and its character-semantics flag.
      if (t2.hasLen && t2.len > 4000 && t2.base == "VARCHAR2") {
        out.t = VT::Text;
        out.ref.dataType = 1;
        out.ref.size = t2.len;
        out.ref.charLength = t2.len;
        out.ref.charSemantics = t2.charSem;
        return true;
      }
      out.ref = TypeRefOf(t2, s_.charSemanticsDefault, ts.offset);
      out.t = VtOfTypeRef(out.ref);
      return true;
    } catch (const OraError&) {
      errs_->push_back(
          {ts.line, ts.col, "PLS-00201: identifier '" + ts.base + "' must be declared", 201});
      return false;
    }
  }

  // VarResolver: names inside SQL statements of PL/SQL.
  bool resolve(const Expr& e, SType& type) override {
    // Called by TranslateSql for names inside embedded SQL. A bind placeholder takes its type from
    // bindTypes, or a default SType when its index is past the known binds.
    if (e.kind == Expr::Bind) {
      Res r;
      r.k = Res::BindRef;
      r.bind = e.bindIndex;
      cu_->res[&e] = r;
      type = static_cast<size_t>(e.bindIndex) < cu_->bindTypes.size()
                 ? cu_->bindTypes[static_cast<size_t>(e.bindIndex)]
                 : SType{};
      return true;
    }
    // reportUnknown is false here, so a name the translator asks about and that is not a PL/SQL
    // name leaves no pending PLS-00201.
    return resolveExpr(e, type, false);
  }

  // Resolves a Ref/Call expression to a variable, element or method.
  bool resolveExpr(const Expr& e, SType& type, bool reportUnknown) {
    // A one-part name is tried first as a variable, then as SQLCODE or SQLERRM.
    if (e.kind == Expr::Ref) {
      if (e.names.size() == 1) {
        int v = findVar(e.names[0].s);
        if (v >= 0) {
          cu_->res[&e] = MakeRes(Res::Slot, v);
          type = cu_->slots[static_cast<size_t>(v)].type;
          return true;
        }
        if (e.names[0].s == "SQLCODE" || e.names[0].s == "SQLERRM") {
          Res r;
          r.k = e.names[0].s == "SQLCODE" ? Res::SqlCode : Res::SqlErrm;
          cu_->res[&e] = r;
          type.t = r.k == Res::SqlCode ? VT::Number : VT::Text;
          type.ref.dataType = r.k == Res::SqlCode ? 2 : 1;
          type.ref.size = r.k == Res::SqlCode ? 22 : 512;
          return true;
        }
      }
      // A two-part name is tried first as a cursor-loop record field slot "REC.FIELD", then as
      // coll.COUNT, coll.FIRST or coll.LAST on a collection variable, and then as SQL%ROWCOUNT.
      if (e.names.size() == 2) {
        int field = findVar(e.names[0].s + "." + e.names[1].s);
        if (field >= 0) {
          cu_->res[&e] = MakeRes(Res::Slot, field);
          type = cu_->slots[static_cast<size_t>(field)].type;
          return true;
        }
        int v = findVar(e.names[0].s);
        const std::string& m = e.names[1].s;
        if (v >= 0 && cu_->slots[static_cast<size_t>(v)].type.t == VT::Coll &&
            (m == "COUNT" || m == "FIRST" || m == "LAST")) {
          Res r;
          r.k = m == "COUNT" ? Res::Count : m == "FIRST" ? Res::First : Res::Last;
          r.slot = v;
          cu_->res[&e] = r;
          type.t = VT::Number;
          type.ref.dataType = 2;
          type.ref.size = 22;
          return true;
        }
        if (e.names[0].s == "SQL" && m == "%ROWCOUNT") {
          cu_->res[&e] = MakeRes(Res::SqlRowCount, -1);
          type.t = VT::Number;
          type.ref.dataType = 2;
          return true;
        }
      }
    } else if (e.kind == Expr::Call && e.names.size() == 1 && e.args.size() == 1) {
      int v = findVar(e.names[0].s);
      if (v >= 0 && cu_->slots[static_cast<size_t>(v)].type.t == VT::Coll) {
        cu_->res[&e] = MakeRes(Res::Elem, v);
        SType it;
        if (!checkExpr(*e.args[0], it)) return true;
        const auto& ct = cu_->slots[static_cast<size_t>(v)].type.coll;
        type.t = VtOfTypeRef(ct->element);
        type.ref = ct->element;
        return true;
      }
    } else if (e.kind == Expr::Call && e.names.size() == 2 && e.args.size() == 1 &&
               e.names[1].s == "EXISTS") {
      int v = findVar(e.names[0].s);
      if (v >= 0) {
        cu_->res[&e] = MakeRes(Res::Exists, v);
        SType it;
        checkExpr(*e.args[0], it);
        type.t = VT::Bool;
        return true;
      }
    }
    // Only the first unknown name is kept until checkName resets the flag. For a dotted name the
    // first part is reported, e.g. PKG.X gives 'PKG'.
    if (reportUnknown && !unresolved_) {
      unresolved_ = true;
      unresolvedName_ = e.names.empty() ? "" : e.names.back().s;
      if (e.names.size() > 1) unresolvedName_ = e.names[0].s;
      unresolvedLine_ = e.line;
      unresolvedCol_ = e.col;
    }
    return false;
  }

  // Checks a PL/SQL expression; returns false when a name is unknown.
  bool checkExpr(const Expr& e, SType& t) {
    // Fills t with the expression's static type and records resolutions in cu_->res. It returns
    // false when some name is unknown, leaving the name for checkName, or when an error row was
    // already pushed.
    switch (e.kind) {
      case Expr::Lit:
        t = STypeOfValue(e.lit);
        return true;
      case Expr::BoolLit:
        t.t = VT::Bool;
        return true;
      case Expr::Bind:
        return resolve(e, t);
      case Expr::Ref:
        if (resolveExpr(e, t, false)) return true;
        // SYSDATE and USER are accepted as pseudo-columns when they are not variables.
        if (e.names.size() == 1 && (e.names[0].s == "SYSDATE" || e.names[0].s == "USER")) {
          t.t = e.names[0].s == "SYSDATE" ? VT::Date : VT::Text;
          return true;
        }
        // Only the last part is checked, so any qualified form of LOCAL_TRANSACTION_ID is
        // accepted.
        if (e.names.back().s == "LOCAL_TRANSACTION_ID") {
          t.t = VT::Text;
          t.ref.dataType = 1;
          t.ref.size = 200;
          return true;
        }
        {
          // A function called without parentheses.
          Res rr;
          std::shared_ptr<Unit> u;
          std::string error;
          // Asks for a function; a failure's error text is dropped, and the generic unknown-name
          // report below is used instead.
          if (resolveTarget(e, true, rr, u, error)) {
            cu_->res[&e] = rr;
            resolveType(u->sp.ret, t);
            return true;
          }
        }
        resolveExpr(e, t, true);
        return false;
      case Expr::Call: {
        // A call is tried first as a collection element or EXISTS, then as a builtin, and then as
        // a stored or package function.
        if (resolveExpr(e, t, false)) return true;
        std::string n = e.names.back().s;
        // Builtins may also be written with the prefix SYS, STANDARD, DIUTIL or SYS.DIUTIL. Any
        // other qualifier goes to stored-unit resolution.
        bool sysQual =
            e.names.size() == 2 &&
            (e.names[0].s == "SYS" || e.names[0].s == "STANDARD" || e.names[0].s == "DIUTIL");
        if (e.names.size() == 3 && e.names[0].s == "SYS" && e.names[1].s == "DIUTIL")
          sysQual = true;
        if (e.names.size() == 2 && e.names[0].s == "DIUTIL") sysQual = true;
        bool ok = true;
        std::vector<SType> at;
        // Every argument is checked even after one fails, so every argument gets its resolutions
        // recorded; ok stays false once any argument fails.
        for (const ExprP& a : e.args) {
          SType x;
          ok = checkExpr(*a, x) && ok;
          at.push_back(x);
        }
        if (n == "LOCAL_TRANSACTION_ID") {
          t.t = VT::Text;
          t.ref.dataType = 1;
          t.ref.size = 200;
          return ok;
        }
        if ((e.names.size() == 1 || sysQual) &&
            (IsBuiltinFunction(n) || n == "NVL" || n == "COALESCE" || n == "DECODE" ||
             n == "NULLIF")) {
          // COALESCE and NULLIF take the first argument's type. DECODE takes the first result's
          // type, at index 2, or the last argument's when there are fewer. For example, DECODE(x,
          // 1, 'a', 'b') takes the type of 'a'.
          if (n == "COALESCE" || n == "DECODE" || n == "NULLIF")
            t = at.empty() ? SType{} : at[n == "DECODE" ? std::min<size_t>(2, at.size() - 1) : 0];
          else
            t = BuiltinResultType(n, at);
          return ok;
        }
        // A stored function or package function.
        {
          Res rr;
          std::shared_ptr<Unit> u;
          std::string error;
          // Errors other than PLS-00201 (invalid object, wrong arguments, unknown package
          // component) are pushed at once. Their number is read after "PLS-", so "PLS-00905: ..."
          // gives 905.
          if (resolveTarget(e, true, rr, u, error)) {
            cu_->res[&e] = rr;
            resolveType(u->sp.ret, t);
            return ok;
          }
          if (error.rfind("PLS-00201", 0) != 0) {
            errs_->push_back({e.line, e.col, error, std::atoi(error.c_str() + 4)});
            return false;
          }
        }
        // A name that is simply unknown is left for checkName, which reports PLS-00201 at the
        // call's position.
        resolveExpr(e, t, true);
        return false;
      }
      case Expr::Unary: {
        SType a;
        bool ok = checkExpr(*e.args[0], a);
        t.t = e.op == "NOT" ? VT::Bool : VT::Number;
        return ok;
      }
      case Expr::Binary: {
        SType a, b;
        bool ok = checkExpr(*e.args[0], a);
        ok = checkExpr(*e.args[1], b) && ok;
        // For + or -, the result is a DATE when exactly one side is a DATE. So d + 1 is a DATE,
        // while d1 - d2 or n + 1 is a NUMBER.
        if (e.op == "AND" || e.op == "OR" || e.op == "=" || e.op == "<>" || e.op == "<" ||
            e.op == ">" || e.op == "<=" || e.op == ">=")
          t.t = VT::Bool;
        else if (e.op == "||")
          t.t = VT::Text;
        else if ((e.op == "+" || e.op == "-") && (a.t == VT::Date) != (b.t == VT::Date))
          t.t = VT::Date;
        else
          t.t = VT::Number;
        t.ref.dataType = t.t == VT::Text ? 1 : t.t == VT::Date ? 12 : 2;
        return ok;
      }
      // Covers CASE, IS NULL, BETWEEN, IN, LIKE, EXISTS and the others. The predicates are typed
      // BOOLEAN, and any subquery in a PL/SQL expression is rejected with PLS-00405. Subqueries
      // inside embedded SQL never reach this point.
      default: {
        bool ok = true;
        for (const ExprP& a : e.args) {
          SType x;
          ok = checkExpr(*a, x) && ok;
        }
        t.t = (e.kind == Expr::Case) ? VT::Unknown : VT::Bool;
        if (e.kind == Expr::Case && e.args.size() >= 2) checkExpr(*e.args[1], t);
        if (e.sub) {
          errs_->push_back({e.line, e.col, "PLS-00405: subquery not allowed in this context", 405});
          return false;
        }
        return ok;
      }
    }
  }

  // Every statement-level error becomes two rows: the error at its own position, then "PL/SQL:
  // Statement ignored" with number 0 at the statement's start.
  void stmtError(const PlStmt& st, const std::string& text, int number, int line, int col) {
    errs_->push_back({line, col, text, number});
    errs_->push_back({st.line, st.col, "PL/SQL: Statement ignored", 0});
  }

  // Reports only when an unknown name was recorded. A false result whose error was already pushed,
  // such as PLS-00405, adds nothing. The flag is cleared in either case.
  void checkName(const PlStmt& st, bool ok) {
    if (!ok && unresolved_) {
      stmtError(st, "PLS-00201: identifier '" + unresolvedName_ + "' must be declared", 201,
                unresolvedLine_, unresolvedCol_);
    }
    unresolved_ = false;
  }

  // TranslateSql rewrites the statement for SQLite, calling back resolve() for PL/SQL names, and
  // every table it touches becomes a TABLE dependency. On an OraError, two rows are pushed, one at
  // the error's offset and one at the statement, and no SqlInfo is stored; the unit is invalid in
  // that case because errors is not empty.
  void compileSql(const PlStmt& st, const SqlStmt& sql) {
    auto info = std::make_unique<SqlInfo>();
    try {
      info->tr = TranslateSql(s_, sql, cu_->bindTypes, this);
      for (const std::string& t : info->tr.tables) cu_->deps.push_back({t, "TABLE"});
      if (sql.kind == SqlStmt::kSelect) {
        for (const ExprP& target : sql.select->into) {
          SType tt;
          if (!checkExpr(*target, tt)) checkName(st, false);
        }
        // Only a plain SELECT statement needs INTO; the query of a cursor FOR loop is compiled
        // through here with INTO empty and no error.
        if (sql.select->into.empty() && !sql.select->bulkCollect && st.kind == PlStmt::Sql)
          errs_->push_back({st.line, st.col,
                            "PLS-00428: an INTO clause is expected in this SELECT statement", 428});
      }
    } catch (const OraError& e) {
      int line = st.line, col = st.col;
      if (e.offset > 0) lineCol(e.offset, line, col);
      std::string msg = e.text;
      errs_->push_back({line, col, "PL/SQL: " + msg, e.code});
      errs_->push_back({st.line, st.col, "PL/SQL: SQL Statement ignored", 0});
      unresolved_ = false;
      return;
    }
    cu_->sql[&sql] = std::move(info);
  }

  void compileStmts(const std::vector<PlStmtP>& list) {
    for (const PlStmtP& p : list) compileStmt(*p);
  }

  void compileStmt(const PlStmt& st) {
    SType t;
    switch (st.kind) {
      case PlStmt::Null:
      case PlStmt::Commit:
      case PlStmt::Rollback:
      case PlStmt::Exit:
        // EXIT WHEN keeps its condition in expr; the other kinds here have none.
        if (st.expr) checkName(st, checkExpr(*st.expr, t));
        return;
      case PlStmt::Assign: {
        // The assignment target is checked like an expression so that it gets a Res, which
        // assign() relies on at run time.
        bool ok = checkExpr(*st.target, t);
        SType v;
        ok = checkExpr(*st.expr, v) && ok;
        checkName(st, ok);
        return;
      }
      case PlStmt::If:
        // Each condition reports its own unknown name, so IF and ELSIF conditions with bad names
        // produce one error pair each.
        for (const ExprP& c : st.conds) checkName(st, checkExpr(*c, t));
        for (const auto& b : st.branches) compileStmts(b);
        return;
      case PlStmt::ForRange:
      case PlStmt::Forall: {
        // The bounds are checked before the loop variable's scope opens, so in FOR i IN 1..i the
        // upper bound refers to an outer i.
        bool ok = checkExpr(*st.lo, t);
        ok = checkExpr(*st.hi, t) && ok;
        checkName(st, ok);
        scopes_.emplace_back();
        SType it;
        it.t = VT::Number;
        it.ref.dataType = 3;
        // The loop variable gets an integer-coded slot in its own scope; loopSlot lets the
        // interpreter find that slot from the statement.
        int slot = declare(st.var.s, it);
        cu_->loopSlot[&st] = slot;
        if (st.kind == PlStmt::Forall)
          compileSql(st, *st.sql);
        else
          compileStmts(st.body);
        scopes_.pop_back();
        return;
      }
      case PlStmt::ForQuery: {
        // The query is compiled before the record is declared, so the query cannot refer to its
        // own loop record.
        compileSql(st, *st.sql);
        scopes_.emplace_back();
        SType rt;
        rt.t = VT::Record;
        int slot = declare(st.var.s, rt);
        cu_->loopSlot[&st] = slot;
        // Record fields are resolved as rec.FIELD through extra slots.
        auto it = cu_->sql.find(st.sql.get());
        if (it != cu_->sql.end()) {
          const TranslatedSql& tr = it->second->tr;
          // Field slots are declared right after the record slot in column order, so column i
          // lives in slot record+1+i; the ForQuery interpreter writes rows using that layout. If
          // the query failed to compile, no field slots exist.
          for (size_t i = 0; i < tr.columns.size(); ++i) {
            SType ft = tr.colTypes[i];
            declare(st.var.s + "." + tr.columns[i].name, ft);
          }
        }
        compileStmts(st.body);
        scopes_.pop_back();
        return;
      }
      case PlStmt::While:
        checkName(st, checkExpr(*st.expr, t));
        compileStmts(st.body);
        return;
      case PlStmt::Loop:
        compileStmts(st.body);
        return;
      case PlStmt::Sql:
        compileSql(st, *st.sql);
        return;
      // The exception name is not checked here; execStmt and handles() match it by name at run
      // time.
      case PlStmt::Raise:
        return;
      case PlStmt::Return:
        if (st.expr) checkName(st, checkExpr(*st.expr, t));
        return;
      case PlStmt::Block:
        compileBlock(*st.block);
        return;
      case PlStmt::Execute:
        checkName(st, checkExpr(*st.expr, t));
        return;
      case PlStmt::Call:
        compileCall(st);
        return;
    }
  }

  // Whether a call's arguments fit a subprogram's parameters.
  static bool ArgsFit(const Expr& e, const Subprogram& sp) {
    // Checks only the count and names of the arguments, not their types. For parameters (A, B
    // DEFAULT 1, C) and a call f(1, c => 3), there is one positional argument, C is named, and B
    // has a default, so the call fits. Arguments after the positional ones must be named or
    // defaulted.
    size_t positional = 0;
    for (const std::string& n : e.argNames)
      if (n.empty()) ++positional;
    if (positional > sp.params.size()) return false;
    for (const std::string& n : e.argNames)
      if (!n.empty() && std::none_of(sp.params.begin(), sp.params.end(),
                                     [&](const ParamDecl& p) { return p.name.s == Upper(n); }))
        return false;
    for (size_t i = positional; i < sp.params.size(); ++i) {
      bool named = std::any_of(e.argNames.begin(), e.argNames.end(), [&](const std::string& n) {
        return Upper(n) == sp.params[i].name.s;
      });
      if (!named && !sp.params[i].def) return false;
    }
    return true;
  }

  // Resolves the subprogram a call names: a standalone procedure or function,
  // or a member of a package (chosen among overloads by its arguments).
  // Returns false with `error` set (PLS text) when it cannot be called.
  bool resolveTarget(const Expr& e, bool wantFunction, Res& out, std::shared_ptr<Unit>& unit,
                     std::string& error) {
    // The full dotted name is used only in the PLS-00201 message.
    std::string full = e.names[0].s;
    for (size_t i = 1; i < e.names.size(); ++i) full += "." + e.names[i].s;
    const std::string kind = wantFunction ? "FUNCTION" : "PROCEDURE";
    // The whole name is tried first as a standalone unit of the requested kind, so a standalone
    // function called as a procedure fails this test.
    auto r = s_.resolveObject(e.names);
    std::string type = r ? s_.objectType(r->first, r->second) : "";
    if (type == kind) {
      out.k = Res::UserCall;
      out.unitOwner = r->first;
      out.unitName = r->second;
      out.unitType = kind;
      // The dependency is recorded even if the target then proves invalid.
      cu_->deps.push_back({r->first + "." + r->second, kind});
      unit = unitFor(r->first, r->second, kind);
      if (!unit || !unit->valid) {
        error = "PLS-00905: object " + r->first + "." + r->second + " is invalid";
        return false;
      }
      if (!ArgsFit(e, unit->sp)) {
        error =
            "PLS-00306: wrong number or types of arguments in call to '" + e.names.back().s + "'";
        return false;
      }
      return true;
    }
    // Otherwise all parts but the last are tried as a package. Its body must exist and be valid,
    // because members are taken from the compiled body rather than from the declaration.
    if (e.names.size() >= 2) {
      std::vector<Name> pkgName(e.names.begin(), e.names.end() - 1);
      auto p = s_.resolveObject(pkgName);
      if (p && s_.objectType(p->first, p->second) == "PACKAGE") {
        cu_->deps.push_back({p->first + "." + p->second, "PACKAGE"});
        std::shared_ptr<Unit> body = unitFor(p->first, p->second, "PACKAGE BODY");
        if (!body || !body->valid) {
          error = "PLS-00905: object " + p->first + "." + p->second + " is invalid";
          return false;
        }
        bool named = false;
        // Overloads are tried in body order. The first member with the right name, the right kind
        // and fitting arguments wins. `named` separates "wrong arguments" (PLS-00306) from "no
        // such member" (PLS-00302).
        for (size_t i = 0; i < body->members.size(); ++i) {
          const Subprogram& sp = body->members[i]->sp;
          if (sp.name.s != e.names.back().s || sp.isFunction != wantFunction) continue;
          named = true;
          if (!ArgsFit(e, sp)) continue;
          out.k = Res::UserCall;
          out.unitOwner = p->first;
          out.unitName = p->second;
          out.unitType = "PACKAGE BODY";
          out.member = static_cast<int>(i);
          unit = body->members[i];
          return true;
        }
        error = named ? "PLS-00306: wrong number or types of arguments in call to '" +
                            e.names.back().s + "'"
                      : "PLS-00302: component '" + e.names.back().s + "' must be declared";
        return false;
      }
    }
    error = "PLS-00201: identifier '" + full + "' must be declared";
    return false;
  }

  // Looks the target up again at run time. A package member is found by index, so a missing body
  // or an index out of range yields null, and callUnit reports that as invalid.
  std::shared_ptr<Unit> targetUnit(const Res& r) {
    if (r.unitType != "PACKAGE BODY") return unitFor(r.unitOwner, r.unitName, r.unitType);
    std::shared_ptr<Unit> body = unitFor(r.unitOwner, r.unitName, "PACKAGE BODY");
    if (!body || r.member < 0 || static_cast<size_t>(r.member) >= body->members.size())
      return nullptr;
    return body->members[static_cast<size_t>(r.member)];
  }

  void compileCall(const PlStmt& st) {
    const Expr& e = *st.target;
    std::string last = e.names.back().s;
    bool ok = true;
    SType t;
    // The arguments are checked first; an unknown name in an argument stops here, before any
    // attempt to resolve the target.
    for (const ExprP& a : e.args) ok = checkExpr(*a, t) && ok;
    if (!ok) {
      checkName(st, false);
      return;
    }
    // RAISE_APPLICATION_ERROR and DBMS_OUTPUT.* calls get no Res. execCall handles the first
    // itself and lets DBMS_OUTPUT calls do nothing.
    bool dbmsOutput = e.names.size() >= 2 && e.names[e.names.size() - 2].s == "DBMS_OUTPUT";
    if ((e.names.size() == 1 && last == "RAISE_APPLICATION_ERROR") || dbmsOutput) return;
    // EXTEND, DELETE and TRIM are collection methods only when the prefix is a declared variable;
    // otherwise, e.g. PKG.DELETE, they resolve as a package procedure.
    if (e.names.size() == 2 && (last == "EXTEND" || last == "DELETE" || last == "TRIM")) {
      if (findVar(e.names[0].s) >= 0) return;
    }
    Res rr;
    std::shared_ptr<Unit> u;
    std::string error;
    if (!resolveTarget(e, false, rr, u, error)) {
      stmtError(st, error, std::atoi(error.c_str() + 4), e.line, e.col);
      return;
    }
    // The Res is stored only on success; execCall treats a UserCall Res as a stored-unit call.
    cu_->res[&e] = rr;
  }

  // Declarations are compiled in order, each initializer before its own name is declared, so x
  // NUMBER := x reads an outer x. Exceptions get an untyped slot, so their names take up the
  // scope.
  void compileBlock(const PlBlock& b) {
    scopes_.emplace_back();
    for (const PlDecl& d : b.decls) {
      if (d.isException) {
        SType t;
        t.t = VT::Unknown;
        declare(d.name.s, t);
        continue;
      }
      // Local collection types are kept by name in localTypes_, which is not scoped, and they get
      // no slot.
      if (d.isTypeDecl) {
        SType elem;
        if (!resolveType(d.type, elem)) continue;
        auto ct = std::make_shared<CollectionTypeInfo>();
        ct->name = d.name.s;
        ct->isVarray = d.isVarray;
        ct->maxElements = d.varrayLimit;
        ct->element = elem.ref;
        localTypes_[d.name.s] = ct;
        continue;
      }
      SType t;
      // A one-part type name that matches a local type takes priority over stored types.
      if (d.type.named.size() == 1 && localTypes_.count(d.type.named[0].s)) {
        t.t = VT::Coll;
        t.coll = localTypes_[d.type.named[0].s];
      } else if (!resolveType(d.type, t)) {
        // An item whose type fails gets no slot, so later uses of its name are reported as
        // undeclared.
        errs_->push_back({d.line, d.col, "PL/SQL: Item ignored", 0});
        continue;
      }
      // A bad initializer adds PLS-00201 and "Item ignored", but the variable is still declared,
      // so later uses of it do not cascade into more errors.
      if (d.init) {
        SType it;
        if (!checkExpr(*d.init, it) && unresolved_) {
          errs_->push_back({unresolvedLine_, unresolvedCol_,
                            "PLS-00201: identifier '" + unresolvedName_ + "' must be declared",
                            201});
          errs_->push_back({d.line, d.col, "PL/SQL: Item ignored", 0});
          unresolved_ = false;
        }
      }
      int slot = declare(d.name.s, t);
      cu_->slots[static_cast<size_t>(slot)].constant = d.constant;
      cu_->declSlot[&d] = slot;
    }
    compileStmts(b.body);
    // Handlers are compiled while the block's scope is still open, so they see its declarations.
    for (const Handler& h : b.handlers) compileStmts(h.body);
    scopes_.pop_back();
  }

  std::map<std::string, std::shared_ptr<CollectionTypeInfo>> localTypes_;

  // Compiles a unit: fills slots, resolutions and errors.
  void compileUnit(Unit& u) {
    // The compile state is saved because compiling one unit can compile another through
    // resolveTarget and unitFor; both the success and the exception paths below reach the restore.
    Unit* savedUnit = cu_;
    auto savedScopes = std::move(scopes_);
    auto* savedErrs = errs_;
    cu_ = &u;
    scopes_.clear();
    errs_ = &u.errors;
    try {
      u.parser = std::make_unique<Parser>(u.source);
      // The unit type decides the entry point. Stored PROCEDURE and FUNCTION text, like anonymous
      // blocks, ends up in compileUnitBody.
      if (u.type == "BLOCK") {
        u.block = u.parser->parseAnonymousBlock();
      } else if (u.type == "PACKAGE") {
        Name n;
        std::vector<PlDecl> decls;
        u.parser->parsePackageSpec(n, u.specSubs, decls);
      } else if (u.type == "PACKAGE BODY") {
        Name n;
        std::vector<PlDecl> decls;
        std::vector<Subprogram> subs;
        u.parser->parsePackageBody(n, subs, decls);
        // Each body subprogram becomes a member Unit that has the whole body source, so offsets
        // from lineCol stay correct. The subprogram is moved out of `subs`.
        for (Subprogram& sub : subs) {
          auto m = std::make_shared<Unit>();
          m->owner = u.owner;
          m->name = u.name;
          m->type = "PACKAGE BODY";
          m->member = sub.name.s;
          m->source = u.source;
          m->sp = std::move(sub);
          u.members.push_back(m);
        }
      } else {
        u.sp = u.parser->parseSubprogramUnit();
      }
    } catch (const PlsSyntaxError& e) {
      u.errors.push_back({e.line, e.col, e.text, 103});
    } catch (const OraError& e) {
      int line, col;
      lineCol(e.offset, line, col);
      u.errors.push_back({line, col, "PLS-00103: Encountered the symbol \"" + e.text + "\"", 103});
    }
    // For a package specification, only parameter and return types are resolved. The scope is
    // pushed because single-name %TYPE looks up variables.
    if (u.errors.empty() && u.type == "PACKAGE") {
      scopes_.emplace_back();
      for (const Subprogram& sub : u.specSubs) {
        for (const ParamDecl& p : sub.params) {
          SType t;
          resolveType(p.type, t);
        }
        SType rt;
        if (sub.isFunction) resolveType(sub.ret, rt);
      }
      scopes_.pop_back();
    } else if (u.errors.empty() && u.type == "PACKAGE BODY" && u.member.empty()) {
      u.deps.push_back({u.owner + "." + u.name, "PACKAGE"});
      std::shared_ptr<Unit> pkgHead = unitFor(u.owner, u.name, "PACKAGE");
      for (auto& m : u.members) {
        compileUnitBody(*m);
        for (const CompileError& e : m->errors) u.errors.push_back(e);
        for (const auto& d : m->deps) u.deps.push_back(d);
      }
      // Declaration entries are matched to body members by name only, so of two overloads, one
      // defined body member satisfies both.
      if (pkgHead)
        for (const Subprogram& decl : pkgHead->specSubs)
          if (std::none_of(u.members.begin(), u.members.end(),
                           [&](const auto& m) { return m->sp.name.s == decl.name.s; }))
            u.errors.push_back({decl.line, decl.col,
                                "PLS-00323: subprogram or cursor '" + decl.name.s +
                                    "' is declared in a package specification and must be "
                                    "defined in the package body",
                                323});
      if (pkgHead && !pkgHead->valid)
        u.errors.push_back(
            {0, 0, "PLS-00905: object " + u.owner + "." + u.name + " is invalid", 905});
    } else if (u.errors.empty()) {
      compileUnitBody(u);
    }
    u.valid = u.errors.empty();
    cu_ = savedUnit;
    scopes_ = std::move(savedScopes);
    errs_ = savedErrs;
  }

  // Compiles the parameters and body of a procedure or function unit.
  void compileUnitBody(Unit& u) {
    // Parameters are declared first in a fresh scope, so slot k is parameter k, which callUnit
    // relies on. A parameter whose type fails skips its slot, but it also makes the unit invalid.
    Unit* savedUnit = cu_;
    auto savedScopes = std::move(scopes_);
    auto* savedErrs = errs_;
    cu_ = &u;
    scopes_.clear();
    errs_ = &u.errors;
    {
      scopes_.emplace_back();
      bool paramsOk = true;
      for (const ParamDecl& p : u.sp.params) {
        SType t;
        if (!resolveType(p.type, t)) {
          paramsOk = false;
          continue;
        }
        declare(p.name.s, t);
      }
      if (u.sp.isFunction) {
        SType rt;
        if (!resolveType(u.sp.ret, rt)) paramsOk = false;
      }
      // When any parameter or return type is unknown, the body is not compiled, and a single
      // "analysis terminated" row is added.
      if (!paramsOk) {
        u.errors.push_back({0, 0, "PL/SQL: Compilation unit analysis terminated", 0});
      } else {
        compileBlock(u.type == "BLOCK" ? *u.block : *u.sp.body);
      }
      scopes_.pop_back();
    }
    u.valid = u.errors.empty();
    cu_ = savedUnit;
    scopes_ = std::move(savedScopes);
    errs_ = savedErrs;
  }

  // Lines are joined with LF in line order, so the reloaded source uses one kind of break whatever
  // the original text used. A missing unit gives an empty string.
  std::string loadSource(const std::string& owner, const std::string& name,
                         const std::string& type) {
    StmtHandle q = Prepare(
        s_.db(),
        "SELECT text FROM ora_source WHERE owner = ?1 AND name = ?2 AND type = ?3 ORDER BY line");
    sqlite3_bind_text(q.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q.get(), 3, type.c_str(), -1, SQLITE_TRANSIENT);
    std::string src;
    bool first = true;
    while (Step(s_.db(), q.get())) {
      if (!first) src += "\n";
      src += ColumnText(q.get(), 0);
      first = false;
    }
    return src;
  }

  // Returns "" when the object row is missing; unitFor takes that to mean the unit does not exist.
  std::string objectStatus(const std::string& owner, const std::string& name,
                           const std::string& type) {
    StmtHandle q = Prepare(s_.db(),
                           "SELECT status FROM ora_objects WHERE owner = ?1 AND object_name = ?2 "
                           "AND object_type = ?3");
    sqlite3_bind_text(q.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(q.get(), 3, type.c_str(), -1, SQLITE_TRANSIENT);
    return Step(s_.db(), q.get()) ? ColumnText(q.get(), 0) : "";
  }

  // When the session's generation counter differs from the one last seen, both the stored-unit
  // cache and the anonymous-block cache are dropped.
  void checkCache() {
    std::int64_t g = s_.generation();
    if (g != cacheGen_) {
      cache_.clear();
      blocks_.clear();
      cacheGen_ = g;
    }
  }

  // A compiled stored unit; recompiles an INVALID one (storing the outcome).
  std::shared_ptr<Unit> unitFor(const std::string& owner, const std::string& name,
                                const std::string& type) {
    std::string key = owner + "." + name + "." + type;
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    std::string status = objectStatus(owner, name, type);
    if (status.empty()) return nullptr;
    auto u = std::make_shared<Unit>();
    u->owner = owner;
    u->name = name;
    u->type = type;
    u->source = loadSource(owner, name, type);
    // The unit is cached before compiling, so a unit that calls itself finds this half-built entry
    // instead of recursing. Its sp is parsed before the body is compiled, so ArgsFit still works.
    cache_[key] = u;  // guards against recursion while compiling
    compileUnit(*u);
    // Writes only when something changes or the stored status was not VALID. A VALID unit that
    // compiles cleanly writes nothing, while an INVALID one is rewritten even if it stays invalid.
    if ((status == "VALID") != u->valid || status != "VALID") storeCompilation(*u);
    return u;
  }

  // Writes status, errors, arguments and dependencies of a compiled unit.
  void storeCompilation(Unit& u) {
    // A recompilation outside a transaction is committed at once, so that a
    // call or describe does not leave the write lock held.
    bool own = !s_.inTransaction();
    // The write transaction opened here is committed or rolled back below, so the caller's
    // transaction state is left as it was found.
    if (own) s_.beginWrite();
    try {
      storeCompilationRows(u);
    } catch (...) {
      if (own) s_.rollback();
      throw;
    }
    if (own) s_.commit();
  }

  // Replaces the unit's error, dependency and argument rows, then updates its status. The "?3 =
  // ?3" term lets the same three-binding helper run statements that have no type column.
  void storeCompilationRows(Unit& u) {
    auto del = [&](const char* sql) {
      StmtHandle q = Prepare(s_.db(), sql);
      sqlite3_bind_text(q.get(), 1, u.owner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(q.get(), 2, u.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(q.get(), 3, u.type.c_str(), -1, SQLITE_TRANSIENT);
      Step(s_.db(), q.get());
    };
    del("DELETE FROM ora_errors WHERE owner = ?1 AND name = ?2 AND type = ?3");
    del("DELETE FROM ora_dependencies WHERE owner = ?1 AND name = ?2 AND type = ?3");
    // Argument rows belong to the package specification or the standalone unit. A body deletes
    // none and writes none.
    if (u.type == "PACKAGE")
      del("DELETE FROM ora_arguments WHERE owner = ?1 AND package_name = ?2 AND ?3 = ?3");
    else if (u.type != "PACKAGE BODY")
      del("DELETE FROM ora_arguments WHERE owner = ?1 AND object_name = ?2 AND package_name IS "
          "NULL "
          "AND ?3 = ?3");
    // Error sequence numbers start at 1 in the order the errors were found.
    int seq = 0;
    StmtHandle ins =
        Prepare(s_.db(), "INSERT INTO ora_errors VALUES(?1,?2,?3,?4,?5,?6,?7,'ERROR',?8)");
    for (const CompileError& e : u.errors) {
      sqlite3_reset(ins.get());
      sqlite3_clear_bindings(ins.get());
      sqlite3_bind_text(ins.get(), 1, u.owner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins.get(), 2, u.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins.get(), 3, u.type.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins.get(), 4, ++seq);
      sqlite3_bind_int(ins.get(), 5, e.line);
      sqlite3_bind_int(ins.get(), 6, e.col);
      sqlite3_bind_text(ins.get(), 7, e.text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins.get(), 8, e.number);
      Step(s_.db(), ins.get());
    }
    StmtHandle dep = Prepare(s_.db(), "INSERT INTO ora_dependencies VALUES(?1,?2,?3,?4,?5,?6)");
    std::sort(u.deps.begin(), u.deps.end());
    u.deps.erase(std::unique(u.deps.begin(), u.deps.end()), u.deps.end());
    for (const auto& d : u.deps) {
      // Split at the first dot, e.g. "HR.EMP" gives owner HR and name EMP.
      size_t dot = d.first.find('.');
      sqlite3_reset(dep.get());
      sqlite3_clear_bindings(dep.get());
      sqlite3_bind_text(dep.get(), 1, u.owner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(dep.get(), 2, u.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(dep.get(), 3, u.type.c_str(), -1, SQLITE_TRANSIENT);
      std::string o = d.first.substr(0, dot), n = d.first.substr(dot + 1);
      sqlite3_bind_text(dep.get(), 4, o.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(dep.get(), 5, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(dep.get(), 6, d.second.c_str(), -1, SQLITE_TRANSIENT);
      Step(s_.db(), dep.get());
    }
    // Argument rows are written only for valid units other than package bodies.
    if (u.valid && u.type != "PACKAGE BODY") {
      StmtHandle arg =
          Prepare(s_.db(),
                  "INSERT INTO ora_arguments "
                  "VALUES(?1,?17,?2,?18,?19,?3,?4,?5,0,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
      int pos = 0, sq = 0;
      std::string pkg, objName = u.name;
      int overload = 0, subId = 1;
      auto addArg = [&](const std::string& aname, int position, const TypeSpec& ts, int mode,
                        bool def) {
        SType t;
        // An empty TypeSpec marks the placeholder row and gets data type 0; other types are
        // resolved without adding compile errors.
        if (ts.base.empty() && ts.named.empty())
          t.ref.dataType = 0;
        else
          resolveTypeQuiet(u, ts, t);
        sqlite3_reset(arg.get());
        sqlite3_clear_bindings(arg.get());
        sqlite3_bind_text(arg.get(), 1, u.owner.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(arg.get(), 2, objName.c_str(), -1, SQLITE_TRANSIENT);
        // package_name stays NULL for standalone units, which the standalone delete and describe
        // queries match on.
        if (!pkg.empty()) sqlite3_bind_text(arg.get(), 17, pkg.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(arg.get(), 18, overload);
        sqlite3_bind_int(arg.get(), 19, subId);
        if (!aname.empty()) sqlite3_bind_text(arg.get(), 3, aname.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(arg.get(), 4, position);
        sqlite3_bind_int(arg.get(), 5, ++sq);
        int code = t.ref.dataType;
        std::string dt = code == 1     ? "VARCHAR2"
                         : code == 2   ? "NUMBER"
                         : code == 3   ? "PL/SQL BINARY_INTEGER"
                         : code == 12  ? "DATE"
                         : code == 96  ? "CHAR"
                         : code == 23  ? "RAW"
                         : code == 112 ? "CLOB"
                         : code == 113 ? "BLOB"
                         : code == 122 ? "TABLE"
                         : code == 123 ? "VARRAY"
                         : code == 252 ? "PL/SQL BOOLEAN"
                                       : "UNDEFINED";
        // DATA_TYPE stays NULL for the placeholder row whose code is 0.
        if (code != 0) sqlite3_bind_text(arg.get(), 6, dt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(arg.get(), 7, code);
        sqlite3_bind_text(arg.get(), 8,
                          mode == 0   ? "IN"
                          : mode == 1 ? "OUT"
                                      : "IN/OUT",
                          -1, SQLITE_STATIC);
        // Character and raw types record their declared size, while NUMBER and DATE record the
        // fixed lengths 22 and 7.
        if (code == 1 || code == 96 || code == 23) sqlite3_bind_int(arg.get(), 9, t.ref.size);
        if (code == 2) sqlite3_bind_int(arg.get(), 9, 22);
        if (code == 12) sqlite3_bind_int(arg.get(), 9, 7);
        if (code == 1 || code == 96) sqlite3_bind_int(arg.get(), 10, t.ref.charLength);
        if (code == 1 || code == 96)
          sqlite3_bind_text(arg.get(), 11, t.ref.charSemantics ? "C" : "B", -1, SQLITE_STATIC);
        // Precision is written only when set, and scale only with a precision and a real scale.
        // NUMBER(10,2) writes 10 and 2, and plain NUMBER writes neither.
        if (code == 2 && t.ref.precision > 0) sqlite3_bind_int(arg.get(), 12, t.ref.precision);
        if (code == 2 && t.ref.scale != -127 && t.ref.precision > 0)
          sqlite3_bind_int(arg.get(), 13, t.ref.scale);
        if (code == 122 || code == 123) {
          sqlite3_bind_text(arg.get(), 14, t.ref.typeSchema.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(arg.get(), 15, t.ref.typeName.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(arg.get(), 16, def ? "Y" : "N", -1, SQLITE_STATIC);
        Step(s_.db(), arg.get());
      };
      // Each subprogram restarts position and sequence. A function's return value is a row at
      // position 0 with no name and mode OUT, and the parameters follow from position 1.
      auto addSub = [&](const Subprogram& sp) {
        pos = 0;
        sq = 0;
        if (sp.isFunction) addArg("", 0, sp.ret, 1, false);
        for (const ParamDecl& p : sp.params)
          addArg(p.name.s, ++pos, p.type, p.mode, p.def != nullptr);
        // A subprogram without arguments has one row without a data type.
        if (!sp.isFunction && sp.params.empty()) {
          TypeSpec none;
          addArg("", 1, none, 0, false);
        }
      };
      // Overload numbers count the subprograms of the same name in declaration order, and a unique
      // name gets 0. For [P, Q, P]: P gets 1, Q gets 0, the second P gets 2, and their subprogram
      // ids are 1, 2, 3.
      if (u.type == "PACKAGE") {
        pkg = u.name;
        for (size_t i = 0; i < u.specSubs.size(); ++i) {
          const Subprogram& sp = u.specSubs[i];
          objName = sp.name.s;
          size_t same = 0, before = 0;
          for (size_t k = 0; k < u.specSubs.size(); ++k)
            if (u.specSubs[k].name.s == sp.name.s) {
              ++same;
              if (k < i) ++before;
            }
          overload = same > 1 ? static_cast<int>(before + 1) : 0;
          subId = static_cast<int>(i + 1);
          addSub(sp);
        }
      } else {
        addSub(u.sp);
      }
    }
    // The status follows `valid`, so ora_objects agrees with the rows just written.
    s_.touchObject(u.owner, u.name, u.type, u.valid ? "VALID" : "INVALID");
  }

  // Resolves a type against unit u with errors sent to a local list that is thrown away, so
  // writing argument rows never adds compile errors. A temporary scope keeps findVar usable.
  void resolveTypeQuiet(Unit& u, const TypeSpec& ts, SType& t) {
    std::vector<CompileError> sink;
    Unit* saved = cu_;
    auto* savedE = errs_;
    cu_ = &u;
    errs_ = &sink;
    scopes_.emplace_back();
    resolveType(ts, t);
    scopes_.pop_back();
    cu_ = saved;
    errs_ = savedE;
  }

  // ======================= runtime =======================

  std::vector<Frame*> frames_;

  [[noreturn]] void raise(int code, const std::string& text) { throw MakeError(code, text); }

  Value& slotRef(Frame& f, int slot) { return f.vals[static_cast<size_t>(slot)]; }

  // Returns null for nodes the compiler recorded nothing for, such as literals and builtin calls;
  // eval then uses its fallbacks.
  const Res* resOf(Frame& f, const Expr& e) {
    auto it = f.unit->res.find(&e);
    return it == f.unit->res.end() ? nullptr : &it->second;
  }

  // Three-valued truth. NULL gives nullopt, and numbers are true when nonzero. BOOLEAN values are
  // stored as integers 0 and 1 and read back through here; any other non-null value counts as
  // true.
  static std::optional<bool> truth(const Value& v) {
    if (v.isNull()) return std::nullopt;
    if (v.kind == Value::Kind::Integer) return v.i != 0;
    if (v.kind == Value::Kind::Real) return v.d != 0;
    if (v.kind == Value::Kind::Decimal) return true;  // a Decimal is never zero
    return true;
  }

  // The inverse of truth(): 1, 0, or NULL for unknown.
  Value boolValue(std::optional<bool> b) { return b ? Value::Int(*b ? 1 : 0) : Value::Null(); }

  // Raises error 6531 when the slot does not hold a collection, for example a collection variable
  // declared without an initializer.
  CollectionValue& collOf(Frame& f, int slot) {
    Value& v = slotRef(f, slot);
    if (v.kind != Value::Kind::Collection || !v.coll) raise(6531, ErrorText(6531));
    return *v.coll;
  }

  // A NULL index raises 6502. Otherwise the index is converted to a number and rounded half away
  // from zero, so 2.5 becomes 3.
  long indexOf(Frame& f, const Expr& e) {
    Value i = eval(f, e);
    if (i.isNull()) raise(6502, "PL/SQL: numeric or value error: NULL index table key value");
    Value n = ToNumber(i, s_.nls);
    return static_cast<long>(std::lround(AsDouble(n)));
  }

  // Set only while a FORALL runs, so an element index out of range there raises 22160 with the
  // index instead of 6532 or 6533.
  bool inForall_ = false;

  // Collections are dense and 1-based. An index below 1 raises 6532, and one past the count raises
  // 6533.
  const Value& element(Frame& f, const Expr& e, int slot) {
    CollectionValue& c = collOf(f, slot);
    long i = indexOf(f, *e.args[0]);
    if (i < 1 || static_cast<size_t>(i) > c.items.size()) {
      if (inForall_) raise(22160, "element at index [" + std::to_string(i) + "] does not exist");
      if (i < 1) raise(6532, ErrorText(6532));
      raise(6533, ErrorText(6533));
    }
    return c.items[static_cast<size_t>(i - 1)];
  }

  Value eval(Frame& f, const Expr& e) {
    switch (e.kind) {
      case Expr::Lit:
        return e.lit;
      case Expr::BoolLit:
        return Value::Int(e.boolVal ? 1 : 0);
      case Expr::Bind: {
        // Binds exist only in an anonymous block's frame; a stored unit's frame has none, so a
        // placeholder there raises 1008.
        if (!f.binds || static_cast<size_t>(e.bindIndex) >= f.binds->size())
          raise(1008, ErrorText(1008));
        return (*f.binds)[static_cast<size_t>(e.bindIndex)];
      }
      case Expr::Ref:
      case Expr::Call: {
        // A resolution recorded at compile time takes priority; names without one fall through to
        // pseudo-columns and builtins.
        const Res* r = resOf(f, e);
        if (r) {
          switch (r->k) {
            case Res::Slot:
              return slotRef(f, r->slot);
            case Res::Elem:
              return element(f, e, r->slot);
            case Res::Count:
              return Value::Int(static_cast<std::int64_t>(collOf(f, r->slot).items.size()));
            case Res::First:
            case Res::Last: {
              auto& c = collOf(f, r->slot);
              if (c.items.empty()) return Value::Null();
              // There are no gaps, so FIRST is 1 and LAST is the count when the collection is not
              // empty, and NULL when it is.
              return Value::Int(r->k == Res::First ? 1 : static_cast<std::int64_t>(c.items.size()));
            }
            case Res::Exists: {
              Value& v = slotRef(f, r->slot);
              if (v.kind != Value::Kind::Collection || !v.coll) return Value::Int(0);
              // A non-collection gives 0 before the index is evaluated; an index out of range
              // gives 0 rather than an error.
              long i = indexOf(f, *e.args[0]);
              return Value::Int(i >= 1 && static_cast<size_t>(i) <= v.coll->items.size());
            }
            case Res::BindRef:
              return (*f.binds)[static_cast<size_t>(r->bind)];
            case Res::SqlCode:
              return f.current ? Value::Int(f.current->code >= 20000 ? -f.current->code
                                                                     : -f.current->code)
                               : Value::Int(0);
            case Res::SqlErrm:
              // The message of the error itself, without the ORA-06512 lines.
              return f.current ? Value::Text(f.current->text.substr(0, f.current->text.find('\n')))
                               : Value::Text("ORA-0000: normal, successful completion");
            case Res::SqlRowCount:
              return Value::Int(static_cast<std::int64_t>(f.rowCount));
            // A stored function called in an expression; OUT arguments are written back inside
            // callUnit.
            case Res::UserCall:
              return callUser(f, e, *r);
            default:
              break;
          }
        }
        // Unresolved names: SYSDATE goes through the builtin, USER is the session user, and
        // anything else raises 6550.
        if (e.kind == Expr::Ref) {
          const std::string& n = e.names.back().s;
          if (n == "SYSDATE") {
            std::vector<Value> none;
            return CallBuiltin(s_, "SYSDATE", none, {});
          }
          if (n == "USER") return Value::Text(s_.user());
          if (n == "LOCAL_TRANSACTION_ID") return builtin(f, e);
          raise(6550, "identifier '" + n + "' must be declared");
        }
        return builtin(f, e);
      }
      case Expr::Unary: {
        Value a = eval(f, *e.args[0]);
        // NOT NULL stays NULL; only a known truth value is inverted.
        if (e.op == "NOT") {
          auto t = truth(a);
          return boolValue(t ? std::optional<bool>(!*t) : std::nullopt);
        }
        // NULL passes through unary plus and minus; any other operand is converted to a number
        // first.
        if (a.isNull()) return a;
        a = ToNumber(a, s_.nls);
        if (e.op == "-") return NegateNumber(a);
        return a;
      }
      case Expr::Binary:
        return binary(f, e);
      case Expr::IsNull: {
        Value a = eval(f, *e.args[0]);
        // A collection Value with no collection object counts as NULL.
        bool isNull = a.isNull() || (a.kind == Value::Kind::Collection && !a.coll);
        return Value::Int(e.negated ? !isNull : isNull);
      }
      case Expr::Between: {
        Value a = eval(f, *e.args[0]), lo = eval(f, *e.args[1]), hi = eval(f, *e.args[2]);
        auto c1 = compare(a, lo), c2 = compare(a, hi);
        if (!c1 || !c2) return Value::Null();
        bool in = *c1 >= 0 && *c2 <= 0;
        return Value::Int(e.negated ? !in : in);
      }
      // A match gives true at once. Otherwise, if any comparison was with NULL, the result is
      // NULL: 3 IN (1, NULL) is NULL, while 1 IN (1, NULL) is 1. NOT IN follows the same rule with
      // the results swapped.
      case Expr::InList: {
        Value a = eval(f, *e.args[0]);
        bool sawNull = false;
        for (size_t i = 1; i < e.args.size(); ++i) {
          auto c = compare(a, eval(f, *e.args[i]));
          if (!c)
            sawNull = true;
          else if (*c == 0)
            return Value::Int(e.negated ? 0 : 1);
        }
        if (sawNull) return Value::Null();
        return Value::Int(e.negated ? 1 : 0);
      }
      case Expr::Like: {
        Value a = eval(f, *e.args[0]), p = eval(f, *e.args[1]);
        if (a.isNull() || p.isNull()) return Value::Null();
        // Both sides are converted to text and matched without an ESCAPE character.
        bool m = like(ToText(a, s_.nls).s, ToText(p, s_.nls).s, 0, 0);
        return Value::Int(e.negated ? !m : m);
      }
      // The arguments are laid out as [operand] (when, then)... [else]. A simple CASE compares
      // with compare(), so a NULL operand or NULL WHEN value never matches.
      case Expr::Case: {
        size_t i = 0;
        Value op;
        if (e.hasCaseOperand) op = eval(f, *e.args[i++]);
        size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; i < pairsEnd; i += 2) {
          Value c = eval(f, *e.args[i]);
          bool hit =
              e.hasCaseOperand ? (compare(op, c).value_or(1) == 0) : truth(c).value_or(false);
          if (hit) return eval(f, *e.args[i + 1]);
        }
        return e.hasElse ? eval(f, *e.args.back()) : Value::Null();
      }
      default:
        raise(6550, "unsupported expression");
    }
  }

  // Recursive pattern matching on bytes. '%' tries every start position for the rest of the
  // pattern, including the end of s, and '_' matches exactly one byte. For "abc" and "a%c", '%' is
  // tried at positions 1, 2 and 3, and position 2 succeeds.
  bool like(const std::string& s, const std::string& p, size_t i, size_t j) {
    while (j < p.size()) {
      if (p[j] == '%') {
        for (size_t k = i; k <= s.size(); ++k)
          if (like(s, p, k, j + 1)) return true;
        return false;
      }
      if (i >= s.size()) return false;
      if (p[j] != '_' && p[j] != s[i]) return false;
      ++i;
      ++j;
    }
    return i == s.size();
  }

  // NULL on either side gives nullopt. If either side is a number both are converted to numbers,
  // so '10' compares above 9; otherwise, if either is a date, both become dates.
  std::optional<int> compare(const Value& a0, const Value& b0) {
    if (a0.isNull() || b0.isNull()) return std::nullopt;
    Value a = a0, b = b0;
    if (IsNumber(a) || IsNumber(b)) {
      a = ToNumber(a, s_.nls);
      b = ToNumber(b, s_.nls);
    } else if (a.kind == Value::Kind::Date || b.kind == Value::Kind::Date) {
      a = ToDate(a, s_.nls);
      b = ToDate(b, s_.nls);
    }
    return CompareValues(a, b);
  }

  // AND and OR short-circuit with three-valued logic. FALSE AND x never evaluates x, NULL AND TRUE
  // is NULL and NULL AND FALSE is 0; TRUE OR x is 1, and NULL OR FALSE is NULL.
  Value binary(Frame& f, const Expr& e) {
    const std::string& op = e.op;
    if (op == "AND" || op == "OR") {
      auto a = truth(eval(f, *e.args[0]));
      if (op == "AND" && a == false) return Value::Int(0);
      if (op == "OR" && a == true) return Value::Int(1);
      auto b = truth(eval(f, *e.args[1]));
      if (op == "AND") {
        if (b == false) return Value::Int(0);
        if (a && b) return Value::Int(1);
        return Value::Null();
      }
      if (b == true) return Value::Int(1);
      // Reached only when neither side is TRUE; if both are known, both are FALSE.
      if (a && b) return Value::Int(0);
      return Value::Null();
    }
    Value a = eval(f, *e.args[0]), b = eval(f, *e.args[1]);
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      auto c = compare(a, b);
      if (!c) return Value::Null();
      bool r = op == "="    ? *c == 0
               : op == "<>" ? *c != 0
               : op == "<"  ? *c < 0
               : op == ">"  ? *c > 0
               : op == "<=" ? *c <= 0
                            : *c >= 0;
      return Value::Int(r);
    }
    // Other operators go to the SQL builtin of the same name. '*' is multiplied directly, and '**'
    // is computed as POWER.
    std::vector<Value> args{a, b};
    if (op == "||") return CallBuiltin(s_, "||", args, {});
    if (op == "*") {
      if (a.isNull() || b.isNull()) return Value::Null();
      return MultiplyNumbers(ToNumber(a, s_.nls), ToNumber(b, s_.nls));
    }
    if (op == "**") return CallBuiltin(s_, "POWER", args, {});
    return CallBuiltin(s_, op, args, {});
  }

  // LOCAL_TRANSACTION_ID(TRUE) opens a write transaction first. The result is "1.<transaction
  // number>.0", or NULL outside a transaction.
  Value builtin(Frame& f, const Expr& e) {
    const std::string& n = e.names.back().s;
    if (n == "LOCAL_TRANSACTION_ID") {
      bool create = !e.args.empty() && truth(eval(f, *e.args[0])).value_or(false);
      if (create) s_.beginWrite();
      if (!s_.inTransaction()) return Value::Null();
      return Value::Text("1." + std::to_string(s_.transactionNumber()) + ".0");
    }
    // Arguments are evaluated only up to the first non-NULL one, so later arguments with side
    // effects do not run.
    if (n == "NVL" || n == "COALESCE") {
      for (const ExprP& a : e.args) {
        Value v = eval(f, *a);
        if (!v.isNull()) return v;
      }
      return Value::Null();
    }
    if (n == "NULLIF") {
      Value a = eval(f, *e.args[0]), b = eval(f, *e.args[1]);
      // Unequal or NULL comparisons return a, and only equal values give NULL.
      return compare(a, b).value_or(1) == 0 ? Value::Null() : a;
    }
    // Unlike compare(), NULL matches NULL here. A trailing unpaired argument is the default.
    // DECODE(x, 1, 'a', 2, 'b', 'z') with x = 2 returns 'b', and with x = 5 it returns 'z'.
    if (n == "DECODE") {
      Value x = eval(f, *e.args[0]);
      size_t i = 1;
      for (; i + 1 < e.args.size(); i += 2) {
        Value s = eval(f, *e.args[i]);
        if ((x.isNull() && s.isNull()) || compare(x, s).value_or(1) == 0)
          return eval(f, *e.args[i + 1]);
      }
      return i < e.args.size() ? eval(f, *e.args[i]) : Value::Null();
    }
    std::vector<Value> args;
    for (const ExprP& a : e.args) args.push_back(eval(f, *a));
    return CallBuiltin(s_, n, args, {});
  }

  // Bind targets write straight into the host bind vector, which is how OUT binds of an anonymous
  // block get their values.
  void assign(Frame& f, const Expr& target, Value v) {
    const Res* r = resOf(f, target);
    if (target.kind == Expr::Bind || (r && r->k == Res::BindRef)) {
      int idx = target.kind == Expr::Bind ? target.bindIndex : r->bind;
      (*f.binds)[static_cast<size_t>(idx)] = std::move(v);
      return;
    }
    if (!r) raise(6550, "invalid assignment target");
    if (r->k == Res::Slot) {
      const VarInfo& vi = f.unit->slots[static_cast<size_t>(r->slot)];
      // Assigning a collection stores a copy stamped with the variable's declared type, so later
      // changes through one variable do not show through another.
      if (vi.type.t == VT::Coll) {
        if (v.kind == Value::Kind::Collection && v.coll) {
          auto copy = std::make_shared<CollectionValue>(*v.coll);
          copy->schema = vi.type.coll->schema;
          copy->typeName = vi.type.coll->name;
          v.coll = copy;
        }
        slotRef(f, r->slot) = std::move(v);
        return;
      }
      if (vi.type.t == VT::Bool) {
        slotRef(f, r->slot) = boolValue(truth(v));
        return;
      }
      // A typed slot is converted through CoerceToType, which may raise for values that do not
      // fit; an untyped slot (code 0) stores the value unchanged.
      slotRef(f, r->slot) = vi.type.ref.dataType ? CoerceToType(v, vi.type.ref, s_.nls, "") : v;
      return;
    }
    // An element must already exist; assignment does not grow the collection, so after EXTEND(2)
    // only indexes 1 and 2 can be assigned.
    if (r->k == Res::Elem) {
      CollectionValue& c = collOf(f, r->slot);
      long i = indexOf(f, *target.args[0]);
      if (i < 1 || static_cast<size_t>(i) > c.items.size())
        raise(i < 1 ? 6532 : 6533, ErrorText(i < 1 ? 6532 : 6533));
      const auto& ct = f.unit->slots[static_cast<size_t>(r->slot)].type.coll;
      c.items[static_cast<size_t>(i - 1)] = CoerceToType(v, ct->element, s_.nls, "");
      return;
    }
    raise(6550, "invalid assignment target");
  }

  // Binds the parameters of a translated statement from the frame.
  void bindParams(Frame& f, SqlInfo& info) {
    // The access plan is built once per SqlInfo; a size mismatch means it has not been built yet.
    // Variables and c(i) with a variable index are bound in place without evaluation, and other
    // expressions go through evalRef. A parameter with no expression refers to a host bind.
    sqlite3_stmt* st = info.st.get();
    if (info.access.size() != info.tr.params.size()) {
      info.access.assign(info.tr.params.size(), ParamAccess{});
      for (size_t i = 0; i < info.tr.params.size(); ++i) {
        const Expr* e = info.tr.params[i].expr;
        const Res* r = e ? resOf(f, *e) : nullptr;
        if (!r) continue;
        if (r->k == Res::Slot) info.access[i] = {ParamAccess::Slot, r->slot, -1};
        if (r->k == Res::Elem) {
          const Res* ir = resOf(f, *e->args[0]);
          if (ir && ir->k == Res::Slot)
            info.access[i] = {ParamAccess::ElemBySlot, r->slot, ir->slot};
        }
      }
    }
    for (size_t i = 0; i < info.tr.params.size(); ++i) {
      const TranslatedSql::Param& p = info.tr.params[i];
      const ParamAccess& a = info.access[i];
      const Value* v = nullptr;
      if (a.k == ParamAccess::Slot) {
        v = &slotRef(f, a.slot);
      } else if (a.k == ParamAccess::ElemBySlot) {
        const Value& c = slotRef(f, a.slot);
        const Value& idx = slotRef(f, a.indexSlot);
        // The fast path needs an Integer index within range; otherwise evalRef below evaluates the
        // element and raises the usual index error.
        if (c.kind == Value::Kind::Collection && c.coll && idx.kind == Value::Kind::Integer &&
            idx.i >= 1 && static_cast<size_t>(idx.i) <= c.coll->items.size())
          v = &c.coll->items[static_cast<size_t>(idx.i - 1)];
      }
      if (!v) v = p.expr ? &evalRef(f, *p.expr) : &(*f.binds)[static_cast<size_t>(p.bindIndex)];
      BindParam(st, static_cast<int>(i + 1), *v, p, s_.nls);
    }
  }

  // Like eval, but returns a reference where the value lives in a variable or
  // collection (no copy); other values go to a scratch slot.
  std::deque<Value> scratch_;  // references stay valid while it grows
  // Reset to 0 before each statement is bound, so scratch values stay alive until that statement
  // has run.
  size_t scratchUsed_ = 0;
  // Variables and elements are returned by reference; any other value is evaluated into the next
  // scratch entry.
  const Value& evalRef(Frame& f, const Expr& e) {
    const Res* r = resOf(f, e);
    if (r && r->k == Res::Slot) return slotRef(f, r->slot);
    if (r && r->k == Res::Elem) return element(f, e, r->slot);
    if (scratchUsed_ >= scratch_.size()) scratch_.resize(scratchUsed_ + 16);
    scratch_[scratchUsed_] = eval(f, e);
    return scratch_[scratchUsed_++];
  }

  // The SQLite statement is prepared on first run and kept in the cached unit for reuse. A
  // statement that failed to compile raises 6550.
  SqlInfo& sqlInfo(Frame& f, const SqlStmt& sql) {
    auto it = f.unit->sql.find(&sql);
    if (it == f.unit->sql.end()) raise(6550, "statement was not compiled");
    SqlInfo& info = *it->second;
    if (!info.st) info.st = Prepare(s_.db(), info.tr.sql);
    return info;
  }

  // Runs one DML statement (or FORALL over it) with statement-level atomicity.
  void runDml(Frame& f, const PlStmt& st) {
    // Runs inside a write transaction and a "ora_plstmt" savepoint, so a failing statement undoes
    // only its own changes. FORALL reruns the one prepared statement for each index from lo to hi,
    // and lo > hi runs it zero times.
    SqlInfo& info = sqlInfo(f, *st.sql);
    sqlite3_stmt* stmt = info.st.get();
    ensureWrite();
    s_.savepoint("ora_plstmt");
    std::uint64_t rows = 0;
    try {
      if (st.kind == PlStmt::Forall) {
        long lo = indexOf(f, *st.lo), hi = indexOf(f, *st.hi);
        int slot = f.unit->loopSlot.at(&st);
        inForall_ = true;
        for (long i = lo; i <= hi; ++i) {
          slotRef(f, slot) = Value::Int(i);
          scratchUsed_ = 0;
          sqlite3_reset(stmt);
          bindParams(f, info);
          while (Step(s_.db(), stmt)) {
          }
          // Changes are summed over the iterations. For example FORALL i IN 1..3 updating 2, 0 and
          // 1 rows leaves SQL%ROWCOUNT at 3.
          rows += static_cast<std::uint64_t>(sqlite3_changes(s_.db()));
        }
        inForall_ = false;
      } else {
        scratchUsed_ = 0;
        sqlite3_reset(stmt);
        bindParams(f, info);
        while (Step(s_.db(), stmt)) {
        }
        rows = static_cast<std::uint64_t>(sqlite3_changes(s_.db()));
      }
      // Reset and clear bindings so the cached statement keeps no bound values or open state
      // between runs.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      s_.releaseSavepoint("ora_plstmt");
    } catch (...) {
      // On failure the FORALL flag is cleared, the savepoint is rolled back and the error is
      // rethrown; rowCount keeps its previous value.
      inForall_ = false;
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      s_.rollbackTo("ora_plstmt");
      throw;
    }
    f.rowCount = rows;
  }

  // True while an "ora_call" savepoint is open for the running anonymous block; COMMIT and
  // ROLLBACK clear it because they end the transaction.
  bool callSavepoint_ = false;
  // The number of anonymous blocks currently running on this engine.
  int depth_ = 0;

  // When a block's first write starts the transaction, an "ora_call" savepoint is opened right
  // after, so runBlock can undo the block's writes on error. Outside a running block, depth_ is 0
  // and no savepoint is taken.
  void ensureWrite() {
    if (!s_.inTransaction()) {
      s_.beginWrite();
      if (depth_ > 0) {
        s_.savepoint("ora_call");
        callSavepoint_ = true;
      }
    }
  }

  // Exactly one row is required: none raises 1403 (NO_DATA_FOUND) and a second raises 1422
  // (TOO_MANY_ROWS). A column count that differs from the INTO count raises 913 or 947. The values
  // are assigned only after the statement is reset.
  void runSelectInto(Frame& f, const PlStmt& st) {
    SqlInfo& info = sqlInfo(f, *st.sql);
    sqlite3_stmt* stmt = info.st.get();
    scratchUsed_ = 0;
    sqlite3_reset(stmt);
    bindParams(f, info);
    std::vector<Value> row;
    bool got = false;
    try {
      if (Step(s_.db(), stmt)) {
        got = true;
        for (size_t i = 0; i < info.tr.colTypes.size(); ++i)
          row.push_back(ColumnValue(stmt, static_cast<int>(i), info.tr.colTypes[i].t));
        if (Step(s_.db(), stmt)) raise(1422, ErrorText(1422));
      }
    } catch (...) {
      sqlite3_reset(stmt);
      throw;
    }
    sqlite3_reset(stmt);
    if (!got) raise(1403, ErrorText(1403));
    const auto& into = st.sql->select->into;
    if (into.size() != row.size())
      raise(into.size() < row.size() ? 913 : 947, ErrorText(into.size() < row.size() ? 913 : 947));
    for (size_t i = 0; i < into.size(); ++i) assign(f, *into[i], row[i]);
    f.rowCount = 1;
  }

  // Stops after the statement that sets EXIT or RETURN, so the rest of the list is skipped.
  void execStmts(Frame& f, const std::vector<PlStmtP>& list, Flow& flow) {
    for (const PlStmtP& p : list) {
      execStmt(f, *p, flow);
      if (flow.exitLoop || flow.ret) return;
    }
  }

  void execStmt(Frame& f, const PlStmt& st, Flow& flow) {
    // Records the line before running, so an error's ORA-06512 line points at this statement.
    f.line = st.line;
    switch (st.kind) {
      case PlStmt::Null:
        return;
      case PlStmt::Assign:
        assign(f, *st.target, eval(f, *st.expr));
        return;
      case PlStmt::If:
        for (size_t i = 0; i < st.conds.size(); ++i) {
          // A NULL condition counts as false. The first true branch runs, and the extra branch,
          // when present, is ELSE.
          if (truth(eval(f, *st.conds[i])).value_or(false)) {
            execStmts(f, st.branches[i], flow);
            return;
          }
        }
        if (st.branches.size() > st.conds.size()) execStmts(f, st.branches.back(), flow);
        return;
      case PlStmt::ForRange: {
        // The bounds are evaluated once and rounded, so FOR i IN 1.4..3.6 runs 1 to 4. REVERSE
        // counts from hi down to lo, and lo > hi runs nothing. A NULL bound raises 6502.
        Value lo = eval(f, *st.lo), hi = eval(f, *st.hi);
        if (lo.isNull() || hi.isNull()) raise(6502, "PL/SQL: numeric or value error");
        long a = static_cast<long>(std::lround(AsDouble(ToNumber(lo, s_.nls))));
        long b = static_cast<long>(std::lround(AsDouble(ToNumber(hi, s_.nls))));
        int slot = f.unit->loopSlot.at(&st);
        for (long i = st.reverse ? b : a; st.reverse ? i >= a : i <= b; st.reverse ? --i : ++i) {
          slotRef(f, slot) = Value::Int(i);
          execStmts(f, st.body, flow);
          if (flow.ret) return;
          // EXIT ends only this loop, so the flag is cleared here, while RETURN stays set for the
          // caller.
          if (flow.exitLoop) {
            flow.exitLoop = false;
            return;
          }
        }
        return;
      }
      // Column i is written to slot+1+i, the field slots declared by compileStmt. An EXIT or
      // RETURN in the body leaves the rows not yet visited unused.
      case PlStmt::ForQuery: {
        SqlInfo& info = sqlInfo(f, *st.sql);
        // A statement of its own, so the loop body may run the same query.
        StmtHandle h = Prepare(s_.db(), info.tr.sql);
        SqlInfo local;
        local.tr = info.tr;
        local.st = std::move(h);
        scratchUsed_ = 0;
        bindParams(f, local);
        int slot = f.unit->loopSlot.at(&st);
        // Rows are read first, so the loop body may write without an open
        // read statement on the connection.
        std::vector<std::vector<Value>> rowsRead;
        while (Step(s_.db(), local.st.get())) {
          std::vector<Value> row;
          for (size_t i = 0; i < local.tr.colTypes.size(); ++i)
            row.push_back(ColumnValue(local.st.get(), static_cast<int>(i), local.tr.colTypes[i].t));
          rowsRead.push_back(std::move(row));
        }
        // The read statement is closed before the body runs.
        local.st.reset();
        for (std::vector<Value>& row : rowsRead) {
          for (size_t i = 0; i < row.size(); ++i)
            slotRef(f, slot + 1 + static_cast<int>(i)) = std::move(row[i]);
          execStmts(f, st.body, flow);
          if (flow.ret) return;
          if (flow.exitLoop) {
            flow.exitLoop = false;
            return;
          }
        }
        return;
      }
      case PlStmt::While:
        // The condition is evaluated again before each pass; NULL ends the loop.
        while (truth(eval(f, *st.expr)).value_or(false)) {
          execStmts(f, st.body, flow);
          if (flow.ret) return;
          if (flow.exitLoop) {
            flow.exitLoop = false;
            return;
          }
        }
        return;
      case PlStmt::Loop:
        // Only EXIT, RETURN or an exception leaves this loop.
        for (;;) {
          execStmts(f, st.body, flow);
          if (flow.ret) return;
          if (flow.exitLoop) {
            flow.exitLoop = false;
            return;
          }
        }
      case PlStmt::Exit:
        // EXIT with no WHEN always sets the flag; a NULL WHEN condition does not set it.
        if (!st.expr || truth(eval(f, *st.expr)).value_or(false)) flow.exitLoop = true;
        return;
      case PlStmt::Sql:
        if (st.sql->kind == SqlStmt::kSelect)
          runSelectInto(f, st);
        else
          runDml(f, st);
        return;
      case PlStmt::Forall:
        runDml(f, st);
        return;
      case PlStmt::Commit:
        s_.commit();
        // The transaction has ended, so no call savepoint exists; a later write opens a new one
        // through ensureWrite.
        callSavepoint_ = false;
        return;
      case PlStmt::Rollback:
        s_.rollback();
        callSavepoint_ = false;
        return;
      case PlStmt::Raise: {
        // A bare RAISE rethrows the error being handled and outside a handler raises 6510.
        if (!st.expr) {
          if (f.current) throw *f.current;
          raise(6510, "PL/SQL: unhandled user-defined exception");
        }
        std::string n = st.expr->names.empty() ? "" : st.expr->names.back().s;
        // Predefined names raise their fixed codes, which handles() matches by code.
        static const std::map<std::string, int> kNamed = {
            {"NO_DATA_FOUND", 1403}, {"TOO_MANY_ROWS", 1422},  {"ZERO_DIVIDE", 1476},
            {"VALUE_ERROR", 6502},   {"INVALID_NUMBER", 1722}, {"DUP_VAL_ON_INDEX", 1}};
        auto it = kNamed.find(n);
        if (it != kNamed.end()) raise(it->second, ErrorText(it->second));
        OraError e = MakeError(6510, "PL/SQL: unhandled user-defined exception");
        e.text += "\x01" + n;  // tag that handlers match by name; removed before the caller sees it
        throw e;
      }
      case PlStmt::Return:
        // The value goes into returnValue_, which callUnit clears before the body runs and reads
        // right after it.
        if (st.expr) returnValue_ = eval(f, *st.expr);
        flow.ret = true;
        return;
      case PlStmt::Block:
        execBlock(f, *st.block, flow);
        return;
      case PlStmt::Execute:
        raise(6550, "EXECUTE IMMEDIATE is not supported by this engine");
      case PlStmt::Call:
        execCall(f, st);
        return;
    }
  }

  Value returnValue_;

  // OTHERS matches every error. A tagged user exception matches only its own name, and predefined
  // names match by code only when there is no tag, so NO_DATA_FOUND does not catch a user
  // exception.
  static bool handles(const Handler& h, const OraError& e) {
    size_t tag = e.text.find('\x01');
    std::string userName = tag == std::string::npos ? "" : e.text.substr(tag + 1);
    for (const std::string& n : h.names) {
      if (n == "OTHERS") return true;
      if (!userName.empty() && n == userName) return true;
      if (userName.empty()) {
        if ((n == "NO_DATA_FOUND" && e.code == 1403) || (n == "TOO_MANY_ROWS" && e.code == 1422) ||
            (n == "ZERO_DIVIDE" && e.code == 1476) || (n == "VALUE_ERROR" && (e.code == 6502)) ||
            (n == "INVALID_NUMBER" && e.code == 1722) || (n == "DUP_VAL_ON_INDEX" && e.code == 1))
          return true;
      }
    }
    return false;
  }

  // Runs in declaration order each time the block is entered. Declarations without a slot, such as
  // types or ignored items, are skipped.
  void initDecls(Frame& f, const PlBlock& b) {
    for (const PlDecl& d : b.decls) {
      auto it = declSlotsRun(f, d);
      if (it < 0) continue;
      const VarInfo& vi = f.unit->slots[static_cast<size_t>(it)];
      Value v;
      if (d.init) v = eval(f, *d.init);
      // Collections are copied and not coerced, and NOT NULL is not checked for them; one with no
      // initializer holds NULL until assigned.
      if (vi.type.t == VT::Coll) {
        if (v.kind == Value::Kind::Collection && v.coll) {
          auto copy = std::make_shared<CollectionValue>(*v.coll);
          v.coll = copy;
        }
        slotRef(f, it) = v;
        continue;
      }
      // Other variables are checked for NOT NULL and then stored as a BOOLEAN truth value or
      // converted to their declared type.
      if (d.notNull && v.isNull()) raise(6502, "PL/SQL: numeric or value error");
      slotRef(f, it) =
          vi.type.t == VT::Bool ? boolValue(truth(v)) : CoerceToType(v, vi.type.ref, s_.nls, "");
    }
  }

  int declSlotsRun(Frame& f, const PlDecl& d) {
    auto it = f.unit->declSlot.find(&d);
    return it == f.unit->declSlot.end() ? -1 : it->second;
  }

  // Declarations run inside the try, so an initializer error reaches this block's handlers. The
  // first matching handler runs with f.current set to the error minus its tag, and the previous
  // value is restored afterwards. With no match, the error goes up unchanged.
  void execBlock(Frame& f, const PlBlock& b, Flow& flow) {
    try {
      initDecls(f, b);
      execStmts(f, b.body, flow);
    } catch (OraError& e) {
      for (const Handler& h : b.handlers) {
        if (!handles(h, e)) continue;
        std::optional<OraError> saved = f.current;
        f.current = e;
        size_t tag = f.current->text.find('\x01');
        if (tag != std::string::npos) f.current->text.resize(tag);
        execStmts(f, h.body, flow);
        f.current = saved;
        return;
      }
      throw;
    }
  }

  // Evaluates the arguments of a call to a stored unit, runs it and writes
  // OUT values back.
  Value callUnit(Frame& caller, const Expr& call, const Res& target) {
    // The target is looked up again, so a unit made invalid since compilation raises 6550 with
    // PLS-00905.
    std::shared_ptr<Unit> u = targetUnit(target);
    const std::string& owner = target.unitOwner;
    const std::string& name = target.unitName;
    if (!u || !u->valid) raise(6550, "PLS-00905: object " + owner + "." + name + " is invalid");
    Frame f;
    f.unit = u.get();
    f.vals.resize(u->slots.size());
    const auto& params = u->sp.params;
    // Matches arguments to parameters: positional ones fill from the left, and named ones match by
    // upper-cased name. For parameters (A, B, C), the call f(1, c => 3) gives [1, none, 3].
    std::vector<const Expr*> actual(params.size(), nullptr);
    size_t pos = 0;
    for (size_t i = 0; i < call.args.size(); ++i) {
      if (call.argNames[i].empty()) {
        if (pos < actual.size()) actual[pos++] = call.args[i].get();
      } else {
        for (size_t k = 0; k < params.size(); ++k)
          if (params[k].name.s == Upper(call.argNames[i])) actual[k] = call.args[i].get();
      }
    }
    for (size_t k = 0; k < params.size(); ++k) {
      const VarInfo& vi = u->slots[k];
      Value v;
      // OUT parameters start NULL. IN and IN OUT arguments are evaluated in the caller's frame,
      // while defaults are evaluated in the callee's frame.
      if (params[k].mode != 1) {
        if (actual[k])
          v = eval(caller, *actual[k]);
        else if (params[k].def)
          v = eval(f, *params[k].def);
      }
      // A fitting IN collection within any VARRAY limit shares the caller's collection object.
      // Otherwise a copy is made with each element converted, and exceeding the VARRAY limit
      // raises 6532. A non-collection that is not NULL is rejected with PLS-00306.
      if (vi.type.t == VT::Coll) {
        const TypeRef& et = vi.type.coll->element;
        bool fits = v.kind == Value::Kind::Collection && v.coll &&
                    std::all_of(v.coll->items.begin(), v.coll->items.end(),
                                [&](const Value& item) { return ValueFitsType(item, et); });
        if (fits && params[k].mode == 0 &&
            (!vi.type.coll->isVarray ||
             v.coll->items.size() <= static_cast<size_t>(vi.type.coll->maxElements))) {
          // Elements that already fit the element type are shared, not copied.
        } else if (v.kind == Value::Kind::Collection && v.coll) {
          // Elements take the element type's constraints on the way in.
          auto c = std::make_shared<CollectionValue>();
          c->schema = vi.type.coll->schema;
          c->typeName = vi.type.coll->name;
          c->items.reserve(v.coll->items.size());
          for (const Value& item : v.coll->items)
            c->items.push_back(CoerceToType(item, vi.type.coll->element, s_.nls, ""));
          if (vi.type.coll->isVarray &&
              c->items.size() > static_cast<size_t>(vi.type.coll->maxElements))
            raise(6532, ErrorText(6532));
          v.kind = Value::Kind::Collection;
          v.coll = c;
        } else if (!v.isNull()) {
          raise(6550, "PLS-00306: wrong number or types of arguments in call to '" + name + "'");
        }
        f.vals[k] = v;
      } else if (vi.type.t == VT::Bool) {
        f.vals[k] = boolValue(truth(v));
      } else {
        f.vals[k] = CoerceToType(v, vi.type.ref, s_.nls, "");
      }
    }
    // frames_ lists the active frames of stored-unit calls, innermost last.
    frames_.push_back(&f);
    Flow flow;
    returnValue_ = Value();
    try {
      execBlock(f, *u->sp.body, flow);
    } catch (OraError& e) {
      frames_.pop_back();
      // Each level appends its own ORA-06512 line with the unit's last executed line, so a nested
      // failure lists the innermost unit first.
      e.text += "\nORA-06512: at \"" + owner + "." + name + "\", line " + std::to_string(f.line);
      throw;
    }
    frames_.pop_back();
    Value ret = returnValue_;
    // A function must end through RETURN; falling off the end raises 6503.
    if (u->sp.isFunction && !flow.ret) raise(6503, "PL/SQL: Function returned without value");
    // OUT and IN OUT values are written back only after a successful run, through assign, so they
    // reach variables or host binds; a failed call leaves the caller's actuals unchanged.
    for (size_t k = 0; k < params.size(); ++k)
      if (params[k].mode != 0 && actual[k]) assign(caller, *actual[k], f.vals[k]);
    return ret;
  }

  Value callUser(Frame& f, const Expr& e, const Res& r) {
    Value v = callUnit(f, e, r);
    return v;
  }

  void execCall(Frame& f, const PlStmt& st) {
    const Expr& e = *st.target;
    const std::string& last = e.names.back().s;
    const Res* r = resOf(f, e);
    // A call resolved at compile time to a stored unit runs here, and the value it returns is
    // discarded.
    if (r && r->k == Res::UserCall) {
      callUnit(f, e, *r);
      return;
    }
    // Accepts codes from -20999 to -20000 and raises the positive code with the message cut to
    // 2048 bytes. For example (-20001, 'x') raises error 20001 with text x.
    if (last == "RAISE_APPLICATION_ERROR") {
      if (e.args.size() < 2)
        raise(6550,
              "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'");
      long code = static_cast<long>(AsDouble(ToNumber(eval(f, *e.args[0]), s_.nls)));
      std::string msg = ToText(eval(f, *e.args[1]), s_.nls).s;
      if (code < -20999 || code > -20000)
        raise(21000, "error number argument to raise_application_error of " + std::to_string(code) +
                         " is out of range");
      raise(static_cast<int>(-code), msg.substr(0, 2048));
    }
    // EXTEND(n) appends n NULLs, TRIM(n) removes up to n elements from the end, and DELETE with no
    // argument clears the collection. A negative n counts as 0, and with no argument n is 1.
    if (e.names.size() == 2 && (last == "EXTEND" || last == "DELETE" || last == "TRIM")) {
      int slot = -1;
      for (size_t i = 0; i < f.unit->slots.size(); ++i)
        if (f.unit->slots[i].name == e.names[0].s) slot = static_cast<int>(i);
      if (slot >= 0) {
        CollectionValue& c = collOf(f, slot);
        long n = e.args.empty() ? 1 : indexOf(f, *e.args[0]);
        if (last == "EXTEND")
          c.items.resize(c.items.size() + static_cast<size_t>(std::max(0L, n)));
        else if (last == "TRIM")
          c.items.resize(c.items.size() -
                         std::min(c.items.size(), static_cast<size_t>(std::max(0L, n))));
        else if (e.args.empty())
          c.items.clear();
        return;
      }
    }
    // DBMS_OUTPUT and similar calls are accepted and do nothing.
  }

  // Anonymous block entry point.
  std::map<std::string, std::shared_ptr<Unit>> blocks_;

  // The cache key is the text, a NUL byte, and then for each bind its collection type name (if
  // any) and the letter TypeLetter gives. The same text with differently typed binds therefore
  // compiles separately. Only valid compilations are cached.
  void runBlock(const std::string& sql, std::vector<Value>& binds) {
    checkCache();
    std::vector<SType> bindTypes;
    std::string key = sql;
    key += '\0';
    for (const Value& v : binds) {
      if (v.kind == Value::Kind::Collection && v.coll)
        key += v.coll->schema + "." + v.coll->typeName;
      key += TypeLetter(STypeOfValue(v).t);
      key += ',';
    }
    std::shared_ptr<Unit> cached;
    auto found = blocks_.find(key);
    if (found != blocks_.end()) {
      cached = found->second;
    } else {
      // Bind types come from the bound values; collections also get their stored type info, so the
      // block can index them.
      for (const Value& v : binds) {
        SType t = STypeOfValue(v);
        if (v.kind == Value::Kind::Collection && v.coll) {
          auto ct = s_.findCollectionType(v.coll->schema, v.coll->typeName);
          if (ct) {
            t.coll = ct;
            t.ref.dataType = ct->isVarray ? 123 : 122;
          }
        }
        bindTypes.push_back(t);
      }
      cached = std::make_shared<Unit>();
      cached->type = "BLOCK";
      cached->source = sql;
      cached->bindTypes = std::move(bindTypes);
      compileUnit(*cached);
      if (cached->valid) blocks_[key] = cached;
    }
    Unit& u = *cached;
    // Compile errors become one 6550 error whose text holds a "line L, column C:" header and the
    // message for each error.
    if (!u.valid) {
      std::string text;
      int code = 6550;
      for (const CompileError& e : u.errors) {
        if (!text.empty()) text += "\n";
        text += MakeError(6550, "line " + std::to_string(e.line) + ", column " +
                                    std::to_string(e.col) + ":")
                    .text +
                "\n" + e.text;
      }
      throw OraError(code, text);
    }
    Frame f;
    f.unit = &u;
    f.vals.resize(u.slots.size());
    f.binds = &binds;
    // If a transaction is already open, the savepoint is taken now; otherwise ensureWrite takes it
    // when the block first writes. Either way, an error undoes only this block's work.
    bool startedInTxn = s_.inTransaction();
    callSavepoint_ = false;
    if (startedInTxn) {
      s_.savepoint("ora_call");
      callSavepoint_ = true;
    }
    ++depth_;
    Flow flow;
    try {
      execBlock(f, *u.block, flow);
    } catch (OraError& e) {
      --depth_;
      if (callSavepoint_) s_.rollbackTo("ora_call");
      callSavepoint_ = false;
      size_t tag = e.text.find('\x01');
      if (tag != std::string::npos) e.text.resize(tag);
      e.text += "\nORA-06512: at line " + std::to_string(f.line);
      throw;
    } catch (...) {
      --depth_;
      if (callSavepoint_) s_.rollbackTo("ora_call");
      callSavepoint_ = false;
      throw;
    }
    --depth_;
    // On success the savepoint is released, and a transaction the block started stays open for the
    // caller.
    if (callSavepoint_) s_.releaseSavepoint("ora_call");
    callSavepoint_ = false;
  }
};

PlsqlEngine::PlsqlEngine(SessionImpl& s) : impl_(std::make_unique<Impl>(s)) {}
PlsqlEngine::~PlsqlEngine() = default;

void PlsqlEngine::runBlock(const std::string& sql, std::vector<Value>& binds) {
  impl_->runBlock(sql, binds);
}

// Replaces the unit's source rows, marks the unit INVALID, then compiles it against a fresh cache
// and stores the outcome. A unit with errors is still stored, and 24344 is returned instead of
// thrown. The cache is cleared again afterwards, so later lookups load units anew.
std::optional<OraError> PlsqlEngine::createUnit(const Command& cmd, const std::string& owner,
                                                const std::string& name) {
  SessionImpl& s = impl_->s_;
  // Store the source, one row per line, starting at the unit keyword.
  {
    StmtHandle del =
        Prepare(s.db(), "DELETE FROM ora_source WHERE owner = ?1 AND name = ?2 AND type = ?3");
    sqlite3_bind_text(del.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(del.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(del.get(), 3, cmd.unitKind.c_str(), -1, SQLITE_TRANSIENT);
    Step(s.db(), del.get());
    StmtHandle ins = Prepare(s.db(), "INSERT INTO ora_source VALUES(?1,?2,?3,?4,?5)");
    int line = 0;
    size_t p = 0;
    const std::string& src = cmd.source;
    // Splits on LF, CR LF or a lone CR: "a\r\nb\rc" gives the lines a, b and c. The <= bound makes
    // a trailing break produce an empty last line.
    while (p <= src.size()) {
      size_t q = src.find_first_of("\r\n", p);
      std::string text = src.substr(p, q == std::string::npos ? std::string::npos : q - p);
      sqlite3_reset(ins.get());
      sqlite3_clear_bindings(ins.get());
      sqlite3_bind_text(ins.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins.get(), 3, cmd.unitKind.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins.get(), 4, ++line);
      sqlite3_bind_text(ins.get(), 5, text.c_str(), -1, SQLITE_TRANSIENT);
      Step(s.db(), ins.get());
      if (q == std::string::npos) break;
      p = q + ((src[q] == '\r' && q + 1 < src.size() && src[q + 1] == '\n') ? 2 : 1);
    }
  }
  s.touchObject(owner, name, cmd.unitKind, "INVALID");
  impl_->cache_.clear();
  auto u = std::make_shared<Unit>();
  u->owner = owner;
  u->name = name;
  u->type = cmd.unitKind;
  u->source = impl_->loadSource(owner, name, cmd.unitKind);
  // Seeded before compiling so a unit that refers to itself finds this entry.
  impl_->cache_[owner + "." + name + "." + cmd.unitKind] = u;
  impl_->compileUnit(*u);
  impl_->storeCompilation(*u);
  impl_->cache_.clear();
  if (!u->valid) return Ora(24344);
  return std::nullopt;
}

// Clears caches on a generation change, then compiles the unit if it is not cached. The result is
// false for a missing or invalid unit.
bool PlsqlEngine::recompile(const std::string& owner, const std::string& name,
                            const std::string& type) {
  impl_->checkCache();
  auto u = impl_->unitFor(owner, name, type);
  return u && u->valid;
}

// Reads the argument rows written by storeCompilationRows and groups them by subprogram id, in
// sequence order. An invalid or missing unit raises 24372.
std::vector<SubprogramInfo> PlsqlEngine::describeUnit(const std::string& owner,
                                                      const std::string& name,
                                                      const std::string& type) {
  SessionImpl& s = impl_->s_;
  if (!recompile(owner, name, type)) throw Ora(24372);
  bool pkg = type == "PACKAGE";
  StmtHandle q = Prepare(
      s.db(),
      std::string("SELECT argument_name, position, in_out, type_code, data_length, data_precision, "
                  "data_scale, type_owner, type_name, defaulted, object_name, overload, "
                  "subprogram_id FROM ora_arguments WHERE owner = ?1 AND ") +
          (pkg ? "package_name = ?2" : "object_name = ?2 AND package_name IS NULL") +
          " ORDER BY subprogram_id, sequence");
  sqlite3_bind_text(q.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(q.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<SubprogramInfo> out;
  int lastId = -1;
  while (Step(s.db(), q.get())) {
    int id = sqlite3_column_int(q.get(), 12);
    if (out.empty() || id != lastId) {
      SubprogramInfo sp;
      sp.name = ColumnText(q.get(), 10);
      // Package subprograms report overload 1 or more even when the stored value is 0.
      sp.overload = pkg ? std::max(1, sqlite3_column_int(q.get(), 11)) : 0;
      out.push_back(sp);
      lastId = id;
    }
    SubprogramInfo& sp = out.back();
    ArgumentInfo a;
    a.name = ColumnText(q.get(), 0);
    a.position = sqlite3_column_int(q.get(), 1);
    std::string io = ColumnText(q.get(), 2);
    a.mode = io == "IN" ? 0 : io == "OUT" ? 1 : 2;
    a.type.dataType = sqlite3_column_int(q.get(), 3);
    // The placeholder row still creates the subprogram entry but adds no argument.
    if (a.type.dataType == 0) continue;  // the row of a subprogram without arguments
    a.type.size = sqlite3_column_int(q.get(), 4);
    a.type.precision = sqlite3_column_int(q.get(), 5);
    // A NULL scale becomes -127 for NUMBER and 0 otherwise, undoing what the argument writer
    // leaves out.
    a.type.scale = sqlite3_column_type(q.get(), 6) == SQLITE_NULL
                       ? (a.type.dataType == 2 ? -127 : 0)
                       : sqlite3_column_int(q.get(), 6);
    a.type.typeSchema = ColumnText(q.get(), 7);
    a.type.typeName = ColumnText(q.get(), 8);
    a.hasDefault = ColumnText(q.get(), 9) == "Y";
    // Position 0 is a function's return value, so it is treated as an OUT argument and marks the
    // subprogram as a function.
    if (a.position == 0) {
      a.mode = 1;
      sp.isFunction = true;
    }
    sp.arguments.push_back(std::move(a));
  }
  // A standalone unit always yields one entry, named after the object, and marked as a function by
  // the object type.
  if (!pkg) {
    if (out.empty()) out.push_back(SubprogramInfo{});
    out[0].name = name;
    out[0].isFunction = type == "FUNCTION";
  }
  return out;
}

// Drops only the stored-unit cache; cached anonymous blocks stay until the generation changes.
void PlsqlEngine::forget() {
  impl_->cache_.clear();
}

}  // namespace ociemu
