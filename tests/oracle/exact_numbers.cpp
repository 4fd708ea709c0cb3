// Exact numbers through the layer: the 22-byte NUMBER form built from decimal text,
// number collections filled with SetItemAsDecimal and inserted by a FORALL procedure,
// and exact-number fields (EnableNumbers) reading them back digit for digit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "oracle/OraNumber.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"
#include "platform/Exceptions.h"

namespace {

// Reads OCINumberPart[0] as a length and returns that byte plus the bytes it counts, so a first
// byte of 2 yields three ints.
std::vector<int> Bytes(const OCINumber& n) {
  return std::vector<int>(n.OCINumberPart, n.OCINumberPart + 1 + n.OCINumberPart[0]);
}

// Each text must convert, give exactly the listed bytes, and read back in canonical form. Leading
// zeros, trailing fraction zeros and the minus of a zero are dropped, and ".5" gains its zero, so
// "0" and "-0.000" share one encoding.
TEST(OraNumberBytes, DecimalTextAndTheVarnumLayout) {
  struct Case {
    std::string text;
    std::vector<int> bytes;
    std::string back;  // the canonical text read back
  };
  const Case cases[] = {
      {"0", {1, 128}, "0"},
      {"-0.000", {1, 128}, "0"},
      {"1", {2, 193, 2}, "1"},
      {"-5", {3, 62, 96, 102}, "-5"},
      {"100", {2, 194, 2}, "100"},
      {"2767", {3, 194, 28, 68}, "2767"},
      {"-2767", {4, 61, 74, 34, 102}, "-2767"},
      {"1234567", {5, 196, 2, 24, 46, 68}, "1234567"},
      {".5", {2, 192, 51}, "0.5"},
      {"-0.5", {3, 63, 51, 102}, "-0.5"},
      {"123.450", {4, 194, 2, 24, 46}, "123.45"},
      {"-123.45", {5, 61, 100, 78, 56, 102}, "-123.45"},
      {"00100000", {2, 195, 11}, "100000"},
  };
  for (const Case& c : cases) {
    OCINumber n{};
    ASSERT_TRUE(DecimalToOraNumber(c.text, n)) << c.text;
    EXPECT_EQ(Bytes(n), c.bytes) << c.text;
    std::string back;
    ASSERT_TRUE(OraNumberToDecimal(n, back));
    EXPECT_EQ(back, c.back);
  }
  // Long values keep every digit both ways; a 38-digit negative fills 20 mantissa bytes.
  for (const std::string& text : std::vector<std::string>{
           "40817810099910004312", "-71.082999999999998", "99999999999999.99", "1234567890.123456",
           "12345678901234567890123456789012345678", "-1234567890123456789012345678901234567.8",
           "0.00000000000000000000000000000000000001", "1" + std::string(125, '0')}) {
    // TOraNumber must give back every text unchanged. That includes 38 significant digits and a 1
    // followed by 125 zeros.
    TOraNumber n;
    n.SetAsString(text);
    EXPECT_EQ(n.AsString(), text);
  }
  // Refused inputs: empty text, a sign or point alone, two points, an exponent, a leading blank or
  // plus, a comma, letters, 40 digits, and a 1 followed by 126 zeros, one zero more than the loop
  // above accepts.
  for (const std::string& bad : std::vector<std::string>{
           "", "-", ".", "1.2.3", "1e5", " 1", "+1", "1,5", "12a",
           "1234567890123456789012345678901234567891", "1" + std::string(126, '0')}) {
    OCINumber n{};
    EXPECT_FALSE(DecimalToOraNumber(bad, n)) << bad;
  }
  TOraNumber n;
  // The failed SetAsString throws EConvertError, and afterwards n still reports null.
  EXPECT_THROW(n.SetAsString("1e5"), EConvertError);
  EXPECT_TRUE(n.IsNull());
}

// Connects with exact numbers on and creates two collection types, the AMOUNTS table and the
// addRec procedure. addRec inserts one row per index of its first collection.
class ExactNumbers : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that method, so this check keeps a build
    // without the engine from connecting.
    if (IsSkipped()) return;
    session_ = NewSession();
    session_->Options().EnableNumbers = true;
    session_->Connect();
    for (const char* sql : {
             "CREATE OR REPLACE TYPE tN_type IS TABLE OF NUMBER",
             "CREATE OR REPLACE TYPE tV_type IS TABLE OF VARCHAR2(100)",
             "CREATE TABLE AMOUNTS (ID NUMBER(9), A NUMBER, B NUMBER(22,2))",
             "CREATE OR REPLACE PROCEDURE addRec (p_A0 IN tN_type, p_A1 IN tN_type, "
             "p_A2 IN tN_type) AS BEGIN forall i in 1..p_A0.count insert into AMOUNTS "
             "(ID, A, B) VALUES (p_A0(i), p_A1(i), p_A2(i)); COMMIT; END;",
         })
      Exec(*session_, sql);
  }
  // The session is released before the base TearDown frees the layer and removes the database
  // folder.
  void TearDown() override {
    session_.reset();
    EngineTest::TearDown();
  }

  // Rows of "ID A B" with each value as the field gives its text.
  std::vector<std::string> Rows(const std::string& sql) {
    TOraQuery query;
    query.SetSession(session_.get());
    query.SQL().SetText(sql);
    query.Open();
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) {
      std::string row;
      for (int i = 0; i < query.FieldCount(); ++i)
        row += (i ? " " : "") + (query.Fields(i).IsNull() ? "NULL" : query.Fields(i).AsString());
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<TOraSession> session_;
};

TEST_F(ExactNumbers, CollectionsFilledFromDecimalTextStoreEveryDigit) {
  TOraStoredProc proc;
  proc.SetSession(session_.get());
  proc.SetStoredProcName("addRec");
  proc.Prepare();
  OCISvcCtx* svc = session_->GetOCISvcCtx();
  // Each of the three parameters becomes a tN_type collection object on the session's service
  // context before any items are set.
  TOraArray* arrays[3];
  for (int i = 0; i < 3; ++i) {
    TOraParam& param = proc.ParamByName("p_A" + std::to_string(i));
    param.SetDataType(ftArray);
    arrays[i] = param.GetAsArray();
    arrays[i]->AllocObject(svc, "tN_type");
  }
  const std::vector<std::string> values = {"40817810099910004312", "99999999999999.99",
                                           "1234567890.123456",    "-71.082999999999998",
                                           "40817810099910004311", "0.5"};
  // Row k+1 gets ID k+1 and values[k] in A. B is set only for the first two rows, and rows 3 to 6
  // read back NULL in B.
  for (int k = 0; k < static_cast<int>(values.size()); ++k) {
    arrays[0]->SetItemAsInteger(k, k + 1);
    arrays[1]->SetItemAsDecimal(k, values[static_cast<size_t>(k)]);
    if (k < 2) arrays[2]->SetItemAsDecimal(k, values[static_cast<size_t>(k)]);
  }
  arrays[2]->SetItemIsNull(5, true);
  EXPECT_EQ(arrays[1]->GetItemAsDecimal(0), "40817810099910004312");
  // The FORALL insert runs once per element of p_A0, giving six rows.
  proc.ExecProc();

  // Read back exactly and ordered exactly: the two 20-digit values differ in the last digit.
  EXPECT_EQ(Rows("SELECT ID, A, B FROM AMOUNTS ORDER BY A"),
            (std::vector<std::string>{
                "4 -71.082999999999998 NULL", "6 0.5 NULL", "3 1234567890.123456 NULL",
                "2 99999999999999.99 99999999999999.99", "5 40817810099910004311 NULL",
                "1 40817810099910004312 40817810099910004312"}));
  // Exact equality picks only ID 1, not ID 5, whose 20-digit value differs only in its last digit.
  EXPECT_EQ(Rows("SELECT ID FROM AMOUNTS WHERE A = 40817810099910004312"),
            std::vector<std::string>{"1"});
  // IDs 1 and 5 (20 digits) and 2 (99999999999999.99) exceed the bound; 1234567890.123456 does
  // not.
  EXPECT_EQ(Rows("SELECT ID FROM AMOUNTS WHERE A > 99999999999999.98 ORDER BY 1"),
            (std::vector<std::string>{"1", "2", "5"}));
  // ID 5 plus 1 equals ID 1's value, and times ten appends a zero, so arithmetic keeps every
  // digit.
  EXPECT_EQ(Rows("SELECT A + 1, A * 10 FROM AMOUNTS WHERE ID = 5"),
            std::vector<std::string>{"40817810099910004312 408178100999100043110"});
  // The count query of the loader reads as an integer with exact numbers on.
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) IsTable FROM AMOUNTS"), 6);
  // 0.5 read as an integer rounds to even, giving 0.
  EXPECT_EQ(QueryInt(*session_, "SELECT A FROM AMOUNTS WHERE ID = 6"), 0);  // 0.5 to even

  // A text column or a malformed number is refused as for floats.
  arrays[0]->AllocObject(svc, "tV_type");
  EXPECT_THROW(arrays[0]->SetItemAsDecimal(0, "1"), EConvertError);
  EXPECT_THROW(arrays[1]->SetItemAsDecimal(0, "1e5"), EConvertError);
}

// With 7 rows per fetch, forward-only reading keeps only the current block. At id 15 the first
// kept record is (14/7)*7+1 = 15, and at id 14 it is (13/7)*7+1 = 8. In the default mode the first
// record stays 1.
TEST_F(ExactNumbers, ForwardOnlyReadingKeepsOneBlock) {
  Exec(*session_, "CREATE TABLE WIDE (ID NUMBER(9), N NUMBER, S VARCHAR2(60))");
  for (int i = 1; i <= 50; ++i)
    Exec(*session_, "INSERT INTO WIDE VALUES (" + std::to_string(i) + ", 1234567890123456789" +
                        std::to_string(i) + ", 'text of row " + std::to_string(i) + "')");
  for (bool forwardOnly : {false, true}) {
    TOraQuery query;
    query.SetSession(session_.get());
    query.SetFetchRows(7);
    query.SetUniDirectional(forwardOnly);
    query.SQL().SetText("SELECT ID, N, S FROM WIDE ORDER BY ID");
    query.Open();
    int id = 0;
    for (; !query.Eof(); query.Next()) {
      ++id;
      EXPECT_EQ(query.Fields(0).AsInteger(), id);
      EXPECT_EQ(query.Fields(1).AsString(), "1234567890123456789" + std::to_string(id));
      EXPECT_EQ(query.Fields(2).AsString(), "text of row " + std::to_string(id));
      // Forward only, the records before the current block are gone.
      const int first = query.Data().FirstItem()->Order;
      EXPECT_EQ(first, forwardOnly ? (id - 1) / 7 * 7 + 1 : 1) << id;
    }
    EXPECT_EQ(id, 50);
  }
}

}  // namespace
