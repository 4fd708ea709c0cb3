// LOB locators through the OCI entry points: callbacks and UTF-16 pieces,
// offsets, the editing calls, fetched locators, and LOB collection elements.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oci_fixture.h"

namespace ocitest {
namespace {

// Each test gets one LOB descriptor, used either as a temporary LOB or as a define target, and
// freed in TearDown.
class OciLobTest : public OciTest {
 protected:
  void SetUp() override {
    OciTest::SetUp();
    void* d = nullptr;
    ASSERT_EQ(OCIDescriptorAlloc(conn.env, &d, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
    lob = static_cast<OCILobLocator*>(d);
  }
  void TearDown() override { OCIDescriptorFree(lob, OCI_DTYPE_LOB); }

  // A temporary CLOB holding `text`, written in one piece.
  void TempClob(const std::string& text) {
    ASSERT_EQ(OCILobCreateTemporary(conn.svc, conn.err, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB,
                                    FALSE, OCI_DURATION_SESSION),
              OCI_SUCCESS);
    ub4 amount = static_cast<ub4>(text.size());
    // LOB offsets start at 1, so the write begins at the first character.
    ASSERT_EQ(OCILobWrite(conn.svc, conn.err, lob, &amount, 1, const_cast<char*>(text.data()),
                          static_cast<ub4>(text.size()), OCI_ONE_PIECE, nullptr, nullptr, 0,
                          SQLCS_IMPLICIT),
              OCI_SUCCESS)
        << LastError(conn.err).text;
  }
  // With amount 0 the read runs in polling mode: each call fills at most the 7-byte buffer and
  // returns OCI_NEED_DATA until the last piece, so a multi-byte text comes back over many calls.
  std::string ReadAll(OCILobLocator* l, ub2 csid = 0) {
    std::string out;
    char buf[7];
    ub4 amount = 0;
    sword rc;
    do {
      rc = OCILobRead(conn.svc, conn.err, l, &amount, 1, buf, sizeof buf, nullptr, nullptr, csid,
                      SQLCS_IMPLICIT);
      EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_NEED_DATA) << LastError(conn.err).text;
      // amount comes back in bytes for the default character set but in UTF-16 code units for
      // OCI_UTF16ID, two bytes each, hence the doubling.
      out.append(buf, csid == OCI_UTF16ID ? amount * 2 : amount);
    } while (rc == OCI_NEED_DATA);
    return out;
  }
  ub4 Length() {
    ub4 n = 0;
    EXPECT_EQ(OCILobGetLength(conn.svc, conn.err, lob, &n), OCI_SUCCESS);
    return n;
  }

  OCILobLocator* lob = nullptr;
};

TEST_F(OciLobTest, PollingReadsWholeCharactersAndUtf16) {
  TempClob("Ёлка🎄 и ёж");  // the emoji counts two units, as in UTF-16
  // Ё, л, к and а count 4, the emoji 2, and the space, и, the space, ё and ж 5 more, giving 11.
  EXPECT_EQ(Length(), 11u);
  EXPECT_EQ(ReadAll(lob), "Ёлка🎄 и ёж");
  const std::string wide = ReadAll(lob, OCI_UTF16ID);
  // 11 UTF-16 units of two bytes each give 22 bytes.
  EXPECT_EQ(wide.size(), 22u);
  EXPECT_EQ(wide.substr(0, 2), std::string("\x01\x04", 2));  // U+0401, little-endian

  // A read from offset 5 of 3 units, and one past the end.
  char buf[32];
  ub4 amount = 3;
  // Offset 5 is the first unit of the emoji; 3 units take its two units and the space after it.
  ASSERT_EQ(OCILobRead(conn.svc, conn.err, lob, &amount, 5, buf, sizeof buf, nullptr, nullptr, 0,
                       SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(buf, amount), "🎄 ");
  amount = 1;
  // Offset 12 lies past the 11 units, so nothing is read.
  EXPECT_EQ(OCILobRead(conn.svc, conn.err, lob, &amount, 12, buf, sizeof buf, nullptr, nullptr, 0,
                       SQLCS_IMPLICIT),
            OCI_NO_DATA);
}

TEST_F(OciLobTest, CallbacksCarryThePieces) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "строка " + std::to_string(i) + "\n";
  ASSERT_EQ(OCILobCreateTemporary(conn.svc, conn.err, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB, FALSE,
                                  OCI_DURATION_SESSION),
            OCI_SUCCESS);
  struct Feed {
    const std::string* text;
    size_t pos = 0;
    static sb4 Next(void* ctx, void* buf, ub4* len, ub1* piece) {
      auto* f = static_cast<Feed*>(ctx);
      const size_t n = std::min<size_t>(*len, f->text->size() - f->pos);
      std::memcpy(buf, f->text->data() + f->pos, n);  // pieces end inside characters
      f->pos += n;
      *len = static_cast<ub4>(n);
      *piece = f->pos == f->text->size() ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
      return OCI_CONTINUE;
    }
  } feed{&text};
  char buf[33];
  std::memcpy(buf, text.data(), sizeof buf);
  // The feed resumes after the bytes already sent in the first piece.
  feed.pos = sizeof buf;
  // With amount 0 and a callback, writing goes on until the callback marks the last piece; the
  // returned amount must then equal the LOB length.
  ub4 amount = 0;
  ASSERT_EQ(OCILobWrite(conn.svc, conn.err, lob, &amount, 1, buf, sizeof buf, OCI_FIRST_PIECE,
                        &feed, Feed::Next, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(Length(), amount);

  struct Sink {
    std::string out;
    int calls = 0;
    static sb4 Take(void* ctx, const void* buf, ub4 len, ub1) {
      auto* s = static_cast<Sink*>(ctx);
      s->out.append(static_cast<const char*>(buf), len);
      ++s->calls;
      return OCI_CONTINUE;
    }
  } sink;
  amount = 0;
  // The 33-byte buffer is reused for the read pieces; the text is 1590 bytes (10 lines of 15 and
  // 90 of 16), so many callbacks are needed.
  ASSERT_EQ(OCILobRead(conn.svc, conn.err, lob, &amount, 1, buf, sizeof buf, &sink, Sink::Take, 0,
                       SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(sink.out, text);
  EXPECT_GT(sink.calls, 10);
}

TEST_F(OciLobTest, EditingCalls) {
  TempClob("абвгд");
  ub4 amount = 2;
  // Erasing 2 characters from offset 2 turns б and в into spaces; the length stays 5.
  ASSERT_EQ(OCILobErase(conn.svc, conn.err, lob, &amount, 2), OCI_SUCCESS);
  EXPECT_EQ(ReadAll(lob), "а  гд");
  // Writing beyond the end pads with spaces.
  amount = 0;
  std::string tail = "я";
  // Offset 8 lies past the 5-character end, so positions 6 and 7 fill with spaces; tail is the
  // 2-byte UTF-8 form of я.
  ASSERT_EQ(OCILobWrite(conn.svc, conn.err, lob, &amount, 8, tail.data(), 2, OCI_ONE_PIECE, nullptr,
                        nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(ReadAll(lob), "а  гд  я");

  OCILobLocator* copy = nullptr;
  // The assigned locator is a separate LOB: appending and copying into it below leave lob
  // unchanged.
  ASSERT_EQ(OCILobAssign(conn.env, conn.err, lob, &copy), OCI_SUCCESS);
  ASSERT_EQ(OCILobAppend(conn.svc, conn.err, copy, lob), OCI_SUCCESS);
  EXPECT_EQ(ReadAll(copy), "а  гд  яа  гд  я");
  // Two characters from source offset 4, гд, land on destination offsets 1 and 2, replacing а and
  // the first space.
  ASSERT_EQ(OCILobCopy(conn.svc, conn.err, copy, lob, 2, 1, 4), OCI_SUCCESS);
  EXPECT_EQ(ReadAll(copy), "гд гд  яа  гд  я");
  EXPECT_EQ(ReadAll(lob), "а  гд  я");  // the source is untouched
  OCIDescriptorFree(copy, OCI_DTYPE_LOB);

  // Trim can only shorten, and 9 exceeds the length of 8, so the call fails with 22926.
  EXPECT_EQ(OCILobTrim(conn.svc, conn.err, lob, 9), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22926);
  boolean temporary = FALSE;
  ASSERT_EQ(OCILobIsTemporary(conn.env, conn.err, lob, &temporary), OCI_SUCCESS);
  EXPECT_TRUE(temporary);
  ASSERT_EQ(OCILobFreeTemporary(conn.svc, conn.err, lob), OCI_SUCCESS);
  // Once freed, the locator refers to no LOB, and length queries fail.
  EXPECT_EQ(OCILobGetLength(conn.svc, conn.err, lob, &amount), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22275);
}

// A fetched locator reads the row's value and refuses writes; a BLOB column
// fetched as a define reads its bytes.
TEST_F(OciLobTest, FetchedLocatorsAreReadOnly) {
  conn.run("create table t (c clob, b blob)");
  conn.run("insert into t values ('текст', hextoraw('00FF10'))");
  OCIStmt* st = nullptr;
  OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
  const std::string sql = "select c, b from t";
  ASSERT_EQ(OCIStmtPrepare(st, conn.err, reinterpret_cast<const OraText*>(sql.data()),
                           static_cast<ub4>(sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_SUCCESS);
  OCILobLocator* blob = nullptr;
  void* d = nullptr;
  OCIDescriptorAlloc(conn.env, &d, OCI_DTYPE_LOB, 0, nullptr);
  blob = static_cast<OCILobLocator*>(d);
  OCIDefine* def1 = nullptr;
  OCIDefine* def2 = nullptr;
  sb2 ind1 = 0, ind2 = 0;
  // The define target is the locator pointer itself, so the fetch fills the descriptor allocated
  // in SetUp.
  OCIDefineByPos(st, &def1, conn.err, 1, &lob, sizeof lob, SQLT_CLOB, &ind1, nullptr, nullptr,
                 OCI_DEFAULT);
  OCIDefineByPos(st, &def2, conn.err, 2, &blob, sizeof blob, SQLT_BLOB, &ind2, nullptr, nullptr,
                 OCI_DEFAULT);
  // One iteration fetches the only row during execute.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(ReadAll(lob), "текст");
  // The BLOB bytes include a zero, so the expected string is built with an explicit length of 3.
  EXPECT_EQ(ReadAll(blob), std::string("\x00\xFF\x10", 3));
  ub4 amount = 1;
  // The write is refused because the locator came from a fetch, not from a temporary LOB.
  EXPECT_EQ(OCILobWrite(conn.svc, conn.err, lob, &amount, 1, const_cast<char*>("x"), 1,
                        OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22920);
  OCIDescriptorFree(blob, OCI_DTYPE_LOB);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

}  // namespace
}  // namespace ocitest
