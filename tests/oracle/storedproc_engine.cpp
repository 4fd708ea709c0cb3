// The stored procedure component against the embedded engine: describe, call block,
// parameters, and the loader's road of collection portions through addRec.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "EngineFixture.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"
#include "platform/DateTime.h"

namespace {

// The loader's server objects for a table CLIENTS of a text, a number and a date column.
const char* const kLoaderObjects[] = {
    "CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)",
    "CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER(38,2)",
    "CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE",
    "CREATE TABLE  CLIENTS ( \"NAME\" VARCHAR2(40) DEFAULT NULL , \"SUMMA\" NUMBER(12,2) "
    "DEFAULT NULL , \"DT\" DATE DEFAULT NULL  ) ",
    "CREATE OR REPLACE PROCEDURE addRec ( \np_A0 IN  tV_type,\np_A1 IN  tN_type,\n"
    "p_A2 IN  tD_type) AS BEGIN forall i in 1..p_A0.count insert into CLIENTS( \n\"NAME\",\n"
    "\"SUMMA\",\n\"DT\") VALUES (p_A0(i),\np_A1(i),\np_A2(i));   UPDATE CLIENTS SET DT = NULL "
    "WHERE DT = TO_DATE('01.01.0001', 'DD.MM.YYYY');  COMMIT; END; ",
};

// One row of CLIENTS as the test expects it back.
using Row = std::tuple<std::optional<std::string>, std::optional<double>, std::optional<TDateTime>>;

// Fills the three parameters the way the loader does and returns the rows they make.
std::vector<Row> FillPortion(TOraStoredProc& proc, OCISvcCtx* svc, int first, int count) {
  // Type names in the order of p_A0..p_A2, matching addRec's text, number and date arguments.
  const char* types[] = {"tV_type", "tN_type", "tD_type"};
  TOraArray* arrays[3];
  for (int i = 0; i < 3; ++i) {
    TOraParam& param = proc.ParamByName("p_A" + std::to_string(i));
    // Each parameter becomes an array and gets a new collection instance of its type, so each call
    // starts a portion with empty collections.
    param.SetDataType(ftArray);
    arrays[i] = param.GetAsArray();
    arrays[i]->SetOCISvcCtx(svc);
    arrays[i]->AllocObject(svc, types[i]);
  }
  std::vector<Row> rows;
  // k is the position in the collection and n the row number across portions; rows holds what
  // CLIENTS should contain afterwards.
  for (int k = 0; k < count; ++k) {
    const int n = first + k;
    Row row;
    // Some elements are never set: a later element of the same collection makes them NULL.
    if (n % 7 != 3 || k == count - 1) {
      std::get<0>(row) = "Запись №" + std::to_string(n);
      arrays[0]->SetItemAsString(k, *std::get<0>(row));
    }
    if (n % 11 != 5 || k == count - 1) {
      std::get<1>(row) = n * 1.25 - 300;
      arrays[1]->SetItemAsFloat(k, *std::get<1>(row));
    }
    // The marker date is written for n % 13 == 6, and the expected row leaves the date empty
    // because addRec's UPDATE sets it to NULL.
    if (n % 13 == 6 && k != count - 1) {
      // The loader's marker of an empty date: the procedure turns it into NULL.
      arrays[2]->SetItemAsDateTime(k, EncodeDate(1, 1, 1));
    } else {
      // For n = 25 this is 2000-01-01 plus 25 days at 01:25:25.
      std::get<2>(row) = EncodeDate(2000, 1, 1) + n + EncodeTime(n % 24, n % 60, n % 60, 0);
      arrays[2]->SetItemAsDateTime(k, *std::get<2>(row));
    }
    rows.push_back(row);
  }
  return rows;
}

// The query has no ORDER BY, so callers sort both sides before comparing; NULL columns stay empty
// optionals, like the unset fields in FillPortion.
std::vector<Row> TableRows(TOraSession& session) {
  TOraQuery query;
  query.SetSession(&session);
  query.SQL().SetText("SELECT NAME, SUMMA, DT FROM CLIENTS");
  query.Open();
  std::vector<Row> rows;
  for (; !query.Eof(); query.Next()) {
    Row row;
    if (!query.Fields(0).IsNull()) std::get<0>(row) = query.Fields(0).AsString();
    if (!query.Fields(1).IsNull()) std::get<1>(row) = query.Fields(1).AsFloat();
    if (!query.Fields(2).IsNull()) std::get<2>(row) = query.Fields(2).AsDateTime();
    rows.push_back(row);
  }
  return rows;
}

class StoredProc : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // On a skipped engine nothing is created, and the test bodies are not run.
    if (IsSkipped()) return;
    session_ = NewSession();
    session_->Connect();
    for (const char* sql : kLoaderObjects) Exec(*session_, sql);
    proc_ = std::make_unique<TOraStoredProc>();
    proc_->SetSession(session_.get());
  }
  void TearDown() override {
    proc_.reset();
    session_.reset();
    EngineTest::TearDown();
  }

  // Returns the lines of the generated SQL, one string per line without separators.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < proc_->SQL().Count(); ++i) lines.push_back(proc_->SQL()[i]);
    return lines;
  }
  std::string Error(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  std::unique_ptr<TOraSession> session_;
  std::unique_ptr<TOraStoredProc> proc_;
};

TEST_F(StoredProc, DescribeMakesParametersAndTheCallBlock) {
  // The name is stored trimmed; Prepare describes it and builds both the parameters and the call
  // block.
  proc_->SetStoredProcName(" addRec ");
  EXPECT_EQ(proc_->StoredProcName(), "addRec");
  proc_->Prepare();
  EXPECT_TRUE(proc_->Prepared());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "  addRec(:P_A0, :P_A1, :P_A2);", "end;"}));
  ASSERT_EQ(proc_->Params().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TOraParam& param = proc_->Params()[i];
    EXPECT_EQ(param.Name(), "P_A" + std::to_string(i));
    // Arguments of the collection types come back as input parameters of ftDataSet, each with a
    // table object attached.
    EXPECT_EQ(param.DataType(), ftDataSet);
    EXPECT_EQ(param.ParamType(), ptInput);
  }
  TOraParam& first = proc_->ParamByName("p_A0");
  EXPECT_EQ(&first, &proc_->Params()[0]);
  EXPECT_NE(first.GetAsTable(), nullptr);

  // The lookup ignores case, and its error is prefixed with the component's name once it has one.
  EXPECT_EQ(Error([&] { proc_->ParamByName("p_B0"); }), "Parameter 'p_B0' not found");
  proc_->SetName("OraSP1");
  EXPECT_EQ(Error([&] { proc_->ParamByName("p_B0"); }), "OraSP1: Parameter 'p_B0' not found");

  // The same name as stored keeps everything; the padded form differs from it before trimming.
  proc_->SetStoredProcName("addRec");
  EXPECT_TRUE(proc_->Prepared());
  EXPECT_EQ(proc_->Params().Count(), 3);
  EXPECT_EQ(&proc_->ParamByName("P_A0"), &first);
  proc_->SetStoredProcName(" addRec ");
  EXPECT_EQ(proc_->SQL().Count(), 0);
  EXPECT_EQ(proc_->Params().Count(), 0);
  EXPECT_FALSE(proc_->Prepared());
  proc_->PrepareSQL();
  EXPECT_EQ(proc_->Params().Count(), 3);

  proc_->SetOverload(2);
  EXPECT_EQ(proc_->SQL().Count(), 0);
  EXPECT_EQ(proc_->Params().Count(), 0);
}

TEST_F(StoredProc, ProceduresWithoutArgumentsAndFunctions) {
  Exec(*session_, "CREATE TABLE LOG_T (N NUMBER(9))");
  Exec(*session_, "CREATE PROCEDURE noargs AS BEGIN INSERT INTO LOG_T VALUES (7); END;");
  Exec(*session_,
       "CREATE FUNCTION add_one(x IN NUMBER, note OUT VARCHAR2) RETURN NUMBER AS BEGIN "
       "note := 'got ' || x; RETURN x + 1; END;");

  proc_->SetStoredProcName("noargs");
  // ExecProc prepares on its own when nothing is prepared yet.
  proc_->ExecProc();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "  noargs;", "end;"}));
  EXPECT_EQ(proc_->Params().Count(), 0);
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM LOG_T WHERE N = 7"), 1);

  proc_->SetStoredProcName("add_one");
  proc_->PrepareSQL();
  // The function value leads the call as ":RESULT :=", and the OUT argument NOTE becomes an output
  // parameter.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"begin", "  :RESULT := add_one(:X, :NOTE);", "end;"}));
  TOraParam& result = proc_->ParamByName("result");
  EXPECT_EQ(result.ParamType(), ptOutput);
  EXPECT_EQ(result.DataType(), ftFloat);
  EXPECT_EQ(proc_->ParamByName("NOTE").ParamType(), ptOutput);
  proc_->ParamByName("x").SetAsFloat(41.5);
  proc_->ExecProc();
  // 41.5 + 1 = 42.5, and the OUT text reports the input as the function formatted it.
  EXPECT_DOUBLE_EQ(proc_->ParamByName("RESULT").AsFloat(), 42.5);
  EXPECT_EQ(proc_->ParamByName("NOTE").AsString(), "got 41.5");
}

TEST_F(StoredProc, PackageSubprogramAndItsSecondOverload) {
  Exec(*session_, "CREATE TABLE CALLS (WHO VARCHAR2(20))");
  try {
    Exec(*session_,
         "CREATE OR REPLACE PACKAGE pkg AS PROCEDURE run(a IN NUMBER); "
         "PROCEDURE run(a IN VARCHAR2, b IN DATE); END;");
    Exec(*session_,
         "CREATE OR REPLACE PACKAGE BODY pkg AS "
         "PROCEDURE run(a IN NUMBER) IS BEGIN INSERT INTO CALLS VALUES ('number'); END; "
         "PROCEDURE run(a IN VARCHAR2, b IN DATE) IS BEGIN INSERT INTO CALLS VALUES (a); END; "
         "END;");
  } catch (const EOraError& e) {
    // The resolution of packages is covered by the scripted describe as well.
    if (e.ErrorCode() == 900) GTEST_SKIP() << "the engine has no packages: " << e.Message();
    throw;
  }

  proc_->SetStoredProcName("pkg.run");
  proc_->PrepareSQL();
  ASSERT_EQ(proc_->Params().Count(), 1);
  // The first overload, run(a IN NUMBER), gives a single float parameter.
  EXPECT_EQ(proc_->Params()[0].DataType(), ftFloat);
  EXPECT_EQ(Lines()[1], "  pkg.run(:A);");

  proc_->SetOverload(2);
  proc_->PrepareSQL();
  ASSERT_EQ(proc_->Params().Count(), 2);
  EXPECT_EQ(proc_->Params()[0].DataType(), ftString);
  EXPECT_EQ(proc_->Params()[1].DataType(), ftDateTime);
  proc_->ParamByName("A").SetAsString("second");
  proc_->ParamByName("B").SetAsDateTime(EncodeDate(2024, 1, 2));
  proc_->ExecProc();
  // Only the second overload inserts its argument, so one row 'second' shows that overload was
  // called.
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CALLS WHERE WHO = 'second'"), 1);

  proc_->SetOverload(3);
  EXPECT_EQ(Error([&] { proc_->PrepareSQL(); }), "Object PKG.RUN does not exist");
}

TEST_F(StoredProc, SynonymChain) {
  Exec(*session_, "CREATE SYNONYM s_two FOR addRec");
  Exec(*session_, "CREATE SYNONYM s_one FOR s_two");
  proc_->SetStoredProcName("s_one");
  proc_->PrepareSQL();
  // The call keeps the synonym as written while the parameters come from addRec at the end of the
  // chain.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "  s_one(:P_A0, :P_A1, :P_A2);", "end;"}));
  EXPECT_EQ(proc_->Params().Count(), 3);
  FillPortion(*proc_, session_->GetOCISvcCtx(), 0, 3);
  proc_->ExecProc();
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS"), 3);
}

TEST_F(StoredProc, BooleansTravelAsIntegers) {
  try {
    Exec(*session_,
         "CREATE FUNCTION is_big(x IN NUMBER, strict IN BOOLEAN) RETURN BOOLEAN AS BEGIN "
         "IF strict THEN RETURN x > 100; END IF; RETURN x > 10; END;");
  } catch (const EOraError& e) {
    // 900 and 24344 are the two errors treated as the engine lacking BOOLEAN arguments; anything
    // else fails the test.
    if (e.ErrorCode() == 900 || e.ErrorCode() == 24344)
      GTEST_SKIP() << "the engine has no BOOLEAN arguments: " << e.Message();
    throw;
  }
  proc_->SetStoredProcName("is_big");
  proc_->PrepareSQL();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"declare", "  v_RESULT boolean;",
                                      "  v_STRICT boolean := sys.DIUTIL.INT_TO_BOOL(:STRICT);",
                                      "begin", "  v_RESULT := is_big(:X, v_STRICT);",
                                      "  :RESULT := sys.DIUTIL.BOOL_TO_INT(v_RESULT);", "end;"}));
  EXPECT_EQ(proc_->ParamByName("RESULT").DataType(), ftBoolean);
  EXPECT_EQ(proc_->ParamByName("RESULT").ParamType(), ptOutput);
  proc_->ParamByName("X").SetAsFloat(50);
  proc_->ParamByName("STRICT").SetAsBoolean(false);
  proc_->ExecProc();
  // With strict false the function returns 50 > 10, true; with strict true it returns 50 > 100,
  // false.
  EXPECT_TRUE(proc_->ParamByName("RESULT").AsBoolean());
  proc_->ParamByName("STRICT").SetAsBoolean(true);
  proc_->ExecProc();
  EXPECT_FALSE(proc_->ParamByName("RESULT").AsBoolean());
}

TEST_F(StoredProc, ParametersGivenByTheCallerAreNotDescribed) {
  Exec(*session_, "CREATE FUNCTION twice(x IN NUMBER) RETURN NUMBER AS BEGIN RETURN 2 * x; END;");
  proc_->SetStoredProcName("twice");
  // Parameters added by the caller are used as given: no describe runs, the name keeps its case in
  // the block as ":x", and ptResult makes RESULT the assignment target.
  TOraParam& result = static_cast<TOraParam&>(proc_->Params().Add());
  result.SetName("RESULT");
  result.SetDataType(ftInteger);
  result.SetParamType(ptResult);
  TOraParam& x = static_cast<TOraParam&>(proc_->Params().Add());
  x.SetName("x");
  x.SetAsInteger(21);
  x.SetParamType(ptInput);
  proc_->ExecProc();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"begin", "  :RESULT := twice(:x);", "end;"}));
  EXPECT_EQ(proc_->ParamByName("result").AsInteger(), 42);
}

TEST_F(StoredProc, Errors) {
  // The missing name is reported before any connection or describe is needed.
  EXPECT_EQ(Error([&] { proc_->Prepare(); }), "StoredProcName must be defined.");
  proc_->SetName("OraSP1");
  EXPECT_EQ(Error([&] { proc_->ExecProc(); }), "StoredProcName must be defined.");

  proc_->SetStoredProcName("no_such_proc");
  try {
    proc_->Prepare();
    FAIL() << "no error";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 4043);
  }
  // A failed describe leaves no call block behind.
  EXPECT_EQ(proc_->SQL().Count(), 0);

  // A table is no procedure; a type has no method of that name.
  proc_->SetStoredProcName("clients");
  EXPECT_EQ(Error([&] { proc_->Prepare(); }), "Object CLIENTS does not exist");
  proc_->SetStoredProcName("tV_type.nothing");
  EXPECT_EQ(Error([&] { proc_->Prepare(); }), "Object TV_TYPE.NOTHING does not exist");

  TOraStoredProc orphan;
  orphan.SetStoredProcName("addRec");
  // A component without a session fails before any describe.
  EXPECT_EQ(Error([&] { orphan.Prepare(); }), "Connection is not defined.");
}

TEST_F(StoredProc, LoaderPortionsThroughAddRec) {
  proc_->SetStoredProcName("addRec");
  proc_->Prepare();
  OCISvcCtx* svc = session_->GetOCISvcCtx();

  std::vector<Row> expected = FillPortion(*proc_, svc, 0, 1000);
  proc_->ExecProc();
  std::vector<Row> actual = TableRows(*session_);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ASSERT_EQ(actual.size(), 1000u);
  // The sorted lists of both sides must match exactly, including NULLs and the dates turned to
  // NULL.
  EXPECT_TRUE(actual == expected);

  // The next portion: fresh descriptors and empty collections, the same block and parameters.
  std::vector<Row> second = FillPortion(*proc_, svc, 1000, 1000);
  proc_->ExecProc();
  expected.insert(expected.end(), second.begin(), second.end());
  actual = TableRows(*session_);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ASSERT_EQ(actual.size(), 2000u);
  EXPECT_TRUE(actual == expected);

  // A text too long for its column fails the whole portion on the server.
  FillPortion(*proc_, svc, 2000, 10);
  // Element 4 is 41 characters long, one more than NAME's 40.
  proc_->ParamByName("P_A0").GetAsArray()->SetItemAsString(4, std::string(41, 'x'));
  try {
    proc_->ExecProc();
    FAIL() << "no error";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 12899);
    EXPECT_NE(e.Message().find("ORA-12899"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS"), 2000);
  // This portion has n from 2000, so its SUMMA runs from 2200 to 2211.25, while the earlier rows
  // end at 1999 * 1.25 - 300 = 2198.75; a count of 0 shows none of its rows stayed.
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS WHERE SUMMA >= 2200"), 0);
}

TEST_F(StoredProc, TypedCollectionWithoutInstanceGetsOneAtBind) {
  proc_->SetStoredProcName("addRec");
  proc_->Prepare();
  OCISvcCtx* svc = session_->GetOCISvcCtx();
  const char* types[] = {"tV_type", "tN_type", "tD_type"};
  TOraArray* arrays[3];
  for (int i = 0; i < 3; ++i) {
    TOraParam& param = proc_->Params()[i];
    param.SetDataType(ftArray);
    TOraType* type = GetOraType(svc, types[i]);
    arrays[i] = param.GetAsArray();
    // Only the type is set here, so each array still has no instance before the bind.
    arrays[i]->SetObjectType(type);
    type->Release();
    ASSERT_EQ(arrays[i]->Instance(), nullptr);
  }
  const auto& desc = static_cast<const TOraParamDesc&>(proc_->Command().Params()[0]);
  // The bind makes the instances. Whether the server takes a fresh collection for an empty
  // one (the FORALL inserts nothing) or for a NULL one (ORA-06531 from its COUNT) is its
  // own affair.
  try {
    proc_->ExecProc();
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 6531) << e.Message();
  }
  for (TOraArray* array : arrays) EXPECT_NE(array->Instance(), nullptr);
  // After the empty bind the first parameter's indicator is -1; once elements are set it is 0.
  EXPECT_EQ(desc.IndicatorPtr()[0], -1);
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS"), 0);

  arrays[0]->SetItemAsString(0, "one");
  arrays[1]->SetItemAsFloat(0, 1);
  arrays[2]->SetItemAsDateTime(0, EncodeDate(2020, 2, 29));
  proc_->ExecProc();
  EXPECT_EQ(desc.IndicatorPtr()[0], 0);
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS"), 1);
}

TEST_F(StoredProc, DisconnectWhileCollectionsHoldTheirTypes) {
  proc_->SetStoredProcName("addRec");
  proc_->Prepare();
  FillPortion(*proc_, session_->GetOCISvcCtx(), 0, 5);
  TOraArray* array = proc_->ParamByName("P_A0").GetAsArray();
  TOraType* type = array->ObjectType();
  // The extra reference keeps the type alive across the disconnect so its detached state can be
  // read.
  type->AddRef();

  session_->Disconnect();
  EXPECT_TRUE(type->Detached());
  EXPECT_EQ(array->Instance(), nullptr);
  // With the session gone the instance is dropped, and setting an item fails for lack of a service
  // context.
  EXPECT_EQ(Error([&] { array->SetItemAsString(0, "x"); }), "OCISvcCtx is not defined");
  type->Release();

  // After a new logon the loader's road works again on the same parameters.
  session_->Connect();
  // FillPortion allocates new instances on the new service context for the same parameters.
  FillPortion(*proc_, session_->GetOCISvcCtx(), 0, 5);
  proc_->ExecProc();
  EXPECT_EQ(QueryInt(*session_, "SELECT COUNT(*) FROM CLIENTS"), 5);
}

}  // namespace
