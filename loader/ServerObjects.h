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
  std::string TypeWord;  // "VARCHAR2", "NUMBER", "DATE", "CLOB" or "BLOB"
  std::string Length;    // decimal text
  std::string Decimals;  // decimal text
  char Letter = ' ';     // DBF type letter

  // Fields of the kinds the collections carry get a column and a parameter.
  bool Loadable() const {
    return TypeWord == "VARCHAR2" || TypeWord == "NUMBER" || TypeWord == "DATE" ||
           TypeWord == "CLOB" || TypeWord == "BLOB";
  }
  // Collection type by the type word: tV_type, tN_type, tD_type, tC_type (CLOB) or tB_type
  // (BLOB).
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

// "select count(*) IsTable from SYS.USER_TABLES where table_name='…'": the view is named
// with its owner, so a user's own table called USER_TABLES cannot stand in for it.
std::string ExistenceQuery(const std::string& tableName);
// CREATE TABLE with one column per loadable field, all DEFAULT NULL.
std::string CreateTableStatement(const std::string& tableName,
                                 const std::vector<TLoadField>& fields);
std::string DropTableStatement(const std::string& tableName);
// The query that counts the rows of the table, in a column named ROWSCOUNT.
std::string RowCountQuery(const std::string& tableName);
// The server objects of one load: its collection types and its procedure carry a suffix
// of their own, so loads that run at the same time under one user never reach each
// other's objects. They are created (never replaced) at the start of the load and
// dropped at its end.
struct TLoadObjects {
  std::string Suffix;  // upper-case letters and digits

  // A new suffix, unique for practical purposes (random, time and process id).
  static TLoadObjects Fresh();
  // "tV_type_<suffix>" for the collection type tV_type, and so on.
  std::string TypeName(const std::string& collectionType) const;
  // "addRec_<suffix>".
  std::string ProcedureName() const;
  // The collection types the fields need, each once, in the order tV, tN, tD, tC, tB.
  std::vector<std::string> TypeNames(const std::vector<TLoadField>& fields) const;
  // The names as the dictionary keeps them (upper case), procedure last.
  std::vector<std::string> DictionaryNames(const std::vector<TLoadField>& fields) const;
};

// The CREATE TYPE statements of a load's collection types (TypeNames order).
std::vector<std::string> CollectionTypeStatements(const TLoadObjects& objects,
                                                  const std::vector<TLoadField>& fields);
// CREATE PROCEDURE addRec_<suffix>: one collection parameter per loadable field, then
// p_load (the journal entry), p_last (the file number of the portion's last record), p_nulls
// (values of the portion stored as NULL because they did not convert) and p_unloaded (values
// of the portion the file holds that no column took). One FORALL
// insert of the portion, the journal entry moved on in the same transaction, COMMIT.
std::string ProcedureStatement(const std::string& tableName, const std::vector<TLoadField>& fields,
                               const TLoadObjects& objects);
// DROP statements for the procedure, then the types.
std::vector<std::string> DropObjectStatements(const TLoadObjects& objects,
                                              const std::vector<TLoadField>& fields);
// "select count(*) N from SYS.USER_OBJECTS where status = 'VALID' and object_name in (…)".
std::string ValidObjectsQuery(const std::vector<std::string>& dictionaryNames);

// The load journal table (one row per load); a target table may not bear its name.
inline constexpr const char* kJournalTable = "MIROTAB_LOAD_JOURNAL";
