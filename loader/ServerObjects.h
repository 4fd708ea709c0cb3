// Texts of the statements the loader sends: the existence query, the target table,
// its drop, the three collection types and the procedure addRec that inserts one
// portion of records. Names go into every statement in double quotes, and are
// checked first by CheckTableName/CheckFieldName, so no name can break out of its
// quotes. Pure functions: nothing here talks to a server.
#pragma once

#include <string>
#include <vector>

// One field of the structure as the statements need it.
struct TLoadField {
  int Index = 0;         // position in the window's field lists; names p_A<Index>
  std::string Name;      // column name (UTF-8)
  std::string TypeWord;  // "VARCHAR2", "NUMBER" or "DATE"
  std::string Length;    // decimal text
  std::string Decimals;  // decimal text
  char Letter = ' ';     // DBF type letter

  // Fields of the kinds the collections carry get a column and a parameter; binary ones
  // (type word "BLOB") do not.
  bool Loadable() const {
    return TypeWord == "VARCHAR2" || TypeWord == "NUMBER" || TypeWord == "DATE";
  }
  // Collection type by the type word: tV_type, tN_type or tD_type.
  std::string CollectionType() const;
  // "p_A" followed by the list index.
  std::string ParamName() const { return "p_A" + std::to_string(Index); }
};

// Empty when the name may be used, otherwise the message that refuses it.
std::string CheckTableName(const std::string& name);
std::string CheckFieldName(const std::string& name);
// Checks the table name and every loadable field name, and that at least one field
// is loadable. Empty when all is well.
std::string CheckStructure(const std::string& tableName, const std::vector<TLoadField>& fields);

// "select count(*) IsTable from user_tables where table_name='…'".
std::string ExistenceQuery(const std::string& tableName);
// CREATE TABLE with one column per loadable field, all DEFAULT NULL.
std::string CreateTableStatement(const std::string& tableName,
                                 const std::vector<TLoadField>& fields);
std::string DropTableStatement(const std::string& tableName);
// The query that counts the rows of the table, in a column named ROWSCOUNT.
std::string RowCountQuery(const std::string& tableName);
// The three collection type statements in the order tV_type, tN_type, tD_type.
std::vector<std::string> CollectionTypeStatements();
// CREATE OR REPLACE PROCEDURE addRec: one collection parameter per loadable field,
// one FORALL insert of the portion, then COMMIT.
std::string ProcedureStatement(const std::string& tableName, const std::vector<TLoadField>& fields);

// Names of the loader's own server objects; a target table may not bear them.
inline constexpr const char* kProcedureName = "addRec";
