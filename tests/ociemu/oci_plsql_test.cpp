// Named collection types, the object cache, describe of types and procedures,
// collection binds to a loader-shaped procedure, compile warnings, OUT binds,
// fault injection and threads, all through the C entry points.
#include <cstring>
#include <thread>
#include <vector>

#include "tests/ociemu/oci_fixture.h"

using namespace ocitest;

namespace {

// Fixture for the PL/SQL tests. Every test starts with the three nested-table types from SetUp.
// The helpers wrap single OCI calls in gtest checks that print the last error text. An ASSERT
// inside a void helper only returns from that helper, so the test goes on after a failed append.
class OciPlsqlTest : public OciTest {
 protected:
  // The base setup runs first; only after it do the three type statements go through conn. CREATE
  // OR REPLACE lets them succeed whether or not the types already exist.
  void SetUp() override {
    OciTest::SetUp();
    // The types are written in mixed case here but looked up as TV_TYPE, TN_TYPE and TD_TYPE. This
    // relies on unquoted names being stored in upper case.
    conn.run("CREATE OR REPLACE TYPE  tV_type IS TABLE OF VARCHAR2(1024)");
    conn.run("CREATE OR REPLACE TYPE  tN_type IS TABLE OF NUMBER(38,2)");
    conn.run("CREATE OR REPLACE TYPE  tD_type IS TABLE OF DATE");
  }

  // Looks the type descriptor up with no schema (null and 0) and fetches only its header for the
  // session duration. On failure it records a non-fatal expectation naming the type and returns
  // tdo, which is still nullptr.
  OCIType* type(const char* name) {
    OCIType* tdo = nullptr;
    sword rc =
        OCITypeByName(conn.env, conn.err, conn.svc, nullptr, 0,
                      reinterpret_cast<const OraText*>(name), static_cast<ub4>(std::strlen(name)),
                      nullptr, 0, OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &tdo);
    EXPECT_EQ(rc, OCI_SUCCESS) << name << " " << LastError(conn.err).text;
    return tdo;
  }

  // TRUE asks for a value instance, not a persistent one. The instance pointer is returned as an
  // OCIColl, which holds only for the named-collection typecode requested.
  OCIColl* newColl(OCIType* tdo) {
    void* inst = nullptr;
    EXPECT_EQ(OCIObjectNew(conn.env, conn.err, conn.svc, OCI_TYPECODE_NAMEDCOLLECTION, tdo, nullptr,
                           OCI_DURATION_SESSION, TRUE, &inst),
              OCI_SUCCESS)
        << LastError(conn.err).text;
    return static_cast<OCIColl*>(inst);
  }

  // Builds a temporary OCIString and appends it with the given indicator, then resizes it to zero
  // to release it. Later reads of the element still return the text, so the collection must keep
  // its own copy. A NULL element is added by passing an empty text together with OCI_IND_NULL.
  void appendText(OCIColl* c, const char* text, OCIInd ind = OCI_IND_NOTNULL) {
    OCIString* s = nullptr;
    ASSERT_EQ(OCIStringAssignText(conn.env, conn.err, reinterpret_cast<const OraText*>(text),
                                  static_cast<ub4>(std::strlen(text)), &s),
              OCI_SUCCESS);
    ASSERT_EQ(OCICollAppend(conn.env, conn.err, s, &ind, c), OCI_SUCCESS);
    OCIStringResize(conn.env, conn.err, 0, &s);
  }

  // n lives on the stack and is gone when the helper returns, so the appended element must be
  // copied by value.
  void appendNumber(OCIColl* c, double v) {
    OCINumber n;
    ASSERT_EQ(OCINumberFromReal(conn.err, &v, sizeof v, &n), OCI_SUCCESS);
    OCIInd ind = OCI_IND_NOTNULL;
    ASSERT_EQ(OCICollAppend(conn.env, conn.err, &n, &ind, c), OCI_SUCCESS);
  }

  // The access layer passes a 7-byte buffer laid out as OCIDate's fields.
  void appendDate(OCIColl* c, int y, int m, int d) {
    // Fills the buffer in OCIDate field order: the sb2 year in native byte order at offset 0,
    // copied with memcpy because buf has no alignment for sb2. Month and day go in bytes 2 and 3,
    // and hour, minute and second are zero. For example, (1, 1, 1) yields year 1, month 1, day 1,
    // which addRec turns into NULL.
    unsigned char buf[7];
    sb2 year = static_cast<sb2>(y);
    std::memcpy(buf, &year, 2);
    buf[2] = static_cast<unsigned char>(m);
    buf[3] = static_cast<unsigned char>(d);
    buf[4] = buf[5] = buf[6] = 0;
    OCIInd ind = OCI_IND_NOTNULL;
    ASSERT_EQ(OCICollAppend(conn.env, conn.err, buf, &ind, c), OCI_SUCCESS);
  }

  sb4 size(OCIColl* c) {
    // Starts at -1 so that a failed OCICollSize returns -1, not a count that looks valid.
    sb4 n = -1;
    EXPECT_EQ(OCICollSize(conn.env, conn.err, c, &n), OCI_SUCCESS);
    return n;
  }

  // Allocates the describe handle into *dsc, and the caller frees it even when the describe fails.
  // It enables OCI_ATTR_DESC_PUBLIC, then describes by name with an unknown parameter type and
  // checks the return code against expect. The root parameter is fetched only on success;
  // otherwise the result is nullptr.
  OCIParam* describe(const char* name, OCIDescribe** dsc, sword expect = OCI_SUCCESS) {
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(dsc), OCI_HTYPE_DESCRIBE, 0, nullptr);
    sb4 pub = 1;
    OCIAttrSet(*dsc, OCI_HTYPE_DESCRIBE, &pub, sizeof pub, OCI_ATTR_DESC_PUBLIC, conn.err);
    sword rc = OCIDescribeAny(conn.svc, conn.err, const_cast<char*>(name),
                              static_cast<ub4>(std::strlen(name)), OCI_OTYPE_NAME, OCI_DEFAULT,
                              OCI_PTYPE_UNK, *dsc);
    EXPECT_EQ(rc, expect) << name << " " << LastError(conn.err).text;
    OCIParam* root = nullptr;
    if (rc == OCI_SUCCESS)
      OCIAttrGet(*dsc, OCI_HTYPE_DESCRIBE, &root, nullptr, OCI_ATTR_PARAM, conn.err);
    return root;
  }

  // v is value-initialised, so a failed get returns zero. T must match the width of the attribute,
  // e.g. ub1 for OCI_ATTR_PTYPE and ub2 for OCI_ATTR_TYPECODE, or only part of the bytes would be
  // written.
  template <class T>
  T attr(OCIParam* p, ub4 a) {
    T v{};
    EXPECT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &v, nullptr, a, conn.err), OCI_SUCCESS) << a;
    return v;
  }
  // Text attributes come back as a pointer plus a length with no terminator. A null pointer maps
  // to an empty string, and the tests compare the nameless return entry of a function against
  // that.
  std::string text(OCIParam* p, ub4 a) {
    OraText* t = nullptr;
    ub4 len = 0;
    EXPECT_EQ(OCIAttrGet(p, OCI_DTYPE_PARAM, &t, &len, a, conn.err), OCI_SUCCESS) << a;
    return t == nullptr ? "" : std::string(reinterpret_cast<char*>(t), len);
  }
  // pos follows OCIParamGet numbering: procedure arguments start at 1, and a function's return
  // value sits at 0.
  OCIParam* at(OCIParam* list, ub4 pos) {
    OCIParam* p = nullptr;
    EXPECT_EQ(OCIParamGet(list, OCI_DTYPE_PARAM, conn.err, reinterpret_cast<void**>(&p), pos),
              OCI_SUCCESS)
        << pos;
    return p;
  }

  // Creates LOADT and addRec. addRec inserts every element triple with one FORALL, sets dates
  // equal to 01.01.0001 to NULL and commits inside the procedure. CREATE TABLE has no OR REPLACE,
  // so a test may call this helper only once.
  void createAddRec() {
    conn.run(
        "CREATE TABLE  LOADT ( \"NAME\" VARCHAR2(5) DEFAULT NULL , \"SUM\" NUMBER(7,2) DEFAULT "
        "NULL , \"D\" DATE DEFAULT NULL  ) ");
    conn.run(
        "CREATE OR REPLACE PROCEDURE addRec (p_A0 IN tV_type, p_A1 IN tN_type, p_A2 IN tD_type) "
        "AS BEGIN forall i in 1..p_A0.count insert into LOADT(\"NAME\",\"SUM\",\"D\") VALUES "
        "(p_A0(i),p_A1(i),p_A2(i)); UPDATE LOADT SET D = NULL WHERE D = "
        "TO_DATE('01.01.0001', 'DD.MM.YYYY'); COMMIT; END;");
  }
};

TEST_F(OciPlsqlTest, CollectionElementsFollowOciPointerConventions) {
  // A fresh nested-table instance is atomically not NULL yet holds no elements. OCICollMax reports
  // 0 because a nested table has no upper bound.
  OCIColl* c = newColl(type("TV_TYPE"));
  OCIInd* ind = nullptr;
  ASSERT_EQ(OCIObjectGetInd(conn.env, conn.err, c, reinterpret_cast<void**>(&ind)), OCI_SUCCESS);
  EXPECT_EQ(*ind, OCI_IND_NOTNULL);
  EXPECT_EQ(size(c), 0);
  EXPECT_EQ(OCICollMax(conn.env, c), 0);

  // Three elements, the middle one NULL, which gives indexes 0, 1 and 2 for the checks below.
  appendText(c, "first");
  appendText(c, "", OCI_IND_NULL);
  appendText(c, "third");
  EXPECT_EQ(size(c), 3);

  // OCICollGetElem hands out the collection's own OCIString cell.
  boolean exists = FALSE;
  void* elem = nullptr;
  void* elemInd = nullptr;
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, c, 0, &exists, &elem, &elemInd), OCI_SUCCESS);
  ASSERT_TRUE(exists);
  // elem points at the collection's slot that holds an OCIString pointer, so one dereference
  // yields the string itself.
  OCIString* s = *static_cast<OCIString**>(elem);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(OCIStringPtr(conn.env, s)), OCIStringSize(conn.env, s)),
      "first");
  EXPECT_EQ(*static_cast<OCIInd*>(elemInd), OCI_IND_NOTNULL);
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, c, 1, &exists, &elem, &elemInd), OCI_SUCCESS);
  EXPECT_EQ(*static_cast<OCIInd*>(elemInd), OCI_IND_NULL);

  // The access layer's element store: resize and assign the cell, then assign it back.
  OCIString** cell = static_cast<OCIString**>(elem);
  // elem still points at element 1's slot from the previous get, so the resize and assign change
  // the collection's own string in place. OCICollAssignElem then stores the value back with a
  // not-null indicator, and that is what moves the indicator from NULL to NOTNULL.
  ASSERT_EQ(OCIStringResize(conn.env, conn.err, 7, cell), OCI_SUCCESS);
  ASSERT_EQ(
      OCIStringAssignText(conn.env, conn.err, reinterpret_cast<const OraText*>("second"), 6, cell),
      OCI_SUCCESS);
  OCIInd notNull = OCI_IND_NOTNULL;
  ASSERT_EQ(OCICollAssignElem(conn.env, conn.err, 1, *cell, &notNull, c), OCI_SUCCESS);
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, c, 1, &exists, &elem, &elemInd), OCI_SUCCESS);
  EXPECT_EQ(*static_cast<OCIInd*>(elemInd), OCI_IND_NOTNULL);
  // Reads the string without a size, so this also checks that "second" is zero-terminated in its
  // buffer.
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(OCIStringPtr(conn.env, *static_cast<OCIString**>(elem)))),
      "second");

  // Out of range: not an error for reading, an error for assigning.
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, c, 3, &exists, &elem, &elemInd), OCI_SUCCESS);
  EXPECT_FALSE(exists);
  // Index 3 equals the size of 3, so it is one past the end; reading it gave exists FALSE, but
  // assigning it fails with 22165.
  EXPECT_EQ(OCICollAssignElem(conn.env, conn.err, 3, *cell, &notNull, c), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22165);

  // Deleting a nested-table element keeps the slot for OCICollSize only.
  ASSERT_EQ(OCITableDelete(conn.env, conn.err, 0, c), OCI_SUCCESS);
  sb4 tsize = 0;
  ASSERT_EQ(OCITableSize(conn.env, conn.err, c, &tsize), OCI_SUCCESS);
  EXPECT_EQ(tsize, 2);
  EXPECT_EQ(size(c), 3);
  EXPECT_EQ(OCITableDelete(conn.env, conn.err, 0, c), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22160);
  sb4 first = -1;
  ASSERT_EQ(OCITableFirst(conn.env, conn.err, c, &first), OCI_SUCCESS);
  EXPECT_EQ(first, 1);

  // A deep copy, then trimming the original leaves the copy alone.
  OCIColl* copy = newColl(type("TV_TYPE"));
  // Copies c into copy; the source comes before the destination. Trimming 2 then leaves c with 1
  // slot while copy keeps all 3. A second trim of 2 would go past the single remaining slot and
  // fails with 22167.
  ASSERT_EQ(OCICollAssign(conn.env, conn.err, c, copy), OCI_SUCCESS);
  ASSERT_EQ(OCICollTrim(conn.env, conn.err, 2, c), OCI_SUCCESS);
  EXPECT_EQ(size(c), 1);
  EXPECT_EQ(size(copy), 3);
  EXPECT_EQ(OCICollTrim(conn.env, conn.err, 2, c), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22167);
  // The forced free ends the instance, so the next size call on it returns OCI_ERROR, not a count.
  ASSERT_EQ(OCIObjectFree(conn.env, conn.err, copy, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  EXPECT_EQ(OCICollSize(conn.env, conn.err, copy, &tsize), OCI_ERROR);  // freed

  // Number and date elements are handed out as OCINumber* and OCIDate*.
  OCIColl* nums = newColl(type("TN_TYPE"));
  appendNumber(nums, 123.45);
  // A null indicator pointer is accepted when the caller does not need the indicator.
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, nums, 0, &exists, &elem, nullptr), OCI_SUCCESS);
  double back = 0;
  ASSERT_EQ(OCINumberToReal(conn.err, static_cast<OCINumber*>(elem), sizeof back, &back),
            OCI_SUCCESS);
  // EXPECT_DOUBLE_EQ needs 123.45 to survive the trip from double to OCINumber and back within a
  // few units in the last place.
  EXPECT_DOUBLE_EQ(back, 123.45);
  OCIColl* dates = newColl(type("TD_TYPE"));
  appendDate(dates, 1, 1, 1);
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, dates, 0, &exists, &elem, nullptr), OCI_SUCCESS);
  // Reading OCIDateYYYY through the struct confirms that the 7-byte buffer from appendDate lines
  // up with OCIDate's fields.
  EXPECT_EQ(static_cast<OCIDate*>(elem)->OCIDateYYYY, 1);
}

// The hot calls of a load answer handle checks from a per-thread memo; a handle freed
// after the memo has seen it, a pointer that is no handle and a null one must still be
// refused, also when another thread frees the handle.
TEST_F(OciPlsqlTest, HandleChecksStillRefuseFreedForeignAndNullHandles) {
  OCIColl* c = newColl(type("TV_TYPE"));
  appendText(c, "kept");
  sb4 n = 0;
  // Makes 100 successful calls with the given error handle so this thread's memo has seen it
  // before the handle is freed. The ASSERT inside returns only from the lambda.
  auto warm = [&](OCIError* err) {
    for (int k = 0; k < 100; ++k) ASSERT_EQ(OCICollSize(conn.env, err, c, &n), OCI_SUCCESS);
  };

  OCIError* freed = nullptr;
  ASSERT_EQ(OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&freed), OCI_HTYPE_ERROR, 0, nullptr),
            OCI_SUCCESS);
  warm(freed);
  ASSERT_EQ(OCIHandleFree(freed, OCI_HTYPE_ERROR), OCI_SUCCESS);

  OCIError* freedElsewhere = nullptr;
  ASSERT_EQ(OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&freedElsewhere), OCI_HTYPE_ERROR, 0,
                           nullptr),
            OCI_SUCCESS);
  warm(freedElsewhere);
  // The free runs on a second thread, so only the first thread's earlier calls have seen this
  // handle before it goes.
  std::thread([&] {
    EXPECT_EQ(OCIHandleFree(freedElsewhere, OCI_HTYPE_ERROR), OCI_SUCCESS);
  }).join();

  // Warms the live error handle too, so that memo entries exist for the live handles the cases
  // point into or next to.
  warm(conn.err);
  struct Case {
    const char* what;
    OCIEnv* env;
    OCIError* err;
  };
  // Each case must be refused with OCI_INVALID_HANDLE: two freed handles, an address 8 bytes
  // inside a live handle, a service context posing as an error handle, nulls, and an error handle
  // posing as the environment.
  const Case cases[] = {
      {"freed error handle", conn.env, freed},
      {"error handle freed by another thread", conn.env, freedElsewhere},
      {"inside a live handle", conn.env,
       reinterpret_cast<OCIError*>(reinterpret_cast<char*>(conn.err) + 8)},
      {"a handle of another type", conn.env, reinterpret_cast<OCIError*>(conn.svc)},
      {"null error handle", conn.env, nullptr},
      {"null environment", nullptr, conn.err},
      {"error handle as environment", reinterpret_cast<OCIEnv*>(conn.err), conn.err},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(OCICollSize(k.env, k.err, c, &n), OCI_INVALID_HANDLE) << k.what;
    // The append passes a null element and a null indicator, so the handle check must refuse the
    // call before either is touched.
    EXPECT_EQ(OCICollAppend(k.env, k.err, nullptr, nullptr, c), OCI_INVALID_HANDLE) << k.what;
  }
  EXPECT_EQ(OCICollSize(conn.env, conn.err, c, &n), OCI_SUCCESS);  // the live ones still pass

  // An element's string cell goes with its collection, and the collection with its free.
  boolean exists = FALSE;
  void* elem = nullptr;
  ASSERT_EQ(OCICollGetElem(conn.env, conn.err, c, 0, &exists, &elem, nullptr), OCI_SUCCESS);
  OCIString* cell = *static_cast<OCIString**>(elem);
  // "kept" is 4 bytes; the 100 calls warm the path that answers for this string cell before its
  // collection is freed.
  for (int k = 0; k < 100; ++k) ASSERT_EQ(OCIStringSize(conn.env, cell), 4u);
  ASSERT_EQ(OCIObjectFree(conn.env, conn.err, c, OCI_OBJECTFREE_FORCE), OCI_SUCCESS);
  // After the collection is freed, the stale cell pointer reads as null with size 0.
  EXPECT_EQ(OCIStringPtr(conn.env, cell), nullptr);
  EXPECT_EQ(OCIStringSize(conn.env, cell), 0u);
  // With a live environment and error handle, the freed collection gives OCI_ERROR with 21560, not
  // OCI_INVALID_HANDLE.
  EXPECT_EQ(OCICollSize(conn.env, conn.err, c, &n), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 21560);
}

// String elements keep their bytes in one buffer of the collection; overwriting them
// with longer and shorter texts, trimming and copying keep every element's own text.
TEST_F(OciPlsqlTest, CollectionTextsSurviveOverwritesTrimsAndCopies) {
  OCIColl* c = newColl(type("TV_TYPE"));
  std::vector<std::string> expected;
  // 300 elements "element 0" to "element 299", with expected kept in step.
  for (int k = 0; k < 300; ++k) {
    expected.push_back("element " + std::to_string(k));
    appendText(c, expected.back().c_str());
  }
  OCIInd notNull = OCI_IND_NOTNULL;
  // Each round rewrites every third element, starting at round % 3, so every element is rewritten
  // once per three rounds. For example, round 1 gives element 1 forty-one 'x' characters plus
  // "#1", and round 2 gives element 2 "s#2".
  for (int round = 0; round < 40; ++round) {
    for (int k = round % 3; k < 300; k += 3) {
      // Alternately longer and shorter than before, so texts move and leave holes.
      std::string t =
          (round % 2 ? std::string(40 + round, 'x') : std::string("s")) + "#" + std::to_string(k);
      OCIString* s = nullptr;
      ASSERT_EQ(OCIStringAssignText(conn.env, conn.err, reinterpret_cast<const OraText*>(t.data()),
                                    static_cast<ub4>(t.size()), &s),
                OCI_SUCCESS);
      ASSERT_EQ(OCICollAssignElem(conn.env, conn.err, k, s, &notNull, c), OCI_SUCCESS);
      // Releases the temporary string; the collection has already copied the text.
      OCIStringResize(conn.env, conn.err, 0, &s);
      expected[static_cast<size_t>(k)] = t;
    }
  }
  // Trimming 100 from the end leaves elements 0 to 199. The copy is taken before "after the trim"
  // is appended, so c ends with 201 elements and copy with 200.
  ASSERT_EQ(OCICollTrim(conn.env, conn.err, 100, c), OCI_SUCCESS);
  expected.resize(200);
  OCIColl* copy = newColl(type("TV_TYPE"));
  ASSERT_EQ(OCICollAssign(conn.env, conn.err, c, copy), OCI_SUCCESS);
  appendText(c, "after the trim");
  expected.push_back("after the trim");

  auto texts = [&](OCIColl* coll) {
    std::vector<std::string> out;
    // size(coll) is re-read on each pass, and each text is built with its explicit size, not from
    // a terminator.
    for (sb4 k = 0; k < size(coll); ++k) {
      boolean exists = FALSE;
      void* elem = nullptr;
      EXPECT_EQ(OCICollGetElem(conn.env, conn.err, coll, k, &exists, &elem, nullptr), OCI_SUCCESS);
      OCIString* s = *static_cast<OCIString**>(elem);
      out.emplace_back(reinterpret_cast<char*>(OCIStringPtr(conn.env, s)),
                       OCIStringSize(conn.env, s));
    }
    return out;
  };
  EXPECT_EQ(texts(c), expected);
  expected.pop_back();
  EXPECT_EQ(texts(copy), expected);
}

TEST_F(OciPlsqlTest, VarrayLimitAndUnknownType) {
  // Replaces any earlier TA_TYPE with a varray bounded at 2, which OCICollMax reports.
  conn.run("create or replace type tA_type as varray(2) of number");
  OCIColl* c = newColl(type("TA_TYPE"));
  EXPECT_EQ(OCICollMax(conn.env, c), 2);
  appendNumber(c, 1);
  appendNumber(c, 2);
  OCINumber n;
  double v = 3;
  OCINumberFromReal(conn.err, &v, sizeof v, &n);
  // The third append exceeds the bound of 2 and fails with 22165, the same code as assigning past
  // the end. The indicator pointer here is null.
  EXPECT_EQ(OCICollAppend(conn.env, conn.err, &n, nullptr, c), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 22165);
  // Unlike the nested table in the first test, the varray refuses OCITableDelete.
  EXPECT_EQ(OCITableDelete(conn.env, conn.err, 0, c), OCI_ERROR);

  OCIType* tdo = nullptr;
  EXPECT_EQ(OCITypeByName(conn.env, conn.err, conn.svc, nullptr, 0,
                          reinterpret_cast<const OraText*>("NO_SUCH_TYPE"), 12, nullptr, 0,
                          OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &tdo),
            OCI_ERROR);
  // Only a nonzero error code is required for an unknown type name.
  EXPECT_NE(LastError(conn.err).code, 0);
}

TEST_F(OciPlsqlTest, DescribeCollectionTypes) {
  // Redefines TA_TYPE as a varray of 3 elements of number(9), which gives the last row its
  // precision of 9 and element count of 3.
  conn.run("create or replace type tA_type as varray(3) of number(9)");
  struct Case {
    const char* name;
    ub2 collTypecode;
    ub2 elemTypecode, elemType, elemSize;
    ub1 precision;
    sb1 scale;
    ub4 numElems;
  };
  // The three nested tables expect collection typecode 248 and the varray expects 247. Element
  // sizes are 1024 for the VARCHAR2(1024) elements, 22 for the numbers and 7 for dates. Only the
  // NUMBER types carry precision and scale (38,2 and 9,0), and only the varray has a nonzero
  // element count.
  const Case cases[] = {{"TV_TYPE", 248, 9, 1, 1024, 0, 0, 0},
                        {"TN_TYPE", 248, 2, 2, 22, 38, 2, 0},
                        {"TD_TYPE", 248, 12, 12, 7, 0, 0, 0},
                        {"TA_TYPE", 247, 2, 2, 22, 9, 0, 3}};
  for (const Case& c : cases) {
    OCIDescribe* dsc = nullptr;
    OCIParam* root = describe(c.name, &dsc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(attr<ub1>(root, OCI_ATTR_PTYPE), OCI_PTYPE_TYPE);
    EXPECT_EQ(attr<ub2>(root, OCI_ATTR_TYPECODE), OCI_TYPECODE_NAMEDCOLLECTION);
    EXPECT_EQ(attr<ub2>(root, OCI_ATTR_COLLECTION_TYPECODE), c.collTypecode) << c.name;
    EXPECT_EQ(text(root, OCI_ATTR_OBJ_NAME), c.name);
    EXPECT_EQ(text(root, OCI_ATTR_OBJ_SCHEMA), "SCOTT");
    EXPECT_EQ(attr<ub2>(root, OCI_ATTR_NUM_TYPE_ATTRS), 0);
    OCIParam* elem = attr<OCIParam*>(root, OCI_ATTR_COLLECTION_ELEMENT);
    ASSERT_NE(elem, nullptr);
    EXPECT_EQ(attr<ub1>(elem, OCI_ATTR_PTYPE), OCI_PTYPE_TYPE_COLL);
    EXPECT_EQ(attr<ub2>(elem, OCI_ATTR_TYPECODE), c.elemTypecode) << c.name;
    EXPECT_EQ(attr<ub2>(elem, OCI_ATTR_DATA_TYPE), c.elemType) << c.name;
    EXPECT_EQ(attr<ub2>(elem, OCI_ATTR_DATA_SIZE), c.elemSize) << c.name;
    EXPECT_EQ(attr<ub1>(elem, OCI_ATTR_PRECISION), c.precision) << c.name;
    EXPECT_EQ(attr<sb1>(elem, OCI_ATTR_SCALE), c.scale) << c.name;
    EXPECT_EQ(attr<ub4>(elem, OCI_ATTR_NUM_ELEMS), c.numElems) << c.name;
    // The root and element parameters belong to the describe handle, so all reads come before it
    // is freed in each iteration.
    OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);
  }
}

TEST_F(OciPlsqlTest, DescribeProceduresAndFunctions) {
  createAddRec();
  OCIDescribe* dsc = nullptr;
  OCIParam* root = describe("ADDREC", &dsc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(attr<ub1>(root, OCI_ATTR_PTYPE), OCI_PTYPE_PROC);
  OCIParam* args = attr<OCIParam*>(root, OCI_ATTR_LIST_ARGUMENTS);
  EXPECT_EQ(attr<ub2>(args, OCI_ATTR_LTYPE), OCI_LTYPE_ARG_PROC);
  ASSERT_EQ(attr<ub2>(args, OCI_ATTR_NUM_PARAMS), 3);
  const char* names[] = {"P_A0", "P_A1", "P_A2"};
  const char* types[] = {"TV_TYPE", "TN_TYPE", "TD_TYPE"};
  // Procedure arguments are read from position 1 upward, and each must report that same position
  // and level 0.
  for (ub4 pos = 1; pos <= 3; ++pos) {
    OCIParam* a = at(args, pos);
    EXPECT_EQ(text(a, OCI_ATTR_NAME), names[pos - 1]);
    EXPECT_EQ(attr<ub2>(a, OCI_ATTR_POSITION), pos);
    EXPECT_EQ(attr<ub2>(a, OCI_ATTR_DATA_TYPE), 108);  // named type, as Oracle reports it
    EXPECT_EQ(attr<OCITypeParamMode>(a, OCI_ATTR_IOMODE), OCI_TYPEPARAM_IN);
    EXPECT_EQ(attr<ub2>(a, OCI_ATTR_LEVEL), 0);
    EXPECT_EQ(text(a, OCI_ATTR_TYPE_NAME), types[pos - 1]);
    EXPECT_EQ(text(a, OCI_ATTR_SCHEMA_NAME), "SCOTT");
  }
  OCIParam* p = nullptr;
  // Position 4 is past the three arguments and fails with 24334.
  EXPECT_EQ(OCIParamGet(args, OCI_DTYPE_PARAM, conn.err, reinterpret_cast<void**>(&p), 4),
            OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 24334);
  OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);

  conn.run(
      "create or replace function twice(n in number, s out varchar2) return number is begin s := "
      "'x'; return n * 2; end;");
  root = describe("TWICE", &dsc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(attr<ub1>(root, OCI_ATTR_PTYPE), OCI_PTYPE_FUNC);
  args = attr<OCIParam*>(root, OCI_ATTR_LIST_ARGUMENTS);
  EXPECT_EQ(attr<ub2>(args, OCI_ATTR_LTYPE), OCI_LTYPE_ARG_FUNC);
  EXPECT_EQ(attr<ub2>(args, OCI_ATTR_NUM_PARAMS), 3);  // the return value counts
  // The return value of a function sits at position 0, with data type 2 and an empty name.
  OCIParam* ret = at(args, 0);
  EXPECT_EQ(attr<ub2>(ret, OCI_ATTR_DATA_TYPE), 2);
  EXPECT_EQ(text(ret, OCI_ATTR_NAME), "");
  // Position 2 is the OUT VARCHAR2 argument s, which reports data type 1.
  EXPECT_EQ(attr<OCITypeParamMode>(at(args, 2), OCI_ATTR_IOMODE), OCI_TYPEPARAM_OUT);
  EXPECT_EQ(attr<ub2>(at(args, 2), OCI_ATTR_DATA_TYPE), 1);
  OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);

  conn.run("create or replace procedure noargs is begin null; end;");
  root = describe("NOARGS", &dsc);
  ASSERT_NE(root, nullptr);
  args = attr<OCIParam*>(root, OCI_ATTR_LIST_ARGUMENTS);
  // A procedure without arguments still lists one entry, at position 1, with data type 0.
  ASSERT_EQ(attr<ub2>(args, OCI_ATTR_NUM_PARAMS), 1);
  EXPECT_EQ(attr<ub2>(at(args, 1), OCI_ATTR_DATA_TYPE), 0);
  OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);

  // The describe fails with 4043, returns a null root, and leaves dsc allocated, so it is still
  // freed.
  describe("NO_SUCH_PROC", &dsc, OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 4043);
  OCIHandleFree(dsc, OCI_HTYPE_DESCRIBE);
}

TEST_F(OciPlsqlTest, LoaderProcedureTakesThreeCollections) {
  createAddRec();
  OCIType* tv = type("TV_TYPE");
  OCIType* tn = type("TN_TYPE");
  OCIType* td = type("TD_TYPE");
  // The block uses bare carriage returns as line breaks. The statement is prepared once and
  // rebound for each portion.
  const char* block = "begin\r  addRec(:P_A0, :P_A1, :P_A2);\rend;";
  OCIStmt* st = conn.prepare(block);

  for (int portion = 0; portion < 2; ++portion) {
    // A fresh instance per portion, as the loader allocates them.
    void* inst[3] = {newColl(tv), newColl(tn), newColl(td)};
    void* ind[3] = {};
    // The indicator structs come from the new instances and are bound together with them below.
    for (int k = 0; k < 3; ++k) OCIObjectGetInd(conn.env, conn.err, inst[k], &ind[k]);
    for (int r = 0; r < 3; ++r) {
      std::string name = "n" + std::to_string(portion) + std::to_string(r);
      appendText(static_cast<OCIColl*>(inst[0]), name.c_str());
      appendNumber(static_cast<OCIColl*>(inst[1]), 10.5 * (r + 1));
      // One row per portion carries the marker date, so 2 of the 6 rows end up with D NULL.
      if (r == 1)
        appendDate(static_cast<OCIColl*>(inst[2]), 1, 1, 1);  // the empty-date marker
      else
        appendDate(static_cast<OCIColl*>(inst[2]), 2024, 3, 15);
    }
    const char* names[3] = {"P_A0", "P_A1", "P_A2"};
    OCIType* tdos[3] = {tv, tn, td};
    for (int k = 0; k < 3; ++k) {
      OCIBind* b = nullptr;
      sb2 scalarInd = -1;
      // Bind names are given without the colon, with length 4. The scalar bind has no value
      // buffer; OCIBindObject then supplies the instance and its indicator.
      ASSERT_EQ(
          OCIBindByName(st, &b, conn.err, reinterpret_cast<const OraText*>(names[k]), 4, nullptr, 0,
                        SQLT_NTY, &scalarInd, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
          OCI_SUCCESS);
      ASSERT_EQ(OCIBindObject(b, conn.err, tdos[k], &inst[k], nullptr, &ind[k], nullptr),
                OCI_SUCCESS);
    }
    ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << LastError(conn.err).text;
    // Freed after execute; the next portion binds new instances to the same statement.
    for (void* i : inst) OCIObjectFree(conn.env, conn.err, i, OCI_OBJECTFREE_FORCE);
  }
  OCIHandleFree(st, OCI_HTYPE_STMT);
  ASSERT_EQ(OCITransRollback(conn.svc, conn.err, OCI_DEFAULT), OCI_SUCCESS);  // committed inside
  EXPECT_EQ(conn.scalar("select count(*) from loadt"), 6);
  EXPECT_EQ(conn.scalar("select count(*) from loadt where d is null"), 2);
  // Each portion sums 10.5 + 21 + 31.5 = 63, so two portions make 126. Multiplying by 10 gives
  // 1260, a whole number for scalar to compare.
  EXPECT_EQ(conn.scalar("select sum(sum) * 10 from loadt"), 1260);
}

TEST_F(OciPlsqlTest, CompileErrorsAreWarnings) {
  const char* ddl =
      "CREATE OR REPLACE PROCEDURE broken (p_A0 IN tV_type) AS BEGIN forall i in 1..p_A0.count "
      "insert into NO_SUCH_TABLE(\"A\") VALUES (p_A0(i)); COMMIT; END;";
  // The DDL names a table that does not exist, so creation succeeds with info, not with an error.
  EXPECT_EQ(conn.exec(ddl), OCI_SUCCESS_WITH_INFO);
  OraRecord r = LastError(conn.err);
  EXPECT_EQ(r.code, 24344);
  // rfind with position 0 checks that the text starts with the given prefix.
  EXPECT_EQ(r.text.rfind("ORA-24344: success with compilation error", 0), 0u) << r.text;
  EXPECT_GE(conn.scalar("select count(*) from user_errors where name = 'BROKEN'"), 1);
  // Calling the procedure that failed to compile fails with 6550.
  EXPECT_EQ(conn.exec("begin\n  broken(null);\nend;"), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 6550);
}

TEST_F(OciPlsqlTest, OutBindsOfABlock) {
  // :n is bound once and read twice. :d receives :n2, which is bound as NULL, so the date comes
  // back NULL.
  OCIStmt* st = conn.prepare("begin :r := :n * 2; :s := 'abc' || :n; :d := :n2; end;");
  sb4 n = 21, result = 0;
  // s holds 8 bytes, room for "abc21" and its terminator.
  char s[8] = {};
  // sInd, sLen, d and dInd start at values the block must overwrite, so the checks prove the OUT
  // values were written.
  sb2 sInd = -5, dInd = 0;
  ub2 sLen = 0;
  sb4 n2 = 0;
  sb2 n2Ind = -1;  // NULL input
  ub1 d[7] = {120, 100, 1, 1, 1, 1, 1};
  OCIBind* b = nullptr;
  // Bind names here include the colon, hence length 2, and 3 for ":n2"; b is reused because no
  // bind handle is needed afterwards.
  auto name = [](const char* x) { return reinterpret_cast<const OraText*>(x); };
  OCIBindByName(st, &b, conn.err, name(":r"), 2, &result, sizeof result, SQLT_INT, nullptr, nullptr,
                nullptr, 0, nullptr, OCI_DEFAULT);
  OCIBindByName(st, &b, conn.err, name(":n"), 2, &n, sizeof n, SQLT_INT, nullptr, nullptr, nullptr,
                0, nullptr, OCI_DEFAULT);
  OCIBindByName(st, &b, conn.err, name(":s"), 2, s, sizeof s, SQLT_STR, &sInd, &sLen, nullptr, 0,
                nullptr, OCI_DEFAULT);
  OCIBindByName(st, &b, conn.err, name(":d"), 2, d, sizeof d, SQLT_DAT, &dInd, nullptr, nullptr, 0,
                nullptr, OCI_DEFAULT);
  OCIBindByName(st, &b, conn.err, name(":n2"), 3, &n2, sizeof n2, SQLT_INT, &n2Ind, nullptr,
                nullptr, 0, nullptr, OCI_DEFAULT);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(result, 42);
  EXPECT_STREQ(s, "abc21");
  EXPECT_EQ(sInd, 0);
  EXPECT_EQ(sLen, 5);
  EXPECT_EQ(dInd, -1);
  OCIHandleFree(st, OCI_HTYPE_STMT);

  // An OUT collection gets an instance when none was bound.
  conn.run("create or replace procedure fill(p out tN_type, q in tN_type) is begin p := q; end;");
  st = conn.prepare("begin fill(:p, :q); end;");
  OCIType* tn = type("TN_TYPE");
  void* inst = nullptr;
  void* ind = nullptr;
  // src holds 1.5, NULL and 3; the middle element is a zeroed OCINumber with a NULL indicator.
  void* src = newColl(tn);
  void* srcInd = nullptr;
  OCIObjectGetInd(conn.env, conn.err, src, &srcInd);
  appendNumber(static_cast<OCIColl*>(src), 1.5);
  OCINumber dummy{};
  OCIInd nullInd = OCI_IND_NULL;
  OCICollAppend(conn.env, conn.err, &dummy, &nullInd, static_cast<OCIColl*>(src));
  appendNumber(static_cast<OCIColl*>(src), 3);
  OCIBindByName(st, &b, conn.err, name(":p"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0,
                nullptr, OCI_DEFAULT);
  // inst is nullptr when bound, so after execute a non-null inst shows that the OUT collection got
  // a fresh instance.
  OCIBindObject(b, conn.err, tn, &inst, nullptr, &ind, nullptr);
  OCIBindByName(st, &b, conn.err, name(":q"), 2, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0,
                nullptr, OCI_DEFAULT);
  OCIBindObject(b, conn.err, tn, &src, nullptr, &srcInd, nullptr);
  ASSERT_EQ(OCIStmtExecute(conn.svc, st, conn.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS)
      << LastError(conn.err).text;
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(size(static_cast<OCIColl*>(inst)), 3);
  boolean exists = FALSE;
  void* elem = nullptr;
  void* elemInd = nullptr;
  // Element 1 of the result must keep the NULL indicator copied from q.
  OCICollGetElem(conn.env, conn.err, static_cast<OCIColl*>(inst), 1, &exists, &elem, &elemInd);
  EXPECT_EQ(*static_cast<OCIInd*>(elemInd), OCI_IND_NULL);
  OCIHandleFree(st, OCI_HTYPE_STMT);
}

TEST_F(OciPlsqlTest, InjectedFaultLosesTheSession) {
  conn.run("create table f (n number)");
  // This row is pending when the session is lost, and the later count of 0 shows it was rolled
  // back as well.
  conn.run("insert into f values (1)");  // uncommitted
  // Among the counted executes after this setting, the first succeeds and the second fails with
  // 3113.
  setenv("MIROTAB_OCIEMU_FAULT", "execute:2:3113", 1);
  EXPECT_EQ(conn.exec("insert into f values (2)"), OCI_SUCCESS);  // first counted execute
  EXPECT_EQ(conn.exec("insert into f values (3)"), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 3113);
  unsetenv("MIROTAB_OCIEMU_FAULT");
  // With the setting removed, the session stays lost: statements and commit fail with 3114, and
  // the server status reads not connected.
  EXPECT_EQ(conn.exec("select 1 from dual"), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 3114);
  EXPECT_EQ(OCITransCommit(conn.svc, conn.err, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 3114);
  ub4 status = 9;
  OCIAttrGet(conn.srv, OCI_HTYPE_SERVER, &status, nullptr, OCI_ATTR_SERVER_STATUS, conn.err);
  EXPECT_EQ(status, static_cast<ub4>(OCI_SERVER_NOT_CONNECTED));
  // Ending the lost session reports the loss; a new logon on the same handles works.
  EXPECT_EQ(OCISessionEnd(conn.svc, conn.err, conn.ses, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(conn.err).code, 3114);
  // A new session begins on the same service context, server and session handles.
  ASSERT_EQ(OCISessionBegin(conn.svc, conn.err, conn.ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS)
      << LastError(conn.err).text;
  EXPECT_EQ(conn.scalar("select count(*) from f"), 0);  // the lost work was rolled back
  conn.close();

  Connection again;
  ASSERT_EQ(again.open(db, "scott", "tiger"), OCI_SUCCESS);
  EXPECT_EQ(again.scalar("select count(*) from f"), 0);  // the lost work was rolled back

  // A fault that does not lose the session, on a fetch and on a commit.
  setenv("MIROTAB_OCIEMU_FAULT", "fetch:1:1013,commit:1:1013", 1);
  OCIStmt* st = again.prepare("select n from f");
  // With 0 iterations the select only executes, so the injected fault hits the fetch.
  ASSERT_EQ(OCIStmtExecute(again.svc, st, again.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  sb4 n = 0;
  OCIDefine* d = nullptr;
  OCIDefineByPos(st, &d, again.err, 1, &n, sizeof n, SQLT_INT, nullptr, nullptr, nullptr,
                 OCI_DEFAULT);
  EXPECT_EQ(OCIStmtFetch2(st, again.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(again.err).code, 1013);
  OCIHandleFree(st, OCI_HTYPE_STMT);
  EXPECT_EQ(OCITransCommit(again.svc, again.err, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(LastError(again.err).code, 1013);
  unsetenv("MIROTAB_OCIEMU_FAULT");
  // The session survived both faults, and the table still has no rows.
  EXPECT_EQ(again.scalar("select count(*) from f"), 0);

  // The same setting again counts afresh once it was cleared in between.
  for (int round = 0; round < 2; ++round) {
    setenv("MIROTAB_OCIEMU_FAULT", "execute:1:1013", 1);
    EXPECT_EQ(again.exec("select 1 from dual"), OCI_ERROR) << round;
    EXPECT_EQ(again.exec("select 1 from dual"), OCI_SUCCESS) << round;
    unsetenv("MIROTAB_OCIEMU_FAULT");
    EXPECT_EQ(again.exec("select 1 from dual"), OCI_SUCCESS) << round;
  }
}

TEST_F(OciPlsqlTest, ThreadedEnvironmentServesSessionsOnSeveralThreads) {
  // th receives 20 rows from each of the three workers.
  conn.run("create table th (t number, i number)");
  conn.run("commit");
  // One environment and one error handle per thread, one session each, one file.
  auto worker = [&](int t) {
    OCIError* err = nullptr;
    OCIServer* srv = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* ses = nullptr;
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&srv), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&ses), OCI_HTYPE_SESSION, 0, nullptr);
    OCIServerAttach(srv, err, reinterpret_cast<const OraText*>(db.c_str()),
                    static_cast<sb4>(db.size()), OCI_DEFAULT);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("scott"), 5, OCI_ATTR_USERNAME, err);
    OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>("tiger"), 5, OCI_ATTR_PASSWORD, err);
    ASSERT_EQ(OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS)
        << LastError(err).text;
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    OCIStmt* st = nullptr;
    OCIHandleAlloc(conn.env, reinterpret_cast<void**>(&st), OCI_HTYPE_STMT, 0, nullptr);
    const char* sql = "insert into th values (:t, :i)";
    // 30 is the exact byte length of sql.
    OCIStmtPrepare(st, err, reinterpret_cast<const OraText*>(sql), 30, OCI_NTV_SYNTAX, OCI_DEFAULT);
    sb4 tv = t, iv = 0;
    OCIBind* b = nullptr;
    OCIBindByPos(st, &b, err, 1, &tv, sizeof tv, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                 OCI_DEFAULT);
    OCIBindByPos(st, &b, err, 2, &iv, sizeof iv, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                 OCI_DEFAULT);
    // The binds point at tv and iv, and each execute reads iv's current value, so one worker
    // inserts i = 0 to 19.
    for (iv = 0; iv < 20; ++iv) {
      sword rc = OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS);
      ASSERT_EQ(rc, OCI_SUCCESS) << LastError(err).text;
    }
    OCIHandleFree(st, OCI_HTYPE_STMT);
    OCISessionEnd(svc, err, ses, OCI_DEFAULT);
    OCIServerDetach(srv, err, OCI_DEFAULT);
    OCIHandleFree(ses, OCI_HTYPE_SESSION);
    OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
    OCIHandleFree(srv, OCI_HTYPE_SERVER);
    OCIHandleFree(err, OCI_HTYPE_ERROR);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();
  // 3 threads × 20 rows = 60.
  EXPECT_EQ(conn.scalar("select count(*) from th"), 60);
}

}  // namespace
