// Translation of Oracle SQL statements into SQLite SQL with Oracle semantics:
// names resolved against the catalog, implicit conversions made explicit,
// Oracle functions routed to the engine's SQL functions (ora_fn), and every
// value written to a table passed through the column check (ora_col).
#include <algorithm>
#include <cctype>
#include <cmath>

#include "ociemu/server/Engine.h"
#include "ociemu/server/Errors.h"
#include "ociemu/server/Number.h"

namespace ociemu {

// These letters build the type part of ora_fn signatures and the source field of colSpec. Every
// category without a letter of its own, collections included, becomes 'U'.
char TypeLetter(VT t) {
  switch (t) {
    case VT::Number:
      return 'N';
    case VT::Text:
      return 'T';
    case VT::Date:
      return 'D';
    case VT::Raw:
      return 'R';
    case VT::Bool:
      return 'B';
    default:
      return 'U';
  }
}

// Maps a column's dataType code to the value category that drives conversions. Any code not listed
// gives Unknown, which conv passes through unchanged.
VT VtOfTypeRef(const TypeRef& r) {
  switch (r.dataType) {
    case 1:
    case 96:
    case 8:
    case 112:
      return VT::Text;
    case 2:
    case 3:
    case 4:
    case 100:
    case 101:
      return VT::Number;
    case 12:
      return VT::Date;
    case 23:
    case 24:
    case 113:
      return VT::Raw;
    case 252:
      return VT::Bool;
    case 108:
    case 122:
    case 123:
      return VT::Coll;
    default:
      return VT::Unknown;
  }
}

// Every numeric kind gets the same reference as NumberRef. Text size is at least 1, so an empty
// string literal reports size 1. A Null literal leaves the SType as default-constructed.
SType STypeOfValue(const Value& v) {
  SType t;
  switch (v.kind) {
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
      t.t = VT::Number;
      t.ref.dataType = 2;
      t.ref.size = 22;
      t.ref.scale = -127;
      break;
    case Value::Kind::Text:
      t.t = VT::Text;
      t.ref.dataType = 1;
      t.ref.size = static_cast<int>(std::max<size_t>(v.s.size(), 1));
      break;
    case Value::Kind::Date:
      t.t = VT::Date;
      t.ref.dataType = 12;
      t.ref.size = 7;
      break;
    case Value::Kind::Raw:
      t.t = VT::Raw;
      t.ref.dataType = 23;
      t.ref.size = static_cast<int>(v.s.size());
      break;
    case Value::Kind::Collection:
      t.t = VT::Coll;
      break;
    case Value::Kind::Null:
      break;
  }
  return t;
}

namespace {

TypeRef NumberRef() {
  TypeRef r;
  r.dataType = 2;
  r.size = 22;
  r.precision = 0;
  r.scale = -127;
  return r;
}

// A size of 0 selects the default length: 2000 for raw and 4000 for text. For example,
// Typed(VT::Text, 18) gives a text type of size 18.
SType Typed(VT t, int size = 0) {
  SType s;
  s.t = t;
  switch (t) {
    case VT::Number:
      s.ref = NumberRef();
      break;
    case VT::Date:
      s.ref.dataType = 12;
      s.ref.size = 7;
      break;
    case VT::Raw:
      s.ref.dataType = 23;
      s.ref.size = size ? size : 2000;
      break;
    case VT::Text:
      s.ref.dataType = 1;
      s.ref.size = size ? size : 4000;
      break;
    default:
      s.ref.dataType = 1;
      s.ref.size = 0;
      break;
  }
  return s;
}

std::string Q(const std::string& s) {
  return QuoteIdent(s);
}

// A Decimal literal as the blob SQLite holds such a number in.
std::string DecimalBlob(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string r = "X'";
  for (unsigned char c : text) {
    r += kHex[c >> 4];
    r += kHex[c & 15];
  }
  return r + "'";
}

std::string DisplayName(const std::vector<Name>& parts) {
  std::string r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += ".";
    r += "\"" + parts[i].s + "\"";
  }
  return r;
}

// Column name Oracle gives an unaliased select item: its text in upper case
// with white space outside quotes removed.
std::string ExprColumnName(const std::string& text) {
  // The two flags track whether the scan is inside a string literal or a quoted name. Double
  // quotes are dropped, while single quotes are kept. For example, a + 'x y' becomes A+'x y'. The
  // result is cut to 128 characters.
  std::string r;
  bool inStr = false, inQ = false;
  for (char c : text) {
    if (c == '\'' && !inQ) inStr = !inStr;
    if (c == '"' && !inStr) {
      inQ = !inQ;
      continue;
    }
    if (!inStr && !inQ && std::isspace(static_cast<unsigned char>(c))) continue;
    r += (inStr || inQ) ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return r.substr(0, 128);
}

// One FROM item as the translator sees it. quals lists the qualifiers a column reference may use,
// sqlAlias is the tN alias used in the generated SQL, and cols are the columns it exposes.
struct Source {
  std::vector<std::string> quals;  // names a column may be qualified with
  std::string sqlAlias;
  std::vector<ColumnMeta> cols;
};

// The sources of one query level. parent links to the enclosing query, so correlated subqueries
// can resolve outer columns.
struct Scope {
  std::vector<Source> sources;
  Scope* parent = nullptr;
};

// Translates one statement into out_ in a single pass. Subqueries recurse through select with
// nested Scopes, while the alias counter and aggregate flags are shared across the whole
// statement.
class Tx {
 public:
  Tx(SessionImpl& s, const std::vector<SType>& bt, VarResolver* v, TranslatedSql& out)
      : s_(s), bindTypes_(bt), vars_(v), out_(out) {}

  std::string param(int bindIndex, const Expr* e, const SType& t) {
    // A bind index that was already used reuses its placeholder, so :1 written twice yields ?1
    // both times. Resolved variables pass -1 and always get a new slot. Placeholders are 1-based
    // positions in out_.params.
    if (bindIndex >= 0) {
      for (size_t i = 0; i < out_.params.size(); ++i)
        if (out_.params[i].bindIndex == bindIndex) return "?" + std::to_string(i + 1);
    }
    out_.params.push_back({bindIndex, e, t, std::nullopt});
    return "?" + std::to_string(out_.params.size());
  }

  std::string conv(const std::string& sql, const SType& from, VT to) {
    // Equal or unknown categories need no call. Only text-to-number, text-to-date and number, date
    // or raw to text have conversions. Any other pair, except those involving Bool, throws 932;
    // for example DATE where NUMBER is expected gives "expected NUMBER got DATE".
    if (from.t == to || from.t == VT::Unknown || to == VT::Unknown) return sql;
    if (to == VT::Number && from.t == VT::Text) return "ora_fn('TO_NUMBER:T'," + sql + ")";
    if (to == VT::Date && from.t == VT::Text) return "ora_fn('TO_DATE:T'," + sql + ")";
    if (to == VT::Text && from.t == VT::Number) return "ora_fn('TO_CHAR:N'," + sql + ")";
    if (to == VT::Text && from.t == VT::Date) return "ora_fn('TO_CHAR:D'," + sql + ")";
    if (to == VT::Text && from.t == VT::Raw) return "ora_fn('RAWTOHEX:R'," + sql + ")";
    if (from.t == VT::Bool || to == VT::Bool) return sql;
    throw MakeError(932, std::string("inconsistent datatypes: expected ") +
                             (to == VT::Number ? "NUMBER"
                              : to == VT::Date ? "DATE"
                                               : "CHAR") +
                             " got " +
                             (from.t == VT::Number ? "NUMBER"
                              : from.t == VT::Date ? "DATE"
                                                   : "BINARY"));
  }

  // Finds a column by name in the scope chain.
  bool findColumn(const std::vector<Name>& parts, Scope& sc, std::string& sql, SType& t,
                  bool& ambiguous) {
    // Scans the innermost scope first. A match in one scope stops the search before outer scopes
    // are tried. Within a scope, each match overwrites sql and t, and two or more matches mark the
    // name ambiguous.
    for (Scope* p = &sc; p; p = p->parent) {
      int found = 0;
      for (const Source& src : p->sources) {
        if (parts.size() >= 2) {
          // The qualifier is the second-to-last part. With three parts it becomes owner.table,
          // which matches the second qual pushed for unaliased tables.
          std::string qual = parts[parts.size() - 2].s;
          if (parts.size() == 3) qual = parts[0].s + "." + parts[1].s;
          if (std::find(src.quals.begin(), src.quals.end(), qual) == src.quals.end()) continue;
        }
        for (const ColumnMeta& c : src.cols) {
          if (c.name != parts.back().s) continue;
          ++found;
          sql = src.sqlAlias + "." + Q(c.name);
          t.t = VtOfTypeRef(c.type);
          t.ref = c.type;
          lastNullable_ = c.nullable;
        }
      }
      if (found > 1) ambiguous = true;
      if (found) return true;
      // ROWID is tried only after no column of that name matched at this level, so a real column
      // named ROWID wins.
      if (rowidOf(parts, *p, sql, t)) return true;
    }
    return false;
  }

  // The ROWID pseudo-column of the one table the name can mean.
  bool rowidOf(const std::vector<Name>& parts, const Scope& sc, std::string& sql, SType& t) {
    // A quoted "ROWID" is treated as an ordinary column name.
    if (parts.back().quoted || parts.back().s != "ROWID") return false;
    const Source* table = nullptr;
    for (const Source& src : sc.sources) {
      if (parts.size() >= 2) {
        std::string qual = parts[parts.size() - 2].s;
        if (parts.size() == 3) qual = parts[0].s + "." + parts[1].s;
        if (std::find(src.quals.begin(), src.quals.end(), qual) == src.quals.end()) continue;
      }
      // With two candidate sources, such as an unqualified ROWID over a join, the pseudo-column is
      // refused and resolution moves on.
      if (table != nullptr) return false;
      table = &src;
    }
    if (table == nullptr) return false;
    sql = "ora_fn('ROWIDTOCHAR:N'," + table->sqlAlias + ".rowid)";
    t = Typed(VT::Text, 18);
    return true;
  }

  std::string expr(const Expr& e, Scope& sc, SType& t) {
    switch (e.kind) {
      case Expr::Lit:
        // Literals are emitted inline rather than bound. Decimal-kind numbers use the blob form,
        // other numbers use decimal text, and dates use ISO text.
        t = STypeOfValue(e.lit);
        if (e.lit.isNull()) return "NULL";
        if (e.lit.kind == Value::Kind::Decimal) return DecimalBlob(e.lit.s);
        if (IsNumber(e.lit)) return DecimalText(e.lit);
        if (e.lit.kind == Value::Kind::Date) return QuoteText(DateToIso(e.lit.dt));
        return QuoteText(e.lit.s);
      case Expr::BoolLit:
        t = Typed(VT::Bool);
        return e.boolVal ? "1" : "0";
      case Expr::Bind: {
        SType bt = static_cast<size_t>(e.bindIndex) < bindTypes_.size()
                       ? bindTypes_[static_cast<size_t>(e.bindIndex)]
                       : SType{};
        // A bind whose type is unknown may be a host variable the resolver recognizes. In that
        // case it gets its own parameter carrying the expression instead of sharing by index.
        if (bt.t == VT::Unknown && vars_ && vars_->resolve(e, bt)) {
          t = bt;
          return param(-1, &e, bt);
        }
        t = bt;
        // Only the reported type gets a text dataType. The parameter itself keeps the unknown
        // type.
        if (t.t == VT::Unknown) t.ref.dataType = 1;
        return param(e.bindIndex, nullptr, bt);
      }
      case Expr::Ref:
        return ref(e, sc, t);
      case Expr::Unary: {
        SType a;
        std::string x = expr(*e.args[0], sc, a);
        if (e.op == "NOT") {
          t = Typed(VT::Bool);
          return "(NOT " + x + ")";
        }
        t = Typed(VT::Number);
        if (e.op == "-") {
          // A negative literal stays a literal; any other operand is negated exactly.
          const Expr& operand = *e.args[0];
          // The literal is negated at translation time. For example, - 5 becomes (-5) instead of a
          // call.
          if (operand.kind == Expr::Lit && IsNumber(operand.lit)) {
            Value v = NegateNumber(operand.lit);
            return v.kind == Value::Kind::Decimal ? DecimalBlob(v.s) : "(" + DecimalText(v) + ")";
          }
          // Computes 0 - x through the exact decimal subtraction.
          return "ora_fn('-:NN',0," + conv(x, a, VT::Number) + ")";
        }
        return "(" + e.op + conv(x, a, VT::Number) + ")";
      }
      case Expr::Binary:
        return binary(e, sc, t);
      case Expr::Call:
        return call(e, sc, t);
      case Expr::Star:
        throw Ora(936, e.offset);
      case Expr::Case: {
        std::string r = "CASE";
        size_t i = 0;
        SType opT;
        if (e.hasCaseOperand) r += " " + expr(*e.args[i++], sc, opT);
        size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        SType resT;
        std::vector<std::string> results;
        // The condition reduces to i < pairsEnd, stepping over WHEN/THEN pairs. Each result after
        // the first known type is converted to that type; for example, THEN 1 ELSE '2' wraps '2'
        // in TO_NUMBER:T. In a simple CASE, each WHEN value is converted to the operand's type.
        for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
          SType ct, rt;
          std::string c = expr(*e.args[i], sc, ct);
          if (e.hasCaseOperand) c = conv(c, ct, opT.t);
          std::string v = expr(*e.args[i + 1], sc, rt);
          if (resT.t == VT::Unknown)
            resT = rt;
          else
            v = conv(v, rt, resT.t);
          r += " WHEN " + c + " THEN " + v;
        }
        if (e.hasElse) {
          SType rt;
          std::string v = expr(*e.args.back(), sc, rt);
          if (resT.t == VT::Unknown)
            resT = rt;
          else
            v = conv(v, rt, resT.t);
          r += " ELSE " + v;
        }
        t = resT;
        return r + " END";
      }
      case Expr::IsNull: {
        SType a;
        std::string x = expr(*e.args[0], sc, a);
        t = Typed(VT::Bool);
        return "(" + x + (e.negated ? " IS NOT NULL)" : " IS NULL)");
      }
      case Expr::Between: {
        SType a, b, c;
        std::string x = expr(*e.args[0], sc, a);
        std::string lo = expr(*e.args[1], sc, b);
        std::string hi = expr(*e.args[2], sc, c);
        // The comparison type comes from the tested value, or from the low bound when the value is
        // untyped.
        VT k = a.t != VT::Unknown ? a.t : b.t;
        t = Typed(VT::Bool);
        return "(" + conv(x, a, k) + (e.negated ? " NOT" : "") + " BETWEEN " + conv(lo, b, k) +
               " AND " + conv(hi, c, k) + ")";
      }
      case Expr::InList: {
        SType a;
        std::string x = expr(*e.args[0], sc, a);
        std::string r = "(" + x + (e.negated ? " NOT IN (" : " IN (");
        for (size_t i = 1; i < e.args.size(); ++i) {
          SType b;
          std::string y = expr(*e.args[i], sc, b);
          // Each list item is converted to the left operand's category.
          r += (i > 1 ? "," : "") + conv(y, b, a.t);
        }
        t = Typed(VT::Bool);
        return r + "))";
      }
      case Expr::InSelect: {
        SType a;
        std::string x = expr(*e.args[0], sc, a);
        // The current scope is passed as parent, so the subquery may refer to this query's
        // columns.
        std::string sub = select(*e.sub, &sc, nullptr, nullptr, false);
        t = Typed(VT::Bool);
        return "(" + x + (e.negated ? " NOT IN (" : " IN (") + sub + "))";
      }
      case Expr::Like: {
        SType a, b;
        std::string x = conv(expr(*e.args[0], sc, a), a, VT::Text);
        std::string p = conv(expr(*e.args[1], sc, b), b, VT::Text);
        std::string r = "(" + x + (e.negated ? " NOT LIKE " : " LIKE ") + p;
        if (e.args.size() > 2) {
          SType c;
          r += " ESCAPE " + expr(*e.args[2], sc, c);
        }
        t = Typed(VT::Bool);
        return r + ")";
      }
      case Expr::Exists: {
        t = Typed(VT::Bool);
        return "EXISTS (" + select(*e.sub, &sc, nullptr, nullptr, false) + ")";
      }
      case Expr::SubQuery: {
        std::vector<SType> types;
        std::string sub = select(*e.sub, &sc, nullptr, &types, false);
        // A scalar subquery takes the type of its first column, or stays unknown when it has none.
        t = types.empty() ? SType{} : types[0];
        return "(" + sub + ")";
      }
    }
    throw Ora(936, e.offset);
  }

  std::string ref(const Expr& e, Scope& sc, SType& t) {
    std::string sql;
    bool ambiguous = false;
    // Names of four or more parts, or names starting with %, skip the column search and go
    // straight to variables.
    if (e.names.size() <= 3 && e.names.back().s[0] != '%' &&
        findColumn(e.names, sc, sql, t, ambiguous)) {
      if (ambiguous) throw Ora(918, e.offset);
      return sql;
    }
    if (vars_) {
      SType vt;
      if (vars_->resolve(e, vt)) {
        t = vt;
        return param(-1, &e, vt);
      }
    }
    if (e.names.size() == 1 && !e.names[0].quoted) {
      const std::string& n = e.names[0].s;
      if (n == "SYSDATE") {
        t = Typed(VT::Date);
        return "ora_fn('SYSDATE:')";
      }
      // USER is inlined as a text literal of the session's user. UID is always the constant 0.
      if (n == "USER") {
        t = Typed(VT::Text, 128);
        return QuoteText(s_.user());
      }
      if (n == "UID") {
        t = Typed(VT::Number);
        return "0";
      }
    }
    throw MakeError(904, DisplayName(e.names) + ": invalid identifier", e.offset);
  }

  std::string binary(const Expr& e, Scope& sc, SType& t) {
    SType a, b;
    std::string x = expr(*e.args[0], sc, a);
    std::string y = expr(*e.args[1], sc, b);
    const std::string& op = e.op;
    if (op == "AND" || op == "OR") {
      t = Typed(VT::Bool);
      return "(" + x + " " + op + " " + y + ")";
    }
    if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
      t = Typed(VT::Bool);
      VT k = VT::Unknown;
      // Choosing the comparison type: equal categories keep it, and an unknown side takes the
      // other. Otherwise DATE wins over NUMBER, which wins over TEXT. For example, NUMBER = TEXT
      // converts the text side with TO_NUMBER:T.
      if (a.t == b.t)
        k = a.t;
      else if (a.t == VT::Unknown)
        k = b.t;
      else if (b.t == VT::Unknown)
        k = a.t;
      else if (a.t == VT::Date || b.t == VT::Date)
        k = VT::Date;
      else if (a.t == VT::Number || b.t == VT::Number)
        k = VT::Number;
      else
        k = VT::Text;
      if (k == VT::Number && (a.t == VT::Unknown || b.t == VT::Unknown)) {
        // An untyped operand (NULL bind) is compared as given.
      }
      // Numbers compare exactly: a number too long for a double is a blob in
      // SQLite, which SQLite's own operators would put after every number.
      if (k == VT::Number)
        return "(ora_ncmp(" + conv(x, a, k) + ", " + conv(y, b, k) + ") " + op + " 0)";
      // Comparisons of non-number categories use SQLite's operator directly on the converted
      // operands.
      return "(" + conv(x, a, k) + " " + op + " " + conv(y, b, k) + ")";
    }
    if (op == "||") {
      // Each side counts as at least 1, and the sum is capped at 4000. For example, sizes 10 and 0
      // give 11.
      t = Typed(VT::Text, std::min(4000, std::max(a.ref.size, 1) + std::max(b.ref.size, 1)));
      return "ora_fn('||:" + std::string(1, TypeLetter(a.t)) + TypeLetter(b.t) + "'," + x + "," +
             y + ")";
    }
    if ((op == "+" || op == "-") && (a.t == VT::Date || b.t == VT::Date)) {
      // Only DATE - DATE yields a number. Every other date combination, such as DATE + 1, yields a
      // date.
      bool dateResult = !(op == "-" && a.t == VT::Date && b.t == VT::Date);
      t = Typed(dateResult ? VT::Date : VT::Number);
      return "ora_fn('" + op + ":" + std::string(1, TypeLetter(a.t)) + TypeLetter(b.t) + "'," + x +
             "," + y + ")";
    }
    t = Typed(VT::Number);
    x = conv(x, a, VT::Number);
    y = conv(y, b, VT::Number);
    if (op == "/") return "ora_fn('/:NN'," + x + "," + y + ")";
    if (op == "MOD") return "ora_fn('MOD:NN'," + x + "," + y + ")";
    if (op == "**") return "ora_fn('POWER:NN'," + x + "," + y + ")";
    // Sums, differences and products are exact decimals, as Oracle's are.
    if (op == "+" || op == "-" || op == "*") return "ora_fn('" + op + ":NN'," + x + "," + y + ")";
    // Operators not named above are passed to SQLite as written.
    return "(" + x + " " + op + " " + y + ")";
  }

  std::string call(const Expr& e, Scope& sc, SType& t) {
    // The resolver is tried first, so a call-shaped reference it knows becomes a parameter instead
    // of a function.
    if (vars_) {
      SType vt;
      if (vars_->resolve(e, vt)) {
        t = vt;
        return param(-1, &e, vt);
      }
    }
    if (e.names.size() != 1) {
      std::string n = e.names.back().s;
      // A qualified function name is accepted only as SYS.f or STANDARD.f where f is a builtin.
      if (!(e.names.size() == 2 && (e.names[0].s == "SYS" || e.names[0].s == "STANDARD") &&
            IsBuiltinFunction(n)))
        throw MakeError(904, DisplayName(e.names) + ": invalid identifier", e.offset);
    }
    const std::string& name = e.names.back().s;
    auto argSql = [&](size_t i, SType& at) { return expr(*e.args[i], sc, at); };
    if (name == "COUNT" || name == "SUM" || name == "MIN" || name == "MAX" || name == "AVG") {
      // noAggregates_ is set while translating an aggregate's argument and a WHERE clause, so
      // nested aggregates and aggregates in WHERE throw 934.
      if (noAggregates_) throw Ora(934, e.offset);
      aggregateSeen_ = true;
      if (e.args.size() != 1) throw Ora(909, e.offset);
      std::string d = e.distinct ? "DISTINCT " : "";
      if (e.args[0]->kind == Expr::Star) {
        if (name != "COUNT") throw Ora(936, e.offset);
        t = Typed(VT::Number);
        // Star is accepted only for COUNT.
        return "count(*)";
      }
      SType at;
      bool saved = noAggregates_;
      noAggregates_ = true;
      std::string a = argSql(0, at);
      noAggregates_ = saved;
      if (name == "COUNT") {
        t = Typed(VT::Number);
        return "count(" + d + a + ")";
      }
      if (name == "MIN" || name == "MAX") {
        // MIN and MAX return their argument's type. SUM and AVG force the argument to a number.
        t = at;
        return std::string(name == "MIN" ? "min(" : "max(") + d + a + ")";
      }
      t = Typed(VT::Number);
      a = conv(a, at, VT::Number);
      return std::string(name == "SUM" ? "sum(" : "avg(") + d + a + ")";
    }
    if (name == "NVL" || name == "COALESCE") {
      if (e.args.size() < 2 || (name == "NVL" && e.args.size() != 2)) throw Ora(909, e.offset);
      std::string r = "coalesce(";
      SType first;
      for (size_t i = 0; i < e.args.size(); ++i) {
        SType at;
        std::string a = argSql(i, at);
        // The first argument with a known type sets the result type, and each later argument is
        // converted to it.
        if (i == 0)
          first = at;
        else if (first.t == VT::Unknown)
          first = at;
        else
          a = conv(a, at, first.t);
        r += (i ? "," : "") + a;
      }
      t = first;
      return r + ")";
    }
    if (name == "NULLIF") {
      if (e.args.size() != 2) throw Ora(909, e.offset);
      SType a, b;
      std::string x = argSql(0, a), y = argSql(1, b);
      t = a;
      return "nullif(" + x + "," + conv(y, b, a.t) + ")";
    }
    if (name == "DECODE") {
      if (e.args.size() < 3) throw Ora(938, e.offset);
      SType xt;
      std::string x = argSql(0, xt);
      std::string r = "CASE";
      SType resT;
      size_t i = 1;
      // Search and result pairs start at index 1, and a leftover last argument is the default. For
      // example, with four arguments x, s1, r1, d, one pair is read and d becomes ELSE.
      for (; i + 1 < e.args.size(); i += 2) {
        SType st, rt;
        std::string s = argSql(i, st);
        std::string v = argSql(i + 1, rt);
        if (resT.t == VT::Unknown)
          resT = rt;
        else
          v = conv(v, rt, resT.t);
        // IS instead of = makes a NULL search value match a NULL x, as DECODE requires.
        r += " WHEN " + x + " IS " + conv(s, st, xt.t) + " THEN " + v;
      }
      if (i < e.args.size()) {
        SType rt;
        std::string v = argSql(i, rt);
        if (resT.t == VT::Unknown)
          resT = rt;
        else
          v = conv(v, rt, resT.t);
        r += " ELSE " + v;
      }
      t = resT;
      return r + " END";
    }
    if (!IsBuiltinFunction(name)) {
      throw MakeError(904, DisplayName(e.names) + ": invalid identifier", e.offset);
    }
    std::vector<SType> types;
    std::string args;
    for (size_t i = 0; i < e.args.size(); ++i) {
      SType at;
      args += "," + argSql(i, at);
      types.push_back(at);
    }
    // The signature names the function and its argument categories. For example, SUBSTR on text
    // and two numbers gives 'SUBSTR:TNN'.
    std::string sig = name + ":";
    for (const SType& at : types) sig += TypeLetter(at.t);
    t = BuiltinResultType(name, types);
    return "ora_fn('" + sig + "'" + args + ")";
  }

  void addSource(Scope& sc, const FromItem& f, std::string& fromSql) {
    Source src;
    // Aliases t0, t1, ... come from a counter shared across the statement, so nested queries never
    // reuse one.
    src.sqlAlias = "t" + std::to_string(aliasCounter_++);
    if (f.sub) {
      std::vector<ColumnInfo> cols;
      std::vector<SType> types;
      // A FROM subquery gets the enclosing scope, not this one, so it cannot see sibling FROM
      // items. It can be qualified only by its alias.
      std::string sub = select(*f.sub, sc.parent, &cols, &types, false);
      for (size_t i = 0; i < cols.size(); ++i)
        src.cols.push_back({cols[i].name, types[i].ref, cols[i].nullable, ""});
      fromSql += "(" + sub + ") AS " + src.sqlAlias;
      if (f.hasAlias) src.quals.push_back(f.alias);
    } else {
      std::optional<TableMeta> tm = s_.findTable(f.table);
      if (!tm) throw Ora(942, f.offset);
      out_.tables.push_back(tm->owner + "." + tm->name);
      src.cols = tm->cols;
      fromSql += Q(tm->sqliteName) + " AS " + src.sqlAlias;
      if (f.hasAlias) {
        src.quals.push_back(f.alias);
      } else {
        // An unaliased table answers to its last name part and to owner.name. With an alias, only
        // the alias qualifies its columns.
        src.quals.push_back(f.table.back().s);
        src.quals.push_back(tm->owner + "." + tm->name);
      }
    }
    sc.sources.push_back(std::move(src));
  }

  // Translates a query. `positional` names the result columns c1, c2, ...
  std::string select(const Select& s, Scope* parent, std::vector<ColumnInfo>* cols,
                     std::vector<SType>* types, bool positional) {
    // Sources are added before any expression is translated, so select items, WHERE, GROUP BY and
    // ORDER BY can all resolve against them.
    Scope sc;
    sc.parent = parent;
    std::string from;
    for (const FromItem& f : s.from) {
      if (!from.empty()) from += ", ";
      addSource(sc, f, from);
    }
    std::string items;
    std::vector<ColumnInfo> myCols;
    std::vector<SType> myTypes;
    auto addItem = [&](const std::string& sql, const std::string& name, const SType& t,
                       bool nullable) {
      ColumnInfo ci;
      ci.name = name;
      ci.type = t.ref;
      // A condition such as a comparison cannot be a result column.
      if (t.t == VT::Bool) throw Ora(936);
      ci.nullable = nullable;
      std::string alias = positional ? "c" + std::to_string(myCols.size() + 1) : name;
      if (!items.empty()) items += ", ";
      items += sql + " AS " + Q(alias);
      myCols.push_back(ci);
      myTypes.push_back(t);
    };
    // On exit, the flag holds the caller's value or'ed with whether this query's select list used
    // an aggregate.
    bool saved = aggregateSeen_;
    aggregateSeen_ = false;
    for (const SelItem& it : s.items) {
      if (it.star) {
        bool any = false;
        for (const Source& src : sc.sources) {
          // A qualified star expands only sources whose quals contain its first part. If no source
          // matches, the star throws 904.
          if (!it.starQual.empty() &&
              std::find(src.quals.begin(), src.quals.end(), it.starQual[0].s) == src.quals.end())
            continue;
          any = true;
          for (const ColumnMeta& c : src.cols) {
            SType t;
            t.t = VtOfTypeRef(c.type);
            t.ref = c.type;
            addItem(src.sqlAlias + "." + Q(c.name), c.name, t, c.nullable);
          }
        }
        if (!any) throw Ora(904);
        continue;
      }
      SType t;
      // The flag is reset so that only a plain column reference passes on its column's
      // nullability; any other expression is reported nullable.
      lastNullable_ = true;
      std::string sql = expr(*it.e, sc, t);
      bool nullable = it.e->kind == Expr::Ref ? lastNullable_ : true;
      std::string name;
      if (it.hasAlias)
        name = it.alias;
      else if (it.e->kind == Expr::Ref)
        name = it.e->names.back().s;
      else
        name = ExprColumnName(it.e->text);
      // Text of unknown length is reported with size 4000.
      if (t.t == VT::Text && t.ref.size == 0) t.ref.size = 4000;
      addItem(sql, name, t, nullable);
    }
    std::string r = std::string("SELECT ") + (s.distinct ? "DISTINCT " : "") + items;
    if (!from.empty()) r += " FROM " + from;
    bool hadAgg = aggregateSeen_;
    long rowLimit = -1;
    if (s.where) {
      bool savedNo = noAggregates_;
      noAggregates_ = true;
      // Top-level "ROWNUM <= n", "ROWNUM < n" and "ROWNUM = 1" conditions
      // become a LIMIT; ROWNUM anywhere else is not supported.
      std::vector<const Expr*> conj;
      std::vector<const Expr*> todo{s.where.get()};
      // Flattens the AND tree into conjuncts in left-to-right order. The right branch is pushed
      // first, so the left pops first.
      while (!todo.empty()) {
        const Expr* e = todo.back();
        todo.pop_back();
        if (e->kind == Expr::Binary && e->op == "AND") {
          todo.push_back(e->args[1].get());
          todo.push_back(e->args[0].get());
        } else {
          conj.push_back(e);
        }
      }
      std::string where;
      for (const Expr* e : conj) {
        if (e->kind == Expr::Binary && (e->op == "<=" || e->op == "<" || e->op == "=") &&
            e->args[0]->kind == Expr::Ref && e->args[0]->names.size() == 1 &&
            !e->args[0]->names[0].quoted && e->args[0]->names[0].s == "ROWNUM" &&
            e->args[1]->kind == Expr::Lit && IsNumber(e->args[1]->lit)) {
          // ROWNUM <= 5.7 gives 5, and ROWNUM < 5 gives 4. ROWNUM = 1 gives 1, while any other
          // equality gives 0. Several such conjuncts keep the smallest limit, and negative limits
          // become 0.
          long n = static_cast<long>(std::floor(AsDouble(e->args[1]->lit)));
          if (e->op == "<") n = static_cast<long>(std::ceil(AsDouble(e->args[1]->lit))) - 1;
          if (e->op == "=") n = AsDouble(e->args[1]->lit) == 1 ? 1 : 0;
          if (n < 0) n = 0;
          rowLimit = rowLimit < 0 ? n : std::min(rowLimit, n);
          continue;
        }
        SType t;
        where += (where.empty() ? "" : " AND ") + expr(*e, sc, t);
      }
      if (!where.empty()) r += " WHERE " + where;
      noAggregates_ = savedNo;
    }
    if (!s.groupBy.empty()) {
      r += " GROUP BY ";
      for (size_t i = 0; i < s.groupBy.size(); ++i) {
        SType t;
        r += (i ? ", " : "") + expr(*s.groupBy[i], sc, t);
      }
    }
    if (s.having) {
      SType t;
      r += " HAVING " + expr(*s.having, sc, t);
    }
    aggregateSeen_ = saved || hadAgg;
    if (s.next) {
      std::vector<ColumnInfo> c2;
      std::vector<SType> t2;
      std::string op = s.setOp == "MINUS" ? "EXCEPT" : s.setOp;
      // The next branch shares this query's parent and positional naming. Only the column count is
      // checked against this branch.
      r += " " + op + " " + select(*s.next, parent, &c2, &t2, positional);
      if (c2.size() != myCols.size()) throw Ora(1789);
    }
    if (!s.orderBy.empty()) {
      r += " ORDER BY ";
      for (size_t i = 0; i < s.orderBy.size(); ++i) {
        const OrderItem& o = s.orderBy[i];
        std::string x;
        VT sortType = VT::Unknown;
        // A numeric literal is kept as SQLite's positional sort. It is replaced by the column's
        // alias only when that column is a number and names are not positional, so that ora_nkey
        // can wrap it.
        if (o.e->kind == Expr::Lit && IsNumber(o.e->lit)) {
          x = DecimalText(o.e->lit);
          size_t pos = static_cast<size_t>(AsDouble(o.e->lit));
          if (pos >= 1 && pos <= myTypes.size() && !positional &&
              myTypes[pos - 1].t == VT::Number) {
            x = Q(myCols[pos - 1].name);
            sortType = VT::Number;
          }
        } else if (auto col = std::find_if(myCols.begin(), myCols.end(),
                                           [&](const ColumnInfo& c) {
                                             return o.e->kind == Expr::Ref &&
                                                    o.e->names.size() == 1 &&
                                                    c.name == o.e->names[0].s;
                                           });
                   col != myCols.end() && !positional) {
          x = Q(o.e->names[0].s);
          sortType = myTypes[static_cast<size_t>(col - myCols.begin())].t;
        } else {
          SType t;
          x = expr(*o.e, sc, t);
          sortType = t.t;
        }
        // Numbers sort by a key that orders blob-held long numbers among the rest.
        if (sortType == VT::Number && !s.next) x = "ora_nkey(" + x + ")";
        // A nulls value of 1 forces nulls first, and 0 takes the default, which is first for DESC
        // and last for ASC. Any other value sorts nulls last.
        bool nullsFirst = o.nulls == 1 || (o.nulls == 0 && o.desc);
        r += (i ? ", " : "") + x + (o.desc ? " DESC" : " ASC") +
             (nullsFirst ? " NULLS FIRST" : " NULLS LAST");
      }
    }
    // LIMIT is appended after ORDER BY, so the limit applies to the sorted rows.
    if (rowLimit >= 0) r += " LIMIT " + std::to_string(rowLimit);
    if (cols) *cols = myCols;
    if (types) *types = myTypes;
    return r;
  }

  // Builds the spec string ora_col receives: mode, source letter, dataType, size, char-semantics
  // flag, charLength, precision, scale and nullable flag, separated by bars, then the quoted
  // owner, table and column.
  std::string colSpec(const TableMeta& tm, const ColumnMeta& c, char mode, VT src) {
    const TypeRef& t = c.type;
    return std::string(1, mode) + "|" + TypeLetter(src) + "|" + std::to_string(t.dataType) + "|" +
           std::to_string(t.size) + "|" + (t.charSemantics ? "1" : "0") + "|" +
           std::to_string(t.charLength) + "|" + std::to_string(t.precision) + "|" +
           std::to_string(t.scale) + "|" + (c.nullable ? "1" : "0") + "|\"" + tm.owner + "\".\"" +
           tm.name + "\".\"" + c.name + "\"";
  }

  std::string checked(const TableMeta& tm, const ColumnMeta& c, char mode, const std::string& sql,
                      const SType& t, size_t paramsBefore = SIZE_MAX) {
    // A value that is exactly one new parameter is checked in C++ when bound.
    if (paramsBefore != SIZE_MAX && out_.params.size() == paramsBefore + 1 &&
        sql == "?" + std::to_string(out_.params.size()) && t.t != VT::Coll) {
      TranslatedSql::Check chk;
      chk.type = c.type;
      chk.nullable = c.nullable;
      chk.mode = mode;
      chk.where = "\"" + tm.owner + "\".\"" + tm.name + "\".\"" + c.name + "\"";
      out_.params.back().check = chk;
      return sql;
    }
    return "ora_col(" + QuoteText(colSpec(tm, c, mode, t.t)) + "," + sql + ")";
  }

  TableMeta targetTable(const FromItem& f) {
    std::optional<TableMeta> tm = s_.findTable(f.table);
    if (!tm) throw Ora(942, f.offset);
    // System tables and views cannot be the target of INSERT, UPDATE or DELETE.
    if (tm->system || tm->isView) throw MakeError(1031, "insufficient privileges", f.offset);
    out_.tables.push_back(tm->owner + "." + tm->name);
    return *tm;
  }

  const ColumnMeta& column(const TableMeta& tm, const Name& n) {
    for (const ColumnMeta& c : tm.cols)
      if (c.name == n.s) return c;
    throw MakeError(904, "\"" + n.s + "\": invalid identifier", n.offset);
  }

  std::string defaultValue(const TableMeta& tm, const ColumnMeta& c, Scope& sc) {
    SType t;
    std::string sql = "NULL";
    // The stored default text is parsed again on every use and translated in the caller's scope,
    // which insert leaves empty.
    if (!c.defaultText.empty()) {
      Parser p(c.defaultText);
      ExprP d = p.parseExpr();
      sql = expr(*d, sc, t);
    }
    // A missing default still passes NULL through the column check with the column's nullable
    // flag.
    return checked(tm, c, 'I', sql, t);
  }

  void insert(const Insert& ins) {
    TableMeta tm = targetTable(ins.table);
    std::vector<const ColumnMeta*> listed;
    if (ins.hasCols) {
      for (const Name& n : ins.cols) {
        const ColumnMeta* c = &column(tm, n);
        // Listing the same column twice throws 957, found by comparing column addresses.
        if (std::find(listed.begin(), listed.end(), c) != listed.end())
          throw MakeError(957, ErrorText(957), n.offset);
        listed.push_back(c);
      }
    } else {
      for (const ColumnMeta& c : tm.cols) listed.push_back(&c);
    }
    Scope sc;
    std::string colList;
    for (const ColumnMeta& c : tm.cols) colList += (colList.empty() ? "" : ", ") + Q(c.name);
    std::string r = "INSERT INTO " + Q(tm.sqliteName) + " (" + colList + ") ";
    if (!ins.select) {
      if (ins.values.size() < listed.size()) throw Ora(947);
      if (ins.values.size() > listed.size()) throw Ora(913);
      std::string vals;
      // Every table column is written in table order, and unlisted ones get their defaults. For
      // example, with columns A, B, C, INSERT (C, A) VALUES (1, 2) emits A=2, B=default, C=1.
      for (const ColumnMeta& c : tm.cols) {
        auto it = std::find(listed.begin(), listed.end(), &c);
        std::string v;
        if (it == listed.end()) {
          v = defaultValue(tm, c, sc);
        } else {
          SType t;
          size_t before = out_.params.size();
          std::string x = expr(*ins.values[static_cast<size_t>(it - listed.begin())], sc, t);
          if (t.t == VT::Bool) throw Ora(936);
          v = checked(tm, c, 'I', x, t, before);
        }
        vals += (vals.empty() ? "" : ", ") + v;
      }
      r += "VALUES (" + vals + ")";
    } else {
      std::vector<ColumnInfo> cols;
      std::vector<SType> types;
      // The query's columns are named c1, c2, ... so the outer SELECT can pick them by position
      // and check each one against its target column.
      std::string sub = select(*ins.select, nullptr, &cols, &types, true);
      if (cols.size() < listed.size()) throw Ora(947);
      if (cols.size() > listed.size()) throw Ora(913);
      std::string vals;
      for (const ColumnMeta& c : tm.cols) {
        auto it = std::find(listed.begin(), listed.end(), &c);
        std::string v;
        if (it == listed.end()) {
          v = defaultValue(tm, c, sc);
        } else {
          size_t k = static_cast<size_t>(it - listed.begin());
          v = checked(tm, c, 'I', "c" + std::to_string(k + 1), types[k]);
        }
        vals += (vals.empty() ? "" : ", ") + v;
      }
      r += "SELECT " + vals + " FROM (" + sub + ")";
    }
    out_.sql = r;
    out_.fnCode = 3;
  }

  // The scope of an UPDATE or DELETE: its one table, named by its alias when it has
  // one, else by its name with or without the owner.
  static Scope targetScope(const TableMeta& tm, const FromItem& table) {
    Scope sc;
    Source src;
    // The target keeps its real SQLite name as its alias, so a ROWID reference becomes
    // "table".rowid.
    src.sqlAlias = Q(tm.sqliteName);
    src.cols = tm.cols;
    if (table.hasAlias) {
      src.quals.push_back(table.alias);
    } else {
      src.quals.push_back(tm.name);
      src.quals.push_back(tm.owner + "." + tm.name);
    }
    sc.sources.push_back(std::move(src));
    return sc;
  }

  void update(const Update& up) {
    TableMeta tm = targetTable(up.table);
    Scope sc = targetScope(tm, up.table);
    std::string sets;
    for (size_t i = 0; i < up.setCols.size(); ++i) {
      const ColumnMeta& c = column(tm, up.setCols[i]);
      SType t;
      size_t before = out_.params.size();
      std::string x = expr(*up.setValues[i], sc, t);
      sets += (sets.empty() ? "" : ", ") + Q(c.name) + " = " + checked(tm, c, 'U', x, t, before);
    }
    std::string r = "UPDATE " + Q(tm.sqliteName) + " SET " + sets;
    if (up.where) {
      SType t;
      // The flag is not restored, because nothing is translated after the WHERE clause.
      noAggregates_ = true;
      r += " WHERE " + expr(*up.where, sc, t);
    }
    out_.sql = r;
    out_.fnCode = 5;
  }

  void del(const Delete& d) {
    TableMeta tm = targetTable(d.table);
    Scope sc = targetScope(tm, d.table);
    std::string r = "DELETE FROM " + Q(tm.sqliteName);
    if (d.where) {
      SType t;
      noAggregates_ = true;
      r += " WHERE " + expr(*d.where, sc, t);
    }
    out_.sql = r;
    out_.fnCode = 9;
  }

  SessionImpl& s_;
  const std::vector<SType>& bindTypes_;
  VarResolver* vars_;
  TranslatedSql& out_;
  // Counter for the tN aliases.
  int aliasCounter_ = 0;
  // Nullability of the column most recently matched by findColumn. select reads it after
  // translating a plain reference.
  bool lastNullable_ = true;
  // True while translating where an aggregate is not allowed.
  bool noAggregates_ = false;
  // Whether an aggregate has been seen in the current query's select list.
  bool aggregateSeen_ = false;
};

}  // namespace

TranslatedSql TranslateSql(SessionImpl& s, const SqlStmt& st, const std::vector<SType>& bindTypes,
                           VarResolver* vars) {
  TranslatedSql out;
  Tx tx(s, bindTypes, vars, out);
  switch (st.kind) {
    case SqlStmt::kSelect: {
      std::vector<ColumnInfo> cols;
      std::vector<SType> types;
      // A top-level query has no parent scope and keeps its real column names.
      out.sql = tx.select(*st.select, nullptr, &cols, &types, false);
      out.columns = std::move(cols);
      out.colTypes = std::move(types);
      out.isQuery = true;
      out.fnCode = 4;
      break;
    }
    case SqlStmt::kInsert:
      tx.insert(*st.insert);
      break;
    case SqlStmt::kUpdate:
      tx.update(*st.update);
      break;
    case SqlStmt::kDelete:
      tx.del(*st.del);
      break;
  }
  return out;
}

}  // namespace ociemu
