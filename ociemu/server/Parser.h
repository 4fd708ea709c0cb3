// Tokenizer and parser for the Oracle SQL and PL/SQL the engine runs. The
// parser builds a small syntax tree; names are normalised here (unquoted names
// upper-cased, quoted names kept), '' literals become NULL, and syntax errors
// are OraErrors in the ORA-009xx range carrying the offset of the bad token.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ociemu/server/Server.h"

namespace ociemu {

enum class Tok { End, Ident, QIdent, String, Number, Bind, Op };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // Ident: upper case; QIdent: exact; String: unescaped; Bind: name
  int offset = 0;    // byte offset in the statement text
  int line = 1, col = 1;
  int end = 0;  // offset just past the token
};

// Splits a statement into tokens. Line breaks are LF, CR LF or a lone CR.
std::vector<Token> Tokenize(std::string_view sql);

struct Name {
  std::string s;
  bool quoted = false;
  int offset = 0;
  int line = 1, col = 1;
};

struct Select;
struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct TypeSpec {
  std::string
      base;  // VARCHAR2, NUMBER, DATE, CHAR, INTEGER, FLOAT, RAW, BOOLEAN, ... or "" for named
  bool hasLen = false;
  int len = 0;
  bool charSem = false;
  bool hasPrec = false, hasScale = false;
  int prec = 0, scale = 0;
  std::vector<Name> named;  // named type, or the reference of %TYPE / %ROWTYPE
  bool pctType = false, pctRowtype = false;
  int offset = 0, line = 1, col = 1;
};

struct Expr {
  enum Kind {
    Lit,
    Ref,
    Bind,
    Unary,
    Binary,
    Call,
    Star,
    Case,
    IsNull,
    Between,
    InList,
    Like,
    Exists,
    SubQuery,
    InSelect,
    BoolLit
  };
  Kind kind = Lit;
  Value lit;                // Lit
  bool boolVal = false;     // BoolLit
  std::vector<Name> names;  // Ref and Call: dotted name parts
  int bindIndex = 0;        // Bind: placeholder number
  std::string op;           // Unary / Binary operator (upper case: AND, OR, NOT, ||, =, ...)
  std::vector<ExprP> args;  // operands / arguments
  std::vector<std::string> argNames;  // Call: named notation (empty strings for positional)
  bool distinct = false;              // Call: COUNT(DISTINCT x)
  bool negated = false;               // IS NOT NULL, NOT BETWEEN, NOT IN, NOT LIKE
  bool hasCaseOperand = false, hasElse = false;
  std::unique_ptr<Select> sub;
  int offset = 0, end = 0, line = 1, col = 1;
  std::string text;  // source text (for column names of select items)
};

struct SelItem {
  ExprP e;
  std::string alias;
  bool hasAlias = false;
  bool star = false;           // * or q.*
  std::vector<Name> starQual;  // q of q.*
};

struct FromItem {
  std::vector<Name> table;
  std::unique_ptr<Select> sub;
  std::string alias;
  bool hasAlias = false;
  int offset = 0, line = 1, col = 1;
};

struct OrderItem {
  ExprP e;
  bool desc = false;
  int nulls = 0;  // 0 default, 1 first, 2 last
};

struct Select {
  bool distinct = false;
  std::vector<SelItem> items;
  std::vector<ExprP> into;  // PL/SQL SELECT ... INTO targets
  bool bulkCollect = false;
  std::vector<FromItem> from;
  ExprP where;
  std::vector<ExprP> groupBy;
  ExprP having;
  std::vector<OrderItem> orderBy;
  std::string setOp;  // UNION, UNION ALL, MINUS, INTERSECT joining `next`
  std::unique_ptr<Select> next;
  int offset = 0;
};

struct Insert {
  FromItem table;
  bool hasCols = false;
  std::vector<Name> cols;
  std::vector<ExprP> values;
  std::unique_ptr<Select> select;
};

struct Update {
  FromItem table;
  std::vector<Name> setCols;
  std::vector<ExprP> setValues;
  ExprP where;
};

struct Delete {
  FromItem table;
  ExprP where;
};

// One SQL data statement.
struct SqlStmt {
  enum Kind { kSelect, kInsert, kUpdate, kDelete } kind = kSelect;
  std::unique_ptr<Select> select;
  std::unique_ptr<Insert> insert;
  std::unique_ptr<Update> update;
  std::unique_ptr<Delete> del;
  int offset = 0, end = 0, line = 1, col = 1;
};

// ---- PL/SQL ----

struct PlStmt;
using PlStmtP = std::unique_ptr<PlStmt>;
struct PlBlock;

struct PlDecl {
  Name name;
  TypeSpec type;
  bool constant = false, notNull = false, isException = false;
  // Local collection type: TYPE t IS TABLE OF ... / VARRAY(n) OF ...
  bool isTypeDecl = false, isVarray = false, indexBy = false;
  int varrayLimit = 0;
  ExprP init;
  int line = 1, col = 1;
};

struct Handler {
  std::vector<std::string> names;  // OTHERS, NO_DATA_FOUND, ...
  std::vector<PlStmtP> body;
};

struct PlBlock {
  std::vector<PlDecl> decls;
  std::vector<PlStmtP> body;
  std::vector<Handler> handlers;
  int line = 1, col = 1;
};

struct PlStmt {
  enum Kind {
    Null,
    Assign,
    If,
    ForRange,
    ForQuery,
    While,
    Loop,
    Exit,
    Call,
    Sql,
    Forall,
    Commit,
    Rollback,
    Raise,
    Return,
    Block,
    Execute
  };
  Kind kind = Null;
  int offset = 0, line = 1, col = 1;
  ExprP target;              // Assign target; Call: the call expression
  ExprP expr;                // Assign value, Exit WHEN, Return value, Raise, While cond
  std::vector<ExprP> conds;  // If: conditions of IF / ELSIF
  std::vector<std::vector<PlStmtP>> branches;  // If: one per cond, plus ELSE when present
  Name var;                                    // loop variable
  bool reverse = false;
  ExprP lo, hi;
  std::vector<PlStmtP> body;       // loop body
  std::unique_ptr<SqlStmt> sql;    // Sql, ForQuery, Forall
  std::unique_ptr<PlBlock> block;  // Block
  std::string label;
};

struct ParamDecl {
  Name name;
  int mode = 0;  // 0 IN, 1 OUT, 2 IN OUT
  TypeSpec type;
  ExprP def;
};

struct Subprogram {
  Name name;
  bool isFunction = false;
  std::vector<ParamDecl> params;
  TypeSpec ret;
  std::unique_ptr<PlBlock> body;  // null for a declaration in a package declaration
  int line = 1, col = 1;
};

// ---- DDL and session statements ----

struct ColumnDef {
  Name name;
  TypeSpec type;
  std::string defaultText;  // DEFAULT expression as written, empty when none
  bool notNull = false;
};

struct Command {
  enum Kind {
    CreateTable,
    DropTable,
    CreateType,
    DropType,
    CreateUnit,
    DropUnit,
    CreateSynonym,
    DropSynonym,
    AlterSession,
    Commit,
    Rollback,
    Truncate,
    CreateView,
    DropView
  };
  Kind kind = CreateTable;
  bool orReplace = false, force = false, isPublic = false, purge = false;
  std::vector<Name> name;  // object name (optionally schema-qualified)
  int nameOffset = 0;
  // CreateTable
  std::vector<ColumnDef> columns;
  // CreateType
  bool isVarray = false;
  int varrayLimit = 0;
  TypeSpec elem;
  bool isObjectType = false;
  // CreateUnit / DropUnit: PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY, TYPE BODY
  std::string unitKind;
  std::string source;  // stored source, starting at the unit keyword
  int sourceLine = 1;  // line of the unit keyword in the statement
  // CreateSynonym
  std::vector<Name> target;
  // AlterSession
  std::string param, value;
  // CreateView: the query text
  std::string viewText;
};

// What a statement text is, without parsing it fully.
StmtType ClassifyStatement(std::string_view sql);

class Parser {
 public:
  explicit Parser(std::string_view sql);
  // Whole-statement entry points.
  std::unique_ptr<SqlStmt> parseSqlStatement();  // SELECT / INSERT / UPDATE / DELETE
  Command parseCommand();                        // DDL, ALTER SESSION, COMMIT, ...
  std::unique_ptr<PlBlock> parseAnonymousBlock();
  // Stored units: the text starts at PROCEDURE / FUNCTION / PACKAGE [BODY].
  Subprogram parseSubprogramUnit();
  void parsePackageSpec(Name& name, std::vector<Subprogram>& subs, std::vector<PlDecl>& decls);
  void parsePackageBody(Name& name, std::vector<Subprogram>& subs, std::vector<PlDecl>& decls);

  const std::vector<Token>& tokens() const { return toks_; }
  const std::vector<std::string>& placeholders() const { return binds_; }

  // Public for the dictionary-column default parser.
  ExprP parseExpr();
  bool atEnd() const { return peek().kind == Tok::End; }

 private:
  friend struct ParserAccess;
  const Token& peek(int k = 0) const;
  const Token& next();
  bool isKw(std::string_view kw, int k = 0) const;
  bool acceptKw(std::string_view kw);
  void expectKw(std::string_view kw, int code = 0);
  bool isOp(std::string_view op, int k = 0) const;
  bool acceptOp(std::string_view op);
  void expectOp(std::string_view op, int code = 0);
  [[noreturn]] void fail(int code, const Token& t) const;
  [[noreturn]] void plsFail(const Token& t) const;
  Name parseName(int code = 904);
  std::vector<Name> parseDotted(int code = 904);
  TypeSpec parseType(bool plsql);
  std::unique_ptr<Select> parseSelect(bool plsql);
  std::unique_ptr<Select> parseSelectCore(bool plsql);
  FromItem parseFromItem(bool allowAlias);
  std::unique_ptr<SqlStmt> parseDml(bool plsql);
  ExprP parseOr();
  ExprP parseAnd();
  ExprP parseNot();
  ExprP parseCmp();
  ExprP parseAdd();
  ExprP parseMul();
  ExprP parseUnary();
  ExprP parsePrimary();
  ExprP finish(ExprP e, const Token& start);
  // PL/SQL
  std::unique_ptr<PlBlock> parseBlockBody(bool withDeclare);
  void parseDecls(std::vector<PlDecl>& decls, std::vector<Subprogram>* subs);
  std::vector<PlStmtP> parseStmtList(std::initializer_list<std::string_view> enders);
  PlStmtP parseStmt();
  Subprogram parseSubprogramHead();
  void parseEndName();
  int bindFor(const std::string& name);

  std::string sql_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  std::vector<std::string> binds_;
  bool plsql_ = false;
};

// Reserved words that cannot be unquoted identifiers in SQL.
bool IsReservedWord(std::string_view upper);

}  // namespace ociemu
