// Type descriptors read from the engine: the loader's collection types, the NUMBER rule of
// elements, quoted names, the cache and its behaviour at disconnect.
#include <gtest/gtest.h>

#include "objects_engine.h"
#include "oracle/OraError.h"
#include "oracle/OraObjects.h"

using objects_test::CreateLoaderTypes;
using objects_test::FreshDatabase;
using objects_test::RawSession;

#ifdef MIROTAB_ENGINE_PATH
namespace {

// Owns one count of a descriptor for the length of a test.
struct TypeRef {
  // Releases the held descriptor at scope end, skipping null, so the count from each constructor
  // or GetOraType call is given back once.
  TOraType* type;
  explicit TypeRef(TOraType* t) : type(t) {}
  ~TypeRef() {
    if (type) type->Release();
  }
  TOraType* operator->() const { return type; }
};

// One row of expectations: quoted name, kind of the type and of its element, then the element's
// length, scale, size and data size.
struct ExpectedType {
  const char* name;
  const char* quoted;
  std::uint16_t dataType;
  std::uint16_t elementType;
  std::uint16_t length, scale, size, dataSize;
};

// Each loader type is a TABLE whose single attribute ELEMENT sits at offset 0 with indicator
// offset 2; the type's Size is 0 and its data size matches the element's.
TEST(ObjectTypes, LoaderTypesDescribeAsTheLoaderNeedsThem) {
  RawSession session(FreshDatabase("loader-types"));
  CreateLoaderTypes(session);
  const ExpectedType cases[] = {
      // A string element is an OCIString pointer: 8 bytes on a 64-bit client.
      {"tV_type", "\"TV_TYPE\"", dkTable, dkString, 1024, 0, 1025, sizeof(void*)},
      {"tN_type", "\"TN_TYPE\"", dkTable, dkFloat, 38, 2, 8, 22},
      {"tD_type", "\"TD_TYPE\"", dkTable, dkDateTime, 0, 0, 8, 8},
  };
  for (const ExpectedType& c : cases) {
    SCOPED_TRACE(c.name);
    // Constructing TOraType describes the type at once through the session; an unquoted name comes
    // back upper-cased and quoted, tV_type as "TV_TYPE".
    TypeRef type(new TOraType(session.Svc(), c.name));
    EXPECT_EQ(type->Name(), c.quoted);
    EXPECT_EQ(type->DataType(), c.dataType);
    EXPECT_EQ(type->TypeCode(), 122);
    EXPECT_EQ(type->Size(), 0);
    ASSERT_EQ(type->AttributeCount(), 1);
    const TAttribute* element = type->Attributes(0);
    EXPECT_EQ(element->Name(), "ELEMENT");
    EXPECT_EQ(element->DataType(), c.elementType);
    EXPECT_EQ(element->Length(), c.length);
    EXPECT_EQ(element->Scale(), c.scale);
    EXPECT_EQ(element->Size(), c.size);
    EXPECT_EQ(element->DataSize(), c.dataSize);
    EXPECT_EQ(element->Offset(), 0);
    EXPECT_EQ(element->IndicatorOffset(), 2);
    EXPECT_EQ(element->AttributeNo(), 1);
    EXPECT_EQ(element->Owner(), type.type);
    EXPECT_EQ(type->DataSize(), c.dataSize);
    EXPECT_EQ(type->IndicatorSize(), 4);
    EXPECT_NE(type->TDO(), nullptr);
    EXPECT_EQ(type->SvcCtx(), session.Svc());
  }
}

// A value no scale in these cases has, marking the case whose scale is not checked.
constexpr std::uint16_t kAnyScale = 0xFFFF;

// Of these four, only NUMBER(9) becomes an integer element of size 4; NUMBER(10), NUMBER(9,2) and
// plain NUMBER are floats of size 8, every one keeps data size 22, and the VARRAY shows its limit
// 7 as the type's Size while the tables give 0.
TEST(ObjectTypes, NumberElementsFollowTheIntegerRule) {
  RawSession session(FreshDatabase("numbers"));
  session.Exec("CREATE TYPE t_int IS TABLE OF NUMBER(9)");
  session.Exec("CREATE TYPE t_wide IS TABLE OF NUMBER(10)");
  session.Exec("CREATE TYPE t_frac IS VARRAY(7) OF NUMBER(9,2)");
  session.Exec("CREATE TYPE t_plain IS TABLE OF NUMBER");
  struct Case {
    const char* name;
    std::uint16_t kind, elementType, length, scale, size;
    std::int32_t limit;
  } const cases[] = {
      {"t_int", dkTable, dkInteger, 9, 0, 4, 0},
      {"t_wide", dkTable, dkFloat, 10, 0, 8, 0},
      {"t_frac", dkArray, dkFloat, 9, 2, 8, 7},
      // NUMBER without precision: the scale the server reports (0 or -127) does not matter.
      {"t_plain", dkTable, dkFloat, 0, kAnyScale, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeRef type(new TOraType(session.Svc(), c.name));
    EXPECT_EQ(type->DataType(), c.kind);
    EXPECT_EQ(type->Size(), c.limit);
    const TAttribute* element = type->Attributes(0);
    EXPECT_EQ(element->DataType(), c.elementType);
    EXPECT_EQ(element->Length(), c.length);
    if (c.scale != kAnyScale) {
      EXPECT_EQ(element->Scale(), c.scale);
    }
    EXPECT_EQ(element->Size(), c.size);
    EXPECT_EQ(element->DataSize(), 22);
  }
}

TEST(ObjectTypes, QuotedNameKeepsItsCase) {
  RawSession session(FreshDatabase("quoted"));
  session.Exec("CREATE TYPE \"mixed_Type\" IS TABLE OF VARCHAR2(10)");
  // Spaces around the name are trimmed and the quotes keep the case, so the describe finds
  // mixed_Type and its VARCHAR2 length 10.
  TypeRef type(new TOraType(session.Svc(), " \"mixed_Type\" "));
  EXPECT_EQ(type->Name(), "\"mixed_Type\"");
  EXPECT_EQ(type->Attributes(0)->Length(), 10);
  // Unquoted, the same letters name MIXED_TYPE, which does not exist.
  EXPECT_THROW(TypeRef(new TOraType(session.Svc(), "mixed_Type")), EOraError);
}

TEST(ObjectTypes, SchemaQualifiedNameIsQuotedPartByPart) {
  // Each dotted part is trimmed, and upper-cased and quoted when unquoted, while an already quoted
  // part keeps its case; a lone quote character comes back as three.
  EXPECT_EQ(QuoteTypeName("scott.tV_type"), "\"SCOTT\".\"TV_TYPE\"");
  EXPECT_EQ(QuoteTypeName(" scott . \"Odd\" "), "\"SCOTT\".\"Odd\"");
  EXPECT_EQ(QuoteTypeName("\""), "\"\"\"");

  RawSession session(FreshDatabase("schema"));
  CreateLoaderTypes(session);
  // A schema prefix resolves through the describe as well, here to the user the session logged on
  // as.
  TypeRef type(new TOraType(session.Svc(), "scott.tD_type"));
  EXPECT_EQ(type->Name(), "\"SCOTT\".\"TD_TYPE\"");
  EXPECT_EQ(type->Attributes(0)->DataType(), dkDateTime);
}

// The failed describe raises EOraError with a positive code and an ORA- text, and neither the
// cache count nor a lookup by name shows a leftover entry.
TEST(ObjectTypes, UnknownTypeRaisesTheServerErrorAndLeavesNothingCached) {
  RawSession session(FreshDatabase("unknown"));
  const int before = ObjectTypes.Count();
  try {
    TypeRef type(new TOraType(session.Svc(), "no_such_type"));
    FAIL() << "no error";
  } catch (const EOraError& e) {
    EXPECT_GT(e.ErrorCode(), 0);
    EXPECT_NE(e.Message().find("ORA-"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ObjectTypes.Count(), before);
  EXPECT_EQ(ObjectTypes.FindType(session.Svc(), "no_such_type"), nullptr);
}

// A null service context makes the constructor throw the layer's message.
TEST(ObjectTypes, NoServiceContext) {
  try {
    TypeRef type(new TOraType(nullptr, "tV_type"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "OCISvcCtx is not defined");
  }
}

// GetOraType shares one descriptor per service context and name: any case of an unquoted name, and
// its quoted upper-case form, give the same descriptor, while a second logon gets its own.
TEST(ObjectTypes, CacheFindsByNameAndServiceContext) {
  RawSession first(FreshDatabase("cache-1"));
  RawSession second(FreshDatabase("cache-2"));
  CreateLoaderTypes(first);
  CreateLoaderTypes(second);

  TypeRef a(GetOraType(first.Svc(), "tV_type"));
  TypeRef again(GetOraType(first.Svc(), "TV_TYPE"));
  TypeRef quoted(GetOraType(first.Svc(), "\"TV_TYPE\""));
  TypeRef other(GetOraType(second.Svc(), "tV_type"));
  EXPECT_EQ(a.type, again.type);
  EXPECT_EQ(a.type, quoted.type);
  EXPECT_NE(a.type, other.type);
  EXPECT_EQ(ObjectTypes.FindType(first.Svc(), "tv_type"), a.type);
  // A quoted lower-case name is another name.
  EXPECT_EQ(ObjectTypes.FindType(first.Svc(), "\"tv_type\""), nullptr);

  // A constructed descriptor is always described afresh, and leaves the cache when released.
  const int before = ObjectTypes.Count();
  {
    // While this descriptor lives the cache holds it beside the shared one, one entry more.
    TypeRef fresh(new TOraType(first.Svc(), "tV_type"));
    EXPECT_NE(fresh.type, a.type);
    EXPECT_EQ(ObjectTypes.Count(), before + 1);
  }
  EXPECT_EQ(ObjectTypes.Count(), before);
}

// The test keeps the count from GetOraType and the array refers to the descriptor too, so Close
// does not destroy it; ClearTypes detaches it instead, emptying its attributes and TDO.
TEST(ObjectTypes, DisconnectDetachesDescriptorsThatAreStillCounted) {
  RawSession session(FreshDatabase("detach"));
  CreateLoaderTypes(session);
  TOraType* type = GetOraType(session.Svc(), "tN_type");
  TOraArray* array = new TOraArray(type);
  array->SetItemAsFloat(2, 1.5);
  ASSERT_NE(array->Instance(), nullptr);
  OCISvcCtx* svc = session.Svc();

  session.Close();  // ClearTypes, then the session ends

  EXPECT_EQ(ObjectTypes.FindType(svc, "tN_type"), nullptr);
  EXPECT_TRUE(type->Detached());
  EXPECT_EQ(type->AttributeCount(), 0);
  EXPECT_EQ(type->TDO(), nullptr);
  // The value gave its instance back while the session was alive and refuses further work.
  EXPECT_EQ(array->Instance(), nullptr);
  EXPECT_EQ(array->GetOCISvcCtx(), nullptr);
  try {
    array->SetItemAsFloat(0, 1.0);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "OCISvcCtx is not defined");
  }

  // Described again through a new logon, the descriptor serves that connection.
  RawSession again(FreshDatabase("detach-again"));
  CreateLoaderTypes(again);
  // Describe attaches the detached descriptor to the new service context and caches it there; the
  // array needs a fresh AllocObject with that context before the write succeeds.
  type->Describe(again.Svc(), "tN_type");
  EXPECT_FALSE(type->Detached());
  EXPECT_EQ(ObjectTypes.FindType(again.Svc(), "tN_type"), type);
  array->AllocObject(again.Svc());
  array->SetItemAsFloat(1, 2.5);
  EXPECT_EQ(array->GetItemAsFloat(1), 2.5);
  // Closing the second logon detaches the descriptor again and takes back the new instance, so the
  // cycle repeats.
  again.Close();
  EXPECT_TRUE(type->Detached());
  EXPECT_EQ(array->Instance(), nullptr);

  // The last holders destroy the descriptor; the sanitizers watch for any later use.
  type->Release();
  array->Release();
}

}  // namespace

#endif  // MIROTAB_ENGINE_PATH
