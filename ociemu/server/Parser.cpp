/*
 * Turns SQL and PL/SQL source text into a token vector and then into statement trees. Tokenize
 * scans the text once, giving each token its kind, text, offsets, line and column, and ends the
 * vector with an End token. Parser keeps that vector and a cursor pos_. Its recursive-descent
 * methods read tokens only through peek, next and the accept and expect helpers. Expressions pass
 * down a precedence chain from parseOr to parsePrimary, and finish stamps each node with its
 * source span and text. Errors throw with an error code and offset, or, once a PL/SQL entry point
 * has set plsql_, as PLS-00103 syntax errors.
 */
#include "ociemu/server/Parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ociemu/server/Errors.h"
#include "ociemu/server/Values.h"

namespace ociemu {

namespace {

// Any byte at or above 0x80 starts or continues a name, so multibyte UTF-8 letters pass through
// byte by byte. An underscore, dollar or hash can continue a name but cannot start one.
bool IdentStart(unsigned char c) {
  return std::isalpha(c) || c >= 0x80;
}
bool IdentChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// Unquoted identifiers and bind names are folded with this, which is why keyword checks can
// compare against upper-case literals.
std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// IsReservedWord scans this list linearly with exact comparison, so the entries must stay upper
// case.
const char* const kReserved[] = {
    "ACCESS",    "ADD",      "ALL",        "ALTER",      "AND",      "ANY",        "AS",
    "ASC",       "AUDIT",    "BETWEEN",    "BY",         "CHAR",     "CHECK",      "CLUSTER",
    "COLUMN",    "COMMENT",  "COMPRESS",   "CONNECT",    "CREATE",   "CURRENT",    "DATE",
    "DECIMAL",   "DEFAULT",  "DELETE",     "DESC",       "DISTINCT", "DROP",       "ELSE",
    "EXCLUSIVE", "EXISTS",   "FILE",       "FLOAT",      "FOR",      "FROM",       "GRANT",
    "GROUP",     "HAVING",   "IDENTIFIED", "IMMEDIATE",  "IN",       "INCREMENT",  "INDEX",
    "INITIAL",   "INSERT",   "INTEGER",    "INTERSECT",  "INTO",     "IS",         "LEVEL",
    "LIKE",      "LOCK",     "LONG",       "MAXEXTENTS", "MINUS",    "MLSLABEL",   "MODE",
    "MODIFY",    "NOAUDIT",  "NOCOMPRESS", "NOT",        "NOWAIT",   "NULL",       "NUMBER",
    "OF",        "OFFLINE",  "ON",         "ONLINE",     "OPTION",   "OR",         "ORDER",
    "PCTFREE",   "PRIOR",    "PRIVILEGES", "PUBLIC",     "RAW",      "RENAME",     "RESOURCE",
    "REVOKE",    "ROW",      "ROWID",      "ROWNUM",     "ROWS",     "SELECT",     "SESSION",
    "SET",       "SHARE",    "SIZE",       "SMALLINT",   "START",    "SUCCESSFUL", "SYNONYM",
    "SYSDATE",   "TABLE",    "THEN",       "TO",         "TRIGGER",  "UID",        "UNION",
    "UNIQUE",    "UPDATE",   "USER",       "VALIDATE",   "VALUES",   "VARCHAR",    "VARCHAR2",
    "VIEW",      "WHENEVER", "WHERE",      "WITH"};

// Words PL/SQL reserves beyond the SQL list; unquoted they end an expression.
const char* const kPlsReserved[] = {"BEGIN",     "END",    "DECLARE", "EXCEPTION", "FUNCTION",
                                    "PROCEDURE", "CURSOR", "CASE",    "WHEN",      "IF",
                                    "GOTO",      "FETCH",  "LOOP",    "ELSIF",     "WHILE",
                                    "FORALL",    "RETURN", "EXIT",    "RAISE"};

}  // namespace

// The argument must already be upper case, as Tokenize leaves unquoted identifiers; "select" does
// not match.
bool IsReservedWord(std::string_view upper) {
  for (const char* w : kReserved)
    if (upper == w) return true;
  return false;
}

// Used in PL/SQL contexts, where either list bars an unquoted word from naming things.
static bool IsPlsReserved(std::string_view upper) {
  if (IsReservedWord(upper)) return true;
  for (const char* w : kPlsReserved)
    if (upper == w) return true;
  return false;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  int line = 1, col = 1;
  // Moves i forward n characters while tracking line and col, and counts CR LF as one line break.
  // The extra ++k charges the LF to n, so a caller's byte count still covers both bytes.
  auto advance = [&](size_t n) {
    for (size_t k = 0; k < n && i < s.size(); ++k) {
      char c = s[i++];
      if (c == '\n') {
        ++line;
        col = 1;
      } else if (c == '\r') {
        if (i < s.size() && s[i] == '\n') {
          ++i;
          ++k;
        }
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
  };
  // Whitespace and comments produce no token. Every other construct produces exactly one token,
  // whose offset, line and col are taken before its first byte is consumed.
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c)) {
      advance(1);
      continue;
    }
    // A line comment runs up to the line break but not through it, so the whitespace branch still
    // counts the break.
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') advance(1);
      continue;
    }
    // An unterminated block comment silently consumes the rest of the text.
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      size_t n = (e == std::string_view::npos ? s.size() : e + 2) - i;
      advance(n);
      continue;
    }
    Token t;
    t.offset = static_cast<int>(i);
    t.line = line;
    t.col = col;
    size_t start = i;
    // N'...' is read as an ordinary string, but the token offset still points at the N.
    if ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'') {
      advance(1);
      c = '\'';
    }
    // q-quoted strings end at the closing bracket (or the same character) followed by a quote,
    // with no escaping inside; q'[it's]' yields it's.
    if ((c == 'Q' || c == 'q') && i + 2 < s.size() && s[i + 1] == '\'') {
      char open = s[i + 2];
      char close = open == '['   ? ']'
                   : open == '(' ? ')'
                   : open == '{' ? '}'
                   : open == '<' ? '>'
                                 : open;
      size_t e = i + 3;
      while (e + 1 < s.size() && !(s[e] == close && s[e + 1] == '\'')) ++e;
      if (e + 1 >= s.size())
        throw MakeError(1756, "quoted string not properly terminated", t.offset);
      t.kind = Tok::String;
      t.text = std::string(s.substr(i + 3, e - i - 3));
      advance(e + 2 - i);
    } else if (c == '\'') {
      t.kind = Tok::String;
      size_t j = i + 1;
      std::string v;
      for (;;) {
        if (j >= s.size()) throw MakeError(1756, "quoted string not properly terminated", t.offset);
        if (s[j] == '\'') {
          if (j + 1 < s.size() && s[j + 1] == '\'') {
            v += '\'';
            j += 2;
            continue;
          }
          break;
        }
        v += s[j++];
      }
      t.text = std::move(v);
      advance(j + 1 - i);
    } else if (c == '"') {
      size_t e = s.find('"', i + 1);
      if (e == std::string_view::npos)
        throw MakeError(1740, "missing double quote in identifier", t.offset);
      if (e == i + 1) throw MakeError(1741, "illegal zero-length identifier", t.offset);
      t.kind = Tok::QIdent;
      t.text = std::string(s.substr(i + 1, e - i - 1));
      advance(e + 1 - i);
    } else if (IdentStart(c)) {
      size_t j = i;
      while (j < s.size() && IdentChar(static_cast<unsigned char>(s[j]))) ++j;
      t.kind = Tok::Ident;
      t.text = UpperAscii(s.substr(i, j - i));
      advance(j - i);
    } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() &&
                                   std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // A '.' counts as the decimal point only when no second '.' follows, so "1..10" yields 1,
      // "..", 10 for FOR ranges. The exponent is taken only when digits follow, so in "1e" the e
      // becomes a separate identifier.
      size_t j = i;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == '.' && !(j + 1 < s.size() && s[j + 1] == '.')) {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      }
      if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
          j = k;
          while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        }
      }
      t.kind = Tok::Number;
      t.text = std::string(s.substr(i, j - i));
      advance(j - i);
    } else if (c == ':' && i + 1 < s.size() &&
               (IdentChar(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '"')) {
      // Quoted bind names keep their case, and unquoted ones are folded. Digits are identifier
      // characters, so :1 has the name "1". ":=" stays an operator because '=' is not an
      // identifier character.
      size_t j = i + 1;
      t.kind = Tok::Bind;
      if (s[j] == '"') {
        size_t e = s.find('"', j + 1);
        if (e == std::string_view::npos)
          throw MakeError(1740, "missing double quote in identifier", t.offset);
        t.text = std::string(s.substr(j + 1, e - j - 1));
        j = e + 1;
      } else {
        while (j < s.size() && IdentChar(static_cast<unsigned char>(s[j]))) ++j;
        t.text = UpperAscii(s.substr(i + 1, j - i - 1));
      }
      advance(j - i);
    } else {
      // Two-character operators are tried first, so "<=" is never split into "<" and "=". Any
      // character outside the single-character list raises 911.
      static const char* const kOps2[] = {"||", ":=", "=>", "..", "<>",
                                          "!=", "^=", "<=", ">=", "**"};
      t.kind = Tok::Op;
      for (const char* op : kOps2)
        if (s.substr(i, 2) == op) t.text = op;
      if (t.text.empty()) {
        if (!std::strchr("(),.;+-*/=<>%@:", static_cast<char>(c)))
          throw MakeError(911, "invalid character", t.offset);
        t.text = std::string(1, static_cast<char>(c));
      }
      advance(t.text.size());
    }
    // end is the offset just past the token; finish uses it to cut expression text.
    t.end = static_cast<int>(i);
    (void)start;
    out.push_back(std::move(t));
  }
  // The End token is a sentinel. peek clamps to it and next never advances past it, so lookahead
  // is always in range.
  Token end;
  end.kind = Tok::End;
  end.offset = static_cast<int>(s.size());
  end.end = end.offset;
  end.line = line;
  end.col = col;
  out.push_back(end);
  return out;
}

// Errors caught as OraError give kStmtUnknown instead of propagating. Leading "(" tokens are
// skipped, so a parenthesised query counts as a select; only the first word decides.
StmtType ClassifyStatement(std::string_view sql) {
  std::vector<Token> toks;
  try {
    toks = Tokenize(sql);
  } catch (const OraError&) {
    return kStmtUnknown;
  }
  size_t k = 0;
  while (k < toks.size() && toks[k].kind == Tok::Op && toks[k].text == "(") ++k;
  if (k >= toks.size() || toks[k].kind != Tok::Ident) return kStmtUnknown;
  const std::string& w = toks[k].text;
  if (w == "SELECT" || w == "WITH") return kStmtSelect;
  if (w == "UPDATE") return kStmtUpdate;
  if (w == "DELETE") return kStmtDelete;
  if (w == "INSERT") return kStmtInsert;
  if (w == "CREATE") return kStmtCreate;
  if (w == "DROP") return kStmtDrop;
  if (w == "ALTER") return kStmtAlter;
  if (w == "BEGIN") return kStmtBegin;
  if (w == "DECLARE") return kStmtDeclare;
  if (w == "CALL") return kStmtCall;
  if (w == "MERGE") return kStmtMerge;
  if (w == "ROLLBACK") return kStmtRollback;
  if (w == "COMMIT") return kStmtCommit;
  return kStmtUnknown;
}

// Tokenizing happens here, so lexical errors are thrown by the constructor. toks_ is not changed
// afterwards, so the Token references returned by peek and next stay valid for the parser's
// lifetime.
Parser::Parser(std::string_view sql) : sql_(sql), toks_(Tokenize(sql)) {}

// Lookahead past the end returns the End token.
const Token& Parser::peek(int k) const {
  size_t i = std::min(pos_ + static_cast<size_t>(k), toks_.size() - 1);
  return toks_[i];
}
// Returns the current token and advances, except at End, which stays current.
const Token& Parser::next() {
  const Token& t = toks_[pos_];
  if (pos_ + 1 < toks_.size()) ++pos_;
  return t;
}
bool Parser::isKw(std::string_view kw, int k) const {
  const Token& t = peek(k);
  return t.kind == Tok::Ident && t.text == kw;
}
bool Parser::acceptKw(std::string_view kw) {
  if (!isKw(kw)) return false;
  next();
  return true;
}
// The code defaults to 905.
void Parser::expectKw(std::string_view kw, int code) {
  if (!acceptKw(kw)) fail(code ? code : 905, peek());
}
bool Parser::isOp(std::string_view op, int k) const {
  const Token& t = peek(k);
  return t.kind == Tok::Op && t.text == op;
}
bool Parser::acceptOp(std::string_view op) {
  if (!isOp(op)) return false;
  next();
  return true;
}
void Parser::expectOp(std::string_view op, int code) {
  if (acceptOp(op)) return;
  if (code == 0) code = op == ")" ? 907 : op == "(" ? 906 : op == "," ? 917 : 933;
  fail(code, peek());
}

// Never returns. In PL/SQL mode plsFail throws a PLS syntax error; otherwise an error carrying the
// code and the token offset is thrown. Callers such as parseName rely on this and have no return
// after the call.
void Parser::fail(int code, const Token& t) const {
  if (plsql_) plsFail(t);
  throw MakeError(code, ErrorText(code), t.offset);
}

// Shows the offending token as written: strings are requoted, binds get their colon and End
// appears as end-of-file. The list of expected symbols is the same in every context.
void Parser::plsFail(const Token& t) const {
  std::string sym;
  switch (t.kind) {
    case Tok::End:
      sym = "end-of-file";
      break;
    case Tok::String:
      sym = "'" + t.text + "'";
      break;
    case Tok::Bind:
      sym = ":" + t.text;
      break;
    default:
      sym = t.text;
  }
  throw PlsSyntaxError{t.line, t.col, t.offset,
                       "PLS-00103: Encountered the symbol \"" + sym +
                           "\" when expecting one of the following:\n\n   " +
                           "begin case declare end exception exit for goto if loop mod null\n"
                           "   pragma raise return select update while with <an identifier>"};
}

// Quoted names are accepted as they are. Unquoted reserved words fail with the given code, checked
// against the wider PL/SQL list once plsql_ is set.
Name Parser::parseName(int code) {
  const Token& t = peek();
  if (t.kind == Tok::QIdent || t.kind == Tok::Ident) {
    if (t.kind == Tok::Ident && (plsql_ ? IsPlsReserved(t.text) : IsReservedWord(t.text)))
      fail(code, t);
    Name n{t.text, t.kind == Tok::QIdent, t.offset, t.line, t.col};
    next();
    return n;
  }
  fail(code, t);
}

// A dot is consumed only when a name follows, so in "t.*" the ".*" is left for the caller.
std::vector<Name> Parser::parseDotted(int code) {
  std::vector<Name> parts;
  parts.push_back(parseName(code));
  while (isOp(".") && (peek(1).kind == Tok::Ident || peek(1).kind == Tok::QIdent)) {
    next();
    parts.push_back(parseName(code));
  }
  return parts;
}

// Each distinct bind name gets one index, in order of first appearance; ":A + :A" uses index 0
// twice.
int Parser::bindFor(const std::string& name) {
  for (size_t i = 0; i < binds_.size(); ++i)
    if (binds_[i] == name) return static_cast<int>(i);
  binds_.push_back(name);
  return static_cast<int>(binds_.size() - 1);
}

// Quoted names, and non-reserved words missing from kBuiltin, are user types: a dotted name with
// an optional %TYPE or %ROWTYPE. Reserved built-ins such as CHAR or DATE go straight to the
// built-in path.
TypeSpec Parser::parseType(bool plsql) {
  TypeSpec t;
  const Token& st = peek();
  t.offset = st.offset;
  t.line = st.line;
  t.col = st.col;
  if (st.kind == Tok::QIdent || (st.kind == Tok::Ident && !IsReservedWord(st.text) &&
                                 st.text != "NUMBER" && st.text != "INTEGER")) {
    static const char* const kBuiltin[] = {
        "VARCHAR2",       "VARCHAR",      "CHAR",        "NUMBER",
        "INTEGER",        "INT",          "PLS_INTEGER", "BINARY_INTEGER",
        "FLOAT",          "DATE",         "BOOLEAN",     "RAW",
        "CLOB",           "BLOB",         "LONG",        "REAL",
        "BINARY_DOUBLE",  "BINARY_FLOAT", "NATURAL",     "POSITIVE",
        "SIMPLE_INTEGER", "DECIMAL",      "SMALLINT",    "NVARCHAR2",
        "NCHAR",          "STRING",       "TIMESTAMP",   "NCLOB"};
    bool builtin = false;
    if (st.kind == Tok::Ident)
      for (const char* b : kBuiltin)
        if (st.text == b) builtin = true;
    if (!builtin) {
      t.named = parseDotted(902);
      // Any other word after % fails 902.
      if (isOp("%") && peek(1).kind == Tok::Ident) {
        next();
        std::string w = next().text;
        if (w == "TYPE")
          t.pctType = true;
        else if (w == "ROWTYPE")
          t.pctRowtype = true;
        else
          fail(902, peek());
      }
      return t;
    }
  }
  if (st.kind != Tok::Ident) fail(902, st);
  t.base = next().text;
  // Synonyms fold onto base names: INT and SMALLINT become INTEGER; VARCHAR, STRING and NVARCHAR2
  // become VARCHAR2; NCHAR becomes CHAR; DECIMAL becomes NUMBER; LONG RAW becomes RAW.
  if (t.base == "INT" || t.base == "SMALLINT") t.base = "INTEGER";
  if (t.base == "VARCHAR" || t.base == "STRING" || t.base == "NVARCHAR2") t.base = "VARCHAR2";
  if (t.base == "NCHAR") t.base = "CHAR";
  if (t.base == "DECIMAL") t.base = "NUMBER";
  if (t.base == "LONG" && isKw("RAW")) {
    next();
    t.base = "RAW";
  }
  if (t.base == "DOUBLE" && acceptKw("PRECISION")) t.base = "FLOAT";
  if (acceptOp("(")) {
    // Character and RAW lengths take an optional CHAR or BYTE qualifier; only CHAR is recorded.
    if (t.base == "VARCHAR2" || t.base == "CHAR" || t.base == "RAW") {
      if (peek().kind != Tok::Number) fail(plsql ? 103 : 910, peek());
      t.hasLen = true;
      t.len = std::atoi(next().text.c_str());
      if (acceptKw("CHAR"))
        t.charSem = true;
      else
        acceptKw("BYTE");
    } else if (t.base == "NUMBER" || t.base == "FLOAT") {
      // "*" leaves the precision unset. Precision and scale may be negative because '-' arrives as
      // a separate operator token, as in NUMBER(5,-2).
      if (acceptOp("*")) {
        t.hasPrec = false;
      } else {
        bool neg = acceptOp("-");
        if (peek().kind != Tok::Number) fail(1727, peek());
        t.hasPrec = true;
        t.prec = std::atoi(next().text.c_str()) * (neg ? -1 : 1);
      }
      if (acceptOp(",")) {
        bool neg = acceptOp("-");
        if (peek().kind != Tok::Number) fail(1728, peek());
        t.hasScale = true;
        t.scale = std::atoi(next().text.c_str()) * (neg ? -1 : 1);
      }
    } else if (t.base == "TIMESTAMP") {
      // TIMESTAMP(n) skips its one argument unread; any other type with parentheses fails 907.
      next();
    } else {
      fail(907, peek());
    }
    expectOp(")");
  } else if (!plsql && (t.base == "VARCHAR2" || (t.base == "RAW"))) {
    // In SQL, VARCHAR2 and RAW need a length; PL/SQL declarations may omit it.
    fail(906, peek());
  }
  return t;
}

// ---- expressions ----

ExprP Parser::parseExpr() {
  // The chain runs from lowest to highest precedence: OR, AND, NOT, comparisons, additive,
  // multiplicative, unary, primary.
  return parseOr();
}

// Must be called after the node's last token is consumed, because end comes from the previous
// token and text is the exact source slice. In the binary loops the start token is the first
// operand's, so in "a + b + c" both levels begin at a.
ExprP Parser::finish(ExprP e, const Token& start) {
  e->offset = start.offset;
  e->line = start.line;
  e->col = start.col;
  e->end = toks_[pos_ > 0 ? pos_ - 1 : 0].end;
  if (e->end > e->offset)
    e->text = sql_.substr(static_cast<size_t>(e->offset), static_cast<size_t>(e->end - e->offset));
  return e;
}

// The node gets its position later, from finish in the caller.
static ExprP MakeBin(std::string op, ExprP a, ExprP b) {
  auto e = std::make_unique<Expr>();
  e->kind = Expr::Binary;
  e->op = std::move(op);
  e->args.push_back(std::move(a));
  e->args.push_back(std::move(b));
  return e;
}

// OR and AND chains are left-associative: "a OR b OR c" nests as (a OR b) OR c.
ExprP Parser::parseOr() {
  const Token& st = peek();
  ExprP e = parseAnd();
  while (acceptKw("OR")) e = finish(MakeBin("OR", std::move(e), parseAnd()), st);
  return e;
}
ExprP Parser::parseAnd() {
  const Token& st = peek();
  ExprP e = parseNot();
  while (acceptKw("AND")) e = finish(MakeBin("AND", std::move(e), parseNot()), st);
  return e;
}
// NOT recurses on itself and binds looser than comparisons: "NOT a = b" is NOT (a = b).
ExprP Parser::parseNot() {
  const Token& st = peek();
  if (acceptKw("NOT")) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Unary;
    e->op = "NOT";
    e->args.push_back(parseNot());
    return finish(std::move(e), st);
  }
  return parseCmp();
}
// The loop lets postfix tests stack, so "a = b IS NULL" parses as (a = b) IS NULL.
ExprP Parser::parseCmp() {
  const Token& st = peek();
  ExprP e = parseAdd();
  for (;;) {
    const Token& t = peek();
    if (t.kind == Tok::Op && (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "^=" ||
                              t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">=")) {
      std::string op = next().text;
      // The not-equal spellings are folded to "<>", so later stages see one operator.
      if (op == "!=" || op == "^=") op = "<>";
      e = finish(MakeBin(op, std::move(e), parseAdd()), st);
      continue;
    }
    // IS must be followed by NULL or NOT NULL, else 908.
    if (isKw("IS")) {
      next();
      auto n = std::make_unique<Expr>();
      n->kind = Expr::IsNull;
      n->negated = acceptKw("NOT");
      expectKw("NULL", 908);
      n->args.push_back(std::move(e));
      e = finish(std::move(n), st);
      continue;
    }
    bool neg = false;
    // NOT is consumed only when LIKE, BETWEEN or IN follows; otherwise it is left for the caller.
    if (isKw("NOT") && (isKw("LIKE", 1) || isKw("BETWEEN", 1) || isKw("IN", 1))) {
      next();
      neg = true;
    }
    // args holds the tested value, the pattern and, after ESCAPE, a third element.
    if (acceptKw("LIKE")) {
      auto n = std::make_unique<Expr>();
      n->kind = Expr::Like;
      n->negated = neg;
      n->args.push_back(std::move(e));
      n->args.push_back(parseAdd());
      if (acceptKw("ESCAPE")) n->args.push_back(parseAdd());
      e = finish(std::move(n), st);
      continue;
    }
    // Bounds are parsed at additive level, so the AND between them is consumed here and never
    // reaches parseAnd: "x BETWEEN 1 AND 2 AND y" is (x BETWEEN 1 AND 2) AND y.
    if (acceptKw("BETWEEN")) {
      auto n = std::make_unique<Expr>();
      n->kind = Expr::Between;
      n->negated = neg;
      n->args.push_back(std::move(e));
      n->args.push_back(parseAdd());
      expectKw("AND");
      n->args.push_back(parseAdd());
      e = finish(std::move(n), st);
      continue;
    }
    // args[0] is the tested value, and a list appends its items after it, while a subquery goes
    // into sub. Only SELECT starts a subquery here; WITH does not.
    if (acceptKw("IN")) {
      auto n = std::make_unique<Expr>();
      n->negated = neg;
      n->args.push_back(std::move(e));
      expectOp("(");
      if (isKw("SELECT")) {
        n->kind = Expr::InSelect;
        n->sub = parseSelect(false);
      } else {
        n->kind = Expr::InList;
        do n->args.push_back(parseExpr());
        while (acceptOp(","));
      }
      expectOp(")");
      e = finish(std::move(n), st);
      continue;
    }
    if (neg) fail(905, peek());
    return e;
  }
}
// "+", "-" and "||" share one left-associative level: "a - b || c" is (a - b) || c.
ExprP Parser::parseAdd() {
  const Token& st = peek();
  ExprP e = parseMul();
  while (isOp("+") || isOp("-") || isOp("||")) {
    std::string op = next().text;
    e = finish(MakeBin(op, std::move(e), parseMul()), st);
  }
  return e;
}
ExprP Parser::parseMul() {
  const Token& st = peek();
  ExprP e = parseUnary();
  // MOD arrives as an identifier token and is stored with op "MOD".
  while (isOp("*") || isOp("/") || isKw("MOD")) {
    std::string op = next().text;
    e = finish(MakeBin(op, std::move(e), parseUnary()), st);
  }
  return e;
}
// Signs nest recursively and bind tighter than * and /: "- -1" gives two Unary nodes.
ExprP Parser::parseUnary() {
  const Token& st = peek();
  if (isOp("-") || isOp("+")) {
    std::string op = next().text;
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Unary;
    e->op = op;
    e->args.push_back(parseUnary());
    return finish(std::move(e), st);
  }
  return parsePrimary();
}

ExprP Parser::parsePrimary() {
  const Token& st = peek();
  auto e = std::make_unique<Expr>();
  switch (st.kind) {
    case Tok::Number: {
      next();
      e->kind = Expr::Lit;
      // Number literal text is handed to ParseNumber with default Nls settings.
      e->lit = ParseNumber(st.text, Nls{});
      return finish(std::move(e), st);
    }
    case Tok::String: {
      next();
      e->kind = Expr::Lit;
      // An empty literal '' becomes NULL.
      e->lit = st.text.empty() ? Value::Null() : Value::Text(st.text);
      return finish(std::move(e), st);
    }
    case Tok::Bind: {
      next();
      e->kind = Expr::Bind;
      // Repeats of one bind name share an index; the name and its position are kept in names as
      // well.
      e->bindIndex = bindFor(st.text);
      e->names.push_back(Name{st.text, false, st.offset, st.line, st.col});
      return finish(std::move(e), st);
    }
    case Tok::Op:
      // A parenthesised query becomes a SubQuery node. A parenthesised expression returns its
      // inner node, whose span finish widens to include the parentheses.
      if (st.text == "(") {
        next();
        if (isKw("SELECT") || isKw("WITH")) {
          e->kind = Expr::SubQuery;
          e->sub = parseSelect(plsql_);
          expectOp(")");
          return finish(std::move(e), st);
        }
        ExprP inner = parseExpr();
        expectOp(")");
        return finish(std::move(inner), st);
      }
      // "*" and every other operator fail 936. Since fail never returns, no case here falls
      // through into the next.
      if (st.text == "*") fail(936, st);
      fail(936, st);
    case Tok::End:
      fail(936, st);
    case Tok::Ident:
    case Tok::QIdent:
      break;
  }
  if (st.kind == Tok::Ident) {
    const std::string& w = st.text;
    // NULL leaves lit as a default-constructed Value.
    if (w == "NULL") {
      next();
      e->kind = Expr::Lit;
      return finish(std::move(e), st);
    }
    if (w == "TRUE" || w == "FALSE") {
      next();
      e->kind = Expr::BoolLit;
      e->boolVal = w == "TRUE";
      return finish(std::move(e), st);
    }
    // DATE literals try the ISO parser first and fall back to ParseDate with the YYYY-MM-DD
    // format.
    if (w == "DATE" && peek(1).kind == Tok::String) {
      next();
      const Token& lit = next();
      DateTime d;
      if (!IsoToDate(lit.text, d)) {
        d = ParseDate(lit.text, "YYYY-MM-DD", Nls{});
      }
      e->kind = Expr::Lit;
      e->lit = Value::Date(d);
      return finish(std::move(e), st);
    }
    // args holds the optional operand, then WHEN and THEN expressions in pairs, then the optional
    // ELSE; hasCaseOperand and hasElse say which ends are present. "CASE x WHEN 1 THEN 'a' ELSE
    // 'b' END" gives x, 1, 'a', 'b'.
    if (w == "CASE") {
      next();
      e->kind = Expr::Case;
      if (!isKw("WHEN")) {
        e->hasCaseOperand = true;
        e->args.push_back(parseExpr());
      }
      // At least one WHEN is required.
      if (!isKw("WHEN")) fail(905, peek());
      while (acceptKw("WHEN")) {
        e->args.push_back(parseExpr());
        expectKw("THEN");
        e->args.push_back(parseExpr());
      }
      if (acceptKw("ELSE")) {
        e->hasElse = true;
        e->args.push_back(parseExpr());
      }
      expectKw("END");
      return finish(std::move(e), st);
    }
    // EXISTS counts as the operator only when "(" follows it.
    if (w == "EXISTS" && isOp("(", 1)) {
      next();
      next();
      e->kind = Expr::Exists;
      e->sub = parseSelect(plsql_);
      expectOp(")");
      return finish(std::move(e), st);
    }
    // Reserved words cannot start an operand, except the pseudo-columns and
    // functions that share their names.
    if (IsReservedWord(w) && w != "SYSDATE" && w != "USER" && w != "ROWNUM" && w != "UID" &&
        w != "LEVEL" && w != "ROWID")
      fail(936, st);
    // In PL/SQL, words found only on the PL/SQL list, such as BEGIN or LOOP, also cannot start an
    // operand.
    if (plsql_ && IsPlsReserved(w) && !IsReservedWord(w)) fail(936, st);
  }
  // Dotted name, maybe a call.
  e->kind = Expr::Ref;
  {
    // Anything left is a name or dotted path, possibly with attributes and a call.
    Name n{st.text, st.kind == Tok::QIdent, st.offset, st.line, st.col};
    next();
    e->names.push_back(n);
  }
  for (;;) {
    if (isOp(".") && (peek(1).kind == Tok::Ident || peek(1).kind == Tok::QIdent)) {
      next();
      const Token& t = next();
      e->names.push_back(Name{t.text, t.kind == Tok::QIdent, t.offset, t.line, t.col});
      continue;
    }
    if (isOp(".") && isOp("*", 1)) break;  // q.* in a select list, handled by the caller
    // Attributes are kept as extra names with a leading "%": "c%ROWCOUNT" gives the names C and
    // %ROWCOUNT.
    if (isOp("%") && peek(1).kind == Tok::Ident) {
      next();
      const Token& t = next();
      e->names.push_back(Name{"%" + t.text, false, t.offset, t.line, t.col});
      continue;
    }
    break;
  }
  // A following "(" turns the reference into a Call. args and argNames stay parallel, with an
  // empty name for each positional argument.
  if (isOp("(")) {
    next();
    e->kind = Expr::Call;
    // A "*" argument becomes one Star node with an empty name, as in COUNT(*).
    if (isOp("*")) {
      next();
      auto star = std::make_unique<Expr>();
      star->kind = Expr::Star;
      e->args.push_back(std::move(star));
      e->argNames.emplace_back();
      expectOp(")");
      return finish(std::move(e), st);
    }
    if (!isOp(")")) {
      // DISTINCT or ALL before the first argument is the aggregate modifier.
      if (acceptKw("DISTINCT"))
        e->distinct = true;
      else
        acceptKw("ALL");
      do {
        std::string argName;
        // For "name => expr" the name is recorded and the arrow skipped.
        if ((peek().kind == Tok::Ident || peek().kind == Tok::QIdent) && isOp("=>", 1)) {
          argName = next().text;
          next();
        }
        e->args.push_back(parseExpr());
        e->argNames.push_back(argName);
      } while (acceptOp(","));
    }
    expectOp(")");
    // Element field or collection method after a call: c(i).x is not supported.
  }
  return finish(std::move(e), st);
}

// ---- SELECT ----

FromItem Parser::parseFromItem(bool allowAlias) {
  FromItem f;
  const Token& st = peek();
  f.offset = st.offset;
  f.line = st.line;
  f.col = st.col;
  // A parenthesised query becomes the source; otherwise the source is a dotted table name.
  if (acceptOp("(")) {
    f.sub = parseSelect(plsql_);
    expectOp(")");
  } else {
    f.table = parseDotted(903);
  }
  if (allowAlias) {
    const Token& t = peek();
    // The next word is taken as an alias unless it is reserved or may follow a table here (join
    // words, LOG, RETURNING, PL/SQL reserved words). So "FROM t WHERE" and "FROM t LEFT JOIN" get
    // no alias.
    if (t.kind == Tok::QIdent ||
        (t.kind == Tok::Ident && !IsReservedWord(t.text) && t.text != "JOIN" && t.text != "INNER" &&
         t.text != "LEFT" && t.text != "CROSS" && t.text != "LOG" && t.text != "RETURNING" &&
         !(plsql_ && IsPlsReserved(t.text)))) {
      f.alias = t.text;
      f.hasAlias = true;
      next();
    }
  }
  return f;
}

// Parses one query block, with no set operators and no ORDER BY.
std::unique_ptr<Select> Parser::parseSelectCore(bool plsql) {
  auto s = std::make_unique<Select>();
  s->offset = peek().offset;
  // A parenthesised query replaces the block built so far, offset included.
  if (acceptOp("(")) {
    s = parseSelect(plsql);
    expectOp(")");
    return s;
  }
  expectKw("SELECT", 900);
  if (acceptKw("DISTINCT") || acceptKw("UNIQUE"))
    s->distinct = true;
  else
    acceptKw("ALL");
  do {
    SelItem it;
    // An item is "*", a qualified "q.*" with the qualifier kept in starQual, or an expression with
    // an optional alias.
    if (isOp("*")) {
      next();
      it.star = true;
    } else if ((peek().kind == Tok::Ident || peek().kind == Tok::QIdent) && isOp(".", 1) &&
               isOp("*", 2)) {
      const Token& t = next();
      it.starQual.push_back(Name{t.text, t.kind == Tok::QIdent, t.offset, t.line, t.col});
      next();
      next();
      it.star = true;
    } else {
      it.e = parseExpr();
      // After AS a name is required (923). Without AS, any following non-reserved word is the
      // alias, except BULK, which starts BULK COLLECT.
      if (acceptKw("AS")) {
        const Token& t = peek();
        if (t.kind != Tok::Ident && t.kind != Tok::QIdent) fail(923, t);
        it.alias = t.text;
        it.hasAlias = true;
        next();
      } else {
        const Token& t = peek();
        if (t.kind == Tok::QIdent || (t.kind == Tok::Ident && !IsReservedWord(t.text) &&
                                      t.text != "BULK" && !(plsql && IsPlsReserved(t.text)))) {
          it.alias = t.text;
          it.hasAlias = true;
          next();
        }
      }
    }
    s->items.push_back(std::move(it));
  } while (acceptOp(","));
  // BULK COLLECT is valid only in PL/SQL and must be followed by INTO.
  if (plsql && acceptKw("BULK")) {
    expectKw("COLLECT");
    s->bulkCollect = true;
    if (!isKw("INTO")) fail(905, peek());
  }
  // INTO is allowed only in PL/SQL; in SQL it fails 905 at the INTO token just consumed. Targets
  // are parsed as primaries, so they are names, calls or binds.
  if (acceptKw("INTO")) {
    if (!plsql) fail(905, toks_[pos_ - 1]);
    do s->into.push_back(parsePrimary());
    while (acceptOp(","));
  }
  // FROM is required (923). The clauses then follow in the fixed order WHERE, GROUP BY, HAVING.
  if (!acceptKw("FROM")) fail(923, peek());
  do s->from.push_back(parseFromItem(true));
  while (acceptOp(","));
  if (acceptKw("WHERE")) s->where = parseExpr();
  if (isKw("GROUP")) {
    next();
    expectKw("BY");
    do s->groupBy.push_back(parseExpr());
    while (acceptOp(","));
  }
  if (acceptKw("HAVING")) s->having = parseExpr();
  return s;
}

// Set operators link blocks into a list, where each block's setOp names the operator joining it to
// next. "A UNION ALL B MINUS C" gives A("UNION ALL") -> B("MINUS") -> C. A trailing ORDER BY
// applies to the whole chain and is stored on the first block.
std::unique_ptr<Select> Parser::parseSelect(bool plsql) {
  auto s = parseSelectCore(plsql);
  Select* tail = s.get();
  while (isKw("UNION") || isKw("MINUS") || isKw("INTERSECT")) {
    std::string op = next().text;
    if (op == "UNION" && acceptKw("ALL")) op = "UNION ALL";
    tail->setOp = op;
    tail->next = parseSelectCore(plsql);
    tail = tail->next.get();
  }
  if (isKw("ORDER")) {
    next();
    expectKw("BY");
    do {
      OrderItem o;
      o.e = parseExpr();
      if (acceptKw("DESC"))
        o.desc = true;
      else
        acceptKw("ASC");
      // nulls stays 0 unless NULLS FIRST (1) or NULLS LAST (2) is written.
      if (acceptKw("NULLS")) {
        if (acceptKw("FIRST"))
          o.nulls = 1;
        else if (acceptKw("LAST"))
          o.nulls = 2;
        else
          fail(905, peek());
      }
      s->orderBy.push_back(std::move(o));
    } while (acceptOp(","));
  }
  // FOR UPDATE, with optional OF columns and NOWAIT, is accepted and discarded.
  if (isKw("FOR") && isKw("UPDATE", 1)) {
    next();
    next();
    if (acceptKw("OF")) parseDotted();
    acceptKw("NOWAIT");
  }
  return s;
}

// Parses one SELECT, INSERT, UPDATE or DELETE and records its start and the end offset of its last
// token.
std::unique_ptr<SqlStmt> Parser::parseDml(bool plsql) {
  auto st = std::make_unique<SqlStmt>();
  const Token& start = peek();
  st->offset = start.offset;
  st->line = start.line;
  st->col = start.col;
  if (isKw("SELECT") || isKw("WITH") || isOp("(")) {
    st->kind = SqlStmt::kSelect;
    st->select = parseSelect(plsql);
  } else if (acceptKw("INSERT")) {
    st->kind = SqlStmt::kInsert;
    st->insert = std::make_unique<Insert>();
    expectKw("INTO", 925);
    st->insert->table = parseFromItem(true);
    // A "(" opens a column list unless SELECT follows, so "INSERT INTO t (SELECT ...)" takes the
    // query as its source.
    if (isOp("(") && !isKw("SELECT", 1)) {
      next();
      st->insert->hasCols = true;
      do st->insert->cols.push_back(parseName(904));
      while (acceptOp(","));
      expectOp(")");
    }
    // Values come from a VALUES list or a query; anything else fails 926.
    if (acceptKw("VALUES")) {
      expectOp("(");
      do st->insert->values.push_back(parseExpr());
      while (acceptOp(","));
      expectOp(")");
    } else if (isKw("SELECT") || isKw("WITH") || isOp("(")) {
      st->insert->select = parseSelect(plsql);
    } else {
      fail(926, peek());
    }
  } else if (acceptKw("UPDATE")) {
    st->kind = SqlStmt::kUpdate;
    st->update = std::make_unique<Update>();
    st->update->table = parseFromItem(true);
    expectKw("SET", 971);
    do {
      // A qualified target such as t.c keeps only its last part.
      std::vector<Name> col = parseDotted(1747);
      st->update->setCols.push_back(col.back());
      expectOp("=", 927);
      st->update->setValues.push_back(parseExpr());
    } while (acceptOp(","));
    if (acceptKw("WHERE")) st->update->where = parseExpr();
  } else if (acceptKw("DELETE")) {
    st->kind = SqlStmt::kDelete;
    st->del = std::make_unique<Delete>();
    // FROM after DELETE is optional.
    acceptKw("FROM");
    st->del->table = parseFromItem(true);
    if (acceptKw("WHERE")) st->del->where = parseExpr();
  } else {
    fail(900, peek());
  }
  st->end = toks_[pos_ > 0 ? pos_ - 1 : 0].end;
  return st;
}

// For standalone SQL, a trailing ";" is reported as 911 and any other leftover token as 933.
std::unique_ptr<SqlStmt> Parser::parseSqlStatement() {
  auto st = parseDml(false);
  if (isOp(";")) fail(911, peek());
  if (!atEnd()) fail(933, peek());
  return st;
}

// ---- DDL ----

Command Parser::parseCommand() {
  // Handles COMMIT, ROLLBACK, ALTER SESSION, TRUNCATE, DROP and CREATE. Most branches must end at
  // the End token.
  Command c;
  auto endOfStatement = [&] {
    if (isOp(";")) fail(911, peek());
    if (!atEnd()) fail(933, peek());
  };
  auto tableName = [&] {
    const Token& t = peek();
    c.nameOffset = t.offset;
    c.name = parseDotted(903);
  };
  if (acceptKw("COMMIT")) {
    acceptKw("WORK");
    c.kind = Command::Commit;
    endOfStatement();
    return c;
  }
  if (acceptKw("ROLLBACK")) {
    acceptKw("WORK");
    c.kind = Command::Rollback;
    endOfStatement();
    return c;
  }
  // ALTER supports only SESSION SET param = value, where value is a single string, name or number
  // token.
  if (acceptKw("ALTER")) {
    if (!acceptKw("SESSION")) fail(940, peek());
    expectKw("SET", 922);
    const Token& p = peek();
    if (p.kind != Tok::Ident) fail(922, p);
    c.kind = Command::AlterSession;
    c.param = next().text;
    expectOp("=", 922);
    const Token& v = peek();
    if (v.kind == Tok::String || v.kind == Tok::Ident || v.kind == Tok::QIdent ||
        v.kind == Tok::Number)
      c.value = next().text;
    else
      fail(922, v);
    endOfStatement();
    return c;
  }
  if (acceptKw("TRUNCATE")) {
    expectKw("TABLE", 900);
    c.kind = Command::Truncate;
    tableName();
    endOfStatement();
    return c;
  }
  // DROP TABLE takes CASCADE CONSTRAINT[S] and PURGE, and DROP TYPE takes FORCE or VALIDATE.
  // PACKAGE BODY and TYPE BODY become two-word unit kinds.
  if (acceptKw("DROP")) {
    if (acceptKw("TABLE")) {
      c.kind = Command::DropTable;
      tableName();
      if (acceptKw("CASCADE")) {
        if (!acceptKw("CONSTRAINTS") && !acceptKw("CONSTRAINT")) fail(905, peek());
      }
      if (acceptKw("PURGE")) c.purge = true;
    } else if (acceptKw("VIEW")) {
      c.kind = Command::DropView;
      tableName();
    } else if (acceptKw("TYPE")) {
      c.kind = Command::DropType;
      if (acceptKw("BODY")) c.unitKind = "TYPE BODY";
      tableName();
      if (acceptKw("FORCE"))
        c.force = true;
      else
        acceptKw("VALIDATE");
    } else if (isKw("PROCEDURE") || isKw("FUNCTION") || isKw("PACKAGE")) {
      c.kind = Command::DropUnit;
      c.unitKind = next().text;
      if (c.unitKind == "PACKAGE" && acceptKw("BODY")) c.unitKind = "PACKAGE BODY";
      tableName();
    } else if (isKw("SYNONYM") || (isKw("PUBLIC") && isKw("SYNONYM", 1))) {
      c.isPublic = acceptKw("PUBLIC");
      next();
      c.kind = Command::DropSynonym;
      tableName();
      if (acceptKw("FORCE")) c.force = true;
    } else {
      fail(950, peek());
    }
    endOfStatement();
    return c;
  }
  expectKw("CREATE", 900);
  // OR REPLACE, EDITIONABLE, NONEDITIONABLE and a FORCE before VIEW are accepted prefixes. PUBLIC
  // must lead to SYNONYM.
  if (acceptKw("OR")) {
    expectKw("REPLACE", 922);
    c.orReplace = true;
  }
  acceptKw("EDITIONABLE");
  acceptKw("NONEDITIONABLE");
  if (isKw("FORCE") && (isKw("VIEW", 1))) next();
  if (acceptKw("PUBLIC")) {
    c.isPublic = true;
    if (!isKw("SYNONYM")) fail(901, peek());
  }
  if (acceptKw("TABLE")) {
    c.kind = Command::CreateTable;
    tableName();
    // An unquoted reserved table name fails 903 at that name.
    if (c.name.back().quoted == false && IsReservedWord(c.name.back().s))
      fail(903, toks_[pos_ - 1]);
    expectOp("(", 906);
    do {
      ColumnDef col;
      const Token& t = peek();
      // Reserved column names raise 904 directly, and named, non-built-in column types raise 902
      // at the type.
      if (t.kind == Tok::Ident && IsReservedWord(t.text)) {
        throw MakeError(904, ": invalid identifier", t.offset);
      }
      if (t.kind != Tok::Ident && t.kind != Tok::QIdent) fail(904, t);
      col.name = Name{t.text, t.kind == Tok::QIdent, t.offset, t.line, t.col};
      next();
      const Token& ty = peek();
      col.type = parseType(false);
      if (!col.type.named.empty()) throw MakeError(902, ErrorText(902), ty.offset);
      // Column attributes may come in any order and may repeat: DEFAULT, NOT NULL, NULL, PRIMARY
      // KEY (which only sets notNull) and UNIQUE (ignored).
      for (;;) {
        if (acceptKw("DEFAULT")) {
          const Token& ds = peek();
          ExprP d = parseExpr();
          // The default keeps its source text instead of the parsed tree, plus one following
          // blank: "DEFAULT 0 NOT NULL" stores "0 ".
          int endOff = toks_[pos_ - 1].end;
          // The default's text as written, with the blank that follows it.
          int textEnd = endOff;
          if (static_cast<size_t>(textEnd) < sql_.size() &&
              sql_[static_cast<size_t>(textEnd)] == ' ')
            ++textEnd;
          col.defaultText =
              sql_.substr(static_cast<size_t>(ds.offset), static_cast<size_t>(textEnd - ds.offset));
          continue;
        }
        if (isKw("NOT") && isKw("NULL", 1)) {
          next();
          next();
          col.notNull = true;
          continue;
        }
        if (acceptKw("NULL")) continue;
        if (isKw("PRIMARY") && isKw("KEY", 1)) {
          next();
          next();
          col.notNull = true;
          continue;
        }
        if (acceptKw("UNIQUE")) continue;
        break;
      }
      c.columns.push_back(std::move(col));
    } while (acceptOp(","));
    expectOp(")", 907);
    // Leftovers after the column list fail 922 here, not 933.
    if (isOp(";")) fail(911, peek());
    if (!atEnd()) fail(922, peek());
    return c;
  }
  if (acceptKw("VIEW")) {
    c.kind = Command::CreateView;
    tableName();
    expectKw("AS");
    // viewText runs from the query's first token to the end of the text; the query is parsed only
    // to check it.
    c.viewText = sql_.substr(static_cast<size_t>(peek().offset));
    parseSelect(false);
    endOfStatement();
    return c;
  }
  if (acceptKw("SYNONYM")) {
    c.kind = Command::CreateSynonym;
    tableName();
    expectKw("FOR");
    c.target = parseDotted(903);
    endOfStatement();
    return c;
  }
  // For TYPE BODY the source is kept from TYPE onward and only the name is read here, so there is
  // no end-of-statement check.
  if (isKw("TYPE") && isKw("BODY", 1)) {
    c.kind = Command::CreateUnit;
    c.unitKind = "TYPE BODY";
    const Token& kw = next();
    next();
    c.source = sql_.substr(static_cast<size_t>(kw.offset));
    c.sourceLine = kw.line;
    tableName();
    return c;
  }
  // Only collection types are accepted: TABLE OF, or VARRAY or VARYING ARRAY(n) OF, a built-in
  // element type. OBJECT fails 902.
  if (acceptKw("TYPE")) {
    c.kind = Command::CreateType;
    tableName();
    if (acceptKw("FORCE")) c.force = true;
    if (!acceptKw("IS") && !acceptKw("AS")) fail(922, peek());
    if (acceptKw("TABLE")) {
      expectKw("OF", 905);
    } else if (acceptKw("VARRAY") || (acceptKw("VARYING") && (expectKw("ARRAY"), true))) {
      c.isVarray = true;
      expectOp("(");
      if (peek().kind != Tok::Number) fail(936, peek());
      c.varrayLimit = std::atoi(next().text.c_str());
      expectOp(")");
      expectKw("OF", 905);
    } else if (acceptKw("OBJECT")) {
      c.isObjectType = true;
      throw MakeError(902, "object types are not supported by this engine", toks_[pos_ - 1].offset);
    } else {
      fail(902, peek());
    }
    const Token& et = peek();
    c.elem = parseType(false);
    if (!c.elem.named.empty()) throw MakeError(902, ErrorText(902), et.offset);
    acceptKw("NOT") && acceptKw("NULL");
    // A trailing ";" is allowed here, unlike in the other commands.
    if (isOp(";")) next();
    if (!atEnd()) fail(922, peek());
    return c;
  }
  // The source is kept from the keyword with trailing whitespace trimmed; only the unit's name is
  // read here.
  if (isKw("PROCEDURE") || isKw("FUNCTION") || isKw("PACKAGE")) {
    c.kind = Command::CreateUnit;
    const Token& kw = next();
    c.unitKind = kw.text;
    if (c.unitKind == "PACKAGE" && acceptKw("BODY")) c.unitKind = "PACKAGE BODY";
    c.source = sql_.substr(static_cast<size_t>(kw.offset));
    while (!c.source.empty() && std::isspace(static_cast<unsigned char>(c.source.back())))
      c.source.pop_back();
    c.sourceLine = kw.line;
    const Token& n = peek();
    if (n.kind != Tok::Ident && n.kind != Tok::QIdent) fail(901, n);
    tableName();
    return c;
  }
  fail(901, peek());
}

// ---- PL/SQL ----

void Parser::parseEndName() {
  // Skips the optional name after END. PL/SQL reserved words are left alone, so a keyword after
  // END is not swallowed as a name.
  if (peek().kind == Tok::Ident && !isOp(";") && !IsPlsReserved(peek().text))
    next();
  else if (peek().kind == Tok::QIdent)
    next();
}

// Sets plsql_ first, so every later error is a PLS syntax error. The block needs a closing ";" and
// may be followed by "/".
std::unique_ptr<PlBlock> Parser::parseAnonymousBlock() {
  plsql_ = true;
  auto b = parseBlockBody(true);
  if (!acceptOp(";")) plsFail(peek());
  acceptOp("/");
  if (!atEnd()) plsFail(peek());
  return b;
}

// withDeclare allows a leading DECLARE section. Subprogram bodies pass false because their
// declarations come before BEGIN without that keyword.
std::unique_ptr<PlBlock> Parser::parseBlockBody(bool withDeclare) {
  auto b = std::make_unique<PlBlock>();
  b->line = peek().line;
  b->col = peek().col;
  if (withDeclare && acceptKw("DECLARE")) parseDecls(b->decls, nullptr);
  if (!acceptKw("BEGIN")) plsFail(peek());
  b->body = parseStmtList({"EXCEPTION", "END"});
  if (acceptKw("EXCEPTION")) {
    // Handler names may be dotted (pkg.err) and joined with OR. Each handler's statements run
    // until the next WHEN or END.
    while (acceptKw("WHEN")) {
      Handler h;
      do {
        const Token& t = peek();
        if (t.kind != Tok::Ident) plsFail(t);
        std::string n = next().text;
        while (acceptOp(".")) n += "." + next().text;
        h.names.push_back(n);
      } while (acceptKw("OR"));
      if (!acceptKw("THEN")) plsFail(peek());
      h.body = parseStmtList({"WHEN", "END"});
      b->handlers.push_back(std::move(h));
    }
  }
  if (!acceptKw("END")) plsFail(peek());
  parseEndName();
  return b;
}

// Reads declarations until BEGIN, END or the End token. Subprograms are accepted only when subs is
// given, so none can nest inside a subprogram.
void Parser::parseDecls(std::vector<PlDecl>& decls, std::vector<Subprogram>* subs) {
  while (!isKw("BEGIN") && !isKw("END") && !atEnd()) {
    if (subs && (isKw("PROCEDURE") || isKw("FUNCTION"))) {
      Subprogram sp = parseSubprogramHead();
      // A heading that ends in ";" is a forward declaration and is stored with no body.
      if (acceptOp(";")) {
        subs->push_back(std::move(sp));
        continue;
      }
      if (!acceptKw("IS") && !acceptKw("AS")) plsFail(peek());
      // The declarations are read into a temporary block, then moved into the block parseBlockBody
      // returns, which starts at BEGIN.
      sp.body = std::make_unique<PlBlock>();
      parseDecls(sp.body->decls, nullptr);
      auto body = parseBlockBody(false);
      body->decls = std::move(sp.body->decls);
      sp.body = std::move(body);
      if (!acceptOp(";")) plsFail(peek());
      subs->push_back(std::move(sp));
      continue;
    }
    if (acceptKw("PRAGMA")) {
      while (!isOp(";") && !atEnd()) next();
      if (!acceptOp(";")) plsFail(peek());
      continue;
    }
    PlDecl d;
    const Token& t = peek();
    d.line = t.line;
    d.col = t.col;
    // The INDEX BY key type is parsed and dropped, leaving only the indexBy flag.
    if (acceptKw("TYPE")) {
      d.isTypeDecl = true;
      d.name = parseName();
      if (!acceptKw("IS")) plsFail(peek());
      if (acceptKw("TABLE")) {
        if (!acceptKw("OF")) plsFail(peek());
      } else if (acceptKw("VARRAY") || (acceptKw("VARYING") && acceptKw("ARRAY"))) {
        d.isVarray = true;
        if (!acceptOp("(")) plsFail(peek());
        if (peek().kind != Tok::Number) plsFail(peek());
        d.varrayLimit = std::atoi(next().text.c_str());
        if (!acceptOp(")")) plsFail(peek());
        if (!acceptKw("OF")) plsFail(peek());
      } else {
        plsFail(peek());
      }
      d.type = parseType(true);
      if (acceptKw("INDEX")) {
        if (!acceptKw("BY")) plsFail(peek());
        parseType(true);
        d.indexBy = true;
      }
      if (!acceptOp(";")) plsFail(peek());
      decls.push_back(std::move(d));
      continue;
    }
    if (t.kind != Tok::Ident && t.kind != Tok::QIdent) plsFail(t);
    if (t.kind == Tok::Ident && IsPlsReserved(t.text)) plsFail(t);
    d.name = Name{t.text, t.kind == Tok::QIdent, t.offset, t.line, t.col};
    next();
    // "name EXCEPTION;" declares a user exception.
    if (acceptKw("EXCEPTION")) {
      d.isException = true;
      if (!acceptOp(";")) plsFail(peek());
      decls.push_back(std::move(d));
      continue;
    }
    // A variable has the form: name, optional CONSTANT, type, optional NOT NULL, optional := or
    // DEFAULT expression, then ";".
    if (acceptKw("CONSTANT")) d.constant = true;
    d.type = parseType(true);
    if (isKw("NOT") && isKw("NULL", 1)) {
      next();
      next();
      d.notNull = true;
    }
    if (acceptOp(":=") || acceptKw("DEFAULT")) d.init = parseExpr();
    if (!acceptOp(";")) plsFail(peek());
    decls.push_back(std::move(d));
  }
}

// Stops at any ender keyword without consuming it. Reaching the End token first is a PLS error, as
// for an unterminated block.
std::vector<PlStmtP> Parser::parseStmtList(std::initializer_list<std::string_view> enders) {
  std::vector<PlStmtP> out;
  for (;;) {
    for (std::string_view e : enders)
      if (isKw(e)) return out;
    if (atEnd()) plsFail(peek());
    out.push_back(parseStmt());
  }
}

PlStmtP Parser::parseStmt() {
  auto s = std::make_unique<PlStmt>();
  // Each label overwrites the previous one, so only the last label before the statement is kept.
  while (isOp("<") && isOp("<", 1)) {  // <<label>>
    next();
    next();
    s->label = next().text;
    if (!acceptOp(">") || !acceptOp(">")) plsFail(peek());
  }
  const Token& st = peek();
  s->offset = st.offset;
  s->line = st.line;
  s->col = st.col;
  auto semi = [&] {
    if (!acceptOp(";")) plsFail(peek());
  };
  // next() consumes the END that parseStmtList stopped at; an optional label may follow END LOOP.
  auto loopBody = [&] {
    if (!acceptKw("LOOP")) plsFail(peek());
    s->body = parseStmtList({"END"});
    next();
    if (!acceptKw("LOOP")) plsFail(peek());
    parseEndName();
    semi();
  };
  if (acceptKw("NULL")) {
    s->kind = PlStmt::Null;
    semi();
  } else if (acceptKw("IF")) {
    // conds[i] guards branches[i], and an ELSE adds one more branch than there are conditions.
    s->kind = PlStmt::If;
    s->conds.push_back(parseExpr());
    if (!acceptKw("THEN")) plsFail(peek());
    s->branches.push_back(parseStmtList({"ELSIF", "ELSE", "END"}));
    while (acceptKw("ELSIF")) {
      s->conds.push_back(parseExpr());
      if (!acceptKw("THEN")) plsFail(peek());
      s->branches.push_back(parseStmtList({"ELSIF", "ELSE", "END"}));
    }
    if (acceptKw("ELSE")) s->branches.push_back(parseStmtList({"END"}));
    if (!acceptKw("END") || !acceptKw("IF")) plsFail(peek());
    semi();
  } else if (isKw("FOR") || isKw("FORALL")) {
    bool forall = next().text == "FORALL";
    s->var = parseName();
    if (!acceptKw("IN")) plsFail(peek());
    if (!forall && isOp("(") && (isKw("SELECT", 1) || isKw("WITH", 1))) {
      s->kind = PlStmt::ForQuery;
      next();
      s->sql = parseDml(true);
      if (!acceptOp(")")) plsFail(peek());
      loopBody();
    } else {
      s->kind = forall ? PlStmt::Forall : PlStmt::ForRange;
      if (!forall) s->reverse = acceptKw("REVERSE");
      s->lo = parseAdd();
      if (!acceptOp("..")) plsFail(peek());
      s->hi = parseAdd();
      if (forall) {
        if (acceptKw("SAVE")) {
          if (!acceptKw("EXCEPTIONS")) plsFail(peek());
        }
        if (!isKw("INSERT") && !isKw("UPDATE") && !isKw("DELETE")) plsFail(peek());
        s->sql = parseDml(true);
        semi();
      } else {
        loopBody();
      }
    }
  } else if (acceptKw("WHILE")) {
    s->kind = PlStmt::While;
    s->expr = parseExpr();
    loopBody();
  } else if (isKw("LOOP")) {
    s->kind = PlStmt::Loop;
    loopBody();
  } else if (acceptKw("EXIT")) {
    s->kind = PlStmt::Exit;
    // An optional label may follow EXIT, then WHEN with its condition.
    if (peek().kind == Tok::Ident && !isKw("WHEN")) next();
    if (acceptKw("WHEN")) s->expr = parseExpr();
    semi();
  } else if (isKw("SELECT") || isKw("INSERT") || isKw("UPDATE") || isKw("DELETE") || isKw("WITH")) {
    s->kind = PlStmt::Sql;
    s->sql = parseDml(true);
    semi();
  } else if (acceptKw("COMMIT")) {
    s->kind = PlStmt::Commit;
    acceptKw("WORK");
    semi();
  } else if (acceptKw("ROLLBACK")) {
    s->kind = PlStmt::Rollback;
    acceptKw("WORK");
    semi();
  } else if (acceptKw("RAISE")) {
    s->kind = PlStmt::Raise;
    // RAISE takes a name through parsePrimary; a bare RAISE leaves expr empty.
    if (!isOp(";")) s->expr = parsePrimary();
    semi();
  } else if (acceptKw("RETURN")) {
    s->kind = PlStmt::Return;
    if (!isOp(";")) s->expr = parseExpr();
    semi();
  } else if (isKw("BEGIN") || isKw("DECLARE")) {
    s->kind = PlStmt::Block;
    s->block = parseBlockBody(true);
    semi();
  } else if (isKw("EXECUTE") && isKw("IMMEDIATE", 1)) {
    next();
    next();
    s->kind = PlStmt::Execute;
    s->expr = parseExpr();
    semi();
  } else {
    // Anything else starts with a name or bind, parsed as a primary so it can be x, rec.f, t(i) or
    // :b. With ":=" it is an assignment; otherwise it is a call, which must be a Ref or Call node.
    const Token& t = peek();
    if (t.kind != Tok::Ident && t.kind != Tok::QIdent && t.kind != Tok::Bind) plsFail(t);
    if (t.kind == Tok::Ident && IsPlsReserved(t.text)) plsFail(t);
    ExprP target = parsePrimary();
    if (acceptOp(":=")) {
      s->kind = PlStmt::Assign;
      s->target = std::move(target);
      s->expr = parseExpr();
    } else {
      if (target->kind != Expr::Ref && target->kind != Expr::Call) plsFail(peek());
      s->kind = PlStmt::Call;
      s->target = std::move(target);
    }
    semi();
  }
  return s;
}

// Expects the cursor on PROCEDURE or FUNCTION. A schema-qualified name keeps only its last part.
Subprogram Parser::parseSubprogramHead() {
  Subprogram sp;
  const Token& kw = next();
  sp.isFunction = kw.text == "FUNCTION";
  sp.line = kw.line;
  sp.col = kw.col;
  const Token& n = peek();
  if (n.kind != Tok::Ident && n.kind != Tok::QIdent) plsFail(n);
  sp.name = Name{n.text, n.kind == Tok::QIdent, n.offset, n.line, n.col};
  next();
  if (acceptOp(".")) {  // schema-qualified unit name
    const Token& n2 = next();
    sp.name = Name{n2.text, n2.kind == Tok::QIdent, n2.offset, n2.line, n2.col};
  }
  if (acceptOp("(")) {
    do {
      ParamDecl p;
      const Token& pt = peek();
      if (pt.kind != Tok::Ident && pt.kind != Tok::QIdent) plsFail(pt);
      if (pt.kind == Tok::Ident && IsPlsReserved(pt.text)) plsFail(pt);
      p.name = Name{pt.text, pt.kind == Tok::QIdent, pt.offset, pt.line, pt.col};
      next();
      // mode 0 is IN, which is also used when no mode is written, 1 is OUT and 2 is IN OUT; NOCOPY
      // is accepted and ignored.
      if (acceptKw("IN")) {
        p.mode = acceptKw("OUT") ? 2 : 0;
      } else if (acceptKw("OUT")) {
        p.mode = 1;
      }
      acceptKw("NOCOPY");
      p.type = parseType(true);
      if (acceptOp(":=") || acceptKw("DEFAULT")) p.def = parseExpr();
      sp.params.push_back(std::move(p));
    } while (acceptOp(","));
    if (!acceptOp(")")) plsFail(peek());
  }
  if (sp.isFunction) {
    if (!acceptKw("RETURN")) plsFail(peek());
    sp.ret = parseType(true);
  }
  return sp;
}

// Sets PL/SQL mode, then expects heading, IS or AS, declarations and a block. The block must end
// with ";" and may be followed by "/".
Subprogram Parser::parseSubprogramUnit() {
  plsql_ = true;
  Subprogram sp = parseSubprogramHead();
  if (!acceptKw("IS") && !acceptKw("AS")) plsFail(peek());
  std::vector<PlDecl> decls;
  parseDecls(decls, nullptr);
  sp.body = parseBlockBody(false);
  sp.body->decls = std::move(decls);
  if (!acceptOp(";")) plsFail(peek());
  acceptOp("/");
  if (!atEnd()) plsFail(peek());
  return sp;
}

// The cursor must be on PACKAGE: the keyword and the name token are consumed without checks. Any
// subprogram with a body fails, since the specification only declares.
void Parser::parsePackageSpec(Name& name, std::vector<Subprogram>& subs,
                              std::vector<PlDecl>& decls) {
  plsql_ = true;
  next();  // PACKAGE
  const Token& n = next();
  name = Name{n.text, n.kind == Tok::QIdent, n.offset, n.line, n.col};
  if (acceptOp(".")) {
    const Token& n2 = next();
    name = Name{n2.text, n2.kind == Tok::QIdent, n2.offset, n2.line, n2.col};
  }
  if (!acceptKw("IS") && !acceptKw("AS")) plsFail(peek());
  parseDecls(decls, &subs);
  for (const Subprogram& s : subs)
    if (s.body) plsFail(peek());
  if (!acceptKw("END")) plsFail(peek());
  parseEndName();
  if (!acceptOp(";")) plsFail(peek());
  acceptOp("/");
  if (!atEnd()) plsFail(peek());
}

// The cursor must be on PACKAGE BODY. An initialization section after BEGIN is parsed and its
// statements discarded.
void Parser::parsePackageBody(Name& name, std::vector<Subprogram>& subs,
                              std::vector<PlDecl>& decls) {
  plsql_ = true;
  next();  // PACKAGE
  next();  // BODY
  const Token& n = next();
  name = Name{n.text, n.kind == Tok::QIdent, n.offset, n.line, n.col};
  if (acceptOp(".")) {
    const Token& n2 = next();
    name = Name{n2.text, n2.kind == Tok::QIdent, n2.offset, n2.line, n2.col};
  }
  if (!acceptKw("IS") && !acceptKw("AS")) plsFail(peek());
  parseDecls(decls, &subs);
  if (acceptKw("BEGIN")) parseStmtList({"END"});
  if (!acceptKw("END")) plsFail(peek());
  parseEndName();
  if (!acceptOp(";")) plsFail(peek());
  acceptOp("/");
  if (!atEnd()) plsFail(peek());
}

}  // namespace ociemu
