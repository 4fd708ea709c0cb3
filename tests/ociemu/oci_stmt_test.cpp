// Statements through the C entry points: classification, execute iterations,
// array fetch, select-list describe, binds and defines of the external types.
#include <cstring>

#include "tests/ociemu/oci_fixture.h"

using namespace ocitest;

namespace {

// Fixture for every test here: each test starts with table five holding ids 1 to 5, names row1 to
// row5 and a null date, which the expected counts, lengths and null checks below rely on.
class OciStmtTest : public OciTest {
 protected:
  // Base setup runs first so that conn is usable before the table is created and filled.
  void SetUp() override {
    OciTest::SetUp();
    conn.run("create table five (id number(5) not null, name varchar2(10), d date)");
    for (int i = 1; i <= 5; ++i) {
      conn.run("insert into five values (" + std::to_string(i) + ", 'row" + std::to_string(i) +
               "', null)");
    }
  }
  // Reads a 4-byte statement attribute into a variable that starts at zero; a failed read is
  // recorded as a non-fatal expectation, so the calling test goes on with the returned value.
  ub4 attr4(OCIStmt* st, ub4 attr) {
    ub4 v = 0;
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &v, nullptr, attr, conn.err), OCI_SUCCESS);
    return v;
  }
  // Same as attr4 for attributes that are 2 bytes wide, such as the statement type and the
  // function code.
  ub2 attr2(OCIStmt* st, ub4 attr) {
    ub2 v = 0;
    EXPECT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &v, nullptr, attr, conn.err), OCI_SUCCESS);
    return v;
  }
};

// Each case is prepared and its type checked before any execute, then executed only when fncode is
// non-zero.
TEST_F(OciStmtTest, StatementTypeAfterPrepareAndFunctionCodeAfterExecute) {
  struct Case {
    const char* sql;
    ub2 type;
    ub2 fncode;  // 0: not executed here
  };
  // The leading blanks and newline, mixed case and doubled spacing in these texts check that
  // classification skips leading whitespace and does not depend on letter case.
  const Case cases[] = {
      {"select count(*) IsTable from user_tables where table_name='FIVE'", OCI_STMT_SELECT, 4},
      {"  \n SELECT 1 FROM DUAL", OCI_STMT_SELECT, 4},
      {"CREATE TABLE  T2 ( \"A\" VARCHAR2(5) DEFAULT NULL  ) ", OCI_STMT_CREATE, 1},
      {"DROP TABLE T2 CASCADE CONSTRAINT", OCI_STMT_DROP, 8},
      {"ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'", OCI_STMT_ALTER, 52},
      {"insert into five values (6, 'x', null)", OCI_STMT_INSERT, 3},
      {"update five set name = 'y' where id = 6", OCI_STMT_UPDATE, 5},
      {"delete from five where id = 6", OCI_STMT_DELETE, 9},
      {"begin\n  null;\nend;", OCI_STMT_BEGIN, 34},
      {"declare x number; begin x := 1; end;", OCI_STMT_DECLARE, 34},
      {"commit", OCI_STMT_COMMIT, 0},
  };
  for (const Case& c : cases) {
    OCIStmt* st = conn.prepare(c.sql);
    EXPECT_EQ(attr2(st, OCI_ATTR_STMT_TYPE), c.type) << c.sql;
    if (c.fncode != 0) {
      // Queries run with zero iterations so no rows are fetched, while every other statement needs
      // one iteration, as ExecuteIterations shows by the error on zero.
      ub4 iters = c.type == OCI_STMT_SELECT ? 0 : 1;
      ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, iters, 0, nullptr, nullptr, OCI_DEFAULT),
                OCI_SUCCESS)
          << c.sql << "\n"
          << LastError(conn.err).text;
      EXPECT_EQ(attr2(st, OCI_ATTR_SQLFNCODE), c.fncode) << c.sql;
    }
    // Each handle is freed inside the loop so the next case starts from a fresh prepare.
    OCIHandleFree(st, OCI_HTYPE_STMT);
  }
}

// With two-row fetches over five rows, the third fetch returns the last single row together with
// the end-of-data status, and a fourth returns nothing.
TEST_F(OciStmtTest, ArrayFetchDeliversShortLastFetchWithNoData) {
  OCIStmt* st = conn.prepare("select id, name from five order by id");
  // One struct per row holds both columns' buffers, so the defines use sizeof(Row) as the stride
  // and the fields of rows[1] lie exactly one Row past those of rows[0].
  struct Row {
    sb4 id;
    char name[11];
    sb2 idInd, nameInd;
    ub2 nameLen;
  } rows[2] = {};
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  ASSERT_EQ(OCIDefineByPos(st, &d1, conn.err, 1, &rows[0].id, sizeof(sb4), SQLT_INT, &rows[0].idInd,
                           nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIDefineByPos(st, &d2, conn.err, 2, rows[0].name, sizeof rows[0].name, SQLT_STR,
                           &rows[0].nameInd, &rows[0].nameLen, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // The skips are the value, indicator, length and return-code strides; the id define has no
  // length array, so its length skip is 0, while the name define steps its length by one Row.
  ASSERT_EQ(OCIDefineArrayOfStruct(d1, conn.err, sizeof(Row), sizeof(Row), 0, 0), OCI_SUCCESS);
  ASSERT_EQ(OCIDefineArrayOfStruct(d2, conn.err, sizeof(Row), sizeof(Row), sizeof(Row), 0),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(attr4(st, OCI_ATTR_ROW_COUNT), 0u);  // execute with 0 iterations consumes nothing

  struct Step {
    sword status;
    ub4 fetched, total;
    int firstId;
  };
  // Worked trace: fetch 1 gives ids 1 and 2 (total 2); fetch 2 gives 3 and 4 (total 4); fetch 3
  // asks for 2 but only id 5 remains, so it reports one row with end of data and total 5; fetch 4
  // yields 0 rows and the total stays 5.
  const Step steps[] = {{OCI_SUCCESS, 2, 2, 1},
                        {OCI_SUCCESS, 2, 4, 3},
                        {OCI_NO_DATA, 1, 5, 5},
                        {OCI_NO_DATA, 0, 5, 0}};
  for (const Step& s : steps) {
    // Clearing the buffers at each step makes a step that writes nothing show up as id 0 and an
    // empty name.
    std::memset(rows, 0, sizeof rows);
    EXPECT_EQ(OCIStmtFetch2(st, conn.err, 2, OCI_FETCH_NEXT, 0, OCI_DEFAULT), s.status);
    EXPECT_EQ(attr4(st, OCI_ATTR_ROWS_FETCHED), s.fetched);
    EXPECT_EQ(attr4(st, OCI_ATTR_ROW_COUNT), s.total);
    if (s.fetched > 0) {
      EXPECT_EQ(rows[0].id, s.firstId);
      EXPECT_EQ(rows[0].nameInd, 0);
      EXPECT_EQ(std::string(rows[0].name), "row" + std::to_string(s.firstId));
      // The returned length counts the four characters of rowN, not the terminator that SQLT_STR
      // writes into the 11-byte buffer.
      EXPECT_EQ(rows[0].nameLen, 4);
    }
  }
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, ExecuteIterations) {
  // DML needs at least one iteration.
  OCIStmt* st = conn.prepare("delete from five where id = 1");
  // A delete executed with zero iterations must fail without touching the table, which the count
  // of 5 afterwards confirms.
  EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24333);
  OCIHandleFree(st, OCI_HTYPE_STMT);
  EXPECT_EQ(conn.scalar("select count(*) from five"), 5);

  // A query executed with iterations fetches them into the defines at once.
  st = conn.prepare("select id from five order by id");
  sb4 ids[3] = {};
  OCIDefine* d = nullptr;
  ASSERT_EQ(OCIDefineByPos(st, &d, conn.err, 1, ids, sizeof(sb4), SQLT_INT, nullptr, nullptr,
                           nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Three iterations on a query fetch ids 1 to 3 into the array during execute, so the row count
  // is already 3 before any fetch call.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 3, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(ids[2], 3);
  EXPECT_EQ(attr4(st, OCI_ATTR_ROW_COUNT), 3u);
  // Asking for 3 more rows leaves only ids 4 and 5, so the fetch reports 2 rows with end of data
  // and overwrites ids[0] with 4.
  EXPECT_EQ(OCIStmtFetch(st, conn.err, 3, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(attr4(st, OCI_ATTR_ROWS_FETCHED), 2u);
  EXPECT_EQ(ids[0], 4);
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // An empty statement text is refused at prepare.
  OCIStmt* empty = nullptr;
  // The handle is allocated directly rather than through conn.prepare because the prepare itself
  // is the call expected to fail.
  OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&empty), OCI_HTYPE_STMT, 0, nullptr);
  // Two blanks give a length of 2 but no statement text, which prepare refuses.
  EXPECT_EQ(OCIStmtPrepare(empty, conn.err, reinterpret_cast<const OraText*>("  "), 2,
                           OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24373);
  OCIHandleFree(empty, OCI_HTYPE_STMT);

  // Fetching from a statement that was never executed is out of sequence.
  st = conn.prepare("select id from five");
  // Prepare alone leaves the cursor unopened, so a fetch before any execute is rejected.
  EXPECT_EQ(OCIStmtFetch(st, conn.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 1002);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, SelectListDescribe) {
  conn.run(
      "create table typed (v varchar2(40) not null, c char(3), n number, n4 number(4), "
      "n53 number(5,3), f float, d date)");
  // Describe-only: no rows, but the select list is known.
  OCIStmt* st = conn.prepare("select v, c, n, n4, n53, f, d from typed");
  // OCI_DESCRIBE_ONLY fills in the select-list metadata without running the query, so the freshly
  // created, empty table still reports 7 columns.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  ub4 count = attr4(st, OCI_ATTR_PARAM_COUNT);
  ASSERT_EQ(count, 7u);
  struct Col {
    const char* name;
    ub2 type, size;
    sb2 precision;
    sb1 scale;
    ub1 nullable;
  };
  // Each entry pairs a column of table typed with the type code, size, precision, scale and
  // nullability the describe must report; only V is declared not null, so only its nullable flag
  // is 0.
  const Col cols[] = {{"V", 1, 40, 0, 0, 0},  {"C", 96, 3, 0, 0, 1},   {"N", 2, 22, 0, -127, 1},
                      {"N4", 2, 22, 4, 0, 1}, {"N53", 2, 22, 5, 3, 1}, {"F", 2, 22, 126, -127, 1},
                      {"D", 12, 7, 0, 0, 1}};
  for (ub4 pos = 1; pos <= count; ++pos) {
    const Col& c = cols[pos - 1];
    OCIParam* p = nullptr;
    ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, reinterpret_cast<void**>(&p), pos),
              OCI_SUCCESS);
    OraText* name = nullptr;
    ub4 len = 0;
    ub2 type = 0, size = 0;
    // These starting values appear in no expected entry, so an attribute the describe fails to
    // write cannot pass by accident.
    sb2 precision = -1;
    sb1 scale = -1;
    ub1 nullable = 9;
    OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, conn.err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, conn.err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, conn.err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, conn.err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, conn.err);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, conn.err);
    // The name comes back as a pointer and a byte length, not as a terminated string, so it is
    // built from both.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), len), c.name);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(precision, c.precision) << c.name;
    EXPECT_EQ(scale, c.scale) << c.name;
    EXPECT_EQ(nullable, c.nullable) << c.name;
  }
  OCIParam* p = nullptr;
  // Parameter positions run from 1 to the column count, so both count + 1 and 0 are refused.
  EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, reinterpret_cast<void**>(&p), count + 1),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24334);
  EXPECT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, reinterpret_cast<void**>(&p), 0), OCI_ERROR);
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // The loader's count query: one NUMBER column named after the unquoted alias.
  st = conn.prepare("select count(*) IsTable from user_tables where table_name='FIVE'");
  // An ordinary execute with zero iterations also makes the select list available to OCIParamGet,
  // as the describe-only call did.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIParamGet(st, OCI_HTYPE_STMT, conn.err, reinterpret_cast<void**>(&p), 1),
            OCI_SUCCESS);
  OraText* name = nullptr;
  ub4 len = 0;
  ub2 type = 0;
  OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, conn.err);
  OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, conn.err);
  // The unquoted alias IsTable comes back upper-cased.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), len), "ISTABLE");
  EXPECT_EQ(type, 2);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, NullAndTruncatedValues) {
  OCIStmt* st = conn.prepare("select name, d from five where id = 1");
  // A 3-byte buffer is one byte short for the 4-character name row1, which forces truncation.
  char name[3];
  sb2 nameInd = 0, dInd = 0;
  ub2 nameLen = 0, nameCode = 0, dCode = 0;
  ub1 date[7];
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  OCIDefineByPos(st, &d1, conn.err, 1, name, sizeof name, SQLT_CHR, &nameInd, &nameLen, &nameCode,
                 OCI_DEFAULT);
  OCIDefineByPos(st, &d2, conn.err, 2, date, sizeof date, SQLT_DAT, &dInd, nullptr, &dCode,
                 OCI_DEFAULT);
  // One iteration fetches the row during execute; truncation with an indicator present is only a
  // warning, so the call returns success with info.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(LastError(conn.err).code, 24345);
  EXPECT_EQ(std::string(name, nameLen), "row");
  // nameLen holds the 3 bytes kept, while the indicator reports the value's full length of 4.
  EXPECT_EQ(nameInd, 4);  // the full length
  EXPECT_EQ(nameCode, 1406);
  // The date is null in every row from SetUp, so its indicator is -1 and its return code is set
  // although no date bytes are written.
  EXPECT_EQ(dInd, -1);
  EXPECT_EQ(dCode, 1405);
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // Without indicators the same values are errors.
  struct Case {
    const char* sql;
    int code;
  };
  // Each case defines column 1 into the 3-byte buffer with no indicator, so the null date and the
  // 4-byte name each fail execute with their own code instead of a warning.
  for (const Case& c : {Case{"select d from five where id = 1", 1405},
                        Case{"select name from five where id = 1", 1406}}) {
    st = conn.prepare(c.sql);
    OCIDefine* d = nullptr;
    OCIDefineByPos(st, &d, conn.err, 1, name, sizeof name, SQLT_CHR, nullptr, nullptr, nullptr,
                   OCI_DEFAULT);
    EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_ERROR);
    EXPECT_EQ(LastError(conn.err).code, c.code) << c.sql;
    OCIHandleFree(st, OCI_HTYPE_STMT);
  }
}

// One value bound in one external type and read back in another.
struct RoundTrip {
  const char* column;  // column type
  // inType and in describe the bound value; outType and outSize describe the define buffer.
  ub2 inType;
  std::vector<unsigned char> in;
  ub2 outType;
  // outSize sets the define buffer's size and may exceed the length of expected, since only the
  // first expected.size() bytes are compared.
  sb4 outSize;
  std::vector<unsigned char> expected;
};

// Copies n raw bytes starting at p into a new vector.
std::vector<unsigned char> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  return {b, b + n};
}

// Captures the in-memory bytes of v, so integer and double inputs carry the host's byte order.
template <class T>
std::vector<unsigned char> BytesOf(T v) {
  return Bytes(&v, sizeof v);
}

// withNul appends the terminating zero; the cases pass true for SQLT_STR values and false for
// SQLT_AFC and SQLT_CHR ones.
std::vector<unsigned char> Text(const char* s, bool withNul) {
  return Bytes(s, std::strlen(s) + (withNul ? 1 : 0));
}

TEST_F(OciStmtTest, BindAndDefineExternalTypes) {
  // Each case gets its own table because the column types differ, and the byte lists are the exact
  // buffer contents expected after the round trip.
  const RoundTrip cases[] = {
      {"number", SQLT_INT, BytesOf<sb4>(-2767), SQLT_VNU, 22, {4, 61, 74, 34, 102}},
      {"number", SQLT_VNU, {4, 194, 2, 24, 46}, SQLT_STR, 10, Text("123.45", true)},
      {"number", SQLT_STR, Text("0.5", true), SQLT_NUM, 21, {192, 51}},
      {"number", SQLT_FLT, BytesOf<double>(-0.5), SQLT_VNU, 22, {3, 63, 51, 102}},
      {"number", SQLT_BDOUBLE, BytesOf<double>(100000), SQLT_INT, 8, BytesOf<sb8>(100000)},
      {"number", SQLT_UIN, BytesOf<ub2>(65535), SQLT_INT, 2, BytesOf<sb2>(-1)},  // overflow row
      {"number", SQLT_CHR, Text("1234567", false), SQLT_VNU, 22, {5, 196, 2, 24, 46, 68}},
      {"number(5,2)", SQLT_STR, Text("2.5", true), SQLT_INT, 4, BytesOf<sb4>(3)},
      {"varchar2(10)", SQLT_AFC, Text("ab  ", false), SQLT_STR, 8, Text("ab  ", true)},
      {"varchar2(10)", SQLT_STR, Text("abc", true), SQLT_AFC, 5, Text("abc  ", false)},
      {"raw(4)", SQLT_BIN, {0xde, 0xad, 0xbe, 0xef}, SQLT_STR, 9, Text("DEADBEEF", true)},
      {"date", SQLT_DAT, {119, 192, 11, 30, 16, 18, 1}, SQLT_DAT, 7, {119, 192, 11, 30, 16, 18, 1}},
      {"date", SQLT_DAT, {120, 100, 1, 1, 1, 1, 1}, SQLT_ODT, 8, {0xd0, 0x07, 1, 1, 0, 0, 0, 0}},
      {"date",
       SQLT_ODT,
       {0xe8, 0x07, 3, 15, 13, 45, 30, 0},
       SQLT_DAT,
       7,
       {120, 124, 3, 15, 14, 46, 31}},
      {"date", SQLT_DAT, {100, 101, 1, 1, 1, 1, 1}, SQLT_DAT, 7, {100, 101, 1, 1, 1, 1, 1}},
      {"date",
       SQLT_DAT,
       {199, 199, 12, 31, 24, 60, 60},
       SQLT_DAT,
       7,
       {199, 199, 12, 31, 24, 60, 60}},
  };
  int n = 0;
  for (const RoundTrip& c : cases) {
    // Table names rt1, rt2 and so on follow the case order, so a failure message identifies the
    // case by position.
    std::string table = "rt" + std::to_string(++n);
    conn.run("create table " + table + " (v " + c.column + ")");
    OCIStmt* ins = conn.prepare("insert into " + table + " values (:v)");
    OCIBind* b = nullptr;
    // The input is copied into a local vector because the bind needs a writable data pointer while
    // cases is const.
    std::vector<unsigned char> in = c.in;
    // alen passes the input's actual length alongside the buffer size; here both equal in.size().
    ub2 alen = static_cast<ub2>(in.size());
    ASSERT_EQ(OCIBindByName(ins, &b, conn.err, reinterpret_cast<const OraText*>(":v"), 2, in.data(),
                            static_cast<sb4>(in.size()), c.inType, nullptr, &alen, nullptr, 0,
                            nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(conn.svc, ins, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << table << " " << LastError(conn.err).text;
    OCIHandleFree(ins, OCI_HTYPE_STMT);

    OCIStmt* sel = conn.prepare("select v from " + table);
    // The zeroed buffer is sized by outSize for the define, then cut to the expected length before
    // comparing, so bytes past the value are not checked.
    std::vector<unsigned char> out(static_cast<size_t>(c.outSize), 0);
    sb2 ind = 0;
    OCIDefine* d = nullptr;
    ASSERT_EQ(OCIDefineByPos(sel, &d, conn.err, 1, out.data(), c.outSize, c.outType, &ind, nullptr,
                             nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    sword rc = OCIStmtExecute(conn.svc, sel, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    // The SQLT_UIN case stores 65535, which does not fit the 2-byte SQLT_INT define, so its select
    // must fail with 1455 instead of producing bytes.
    if (c.inType == SQLT_UIN) {
      EXPECT_EQ(rc, OCI_ERROR) << table;
      EXPECT_EQ(LastError(conn.err).code, 1455) << table;
    } else {
      ASSERT_EQ(rc, OCI_SUCCESS) << table << " " << LastError(conn.err).text;
      out.resize(c.expected.size());
      EXPECT_EQ(out, c.expected) << table << " (" << c.column << ")";
    }
    OCIHandleFree(sel, OCI_HTYPE_STMT);
  }
}

// CHAR (96) and CHARZ (97) defines blank-pad the buffer, but the returned
// length is the value's own: Mono's OracleClient defines every string column
// as CHAR with a buffer of (n + 1) * 3 bytes and takes that length as the text's.
TEST_F(OciStmtTest, CharDefinesReturnTheValuesLengthNotTheBuffers) {
  conn.run("create table afc (s varchar2(40))");
  conn.run("insert into afc values ('Привет')");
  const std::string value = "Привет";  // 12 bytes in UTF-8
  // Worked sizes: 123 bytes hold the 12-byte value and 111 blanks; 20 bytes hold 12 bytes, 7
  // blanks and a closing zero for SQLT_AVC; a 12-byte buffer leaves no room for padding and is
  // filled exactly. In every case rlen stays 12.
  struct Case {
    ub2 dty;
    sb4 size;
    ub2 expectedLength;
    std::string expectedBytes;
  } cases[] = {
      {SQLT_AFC, 123, 12, value + std::string(111, ' ')},
      {SQLT_AVC, 20, 12, value + std::string(7, ' ') + std::string(1, '\0')},
      {SQLT_AFC, 12, 12, value},
  };
  for (const Case& c : cases) {
    OCIStmt* sel = conn.prepare("select s from afc");
    // Filling the buffer with x and the indicator with 7 makes any byte or field the define leaves
    // unwritten visible in the comparisons.
    std::string out(static_cast<size_t>(c.size), 'x');
    sb2 ind = 7;
    ub2 rlen = 0;
    OCIDefine* d = nullptr;
    ASSERT_EQ(OCIDefineByPos(sel, &d, conn.err, 1, out.data(), c.size, c.dty, &ind, &rlen, nullptr,
                             OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIStmtExecute(conn.svc, sel, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << LastError(conn.err).text;
    EXPECT_EQ(ind, 0) << c.dty << "/" << c.size;
    EXPECT_EQ(rlen, c.expectedLength) << c.dty << "/" << c.size;
    EXPECT_EQ(out, c.expectedBytes) << c.dty << "/" << c.size;
    OCIHandleFree(sel, OCI_HTYPE_STMT);
  }
}

TEST_F(OciStmtTest, ArrayInsertKeepsRowsBeforeTheFailingOne) {
  conn.run("create table arr (id number(5) not null, name varchar2(3))");
  OCIStmt* st = conn.prepare("insert into arr values (:id, :name)");
  // The third row's indicator is -1, sending null into the not-null id column, so the four-row
  // insert fails on that row.
  struct Row {
    sb4 id;
    sb2 idInd;
    char name[8];
  } rows[4] = {{1, 0, "a"}, {2, 0, "b"}, {3, -1, "c"}, {4, 0, "d"}};
  OCIBind* b1 = nullptr;
  OCIBind* b2 = nullptr;
  // The name is given as ID with no colon and a length of 2, checking that bind-by-name still
  // matches the :id placeholder.
  ASSERT_EQ(OCIBindByName(st, &b1, conn.err, reinterpret_cast<const OraText*>("ID"), 2, &rows[0].id,
                          sizeof(sb4), SQLT_INT, &rows[0].idInd, nullptr, nullptr, 0, nullptr,
                          OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(OCIBindByPos(st, &b2, conn.err, 2, rows[0].name, sizeof rows[0].name, SQLT_STR, nullptr,
                         nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Both binds step one Row per iteration; the name bind has no indicator, so its indicator skip
  // is 0.
  OCIBindArrayOfStruct(b1, conn.err, sizeof(Row), sizeof(Row), 0, 0);
  OCIBindArrayOfStruct(b2, conn.err, sizeof(Row), 0, 0, 0);
  EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 4, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 1400);
  // 99 is a starting value that the offset read must replace.
  ub4 offset = 99;
  ASSERT_EQ(
      OCIAttrGet(conn.err, OCI_HTYPE_ERROR, &offset, nullptr, OCI_ATTR_DML_ROW_OFFSET, conn.err),
      OCI_SUCCESS);
  // The failing row is at zero-based offset 2; the two rows before it stay inserted and make up
  // the statement's row count.
  EXPECT_EQ(offset, 2u);
  EXPECT_EQ(attr4(st, OCI_ATTR_ROW_COUNT), 2u);
  EXPECT_EQ(conn.scalar("select count(*) from arr"), 2);

  // The rest of the array from its offset.
  rows[2].idInd = 0;
  // Executing again from row offset 2 with the indicator cleared inserts only rows 3 and 4, so the
  // row count is 2 and the ids sum to 1 + 2 + 3 + 4 = 10.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 4, 2, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(attr4(st, OCI_ATTR_ROW_COUNT), 2u);
  EXPECT_EQ(conn.scalar("select sum(id) from arr"), 10);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, BindNamesAndMissingBinds) {
  // ':c' sits inside a string literal, so only :a and :"b" are placeholders and the bind count is
  // 2.
  OCIStmt* st = conn.prepare("select id from five where id = :a or id = :\"b\" or name = ':c'");
  ub4 bindCount = attr4(st, OCI_ATTR_BIND_COUNT);
  EXPECT_EQ(bindCount, 2u);
  sb4 v = 1;
  OCIBind* b = nullptr;
  EXPECT_EQ(OCIBindByName(st, &b, conn.err, reinterpret_cast<const OraText*>(":c"), 2, &v, sizeof v,
                          SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 1036);
  // Position 3 lies beyond the two placeholders and is refused.
  EXPECT_EQ(OCIBindByPos(st, &b, conn.err, 3, &v, sizeof v, SQLT_INT, nullptr, nullptr, nullptr, 0,
                         nullptr, OCI_DEFAULT),
            OCI_ERROR);
  // "A" without a colon still matches the placeholder :a.
  EXPECT_EQ(OCIBindByName(st, &b, conn.err, reinterpret_cast<const OraText*>("A"), 1, &v, sizeof v,
                          SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // With :"b" still unbound, execute fails; once it is bound by its quoted name, 4 bytes long, the
  // same execute succeeds.
  EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 1008);
  EXPECT_EQ(OCIBindByName(st, &b, conn.err, reinterpret_cast<const OraText*>(":\"b\""), 4, &v,
                          sizeof v, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, ParseErrorOffsetAfterFailedExecute) {
  OCIStmt* st = conn.prepare("select id, nosuchcolumn from five");
  EXPECT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 904);
  ub2 offset = 0;
  ASSERT_EQ(OCIAttrGet(st, OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, conn.err),
            OCI_SUCCESS);
  // Worked offset: "select " takes 7 bytes and "id, " 4 more, so nosuchcolumn starts at zero-based
  // byte 11.
  EXPECT_EQ(offset, 11);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, TextDefinesFollowTheSessionNlsSettings) {
  conn.run(
      "update five set d = to_date('2024-03-15 13:45:30', 'YYYY-MM-DD HH24:MI:SS') where id = 1");
  // These two session settings change how date and number values are turned into text by the
  // SQLT_STR defines below.
  conn.run("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'");
  conn.run("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'");
  OCIStmt* st = conn.prepare("select d, id + 0.5 from five where id = 1");
  char d[16] = {}, n[16] = {};
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  OCIDefineByPos(st, &d1, conn.err, 1, d, sizeof d, SQLT_STR, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  OCIDefineByPos(st, &d2, conn.err, 2, n, sizeof n, SQLT_STR, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  // The time of day is dropped because the session date format has no time fields, and the decimal
  // comma comes from the first character of ',.'.
  EXPECT_STREQ(d, "15.03.2024");
  EXPECT_STREQ(n, "1,5");
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, Utf16BindsAndDefines) {
  conn.run("create table u (s varchar2(12))");
  const std::u16string word = u"Привет";
  // The terminator is appended because the bind uses SQLT_STR; the buffer length is in bytes at
  // two per UTF-16 unit, so 7 units give 14.
  std::u16string in = word + u'\0';
  OCIStmt* st = conn.prepare("insert into u values (:s)");
  OCIBind* b = nullptr;
  ASSERT_EQ(OCIBindByName(st, &b, conn.err, reinterpret_cast<const OraText*>(":s"), 2, in.data(),
                          static_cast<sb4>(in.size() * 2), SQLT_STR, nullptr, nullptr, nullptr, 0,
                          nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Setting the charset id on the bind after OCIBindByName makes its buffer be read as UTF-16.
  ub2 utf16 = OCI_UTF16ID;
  ASSERT_EQ(OCIAttrSet(b, OCI_HTYPE_BIND, &utf16, sizeof utf16, OCI_ATTR_CHARSET_ID, conn.err),
            OCI_SUCCESS);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // The same column is defined twice to compare a UTF-16 define with a default one, and length(s)
  // checks that six characters were stored.
  st = conn.prepare("select s, s, length(s) from u");
  char16_t wide[16] = {};
  char narrow[32] = {};
  sb4 chars = 0;
  ub2 wideLen = 0;
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  OCIDefine* d3 = nullptr;
  OCIDefineByPos(st, &d1, conn.err, 1, wide, sizeof wide, SQLT_STR, nullptr, &wideLen, nullptr,
                 OCI_DEFAULT);
  // Only d1 gets the UTF-16 charset id; d2 stays in the session's character set.
  OCIAttrSet(d1, OCI_HTYPE_DEFINE, &utf16, sizeof utf16, OCI_ATTR_CHARSET_ID, conn.err);
  OCIDefineByPos(st, &d2, conn.err, 2, narrow, sizeof narrow, SQLT_STR, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  OCIDefineByPos(st, &d3, conn.err, 3, &chars, sizeof chars, SQLT_INT, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(std::u16string(wide), word);
  // Six UTF-16 units of two bytes each; the terminator is not counted.
  EXPECT_EQ(wideLen, 12);  // bytes
  EXPECT_STREQ(narrow, "Привет");
  EXPECT_EQ(chars, 6);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciStmtTest, ScrollableCursorPositions) {
  OCIStmt* st = conn.prepare("select id from five order by id");
  sb4 ids[2] = {};
  OCIDefine* d = nullptr;
  OCIDefineByPos(st, &d, conn.err, 1, ids, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  // OCI_STMT_SCROLLABLE_READONLY at execute is what allows orientations other than next; with zero
  // iterations no rows are fetched yet.
  ASSERT_EQ(
      OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_STMT_SCROLLABLE_READONLY),
      OCI_SUCCESS);
  struct Step {
    ub2 orientation;
    sb4 offset;
    ub4 nrows;
    sword status;
    sb4 first;
    ub4 position;
  };
  // Worked trace over ids 1 to 5: last gives 5; absolute 2 with 2 rows gives 2 and 3 and leaves
  // the position on 3; prior goes back to 2; first gives 1; relative 3 from 1 gives 4; next asking
  // for 2 finds only 5 and reports end of data at 5; absolute 9 is past the end and leaves the
  // position at 5.
  const Step steps[] = {
      {OCI_FETCH_LAST, 0, 1, OCI_SUCCESS, 5, 5},     {OCI_FETCH_ABSOLUTE, 2, 2, OCI_SUCCESS, 2, 3},
      {OCI_FETCH_PRIOR, 0, 1, OCI_SUCCESS, 2, 2},    {OCI_FETCH_FIRST, 0, 1, OCI_SUCCESS, 1, 1},
      {OCI_FETCH_RELATIVE, 3, 1, OCI_SUCCESS, 4, 4}, {OCI_FETCH_NEXT, 0, 2, OCI_NO_DATA, 5, 5},
      {OCI_FETCH_ABSOLUTE, 9, 1, OCI_NO_DATA, 0, 5},
  };
  for (const Step& s : steps) {
    // Clearing ids[0] before each fetch, and skipping the check when first is 0, keeps a fetch
    // that writes nothing from passing on a stale value.
    ids[0] = 0;
    EXPECT_EQ(OCIStmtFetch2(st, conn.err, s.nrows, s.orientation, s.offset, OCI_DEFAULT), s.status)
        << s.orientation << " " << LastError(conn.err).text;
    if (s.first != 0) {
      EXPECT_EQ(ids[0], s.first) << s.orientation;
    }
    EXPECT_EQ(attr4(st, OCI_ATTR_CURRENT_POSITION), s.position) << s.orientation;
  }
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // A forward-only cursor refuses other orientations.
  st = conn.prepare("select id from five");
  OCIDefineByPos(st, &d, conn.err, 1, ids, sizeof(sb4), SQLT_INT, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  // Without the scrollable mode the cursor is forward-only, so fetching the last row is refused.
  OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(OCIStmtFetch2(st, conn.err, 1, OCI_FETCH_LAST, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24391);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

}  // namespace
