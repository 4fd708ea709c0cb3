// Numbers a double cannot hold travel exactly through binds and defines of
// VARNUM, NUMBER and text, and through OCINumberToText's text-minimum format.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ociemu/oci_fixture.h"

using namespace ocitest;

namespace {

using OciExactNumbers = OciTest;

TEST_F(OciExactNumbers, BindsAndDefinesKeepEveryDigit) {
  conn.run("create table t (id number(9), n number)");
  // Each value has more digits than a double keeps; read through a double, -71.082999999999998
  // would come back as -71.083.
  const std::vector<std::string> values = {"40817810099910004312", "-71.082999999999998",
                                           "99999999999999.99",
                                           "-12345678901234567890123456789012345678"};
  // Bound as text and as a VARNUM made from the text.
  for (size_t i = 0; i < values.size(); ++i) {
    // The VARNUM is made once per value and bound by pointer for the second insert of that value.
    OCINumber num{};
    ASSERT_EQ(OCINumberFromText(conn.err, reinterpret_cast<const OraText*>(values[i].c_str()),
                                static_cast<ub4>(values[i].size()), nullptr, 0, nullptr, 0, &num),
              OCI_SUCCESS);
    OCIStmt* st = conn.prepare("insert into t values (:1, :2)");
    OCIBind *b1 = nullptr, *b2 = nullptr;
    for (int form = 0; form < 2; ++form) {
      // Ids 2i and 2i+1 hold the text-bound and VARNUM-bound copies of value i, so ordering by id
      // puts the two side by side and row / 2 recovers the index.
      int id = static_cast<int>(i) * 2 + form;
      OCIBindByPos(st, &b1, conn.err, 1, &id, sizeof id, SQLT_INT, nullptr, nullptr, nullptr, 0,
                   nullptr, OCI_DEFAULT);
      // SQLT_STR lengths count the terminating null, hence size() + 1.
      if (form == 0)
        OCIBindByPos(st, &b2, conn.err, 2, const_cast<char*>(values[i].c_str()),
                     static_cast<sb4>(values[i].size() + 1), SQLT_STR, nullptr, nullptr, nullptr, 0,
                     nullptr, OCI_DEFAULT);
      else
        OCIBindByPos(st, &b2, conn.err, 2, &num, sizeof num, SQLT_VNU, nullptr, nullptr, nullptr, 0,
                     nullptr, OCI_DEFAULT);
      ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
                OCI_SUCCESS)
          << LastError(conn.err).text;
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
  }
  // Read back as VARNUM (to text with TM9) and as text.
  OCIStmt* st = conn.prepare("select n, n from t order by id");
  OCINumber num{};
  char text[64] = {};
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  OCIDefineByPos(st, &d1, conn.err, 1, &num, sizeof num, SQLT_VNU, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  OCIDefineByPos(st, &d2, conn.err, 2, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  // Zero iterations execute the query without fetching; each fetch below fills num and text from
  // the same column of one row.
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  for (size_t row = 0; row < values.size() * 2; ++row) {
    ASSERT_EQ(OCIStmtFetch(st, conn.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS)
        << LastError(conn.err).text;
    const std::string& want = values[row / 2];
    EXPECT_EQ(std::string(text), want);
    OraText buf[64];
    ub4 size = sizeof buf;
    // TM9 is the text-minimum format, so the printed number must equal the bound text character
    // for character, with no exponent form and no rounding.
    const std::string fmt = "TM9";
    ASSERT_EQ(OCINumberToText(conn.err, &num, reinterpret_cast<const OraText*>(fmt.c_str()),
                              static_cast<ub4>(fmt.size()), nullptr, 0, &size, buf),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), want);
  }
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

}  // namespace
