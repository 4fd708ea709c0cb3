#include "loader/ServerObjects.h"

#include <algorithm>
#include <array>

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

}  // namespace

std::string TLoadField::CollectionType() const {
  if (TypeWord == "DATE") return "tD_type";
  if (TypeWord == "NUMBER") return "tN_type";
  return "tV_type";
}

std::string CheckTableName(const std::string& name) {
  std::string fault = NameFault(name);
  if (fault.empty()) {
    static const std::array<const char*, 4> kOwn = {"ADDREC", "TV_TYPE", "TN_TYPE", "TD_TYPE"};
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
  return "select count(*) IsTable from user_tables where table_name='" + literal + "'";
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
    } else if (field.TypeWord != "DATE") {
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

std::vector<std::string> CollectionTypeStatements() {
  return {
      // As long as the longest VARCHAR2 column.
      "CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(4000)",
      // No precision: a number keeps all its decimals on the way to its column.
      "CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER",
      "CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE",
  };
}

std::string ProcedureStatement(const std::string& tableName,
                               const std::vector<TLoadField>& fields) {
  std::string head = "CREATE OR REPLACE PROCEDURE addRec ( \n";
  std::string columns;
  std::string values;
  std::string firstParam;
  for (const TLoadField& field : fields) {
    if (!field.Loadable()) continue;
    if (firstParam.empty()) {
      firstParam = field.ParamName();
    } else {
      head += ",\n";
      columns += ",\n";
      values += ",\n";
    }
    head += field.ParamName() + " IN  " + field.CollectionType();
    columns += Quoted(field.Name);
    values += field.ParamName() + "(i)";
  }
  head += ") AS BEGIN ";
  // Empty dates arrive as NULL elements, so the portion's rows are final as inserted.
  std::string body = "forall i in 1.." + firstParam + ".count insert into " + Quoted(tableName) +
                     "( \n" + columns + ") VALUES (" + values + ");  " + " COMMIT; END; ";
  return head + body;
}
