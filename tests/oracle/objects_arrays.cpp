// Collection values against the engine: allocation, growth with NULL fillers, every setter and
// getter with its conversion errors, freeing and re-allocation.
#include <gtest/gtest.h>

#include <cmath>

#include "objects_engine.h"
#include "oracle/OraError.h"
#include "oracle/OraObjects.h"
#include "platform/DateTime.h"

using objects_test::CreateLoaderTypes;
using objects_test::FreshDatabase;
using objects_test::RawSession;

#ifdef MIROTAB_ENGINE_PATH
namespace {

// A collection value owned by the test.
template <class T>
struct Value {
  // The value is created with the struct, and the destructor calls Release instead of delete,
  // giving back the one count the test holds.
  T* object = new T();
  ~Value() { object->Release(); }
  T* operator->() const { return object; }
};

// All tests share one session and database, opened once per suite, so the loader's three TABLE
// types and the VARRAY t_ints of at most three NUMBER(9) elements exist before the first test.
class Collections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new RawSession(FreshDatabase("arrays"));
    CreateLoaderTypes(*session_);
    session_->Exec("CREATE TYPE t_ints IS VARRAY(3) OF NUMBER(9)");
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  OCISvcCtx* Svc() const { return session_->Svc(); }

  static RawSession* session_;
};

RawSession* Collections::session_ = nullptr;

// AllocObject without a type name fails; with tV_type the value owns a new instance and its
// indicator, has size 0, reports MaxSize 0 for a TABLE type and has elements of string kind.
TEST_F(Collections, AllocationGivesAnEmptyNullCollection) {
  Value<TOraArray> array;
  try {
    array->AllocObject();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Type of object must be defined");
  }
  array->AllocObject(Svc(), "tV_type");
  ASSERT_NE(array->Instance(), nullptr);
  EXPECT_TRUE(array->OwnsInstance());
  EXPECT_NE(*array->GetIndicatorPtr(), nullptr);
  EXPECT_EQ(array->GetSize(), 0);
  EXPECT_EQ(array->MaxSize(), 0);
  EXPECT_EQ(array->ItemType(), dkString);

  // An empty name keeps the descriptor and only allocates.
  TOraType* type = array->ObjectType();
  // FreeObject gives back the instance but leaves the descriptor with the value, which the
  // allocation by empty name below reuses, as the pointer comparison shows.
  array->FreeObject();
  EXPECT_EQ(array->Instance(), nullptr);
  array->AllocObject(Svc(), "");
  EXPECT_EQ(array->ObjectType(), type);
  EXPECT_NE(array->Instance(), nullptr);
}

// A write past the end grows the collection to index + 1: index 5 on size 1 gives size 6, with
// indices 1 to 4 present, NULL and read back as empty strings.
TEST_F(Collections, SettersGrowWithNullFillers) {
  Value<TOraArray> array;
  array->AllocObject(Svc(), "tV_type");

  array->SetItemAsString(0, "first");
  EXPECT_EQ(array->GetSize(), 1);
  EXPECT_FALSE(array->GetIsNull());

  array->SetItemAsString(5, "Привет, мир");
  EXPECT_EQ(array->GetSize(), 6);
  for (int i = 1; i < 5; ++i) {
    EXPECT_TRUE(array->ItemExists(i)) << i;
    EXPECT_TRUE(array->ItemIsNull(i)) << i;
    EXPECT_EQ(array->GetItemAsString(i), "") << i;
  }
  EXPECT_EQ(array->GetItemAsString(0), "first");
  EXPECT_EQ(array->GetItemAsString(5), "Привет, мир");

  // Below the size: overwrite, no growth.
  array->SetItemAsString(3, "third");
  // Index 0 is below the size, so the empty string is written in place and the size stays 6.
  array->SetItemAsString(0, "");
  EXPECT_EQ(array->GetSize(), 6);
  EXPECT_EQ(array->GetItemAsString(3), "third");
  EXPECT_FALSE(array->ItemIsNull(3));

  array->SetItemIsNull(3, true);
  EXPECT_TRUE(array->ItemIsNull(3));
  // A collection of NULL elements is still a collection, not NULL itself.
  Value<TOraArray> nulls;
  nulls->AllocObject(Svc(), "tD_type");
  nulls->SetIsNull(true);
  EXPECT_TRUE(nulls->GetIsNull());
  // Setting an element, even to NULL, makes a NULL collection non-NULL again, and index 2 grows
  // the empty collection to size 3 as the value setters do.
  nulls->SetItemIsNull(2, true);
  EXPECT_FALSE(nulls->GetIsNull());
  EXPECT_EQ(nulls->GetSize(), 3);
  EXPECT_EQ(array->GetItemAsString(3), "");
  EXPECT_EQ(array->GetSize(), 6);

  // Reads past the size neither throw nor grow: ItemExists and ItemIsNull are both false at index
  // 6, and index 17 reads as an empty string.
  EXPECT_FALSE(array->ItemExists(6));
  EXPECT_FALSE(array->ItemIsNull(6));
  EXPECT_EQ(array->GetItemAsString(17), "");

  // SetSize grows with NULL elements, so index 7 is NULL after growing from 6 to 8.
  array->SetSize(8);
  EXPECT_EQ(array->GetSize(), 8);
  array->SetSize(2);  // never shrinks
  EXPECT_EQ(array->GetSize(), 8);
  EXPECT_TRUE(array->ItemIsNull(7));
}

// tN_type elements take floats and integers alike, and the NULL filler at index 1 reads as 0
// through both getters; the smallest int is spelled -2147483647 - 1 because the literal 2147483648
// does not fit in int.
TEST_F(Collections, NumbersAndIntegers) {
  Value<TOraArray> numbers;
  numbers->AllocObject(Svc(), "tN_type");
  numbers->SetItemAsFloat(0, 1234.56);
  numbers->SetItemAsFloat(2, -0.5);
  numbers->SetItemAsInteger(3, -2147483647 - 1);
  EXPECT_EQ(numbers->GetSize(), 4);
  EXPECT_DOUBLE_EQ(numbers->GetItemAsFloat(0), 1234.56);
  EXPECT_TRUE(numbers->ItemIsNull(1));
  EXPECT_EQ(numbers->GetItemAsFloat(1), 0.0);
  EXPECT_EQ(numbers->GetItemAsInteger(1), 0);
  EXPECT_DOUBLE_EQ(numbers->GetItemAsFloat(2), -0.5);
  EXPECT_EQ(numbers->GetItemAsInteger(3), -2147483647 - 1);

  Value<TOraArray> ints;
  // t_ints reports integer elements and MaxSize 3; writing index 2 fills indices 0 and 1 with
  // NULLs, so the size is already at the limit.
  ints->AllocObject(Svc(), "t_ints");
  EXPECT_EQ(ints->ItemType(), dkInteger);
  EXPECT_EQ(ints->MaxSize(), 3);
  ints->SetItemAsInteger(2, 77);
  EXPECT_EQ(ints->GetItemAsInteger(2), 77);
  EXPECT_TRUE(ints->ItemIsNull(0));
  // A VARRAY does not grow beyond its limit: the server's error, the size unchanged.
  EXPECT_THROW(ints->SetItemAsInteger(3, 1), EOraError);
  EXPECT_EQ(ints->GetSize(), 3);
}

// DATE elements drop the milliseconds, so 13:45:30.999 comes back as 13:45:30; year 1, January 1
// reads back as kMinDateTime, the NULL filler at index 2 as 0.0, and a value six hours before 29
// December 1899 survives the round trip.
TEST_F(Collections, DatesKeepWholeSeconds) {
  Value<TOraArray> dates;
  dates->AllocObject(Svc(), "tD_type");
  const TDateTime withMsec = EncodeDate(2024, 3, 15) + EncodeTime(13, 45, 30, 999);
  dates->SetItemAsDateTime(0, withMsec);
  dates->SetItemAsDateTime(1, EncodeDate(1, 1, 1));
  dates->SetItemAsDateTime(3, EncodeDate(1899, 12, 29) - EncodeTime(6, 0, 0, 0));
  EXPECT_EQ(dates->GetItemAsDateTime(0), EncodeDate(2024, 3, 15) + EncodeTime(13, 45, 30, 0));
  EXPECT_EQ(dates->GetItemAsDateTime(1), kMinDateTime);
  EXPECT_TRUE(dates->ItemIsNull(2));
  EXPECT_EQ(dates->GetItemAsDateTime(2), 0.0);
  EXPECT_EQ(dates->GetItemAsDateTime(3), EncodeDate(1899, 12, 29) - EncodeTime(6, 0, 0, 0));

  // The element as OCI keeps it: year 1, month 1, day 1, midnight.
  void* elem = nullptr;
  void* ind = nullptr;
  oci::boolean exists = 0;
  // Index 1 is the second element, the one written as EncodeDate(1, 1, 1); the call hands back
  // pointers to the element and its indicator, and the element is an OCIDate read field by field.
  oci::Check(oci::OCICollGetElem(dates->Env(), oci::hOCIError,
                                 static_cast<OCIColl*>(dates->Instance()), 1, &exists, &elem,
                                 &ind));
  ASSERT_TRUE(exists);
  const OCIDate* date = static_cast<const OCIDate*>(elem);
  EXPECT_EQ(date->OCIDateYYYY, 1);
  EXPECT_EQ(date->OCIDateMM, 1);
  EXPECT_EQ(date->OCIDateDD, 1);
  EXPECT_EQ(date->OCIDateTime.OCITimeHH, 0);
  EXPECT_EQ(date->OCIDateTime.OCITimeMI, 0);
  EXPECT_EQ(date->OCIDateTime.OCITimeSS, 0);
}

// Each setter of a kind the element type does not take throws EConvertError, but only after the
// growth: index 4 on an empty collection leaves size 5 with element 4 NULL.
TEST_F(Collections, WrongKindRaisesAfterTheGrowth) {
  struct Case {
    const char* type;
    void (*set)(TOraArray&);
    const char* message;
  } const cases[] = {
      {"tN_type", [](TOraArray& a) { a.SetItemAsString(4, "x"); }, "Cannot convert type to String"},
      {"tV_type", [](TOraArray& a) { a.SetItemAsFloat(4, 1.0); }, "Cannot convert type to Float"},
      {"tD_type", [](TOraArray& a) { a.SetItemAsInteger(4, 1); }, "Cannot convert type to Integer"},
      {"tN_type", [](TOraArray& a) { a.SetItemAsDateTime(4, 1.0); }, "Cannot convert type to Date"},
      {"tV_type", [](TOraArray& a) { a.SetItemAsObject(4, nullptr); },
       "Cannot convert type to Object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Value<TOraArray> array;
    array->AllocObject(Svc(), c.type);
    try {
      c.set(*array.object);
      FAIL() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(array->GetSize(), 5);
    EXPECT_TRUE(array->ItemIsNull(4));
  }

  // Getters check the kind too: a number is neither a string nor a date, and a text element is
  // refused as a number even at index 0 of an empty collection, where a string read would give an
  // empty value.
  Value<TOraArray> numbers;
  numbers->AllocObject(Svc(), "tN_type");
  numbers->SetItemAsFloat(0, 1.0);
  EXPECT_THROW(numbers->GetItemAsString(0), EConvertError);
  EXPECT_THROW(numbers->GetItemAsDateTime(0), EConvertError);
  Value<TOraArray> texts;
  texts->AllocObject(Svc(), "tV_type");
  EXPECT_THROW(texts->GetItemAsFloat(0), EConvertError);
  EXPECT_THROW(texts->GetItemAsInteger(0), EConvertError);
}

TEST_F(Collections, UnknownTypeKeepsThePreviousDescriptorAndInstance) {
  Value<TOraArray> array;
  array->AllocObject(Svc(), "tV_type");
  array->SetItemAsString(1, "kept");
  TOraType* type = array->ObjectType();
  void* instance = array->Instance();
  // The cache size is taken to show that the failed describe adds no entry.
  const int cached = ObjectTypes.Count();

  EXPECT_THROW(array->AllocObject(Svc(), "no_such_type"), EOraError);
  EXPECT_EQ(array->ObjectType(), type);
  EXPECT_EQ(array->Instance(), instance);
  EXPECT_EQ(array->GetItemAsString(1), "kept");
  EXPECT_EQ(ObjectTypes.Count(), cached);
}

// A second AllocObject with a type name, even the same one, gets a new descriptor and an empty
// instance, so the ten elements written first are gone.
TEST_F(Collections, NewPortionStartsEmptyWithAFreshDescriptor) {
  Value<TOraArray> array;
  array->AllocObject(Svc(), "tN_type");
  array->SetItemAsFloat(9, 1.0);
  TOraType* first = array->ObjectType();
  array->AllocObject(Svc(), "tN_type");
  EXPECT_NE(array->ObjectType(), first);
  EXPECT_EQ(array->GetSize(), 0);
  EXPECT_EQ(array->ObjectType()->RefCount(), 1);  // the value holds the only count
}

// Assign replaces the target's elements with the source's, NULL gaps included: "old" is gone, the
// size follows the source's 3, and index 1 stays NULL.
TEST_F(Collections, AssignCopiesTheElements) {
  Value<TOraArray> source;
  source->AllocObject(Svc(), "tV_type");
  source->SetItemAsString(0, "a");
  source->SetItemAsString(2, "c");
  Value<TOraArray> target;
  target->AllocObject(Svc(), "tV_type");
  target->SetItemAsString(0, "old");
  target->Assign(source.object);
  EXPECT_EQ(target->GetSize(), 3);
  EXPECT_EQ(target->GetItemAsString(0), "a");
  EXPECT_TRUE(target->ItemIsNull(1));
  EXPECT_EQ(target->GetItemAsString(2), "c");
}

// TOraNestTable takes a TABLE type such as tV_type and refuses the VARRAY t_ints with its own
// message.
TEST_F(Collections, NestTableRequiresATableType) {
  Value<TOraNestTable> table;
  table->AllocObject(Svc(), "tV_type");
  table->SetItemAsString(3, "x");
  EXPECT_EQ(table->GetSize(), 4);
  // Slots 0 to 3 remain with one of them deleted, so index 4 lies past them and the write there
  // grows the table.
  table->DeleteItem(1);
  EXPECT_EQ(table->GetSize(), 3);  // deleted elements do not count
  table->SetItemAsString(4, "y");  // grows behind the slots there are
  EXPECT_EQ(table->GetItemAsString(4), "y");

  Value<TOraNestTable> varray;
  try {
    varray->AllocObject(Svc(), "t_ints");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Type of object must be Table");
  }
}

// A freshly built value has no service context, so allocation by type name alone fails with the
// layer's message.
TEST_F(Collections, NoServiceContext) {
  Value<TOraArray> array;
  try {
    array->AllocObject("tV_type");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "OCISvcCtx is not defined");
  }
}

}  // namespace

#endif  // MIROTAB_ENGINE_PATH
