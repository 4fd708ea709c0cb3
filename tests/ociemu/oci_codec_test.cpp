// The NUMBER format behind OCINumber, the OCIDate layout and the OCINumber
// functions, checked against Oracle's published byte forms.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/ociemu/oci_fixture.h"

using namespace ocitest;

namespace {

// These layout checks pin the structs to the byte positions the date test later compares with
// memcmp: the two-byte year at offset 0, month and day at 2 and 3, the three time bytes from 4,
// and one padding byte that brings the size to 8.
static_assert(sizeof(OCIDate) == 8, "OCIDate: 7 bytes of fields, 2-byte alignment");
static_assert(offsetof(OCIDate, OCIDateYYYY) == 0);
static_assert(offsetof(OCIDate, OCIDateMM) == 2);
static_assert(offsetof(OCIDate, OCIDateDD) == 3);
static_assert(offsetof(OCIDate, OCIDateTime) == 4);
// An OCINumber is 22 raw bytes with no alignment, so tests can memset it, copy into it byte by
// byte and bind it as SQLT_VNU; byte 0 holds the count of bytes that follow.
static_assert(sizeof(OCINumber) == 22 && alignof(OCINumber) == 1);
static_assert(sizeof(OCITypeGetOpt) == 4 && sizeof(OCITypeParamMode) == 4);
static_assert(sizeof(boolean) == 4 && sizeof(OCIInd) == 2 && sizeof(OCIDuration) == 2);
static_assert(sizeof(ub4) == 4 && sizeof(sword) == 4 && sizeof(ub8) == 8);

// Only an environment and an error handle are set up, since the number and date calls need no
// session.
class OciNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OCIEnvCreate(&env, OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              OCI_SUCCESS);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
  }
  // The error handle is not freed on its own; releasing the environment is the only cleanup.
  void TearDown() override { OCIHandleFree(env, OCI_HTYPE_ENV); }

  std::vector<int> fromText(const std::string& text) {
    OCINumber n;
    // Filling with 0xee first means any byte the conversion leaves unwritten shows up as 238
    // instead of a plausible zero.
    std::memset(&n, 0xee, sizeof n);
    sword rc = OCINumberFromText(err, reinterpret_cast<const OraText*>(text.c_str()),
                                 static_cast<ub4>(text.size()), nullptr, 0, nullptr, 0, &n);
    EXPECT_EQ(rc, OCI_SUCCESS) << text << " " << LastError(err).text;
    // Only the length byte and the bytes it counts are returned, as ints so that a mismatch prints
    // numbers: a length byte of 2 yields three elements such as {2, 193, 2}.
    return {n.OCINumberPart, n.OCINumberPart + n.OCINumberPart[0] + 1};
  }
  std::string toText(const OCINumber& n) {
    OraText buf[64];
    // size goes in as the buffer capacity and comes back as the number of bytes written; the
    // string is built from that count, so no terminator is needed.
    ub4 size = sizeof buf;
    EXPECT_EQ(OCINumberToText(err, &n, nullptr, 0, nullptr, 0, &size, buf), OCI_SUCCESS);
    return std::string(reinterpret_cast<char*>(buf), size);
  }

  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
};

TEST_F(OciNumberTest, VarnumBytesOfTextValues) {
  struct Case {
    const char* text;
    std::vector<int> bytes;  // VARNUM: length byte first
    const char* canonical;   // text form back
  };
  // The canonical column shows that the text form drops a leading zero before the point, as in .5
  // and -.5, and switches to exponent form at the ends of the range, as in 1.0E+125 and 1.0E-130.
  const Case cases[] = {
      {"0", {1, 128}, "0"},
      {"1", {2, 193, 2}, "1"},
      {"5", {2, 193, 6}, "5"},
      {"-5", {3, 62, 96, 102}, "-5"},
      {"-1", {3, 62, 100, 102}, "-1"},
      {"100", {2, 194, 2}, "100"},
      {"2767", {3, 194, 28, 68}, "2767"},
      {"-2767", {4, 61, 74, 34, 102}, "-2767"},
      {"100000", {2, 195, 11}, "100000"},
      {"1234567", {5, 196, 2, 24, 46, 68}, "1234567"},
      {"0.5", {2, 192, 51}, ".5"},
      {"-0.5", {3, 63, 51, 102}, "-.5"},
      {"123.45", {4, 194, 2, 24, 46}, "123.45"},
      {"-123.45", {5, 61, 100, 78, 56, 102}, "-123.45"},
      {"0.01", {2, 192, 2}, ".01"},
      {"1e125", {2, 255, 11}, "1.0E+125"},
      {"1e-130", {2, 128, 2}, "1.0E-130"},
      // 40 significant digits negative: 20 mantissa bytes and no terminator.
      {"-1234567890123456789012345678901234567890",
       {21, 43, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11, 89, 67, 45, 23, 11},
       "-1234567890123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    std::vector<int> bytes = fromText(c.text);
    EXPECT_EQ(bytes, c.bytes) << c.text;
    // The number is rebuilt from the expected vector in a zeroed struct rather than reusing the
    // converted one, so the printing direction is checked on the bytes alone.
    OCINumber n{};
    for (size_t i = 0; i < bytes.size(); ++i) n.OCINumberPart[i] = static_cast<ub1>(bytes[i]);
    EXPECT_EQ(toText(n), c.canonical) << c.text;
  }
}

TEST_F(OciNumberTest, IntegerAndRealConversions) {
  OCINumber n;
  // The minimum is written as -max - 1 because the literal 9223372036854775808 does not fit in a
  // signed 64-bit integer.
  sb8 big = -9223372036854775807LL - 1;
  ASSERT_EQ(OCINumberFromInt(err, &big, sizeof big, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
  EXPECT_EQ(toText(n), "-9223372036854775808");
  sb8 back = 0;
  ASSERT_EQ(OCINumberToInt(err, &n, sizeof back, OCI_NUMBER_SIGNED, &back), OCI_SUCCESS);
  EXPECT_EQ(back, big);
  // Reading the same value into 4 bytes must fail, since -9223372036854775808 is far outside the
  // sb4 range; the call reports code 22053.
  sb4 small = 0;
  EXPECT_EQ(OCINumberToInt(err, &n, sizeof small, OCI_NUMBER_SIGNED, &small), OCI_ERROR);
  EXPECT_EQ(LastError(err).code, 22053);

  // The top ub4 value, 4294967295, must print as itself under OCI_NUMBER_UNSIGNED instead of being
  // read as -1.
  ub4 u = 4294967295u;
  ASSERT_EQ(OCINumberFromInt(err, &u, sizeof u, OCI_NUMBER_UNSIGNED, &n), OCI_SUCCESS);
  EXPECT_EQ(toText(n), "4294967295");

  // Rounding to an integer is half away from zero.
  struct Case {
    double in;
    sb4 out;
  };
  // These cases set half away from zero apart from other rules: 2.5 and -2.5 give 3 and -3 where
  // round-half-even gives 2 and -2, and -0.5 gives -1 where truncation gives 0.
  for (const Case& c : {Case{2.5, 3}, Case{-2.5, -3}, Case{0.49, 0}, Case{-0.5, -1}}) {
    ASSERT_EQ(OCINumberFromReal(err, &c.in, sizeof c.in, &n), OCI_SUCCESS);
    // Preset to 99 so that a call which reports success without writing is caught.
    sb4 out = 99;
    ASSERT_EQ(OCINumberToInt(err, &n, sizeof out, OCI_NUMBER_SIGNED, &out), OCI_SUCCESS);
    EXPECT_EQ(out, c.out) << c.in;
  }

  // Reals keep 15 significant digits, as OCI's conversion does.
  for (double d : {0.1, 123.45, -1e-100, 1e100, 12345678901234.5}) {
    ASSERT_EQ(OCINumberFromReal(err, &d, sizeof d, &n), OCI_SUCCESS);
    double r = 0;
    ASSERT_EQ(OCINumberToReal(err, &n, sizeof r, &r), OCI_SUCCESS);
    EXPECT_DOUBLE_EQ(r, d);
  }
  // As a double, 0.1 + 0.2 is 0.30000000000000004; keeping 15 significant digits rounds that to
  // .3.
  double d = 0.1 + 0.2;
  OCINumberFromReal(err, &d, sizeof d, &n);
  EXPECT_EQ(toText(n), ".3");
  float f = 1.5f;
  // Passing sizeof f, which is 4, makes the call read the source as a float.
  ASSERT_EQ(OCINumberFromReal(err, &f, sizeof f, &n), OCI_SUCCESS);
  EXPECT_EQ(toText(n), "1.5");
}

// The binary conversions give the bytes of the text conversions: a real as its
// 15 significant digits ("%.14e"), an integer as its decimal digits.
TEST_F(OciNumberTest, BinaryConversionsMatchText) {
  // Several values have more than 15 significant digits, such as 1e14 + 0.5 and
  // 2.384185791015625e-07, so the binary conversion must round at the same digit as the text form.
  const double reals[] = {0.5,
                          -5.25,
                          1234.75,
                          0.1,
                          1.0 / 3,
                          9.5367431640625e-07,
                          2.384185791015625e-07,
                          999999999999999.0,
                          1e15,
                          1e14 + 0.5,
                          123456789012345.0,
                          -0.0078125,
                          1e22,
                          -7.0,
                          100.0,
                          -1e-100};
  for (double d : reals) {
    char text[64];
    // %.14e prints one digit before the point and 14 after, 15 significant digits in all: 0.5
    // becomes 5.00000000000000e-01.
    std::snprintf(text, sizeof text, "%.14e", d);
    OCINumber n;
    ASSERT_EQ(OCINumberFromReal(err, &d, sizeof d, &n), OCI_SUCCESS) << text;
    EXPECT_EQ(std::vector<int>(n.OCINumberPart, n.OCINumberPart + n.OCINumberPart[0] + 1),
              fromText(text))
        << text;
  }
  // 99, 100 and 101 sit where the count of digits changes, and the sb8 extremes test both ends of
  // the range.
  const sb8 ints[] = {1,
                      -1,
                      99,
                      100,
                      -100,
                      101,
                      -101,
                      1000000000000000000LL,
                      9223372036854775807LL,
                      -9223372036854775807LL - 1,
                      1234567890123456789LL};
  for (sb8 v : ints) {
    OCINumber n;
    ASSERT_EQ(OCINumberFromInt(err, &v, sizeof v, OCI_NUMBER_SIGNED, &n), OCI_SUCCESS);
    EXPECT_EQ(std::vector<int>(n.OCINumberPart, n.OCINumberPart + n.OCINumberPart[0] + 1),
              fromText(std::to_string(v)))
        << v;
    sb8 back = 0;
    ASSERT_EQ(OCINumberToInt(err, &n, sizeof back, OCI_NUMBER_SIGNED, &back), OCI_SUCCESS);
    EXPECT_EQ(back, v);
  }
  // 18446744073709551615 exceeds sb8, so it can only come in through OCI_NUMBER_UNSIGNED, and it
  // must still match the bytes of its decimal text.
  ub8 top = 18446744073709551615ULL;
  OCINumber n;
  ASSERT_EQ(OCINumberFromInt(err, &top, sizeof top, OCI_NUMBER_UNSIGNED, &n), OCI_SUCCESS);
  EXPECT_EQ(std::vector<int>(n.OCINumberPart, n.OCINumberPart + n.OCINumberPart[0] + 1),
            fromText("18446744073709551615"));
}

TEST_F(OciNumberTest, ErrorsAndComparison) {
  OCINumber n;
  struct Bad {
    const char* text;
    int code;
  };
  // 1e126 is one power past the 1e125 that the first test accepts, so it fails on range with its
  // own code, while the other three fail on syntax.
  for (const Bad& b :
       {Bad{"abc", 22062}, Bad{"1.2.3", 22062}, Bad{"", 22062}, Bad{"1e126", 1426}}) {
    EXPECT_EQ(OCINumberFromText(err, reinterpret_cast<const OraText*>(b.text),
                                static_cast<ub4>(std::strlen(b.text)), nullptr, 0, nullptr, 0, &n),
              OCI_ERROR)
        << b.text;
    EXPECT_EQ(LastError(err).code, b.code) << b.text;
  }
  // A decimal comma from the NLS parameters.
  const char* nls = "NLS_NUMERIC_CHARACTERS=',.'";
  ASSERT_EQ(OCINumberFromText(err, reinterpret_cast<const OraText*>("1,5"), 3, nullptr, 0,
                              reinterpret_cast<const OraText*>(nls),
                              static_cast<ub4>(std::strlen(nls)), &n),
            OCI_SUCCESS);
  EXPECT_EQ(toText(n), "1.5");

  OCINumber a, b;
  // Because -7 < 3, the first comparison must be negative.
  sb4 x = -7, y = 3;
  OCINumberFromInt(err, &x, sizeof x, OCI_NUMBER_SIGNED, &a);
  OCINumberFromInt(err, &y, sizeof y, OCI_NUMBER_SIGNED, &b);
  sword cmp = 0;
  ASSERT_EQ(OCINumberCmp(err, &a, &b, &cmp), OCI_SUCCESS);
  EXPECT_LT(cmp, 0);
  // After the assignment both numbers hold the same value, so the comparison gives 0.
  ASSERT_EQ(OCINumberAssign(err, &a, &b), OCI_SUCCESS);
  OCINumberCmp(err, &a, &b, &cmp);
  EXPECT_EQ(cmp, 0);

  // A text buffer too small for the number.
  OraText buf[2];
  ub4 size = sizeof buf;
  EXPECT_EQ(OCINumberToText(err, &a, nullptr, 0, nullptr, 0, &size, buf), OCI_ERROR);
  // An uninitialised number is refused.
  std::memset(&a, 0, sizeof a);
  double r = 0;
  // With every byte zero the length byte counts nothing, and the conversion refuses the number
  // with code 22060.
  EXPECT_EQ(OCINumberToReal(err, &a, sizeof r, &r), OCI_ERROR);
  EXPECT_EQ(LastError(err).code, 22060);
  // b is a valid number here, so the missing error handle is the only cause; with no handle to
  // record an error in, the status is OCI_INVALID_HANDLE rather than OCI_ERROR.
  EXPECT_EQ(OCINumberToReal(nullptr, &b, sizeof r, &r), OCI_INVALID_HANDLE);
}

TEST_F(OciNumberTest, DateTextConversions) {
  OCIDate d;
  const char* text = "15.03.2024 13:45:30";
  const char* fmt = "DD.MM.YYYY HH24:MI:SS";
  // The format length parameter is a ub1, hence the narrowing cast.
  ASSERT_EQ(
      OCIDateFromText(err, reinterpret_cast<const OraText*>(text),
                      static_cast<ub4>(std::strlen(text)), reinterpret_cast<const OraText*>(fmt),
                      static_cast<ub1>(std::strlen(fmt)), nullptr, 0, &d),
      OCI_SUCCESS)
      << LastError(err).text;
  EXPECT_EQ(d.OCIDateYYYY, 2024);
  EXPECT_EQ(d.OCIDateMM, 3);
  EXPECT_EQ(d.OCIDateDD, 15);
  EXPECT_EQ(d.OCIDateTime.OCITimeHH, 13);
  // The bytes of 2024-03-15 13:45:30 as OCIDate fields.
  const unsigned char bytes[7] = {0xE8, 0x07, 3, 15, 13, 45, 30};
  // Only 7 bytes are compared, which leaves out the padding byte at offset 7 shown by the layout
  // asserts.
  EXPECT_EQ(std::memcmp(&d, bytes, 7), 0);
  OraText buf[32];
  ub4 size = sizeof buf;
  const char* out = "YYYY-MM-DD";
  // The format has no time fields, so only the date appears in the output; 10 is the length of
  // YYYY-MM-DD.
  ASSERT_EQ(
      OCIDateToText(err, &d, reinterpret_cast<const OraText*>(out), 10, nullptr, 0, &size, buf),
      OCI_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "2024-03-15");
  OCIDate copy{};
  ASSERT_EQ(OCIDateAssign(err, &d, &copy), OCI_SUCCESS);
  EXPECT_EQ(std::memcmp(&d, &copy, 7), 0);
  // Month 13 is invalid; even with no format given, the conversion checks the fields and fails
  // with code 1843.
  d.OCIDateMM = 13;
  EXPECT_EQ(OCIDateToText(err, &d, nullptr, 0, nullptr, 0, &size, buf), OCI_ERROR);
  EXPECT_EQ(LastError(err).code, 1843);
}

}  // namespace
