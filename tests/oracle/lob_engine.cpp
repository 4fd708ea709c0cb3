// Large objects through the layer against the engine: CLOB and BLOB parameters
// and columns written and read in pieces, NULLs, the LOB error texts, and a
// collection of CLOB filled with temporary LOBs and inserted with FORALL.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "EngineFixture.h"
#include "oracle/OraLob.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"

namespace {

// A text of `count` characters that are not ASCII (two UTF-8 bytes each), with a
// line break now and then and a number that moves through it.
std::string CyrillicText(std::size_t count) {
  static const char* const kLetters[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к",
                                         "л", "м", "н", "о", "п", "р", "с", "т", "у", "я"};
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) text += kLetters[(i * 7 + i / 13) % 20];
  return text;
}

std::string Bytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

class LobTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped()) return;
    session_ = NewSession();
    session_->Connect();
    Exec(*session_, "create table DOCS (id number(9), body clob, image blob)");
    savedPiece_ = TOraLob::PieceSize;
  }
  void TearDown() override {
    TOraLob::PieceSize = savedPiece_;
    session_.reset();
    EngineTest::TearDown();
  }

  std::string Error(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  // Inserts one row through LOB input parameters; nullopt leaves a value NULL.
  void Insert(int id, const std::optional<std::string>& body,
              const std::optional<std::string>& image) {
    TOraQuery insert;
    insert.SetSession(session_.get());
    insert.SQL().SetText("insert into DOCS (id, body, image) values (:id, :body, :image)");
    insert.ParamByName("id").SetAsInteger(id);
    TOraParam& b = insert.ParamByName("body");
    b.SetDataType(ftOraClob);
    b.SetParamType(ptInput);
    if (body) b.GetAsOraClob()->SetAsString(*body);
    TOraParam& i = insert.ParamByName("image");
    i.SetDataType(ftOraBlob);
    i.SetParamType(ptInput);
    if (image) i.GetAsOraBlob()->SetAsString(*image);
    insert.ExecSQL();
  }

  std::unique_ptr<TOraSession> session_;
  std::uint32_t savedPiece_ = 0;
};

// A CLOB of a million Cyrillic characters and a 20 MB BLOB go in through
// parameters and come back through a query, both in pieces.
TEST_F(LobTest, LargeValuesThroughParametersAndQuery) {
  TOraLob::PieceSize = 32 * 1024 + 1;  // odd: pieces end inside two-byte characters
  const std::string text = CyrillicText(1'000'000);
  const std::string image = Bytes(20 * 1024 * 1024);
  Insert(1, text, image);
  EXPECT_EQ(QueryInt(*session_, "select length(body) from DOCS where id = 1"), 1'000'000);
  EXPECT_EQ(QueryInt(*session_, "select lengthb(body) from DOCS where id = 1"), 2'000'000);

  TOraQuery query;
  query.SetSession(session_.get());
  query.SQL().SetText("select id, body, image from DOCS");
  query.Open();
  EXPECT_EQ(query.FieldByName("BODY").DataType(), ftOraClob);
  EXPECT_EQ(query.FieldByName("IMAGE").DataType(), ftOraBlob);
  EXPECT_TRUE(query.FieldByName("BODY").AsString() == text);
  EXPECT_TRUE(query.FieldByName("IMAGE").AsVariant().AsString() == image);
}

// OUT parameters of a PL/SQL block: the values are read after the execution.
TEST_F(LobTest, OutputParametersAreReadAfterTheExecution) {
  const std::string text = CyrillicText(70'000) + "\nконец";
  const std::string image = Bytes(300'000);
  Insert(7, text, image);
  Insert(8, std::nullopt, std::nullopt);

  TOraQuery block;
  block.SetSession(session_.get());
  block.SQL().SetText(
      "begin select body, image into :body, :image from DOCS where id = :id; "
      ":copy := :body || 'ё'; end;");
  for (const char* name : {"body", "copy"}) {
    block.ParamByName(name).SetDataType(ftOraClob);
    block.ParamByName(name).SetParamType(ptOutput);
  }
  block.ParamByName("image").SetDataType(ftOraBlob);
  block.ParamByName("image").SetParamType(ptOutput);
  block.ParamByName("id").SetAsInteger(7);
  block.ExecSQL();
  EXPECT_TRUE(block.ParamByName("body").GetAsOraClob()->AsString() == text);
  EXPECT_TRUE(block.ParamByName("copy").GetAsOraClob()->AsString() == text + "ё");
  EXPECT_TRUE(block.ParamByName("image").GetAsOraBlob()->AsString() == image);
  EXPECT_FALSE(block.ParamByName("body").GetAsOraClob()->IsNull());

  block.ParamByName("id").SetAsInteger(8);
  block.ExecSQL();
  EXPECT_TRUE(block.ParamByName("body").GetAsOraClob()->IsNull());
  EXPECT_TRUE(block.ParamByName("image").GetAsOraBlob()->IsNull());
  EXPECT_TRUE(block.ParamByName("copy").GetAsOraClob()->AsString() == "ё");
}

// With ConvertEOL the client's CR LF line ends reach the server as LF and come
// back as CR LF, in parameters and in query fields.
TEST_F(LobTest, LineEndsWithConvertEOL) {
  session_->Disconnect();
  session_->Options().ConvertEOL = true;
  session_->Connect();
  TOraQuery block;
  block.SetSession(session_.get());
  block.SQL().SetText(
      "begin insert into DOCS (id, body) values (1, :body); "
      ":n := instr(:body, chr(13)); :copy := :body; end;");
  block.ParamByName("body").SetDataType(ftOraClob);
  block.ParamByName("body").SetParamType(ptInput);
  block.ParamByName("body").GetAsOraClob()->SetAsString("строка 1\r\nстрока 2\r\n");
  block.ParamByName("copy").SetDataType(ftOraClob);
  block.ParamByName("copy").SetParamType(ptOutput);
  block.ParamByName("n").SetDataType(ftInteger);
  block.ParamByName("n").SetParamType(ptOutput);
  block.ExecSQL();
  EXPECT_EQ(block.ParamByName("n").AsInteger(), 0);
  EXPECT_EQ(block.ParamByName("copy").GetAsOraClob()->AsString(), "строка 1\r\nстрока 2\r\n");
  TOraQuery query;
  query.SetSession(session_.get());
  query.SQL().SetText("select body from DOCS");
  query.Open();
  EXPECT_EQ(query.Fields(0).AsString(), "строка 1\r\nстрока 2\r\n");
}

TEST_F(LobTest, NullsAndEmptyValues) {
  Insert(1, std::nullopt, std::nullopt);
  Insert(2, std::string(), std::string());  // empty values are stored as NULL
  Insert(3, "x", std::string("\0\1", 2));
  TOraQuery query;
  query.SetSession(session_.get());
  query.SQL().SetText("select body, image from DOCS order by id");
  query.Open();
  for (int id = 1; id <= 2; ++id, query.Next()) {
    EXPECT_TRUE(query.FieldByName("BODY").IsNull()) << id;
    EXPECT_TRUE(query.FieldByName("IMAGE").IsNull()) << id;
  }
  EXPECT_EQ(query.FieldByName("BODY").AsString(), "x");
  EXPECT_EQ(query.FieldByName("IMAGE").AsVariant().AsString(), std::string("\0\1", 2));
  EXPECT_EQ(QueryInt(*session_, "select count(*) from DOCS where body is null"), 2);
}

TEST_F(LobTest, ErrorTexts) {
  TOraQuery query;
  query.SetSession(session_.get());
  query.SQL().SetText("insert into DOCS (id, body) values (1, :body)");
  query.ParamByName("body").SetDataType(ftOraClob);
  query.ParamByName("body").GetAsOraClob()->SetAsString("text");
  EXPECT_EQ(Error([&] { query.ExecSQL(); }), "Lob parameter should be Input or Output");
  EXPECT_EQ(QueryInt(*session_, "select count(*) from DOCS"), 0);

  // A BLOB value where a CLOB column is: the server's conversion error.
  query.SQL().SetText("insert into DOCS (id, body) values (1, :body)");
  query.ParamByName("body").SetDataType(ftOraBlob);
  query.ParamByName("body").SetParamType(ptInput);
  query.ParamByName("body").GetAsOraBlob()->SetAsString("bytes");
  EXPECT_NE(Error([&] { query.ExecSQL(); }).find("ORA-00932"), std::string::npos);

  EXPECT_EQ(query.ParamByName("body").GetAsOraClob(), nullptr);  // another kind gives no LOB
  TOraLob unattached;
  EXPECT_EQ(Error([&] { unattached.ReadLob(); }), "OCISvcCtx is not defined");
}

// The OCI calls of a locator: temporary LOBs, pieces at offsets, length, trim.
TEST_F(LobTest, TemporaryLobCalls) {
  TOraLob lob(dkOraClob, session_->GetOCISvcCtx());
  lob.CreateTemporary();
  EXPECT_TRUE(lob.IsTemporary());
  EXPECT_TRUE(lob.IsInit());
  TOraLob::PieceSize = 5;
  lob.SetAsString("Съешь же ещё этих мягких булок");
  lob.WriteLob();
  EXPECT_EQ(lob.LengthLob(), 30u);
  lob.TrimLob(8);
  lob.ReadLob();
  EXPECT_EQ(lob.AsString(), "Съешь же");
  lob.SetAsString("Да");
  lob.WriteLob();  // writes over the start and trims the rest
  lob.ReadLob();
  EXPECT_EQ(lob.AsString(), "Да");
  EXPECT_NE(Error([&] { lob.TrimLob(3); }).find("ORA-22926"), std::string::npos);
  lob.FreeTemporary();
  EXPECT_NE(Error([&] { lob.LengthLob(); }).find("ORA-22275"), std::string::npos);
}

// A stored procedure with CLOB and BLOB arguments: the describe gives LOB
// parameters with their directions.
TEST_F(LobTest, StoredProcedureArguments) {
  Exec(*session_,
       "create or replace procedure putDoc(p_id number, p_body clob, p_image blob, "
       "p_back out clob) as begin insert into DOCS values (p_id, p_body, p_image); "
       "p_back := upper(p_body); end;");
  TOraStoredProc proc;
  proc.SetSession(session_.get());
  proc.SetStoredProcName("putDoc");
  proc.Prepare();
  EXPECT_EQ(proc.ParamByName("p_body").DataType(), ftOraClob);
  EXPECT_EQ(proc.ParamByName("p_image").DataType(), ftOraBlob);
  EXPECT_EQ(proc.ParamByName("p_back").ParamType(), ptOutput);
  proc.ParamByName("p_id").SetAsInteger(5);
  const std::string text = CyrillicText(50'000);
  proc.ParamByName("p_body").GetAsOraClob()->SetAsString(text);
  proc.ParamByName("p_image").GetAsOraBlob()->SetAsString(Bytes(5000));
  proc.ExecProc();
  EXPECT_EQ(proc.ParamByName("p_back").GetAsOraClob()->Size(), text.size());
  EXPECT_EQ(QueryInt(*session_, "select length(body) from DOCS"), 50'000);
}

// The loader's road for long texts: a TABLE OF CLOB filled with temporary LOBs
// and inserted by the procedure with FORALL.
TEST_F(LobTest, CollectionOfClobThroughProcedure) {
  Exec(*session_, "create or replace type tC_type is table of clob");
  Exec(*session_,
       "create or replace procedure addDocs(p_id in tC_type, p_body in tC_type) as begin "
       "forall i in 1..p_body.count insert into DOCS (id, body) values (to_number(p_id(i)), "
       "p_body(i)); commit; end;");
  TOraStoredProc proc;
  proc.SetSession(session_.get());
  proc.SetStoredProcName("addDocs");
  proc.Prepare();
  OCISvcCtx* svc = session_->GetOCISvcCtx();
  const int kCount = 30;
  std::vector<std::string> texts;
  for (int portion = 0; portion < 2; ++portion) {
    TOraArray* ids = proc.ParamByName("p_id").GetAsArray();
    TOraArray* bodies = proc.ParamByName("p_body").GetAsArray();
    ids->AllocObject(svc, "tC_type");
    bodies->AllocObject(svc, "tC_type");
    EXPECT_EQ(bodies->ItemType(), dkOraClob);
    for (int k = 0; k < kCount; ++k) {
      const int id = portion * kCount + k;
      ids->SetItemAsLobText(k, std::to_string(id));
      if (k % 10 == 4) continue;  // set later: stays NULL
      texts.push_back(std::to_string(id) + ":" + CyrillicText(20'000 + k));
      bodies->SetItemAsLobText(k, texts.back());
      EXPECT_EQ(bodies->GetItemAsLob(k), texts.back());
    }
    bodies->SetItemAsLobText(kCount, "последний");
    ids->SetItemAsLobText(kCount, std::to_string(1000 + portion));
    EXPECT_TRUE(bodies->ItemIsNull(4));
    EXPECT_EQ(Error([&] { bodies->SetItemAsString(0, "x"); }), "Cannot convert type to String");
    proc.ExecProc();
  }
  EXPECT_EQ(QueryInt(*session_, "select count(*) from DOCS"), 2 * (kCount + 1));
  EXPECT_EQ(QueryInt(*session_, "select count(*) from DOCS where body is null"), 6);
  EXPECT_EQ(QueryInt(*session_, "select min(length(body)) from DOCS where id < 1000"), 20'002);

  TOraQuery query;
  query.SetSession(session_.get());
  query.SQL().SetText("select body from DOCS where body is not null and id < 1000 order by id");
  query.Open();
  std::size_t n = 0;
  for (; !query.Eof(); query.Next(), ++n) {
    ASSERT_LT(n, texts.size());
    EXPECT_TRUE(query.Fields(0).AsString() == texts[n]) << n;
  }
  EXPECT_EQ(n, texts.size());
}

}  // namespace
