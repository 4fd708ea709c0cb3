// Statement texts of the loader: quoting, column types, the procedure, name checks.
#include <gtest/gtest.h>

#include "loader/ServerObjects.h"

namespace {

// Builds a TLoadField from its parts in the order index, name, type, length, decimals and type
// letter, so each test can describe a field in one call.
TLoadField Field(int index, std::string name, std::string type, std::string length,
                 std::string decimals, char letter) {
  return TLoadField{index, std::move(name), std::move(type), std::move(length), std::move(decimals),
                    letter};
}

// Three fields, one per common kind (text 'C', number with two decimals 'N', date 'D'), shared by
// the tests that check every statement for one table.
std::vector<TLoadField> Clients() {
  return {Field(0, "NAME", "VARCHAR2", "30", "0", 'C'), Field(1, "SUMMA", "NUMBER", "12", "2", 'N'),
          Field(2, "DT", "DATE", "8", "0", 'D')};
}

// Text columns are sized in characters (30 CHAR), so a 30-letter Cyrillic value fits even though
// it takes 60 bytes. Numbers keep length and scale, dates take no size, and every column gets
// DEFAULT NULL; the double spaces are part of the expected text.
TEST(ServerObjects, CreateTableQuotesNamesAndSizesTextInCharacters) {
  EXPECT_EQ(CreateTableStatement("CLIENTS", Clients()),
            "CREATE TABLE  \"CLIENTS\" ( \"NAME\" VARCHAR2(30 CHAR) DEFAULT NULL , \"SUMMA\" "
            "NUMBER(12,2) DEFAULT NULL , \"DT\" DATE DEFAULT NULL  ) ");
}

// Fields with letter 'F' or 'B' become a bare NUMBER whatever length they declare, so no digit is
// rounded away; an 'N' field keeps its NUMBER(10,4).
TEST(ServerObjects, FloatAndDoubleColumnsKeepEveryDigit) {
  std::vector<TLoadField> fields = {Field(0, "F", "NUMBER", "38", "0", 'F'),
                                    Field(1, "B", "NUMBER", "38", "0", 'B'),
                                    Field(2, "N", "NUMBER", "10", "4", 'N')};
  EXPECT_EQ(CreateTableStatement("T", fields),
            "CREATE TABLE  \"T\" ( \"F\" NUMBER DEFAULT NULL , \"B\" NUMBER DEFAULT NULL , \"N\" "
            "NUMBER(10,4) DEFAULT NULL  ) ");
  // All three numeric letters share the one number collection type, so three numeric fields yield
  // a single CREATE TYPE, not three.
  EXPECT_EQ(CollectionTypeStatements(TLoadObjects{"S1"}, fields),
            std::vector<std::string>{"CREATE TYPE  tN_type_S1 IS TABLE OF NUMBER"});
}

// Every object of a load carries the load's suffix; the procedure moves the journal on in
// the transaction of the portion.
TEST(ServerObjects, LoadObjectsCarryTheLoadsSuffix) {
  const TLoadObjects objects{"AB12"};
  // Text fields travel as VARCHAR2(4000) whatever their declared width. Each type name is its kind
  // letter, "_type_" and the load's suffix.
  EXPECT_EQ(CollectionTypeStatements(objects, Clients()),
            (std::vector<std::string>{"CREATE TYPE  tV_type_AB12 IS TABLE OF VARCHAR2(4000)",
                                      "CREATE TYPE  tN_type_AB12 IS TABLE OF NUMBER",
                                      "CREATE TYPE  tD_type_AB12 IS TABLE OF DATE"}));
  // Each field becomes parameter p_A<index>, typed by its kind's collection. The bulk insert runs
  // over 1..p_A0.count, so every collection passed must hold as many rows as the first. LOADED
  // grows by that same count, and the COMMIT inside the procedure commits the rows and the journal
  // update together.
  EXPECT_EQ(ProcedureStatement("CLIENTS", Clients(), objects),
            "CREATE PROCEDURE addRec_AB12 ( \n"
            "p_A0 IN  tV_type_AB12,\n"
            "p_A1 IN  tN_type_AB12,\n"
            "p_A2 IN  tD_type_AB12,\n"
            "p_load IN VARCHAR2,\np_last IN NUMBER,\np_nulls IN NUMBER,\np_unloaded IN NUMBER) AS "
            "BEGIN "
            "forall i in 1..p_A0.count insert into \"CLIENTS\"( \n"
            "\"NAME\",\n\"SUMMA\",\n\"DT\") VALUES (p_A0(i),\np_A1(i),\np_A2(i));  "
            "UPDATE MIROTAB_LOAD_JOURNAL SET LAST_RECORD = p_last, LOADED = LOADED + p_A0.count, "
            "NULLED = NULLED + p_nulls, NOT_LOADED = NOT_LOADED + p_unloaded, UPDATED = SYSDATE "
            "WHERE LOAD_ID = p_load; COMMIT; END; ");
  // The procedure is dropped before the types its parameters use, then the types in the order they
  // were created.
  EXPECT_EQ(DropObjectStatements(objects, Clients()),
            (std::vector<std::string>{"DROP PROCEDURE addRec_AB12", "DROP TYPE tV_type_AB12",
                                      "DROP TYPE tN_type_AB12", "DROP TYPE tD_type_AB12"}));
  // Dictionary names are upper-cased (tV_type_AB12 becomes TV_TYPE_AB12), with the types listed
  // before the procedure.
  EXPECT_EQ(ValidObjectsQuery(objects.DictionaryNames(Clients())),
            "select count(*) N from SYS.USER_OBJECTS where status = 'VALID' and object_name in "
            "('TV_TYPE_AB12', 'TN_TYPE_AB12', 'TD_TYPE_AB12', 'ADDREC_AB12')");
  // Two fresh suffixes must differ so that two loads never share objects. The procedure name, the
  // longest of the load's names here, stays within 30 characters.
  const TLoadObjects a = TLoadObjects::Fresh();
  const TLoadObjects b = TLoadObjects::Fresh();
  EXPECT_NE(a.Suffix, b.Suffix);
  EXPECT_LE(a.ProcedureName().size(), 30u);
}

// Binary fields and long texts get LOB columns and travel in LOB collections; dotted names
// load under their quoted names.
TEST(ServerObjects, LobFieldsGetLobColumnsAndCollectionsDottedNamesLoad) {
  // LOB fields carry empty length and decimals: 'G' is binary and 'M' is long text.
  std::vector<TLoadField> fields = {
      Field(0, "PIC", "BLOB", "", "", 'G'), Field(1, "X", "NUMBER", "3", "0", 'N'),
      Field(2, "Y.Z", "DATE", "8", "0", 'D'), Field(3, "NOTE", "CLOB", "", "", 'M')};
  // LOB columns take no size, and the dotted name "Y.Z" stays one column because it is quoted.
  EXPECT_EQ(CreateTableStatement("T", fields),
            "CREATE TABLE  \"T\" ( \"PIC\" BLOB DEFAULT NULL , \"X\" NUMBER(3,0) DEFAULT NULL , "
            "\"Y.Z\" DATE DEFAULT NULL , \"NOTE\" CLOB DEFAULT NULL  ) ");
  EXPECT_EQ(
      ProcedureStatement("T", fields, TLoadObjects{"S"}),
      "CREATE PROCEDURE addRec_S ( \np_A0 IN  tB_type_S,\np_A1 IN  tN_type_S,\np_A2 IN  "
      "tD_type_S,\np_A3 IN  tC_type_S,\np_load IN VARCHAR2,\np_last IN NUMBER,\np_nulls IN "
      "NUMBER,\np_unloaded IN NUMBER) AS BEGIN forall i in 1..p_A0.count insert into \"T\"( "
      "\n\"PIC\",\n\"X\",\n\"Y.Z\",\n\"NOTE\") VALUES (p_A0(i),\np_A1(i),\np_A2(i),\np_A3(i));  "
      "UPDATE MIROTAB_LOAD_JOURNAL SET LAST_RECORD = p_last, LOADED = LOADED + p_A0.count, "
      "NULLED = NULLED + p_nulls, NOT_LOADED = NOT_LOADED + p_unloaded, UPDATED = SYSDATE "
      "WHERE LOAD_ID = p_load; COMMIT; END; ");
  // The types come out in a fixed order by kind, not field order: BLOB is last although PIC is
  // field 0.
  EXPECT_EQ(
      CollectionTypeStatements(TLoadObjects{"S"}, fields),
      (std::vector<std::string>{
          "CREATE TYPE  tN_type_S IS TABLE OF NUMBER", "CREATE TYPE  tD_type_S IS TABLE OF DATE",
          "CREATE TYPE  tC_type_S IS TABLE OF CLOB", "CREATE TYPE  tB_type_S IS TABLE OF BLOB"}));
  // Drops follow the same kind order as the CREATE TYPE statements above.
  EXPECT_EQ(DropObjectStatements(TLoadObjects{"S"}, fields),
            (std::vector<std::string>{"DROP PROCEDURE addRec_S", "DROP TYPE tN_type_S",
                                      "DROP TYPE tD_type_S", "DROP TYPE tC_type_S",
                                      "DROP TYPE tB_type_S"}));
}

TEST(ServerObjects, ExistenceAndDropStatements) {
  // The name goes in as a string literal compared exactly as given; a single quote inside it is
  // doubled, so O'NEIL becomes O''NEIL.
  EXPECT_EQ(ExistenceQuery("CLIENTS"),
            "select count(*) IsTable from SYS.USER_TABLES where table_name='CLIENTS'");
  EXPECT_EQ(ExistenceQuery("O'NEIL"),
            "select count(*) IsTable from SYS.USER_TABLES where table_name='O''NEIL'");
  // The quoted name lets a reserved word such as ORDER be dropped.
  EXPECT_EQ(DropTableStatement("ORDER"), "DROP TABLE \"ORDER\" CASCADE CONSTRAINT");
}

TEST(ServerObjects, NameChecks) {
  struct Case {
    std::string name;
    bool table;
    std::string message;
  };
  // An empty message means the name is accepted. The 30-character limit counts characters, not
  // bytes: 30 Cyrillic letters (60 bytes) pass while 31 'A' fail. DATE passes as a field because
  // columns are quoted. ADDREC, TD_TYPE, TC_TYPE and the journal are refused only as table names;
  // ADDREC is fine as a field.
  const std::vector<Case> cases = {
      {"CLIENTS", true, ""},
      {"DATE", false, ""},
      {"ПОЛЕ", false, ""},
      {std::string(30, 'A'), true, ""},
      {"ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ", false, ""},  // 30 letters, 60 bytes
      {"", true, "Недопустимое имя таблицы \"\": имя пустое!"},
      {std::string(31, 'A'), true,
       "Недопустимое имя таблицы \"" + std::string(31, 'A') + "\": имя длиннее 30 символов!"},
      {"A\"B", false, "Недопустимое имя поля \"A\"B\": имя содержит двойную кавычку!"},
      {"A\tB", false, "Недопустимое имя поля \"A\tB\": имя содержит управляющий символ!"},
      {"ADDREC", true,
       "Недопустимое имя таблицы \"ADDREC\": так называются служебные объекты загрузчика!"},
      {"TD_TYPE", true,
       "Недопустимое имя таблицы \"TD_TYPE\": так называются служебные объекты загрузчика!"},
      {"TC_TYPE", true,
       "Недопустимое имя таблицы \"TC_TYPE\": так называются служебные объекты загрузчика!"},
      {"ADDREC", false, ""},
      {"MIROTAB_LOAD_JOURNAL", true,
       "Недопустимое имя таблицы \"MIROTAB_LOAD_JOURNAL\": так называются служебные объекты "
       "загрузчика!"},
  };
  for (const Case& c : cases) {
    // The table flag chooses which of the two checks runs, and the name is streamed on failure to
    // show which case broke.
    EXPECT_EQ(c.table ? CheckTableName(c.name) : CheckFieldName(c.name), c.message) << c.name;
  }
}

TEST(ServerObjects, StructureWithoutLoadableFieldIsRefused) {
  // A field with an unknown type letter is not loadable; a single BLOB field is enough, and an
  // empty list is refused with the same message.
  EXPECT_EQ(CheckStructure("T", {Field(0, "PIC", "WHAT", "10", "0", '?')}),
            "В структуре файла нет ни одного поля, которое можно загрузить!");
  EXPECT_EQ(CheckStructure("T", {Field(0, "PIC", "BLOB", "", "", 'G')}), "");
  EXPECT_EQ(CheckStructure("T", {}),
            "В структуре файла нет ни одного поля, которое можно загрузить!");
  EXPECT_EQ(CheckStructure("T", Clients()), "");
  // Valid fields do not save an empty table name, which gets the same message as CheckTableName.
  EXPECT_EQ(CheckStructure("", Clients()), "Недопустимое имя таблицы \"\": имя пустое!");
}

}  // namespace
