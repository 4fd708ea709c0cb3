// The engine's server side: databases on SQLite, sessions, SQL and PL/SQL as an
// Oracle server runs them, and the data dictionary. The OCI entry points
// (ociemu/oci) translate client buffers to and from these values and call in here;
// nothing in this header knows about OCI handles or external data formats.
//
// Changes since the first draft of this boundary:
//  * OraError texts carry no trailing line feed; OCIErrorGet may add one.
//  * Statement::execute takes no `outKinds`: OUT values come back as Values of
//    the kind the PL/SQL variable or expression has (Integer/Real for numbers,
//    Text, Date, Collection for collection binds).
//  * ArgumentInfo::type.dataType is 122 for a nested table argument and 123 for
//    a VARRAY argument (typeSchema/typeName name the type), 252 for BOOLEAN.
//  * A Session is used by one thread at a time; different sessions may run on
//    different threads and in different processes on the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ociemu {

// An Oracle error as the server reports it. `code` is the positive ORA number;
// `text` is the whole message as OCIErrorGet returns it, starting with
// "ORA-NNNNN: " and possibly holding further lines (ORA-06512 stack lines).
struct OraError : std::runtime_error {
  OraError(int code, std::string text, int offset = 0)
      : std::runtime_error(text), code(code), text(std::move(text)), offset(offset) {}
  int code;
  std::string text;
  int offset;  // parse error offset in the statement text, 0 when none
};

// Builds an OraError with the standard "ORA-%05d: " prefix.
OraError MakeError(int code, std::string_view message, int offset = 0);

// Calendar date and time of an Oracle DATE (no fractions, year 1..9999; negative
// years are BC).
struct DateTime {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct CollectionValue;

// One SQL or PL/SQL value.
struct Value {
  // A NUMBER is an Integer when it is integral and fits 64 bits, a Real when it
  // has at most 15 significant digits (the double holds exactly those digits),
  // and a Decimal otherwise: `s` then holds its canonical text "[-]digits[.digits]"
  // (no exponent, no leading or trailing zeros, "0." before a pure fraction), up
  // to 40 significant digits. MakeNumber (Number.h) picks the kind.
  enum class Kind { Null, Integer, Real, Text, Date, Raw, Collection, Decimal };
  Kind kind = Kind::Null;
  std::int64_t i = 0;                     // Integer
  double d = 0;                           // Real
  std::string s;                          // Text (UTF-8), Raw bytes or Decimal text
  DateTime dt;                            // Date
  std::shared_ptr<CollectionValue> coll;  // Collection

  static Value Null() { return {}; }
  static Value Int(std::int64_t v) {
    Value x;
    x.kind = Kind::Integer;
    x.i = v;
    return x;
  }
  static Value Real(double v) {
    Value x;
    x.kind = Kind::Real;
    x.d = v;
    return x;
  }
  static Value Text(std::string v) {
    Value x;
    x.kind = Kind::Text;
    x.s = std::move(v);
    return x;
  }
  static Value Dec(std::string canonical) {
    Value x;
    x.kind = Kind::Decimal;
    x.s = std::move(canonical);
    return x;
  }
  static Value Bytes(std::string v) {
    Value x;
    x.kind = Kind::Raw;
    x.s = std::move(v);
    return x;
  }
  static Value Date(DateTime v) {
    Value x;
    x.kind = Kind::Date;
    x.dt = v;
    return x;
  }
  bool isNull() const { return kind == Kind::Null; }
};

// A collection instance (nested table or varray) of a named schema type.
struct CollectionValue {
  std::string schema;    // owner of the type, upper case
  std::string typeName;  // type name as stored (upper case unless created quoted)
  std::vector<Value> items;
};

// Oracle's column/argument data type codes as describe reports them
// (1 VARCHAR2, 2 NUMBER, 12 DATE, 23 RAW, 96 CHAR, 108 named type, ...).
struct TypeRef {
  int dataType = 1;    // describe code
  int size = 0;        // byte length (VARCHAR2/CHAR/RAW), 22 NUMBER, 7 DATE
  int charLength = 0;  // length in characters for CHAR semantics, else 0
  bool charSemantics = false;
  int precision = 0;       // NUMBER precision, 0 when not given (126 for FLOAT)
  int scale = 0;           // NUMBER scale (-127 when not given for FLOAT/NUMBER)
  std::string typeSchema;  // for named types (dataType 108)
  std::string typeName;
};

// One select-list column after execute or describe-only execute.
struct ColumnInfo {
  std::string name;  // as Oracle reports it (upper case unless quoted/alias)
  TypeRef type;
  bool nullable = true;
};

// A schema-level collection type (TABLE OF / VARRAY(n) OF a scalar).
struct CollectionTypeInfo {
  std::string schema;
  std::string name;
  bool isVarray = false;
  int maxElements = 0;  // VARRAY limit, 0 for nested tables
  TypeRef element;
  std::uint32_t version = 0;  // changes whenever the type is replaced
};

// One argument of a stored procedure or function, as describe reports it.
struct ArgumentInfo {
  std::string name;  // empty for a function's return value
  int position = 0;  // 0 = return value, 1.. arguments
  int mode = 0;      // 0 IN, 1 OUT, 2 IN OUT (OCI_TYPEPARAM_*)
  TypeRef type;
  bool hasDefault = false;
};

struct SubprogramInfo {
  std::string name;
  bool isFunction = false;
  int overload = 0;                     // 0 for standalone, 1.. within a package
  std::vector<ArgumentInfo> arguments;  // return value first for functions
};

// What OCIDescribeAny learns about a schema object.
struct ObjectInfo {
  enum class Kind { Procedure, Function, Package, Type, Synonym, Table, View };
  Kind kind = Kind::Procedure;
  std::string schema;
  std::string name;
  bool valid = true;
  std::vector<SubprogramInfo> subprograms;             // procedure/function: one; package: all
  std::optional<CollectionTypeInfo> collection;        // for collection types
  std::string synonymTargetSchema, synonymTargetName;  // for synonyms
  std::vector<ColumnInfo> columns;                     // for tables and views
};

// Statement classification known right after prepare (OCI_STMT_* numbers).
enum StmtType {
  kStmtUnknown = 0,
  kStmtSelect = 1,
  kStmtUpdate = 2,
  kStmtDelete = 3,
  kStmtInsert = 4,
  kStmtCreate = 5,
  kStmtDrop = 6,
  kStmtAlter = 7,
  kStmtBegin = 8,
  kStmtDeclare = 9,
  kStmtCall = 10,
  kStmtMerge = 16,
  kStmtRollback = 17,
  kStmtCommit = 21
};

// Result of one execution of a non-query statement or block.
struct ExecResult {
  std::uint64_t rowCount = 0;  // rows processed by DML
  int sqlFunctionCode = 0;     // OCI_ATTR_SQLFNCODE
  // Set when the statement succeeded with a warning, such as ORA-24344 for a
  // stored unit that compiled with errors.
  std::optional<OraError> warning;
  // ROWID of the row a single-row INSERT made (OCI_ATTR_ROWID), else empty.
  std::string rowId;
};

class Session;

// A prepared statement. Placeholders are numbered in order of first appearance;
// a name that appears twice is one placeholder.
class Statement {
 public:
  virtual ~Statement() = default;
  virtual StmtType type() const = 0;
  // Placeholder names, upper case, without the colon (":1" gives "1").
  virtual const std::vector<std::string>& placeholders() const = 0;

  // Runs the statement once. `binds` holds one value per placeholder; for
  // PL/SQL blocks, OUT and IN OUT values are written back into `binds`.
  // A failing statement changes nothing and throws OraError.
  virtual ExecResult execute(std::vector<Value>& binds) = 0;

  // Queries: columns of the select list (valid after execute, or after
  // describe() for a describe-only execute) and fetching one row at a time.
  virtual std::vector<ColumnInfo> describe(const std::vector<Value>& binds) = 0;
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  virtual bool fetch(std::vector<Value>& row) = 0;  // false at end of data
};

// A logged-on user of one database. Each session has its own transaction.
class Session {
 public:
  virtual ~Session() = default;  // rolls back what is not committed

  // `server` names the database: a path when it contains "/" or ends in ".db",
  // otherwise an alias inside the data directory. The first logon creates the
  // database with this user and password; later logons check them (ORA-01017).
  // A new user on an existing database is created on first logon as well.
  static std::unique_ptr<Session> Logon(const std::string& server, const std::string& user,
                                        const std::string& password);

  virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual const std::string& user() const = 0;    // schema name, upper case
  virtual std::string versionBanner() const = 0;  // OCIServerVersion text

  // Describes a schema object by name ("NAME", "SCHEMA.NAME", "PKG.SUB" is not
  // accepted here; quoted parts keep their case). Throws ORA-04043 when absent.
  virtual ObjectInfo describeObject(std::string_view name) = 0;
  // A collection type by schema and name; throws ORA-04043 when absent.
  virtual CollectionTypeInfo collectionType(const std::string& schema, const std::string& name) = 0;

  // Loses the connection (fault injection of ORA-03113 and the like): rolls back
  // and makes every later call throw ORA-03114.
  virtual void markLost() = 0;
  virtual bool lost() const = 0;
};

}  // namespace ociemu
