#include "loader/ServerObjects.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kMaxNameLength = 30;

// Number of characters of UTF-8 text (bytes that start a character).
int CharCount(const std::string& s) {
  return static_cast<int>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Reason a name cannot stand inside double quotes, or empty.
std::string NameFault(const std::string& name) {
  if (name.empty()) return "имя пустое";
  if (CharCount(name) > kMaxNameLength) return "имя длиннее 30 символов";
  for (unsigned char c : name) {
    if (c == '"') return "имя содержит двойную кавычку";
    if (c < 0x20 || c == 0x7F) return "имя содержит управляющий символ";
  }
  return {};
}

std::string Quoted(const std::string& name) {
  return '"' + name + '"';
}

// The collection types a load may need and the element each carries. Numbers go without
// precision (a number keeps all its decimals on the way to its column); texts as long as
// the longest VARCHAR2 column; long texts and binary data as LOBs, each element a temporary
// LOB filled by the client.
struct TCollectionKind {
  const char* Type;
  const char* Element;
};
constexpr std::array<TCollectionKind, 5> kCollectionKinds = {{
    {"tV_type", "VARCHAR2(4000)"},
    {"tN_type", "NUMBER"},
    {"tD_type", "DATE"},
    {"tC_type", "CLOB"},
    {"tB_type", "BLOB"},
}};

// The kinds some loadable field uses, each once, in kCollectionKinds order.
std::vector<TCollectionKind> UsedKinds(const std::vector<TLoadField>& fields) {
  std::vector<TCollectionKind> used;
  for (const TCollectionKind& kind : kCollectionKinds) {
    if (std::any_of(fields.begin(), fields.end(), [&](const TLoadField& f) {
          return f.Loadable() && f.CollectionType() == kind.Type;
        })) {
      used.push_back(kind);
    }
  }
  return used;
}

}  // namespace

std::string TLoadField::CollectionType() const {
  if (TypeWord == "DATE") return "tD_type";
  if (TypeWord == "NUMBER") return "tN_type";
  if (TypeWord == "CLOB") return "tC_type";
  if (TypeWord == "BLOB") return "tB_type";
  return "tV_type";
}

std::string CheckTableName(const std::string& name) {
  std::string fault = NameFault(name);
  if (fault.empty()) {
    static const std::array<const char*, 7> kOwn = {"ADDREC",  "TV_TYPE", "TN_TYPE",    "TD_TYPE",
                                                    "TC_TYPE", "TB_TYPE", kJournalTable};
    for (const char* own : kOwn) {
      if (name == own) fault = "так называются служебные объекты загрузчика";
    }
  }
  if (fault.empty()) return {};
  return "Недопустимое имя таблицы \"" + name + "\": " + fault + "!";
}

std::string CheckFieldName(const std::string& name) {
  std::string fault = NameFault(name);
  if (fault.empty()) return {};
  return "Недопустимое имя поля \"" + name + "\": " + fault + "!";
}

std::string CheckStructure(const std::string& tableName, const std::vector<TLoadField>& fields) {
  if (std::string message = CheckTableName(tableName); !message.empty()) return message;
  bool anyLoadable = false;
  for (const TLoadField& field : fields) {
    if (!field.Loadable()) continue;
    anyLoadable = true;
    if (std::string message = CheckFieldName(field.Name); !message.empty()) return message;
  }
  if (!anyLoadable) return "В структуре файла нет ни одного поля, которое можно загрузить!";
  return {};
}

std::string ExistenceQuery(const std::string& tableName) {
  // The name sits inside a string literal: a quote in it is doubled.
  std::string literal;
  for (char c : tableName) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return "select count(*) IsTable from SYS.USER_TABLES where table_name='" + literal + "'";
}

std::string CreateTableStatement(const std::string& tableName,
                                 const std::vector<TLoadField>& fields) {
  std::string sql = "CREATE TABLE  " + Quoted(tableName) + " (";
  bool first = true;
  for (const TLoadField& field : fields) {
    if (!field.Loadable()) continue;
    if (!first) sql += ",";
    first = false;
    sql += " " + Quoted(field.Name) + " " + field.TypeWord;
    if (field.TypeWord == "VARCHAR2") {
      // Text travels as UTF-8, where a Cyrillic letter takes two bytes: the length
      // counts characters.
      sql += "(" + field.Length + " CHAR)";
    } else if (field.TypeWord == "NUMBER") {
      // Float and double fields keep every digit they hold, and so does a number column
      // wider than 38 digits: no precision, no scale.
      if (field.Letter != 'F' && field.Letter != 'B' && field.Letter != 'O' &&
          !field.Length.empty()) {
        sql += "(" + field.Length + "," + field.Decimals + ")";
      }
    } else if (field.TypeWord != "DATE" && field.TypeWord != "CLOB" && field.TypeWord != "BLOB") {
      sql += "(" + field.Length + ")";
    }
    sql += " DEFAULT NULL ";
  }
  sql += " ) ";
  return sql;
}

std::string DropTableStatement(const std::string& tableName) {
  return "DROP TABLE " + Quoted(tableName) + " CASCADE CONSTRAINT";
}

std::string RowCountQuery(const std::string& tableName) {
  return "SELECT COUNT(*) AS ROWSCOUNT FROM " + Quoted(tableName);
}

TLoadObjects TLoadObjects::Fresh() {
  std::random_device random;
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::uint64_t value = (static_cast<std::uint64_t>(random()) << 32 ^ random()) ^ now ^
                              static_cast<std::uint64_t>(::getpid()) << 20;
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return TLoadObjects{text};
}

std::string TLoadObjects::TypeName(const std::string& collectionType) const {
  return collectionType + "_" + Suffix;
}

std::string TLoadObjects::ProcedureName() const {
  return "addRec_" + Suffix;
}

std::vector<std::string> TLoadObjects::TypeNames(const std::vector<TLoadField>& fields) const {
  std::vector<std::string> names;
  for (const TCollectionKind& kind : UsedKinds(fields)) names.push_back(TypeName(kind.Type));
  return names;
}

std::vector<std::string> TLoadObjects::DictionaryNames(
    const std::vector<TLoadField>& fields) const {
  std::vector<std::string> names = TypeNames(fields);
  names.push_back(ProcedureName());
  for (std::string& name : names) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return names;
}

std::vector<std::string> CollectionTypeStatements(const TLoadObjects& objects,
                                                  const std::vector<TLoadField>& fields) {
  std::vector<std::string> statements;
  for (const TCollectionKind& kind : UsedKinds(fields)) {
    // CREATE, not CREATE OR REPLACE: a name that is somehow taken fails the load instead
    // of changing another load's type.
    statements.push_back("CREATE TYPE  " + objects.TypeName(kind.Type) + " IS TABLE OF " +
                         kind.Element);
  }
  return statements;
}

std::string ProcedureStatement(const std::string& tableName, const std::vector<TLoadField>& fields,
                               const TLoadObjects& objects) {
  std::string head = "CREATE PROCEDURE " + objects.ProcedureName() + " ( \n";
  std::string columns;
  std::string values;
  std::string firstParam;
  for (const TLoadField& field : fields) {
    if (!field.Loadable()) continue;
    if (firstParam.empty()) {
      firstParam = field.ParamName();
    } else {
      columns += ",\n";
      values += ",\n";
    }
    head += field.ParamName() + " IN  " + objects.TypeName(field.CollectionType()) + ",\n";
    columns += Quoted(field.Name);
    values += field.ParamName() + "(i)";
  }
  head +=
      "p_load IN VARCHAR2,\np_last IN NUMBER,\np_nulls IN NUMBER,\np_unloaded IN NUMBER) AS "
      "BEGIN ";
  // Empty dates arrive as NULL elements, so the portion's rows are final as inserted. The
  // journal moves on in the same transaction as the rows: both are committed or neither.
  std::string body = "forall i in 1.." + firstParam + ".count insert into " + Quoted(tableName) +
                     "( \n" + columns + ") VALUES (" + values + ");  " + "UPDATE " + kJournalTable +
                     " SET LAST_RECORD = p_last, LOADED = LOADED + " + firstParam +
                     ".count, NULLED = NULLED + p_nulls, NOT_LOADED = NOT_LOADED + p_unloaded, "
                     "UPDATED = SYSDATE WHERE LOAD_ID = p_load; COMMIT; END; ";
  return head + body;
}

std::vector<std::string> DropObjectStatements(const TLoadObjects& objects,
                                              const std::vector<TLoadField>& fields) {
  std::vector<std::string> statements = {"DROP PROCEDURE " + objects.ProcedureName()};
  for (const std::string& name : objects.TypeNames(fields)) {
    statements.push_back("DROP TYPE " + name);
  }
  return statements;
}

std::string ValidObjectsQuery(const std::vector<std::string>& dictionaryNames) {
  std::string list;
  for (const std::string& name : dictionaryNames) {
    if (!list.empty()) list += ", ";
    list += "'" + name + "'";
  }
  return "select count(*) N from SYS.USER_OBJECTS where status = 'VALID' and object_name in (" +
         list + ")";
}
