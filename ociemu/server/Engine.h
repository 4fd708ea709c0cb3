// Internals shared by the engine's modules: the catalog kept in the database
// file, static types of expressions, the SQL-to-SQLite translator and the
// session implementation that the PL/SQL interpreter runs inside.
//
// Storage layout of one database file:
//   * every table of schema S named T is the SQLite table "S.T" with the same
//     column names; numbers are SQLite numbers, dates ISO texts
//     "YYYY-MM-DD HH:MM:SS";
//   * the catalog lives in tables named ora_*: ora_users, ora_objects,
//     ora_columns, ora_types, ora_source, ora_errors, ora_arguments,
//     ora_dependencies, ora_synonyms, ora_meta.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ociemu/server/Parser.h"
#include "ociemu/server/Server.h"
#include "ociemu/server/Sqlite.h"
#include "ociemu/server/Values.h"

namespace ociemu {

// Static type of an expression as the translator and interpreter see it.
enum class VT { Unknown, Number, Text, Date, Raw, Bool, Coll, Record };

struct SType {
  VT t = VT::Unknown;
  TypeRef ref;                                     // declared type where known (columns, variables)
  std::shared_ptr<const CollectionTypeInfo> coll;  // for VT::Coll
};

char TypeLetter(VT t);  // N T D R U B C
VT VtOfTypeRef(const TypeRef& r);
SType STypeOfValue(const Value& v);

struct ColumnMeta {
  std::string name;
  TypeRef type;
  bool nullable = true;
  std::string defaultText;
};

struct TableMeta {
  std::string owner, name;
  std::string sqliteName;  // table or view name inside SQLite
  bool isView = false, system = false;
  std::vector<ColumnMeta> cols;
};

class SessionImpl;

// Lets SQL inside PL/SQL refer to PL/SQL variables: names that are not columns
// are offered to the resolver, which returns their type and takes them as
// parameters of the translated statement.
struct VarResolver {
  virtual ~VarResolver() = default;
  virtual bool resolve(const Expr& e, SType& type) = 0;
};

struct TranslatedSql {
  std::string sql;
  // Column check applied in C++ to a parameter that is a whole inserted or
  // updated value, instead of ora_col in the SQL.
  struct Check {
    TypeRef type;
    bool nullable = true;
    char mode = 'I';    // I insert, U update
    std::string where;  // "S"."T"."C"
  };
  struct Param {
    int bindIndex = -1;          // statement placeholder
    const Expr* expr = nullptr;  // PL/SQL expression evaluated at run time
    SType type;
    std::optional<Check> check;
  };
  std::vector<Param> params;
  std::vector<ColumnInfo> columns;  // select list
  std::vector<SType> colTypes;
  bool isQuery = false;
  int fnCode = 0;
  std::vector<std::string> tables;  // "OWNER.NAME" of referenced tables (dependencies)
};

// Translates one parsed SQL statement. `bindTypes` gives the static type of each
// placeholder of the statement. Throws OraError (ORA-00942, ORA-00904, ...).
TranslatedSql TranslateSql(SessionImpl& s, const SqlStmt& st, const std::vector<SType>& bindTypes,
                           VarResolver* vars);

// Built-in SQL and PL/SQL functions over values.
bool IsBuiltinFunction(const std::string& name);
SType BuiltinResultType(const std::string& name, const std::vector<SType>& args);
Value CallBuiltin(SessionImpl& s, const std::string& name, std::vector<Value>& args,
                  const std::vector<SType>& types);

// Converts a value to a column or variable type with Oracle's checks (length,
// precision and scale, date range). `where` names the column for ORA-12899 as
// "\"S\".\"T\".\"C\"", or is empty for a PL/SQL variable (ORA-06502).
Value CoerceToType(const Value& v, const TypeRef& t, const Nls& nls, const std::string& where);
void CoerceInPlace(Value& v, const TypeRef& t, const Nls& nls, const std::string& where);
// True when a value already has the kind and fits the limits of a type.
bool ValueFitsType(const Value& v, const TypeRef& t);

// Binds one parameter of a translated statement, applying its column check.
void BindParam(sqlite3_stmt* st, int index, const Value& v, const TranslatedSql::Param& p,
               const Nls& nls);

// Registers the engine's SQL functions on a connection.
void RegisterSqlFunctions(sqlite3* db, SessionImpl* s);

// Binds a value as an SQLite parameter in the storage form of `t`.
void BindValue(sqlite3_stmt* st, int index, const Value& v);
// Reads a result column in the form of its static type.
Value ColumnValue(sqlite3_stmt* st, int i, VT t);

class PlsqlEngine;

class SessionImpl : public Session {
 public:
  SessionImpl(DbHandle db, std::string path, std::string user);
  ~SessionImpl() override;

  std::unique_ptr<Statement> prepare(std::string_view sql) override;
  void commit() override;
  void rollback() override;
  const std::string& user() const override { return user_; }
  std::string versionBanner() const override;
  ObjectInfo describeObject(std::string_view name) override;
  CollectionTypeInfo collectionType(const std::string& schema, const std::string& name) override;
  void markLost() override;
  bool lost() const override { return lost_; }

  // ---- used by the statement, translator and interpreter ----
  sqlite3* db() const { return db_.get(); }
  Nls nls;
  bool charSemanticsDefault = false;  // NLS_LENGTH_SEMANTICS=CHAR
  void checkAlive() const;

  // Transactions: a write transaction starts at the first change and holds
  // the database's write lock until commit or rollback.
  void beginWrite();
  bool inTransaction() const { return inTxn_; }
  std::uint64_t transactionNumber() const { return txnNumber_; }
  void savepoint(const std::string& name);
  void releaseSavepoint(const std::string& name);
  void rollbackTo(const std::string& name);

  // Runs a DDL or session command (CREATE, DROP, ALTER SESSION, COMMIT, ...).
  ExecResult runCommand(const std::string& sql, Command& cmd);

  // Catalog lookups.
  std::optional<TableMeta> findTable(const std::vector<Name>& name);
  std::optional<TableMeta> loadTable(const std::string& owner, const std::string& name);
  std::string objectType(const std::string& owner, const std::string& name);
  std::shared_ptr<const CollectionTypeInfo> findCollectionType(const std::string& owner,
                                                               const std::string& name);
  // Resolves a (possibly qualified) name through the user's objects, private
  // and public synonyms. Returns owner and name, or nullopt.
  std::optional<std::pair<std::string, std::string>> resolveObject(const std::vector<Name>& name);
  std::int64_t generation();  // changes with every DDL of any session
  void bumpGeneration();
  int nextObjectId();
  void touchObject(const std::string& owner, const std::string& name, const std::string& type,
                   const std::string& status);

  PlsqlEngine& plsql();
  std::string path() const { return path_; }

  // Prepared statement cache for the interpreter (one per SQL text).
  sqlite3_stmt* cachedStatement(const std::string& sql);

 private:
  DbHandle db_;
  std::string path_, user_;
  bool lost_ = false;
  bool inTxn_ = false;
  std::uint64_t txnNumber_ = 0;
  std::unique_ptr<PlsqlEngine> plsql_;
  std::map<std::string, StmtHandle> stmtCache_;
};

// The PL/SQL side: stored units, anonymous blocks, types.
class PlsqlEngine {
 public:
  explicit PlsqlEngine(SessionImpl& s);
  ~PlsqlEngine();
  // Executes an anonymous block with binds (OUT values written back).
  void runBlock(const std::string& sql, std::vector<Value>& binds);
  // CREATE [OR REPLACE] PROCEDURE/FUNCTION/PACKAGE [BODY]; returns a warning
  // (ORA-24344) when the unit compiled with errors.
  std::optional<OraError> createUnit(const Command& cmd, const std::string& owner,
                                     const std::string& name);
  // Recompiles an invalid unit; returns true when it is valid afterwards.
  bool recompile(const std::string& owner, const std::string& name, const std::string& type);
  std::vector<SubprogramInfo> describeUnit(const std::string& owner, const std::string& name,
                                           const std::string& type);
  void forget();  // drops compiled units (after DDL)

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ociemu
