// The database-neutral bases: values and their conversions, parameter lookup and
// its messages, shared objects, record layout and the SQL text list.
#include <gtest/gtest.h>

#include <cmath>

#include "dataaccess/DBAccess.h"
#include "dataaccess/MemData.h"

TEST(TVariant, Conversions) {
  EXPECT_TRUE(TVariant().IsNull());
  EXPECT_TRUE(TVariant::Null().IsNull());
  // Null and Empty are separate states: a Null variant is null but not empty.
  EXPECT_FALSE(TVariant::Null().IsEmpty());
  EXPECT_EQ(TVariant::FromString("42").AsInteger(), 42);
  EXPECT_EQ(TVariant::FromInt(7).AsString(), "7");
  EXPECT_DOUBLE_EQ(TVariant::FromString("2.5").AsFloat(), 2.5);
  // A float prints without trailing zeros, so 2.5 shows as "2.5".
  EXPECT_EQ(TVariant::FromFloat(2.5).AsString(), "2.5");
  // Floats read as integers round to the nearest, halves to even.
  EXPECT_EQ(TVariant::FromFloat(2.5).AsInteger(), 2);
  EXPECT_EQ(TVariant::FromFloat(3.5).AsInteger(), 4);
  // -0.6 is nearest to -1, so rounding does not truncate toward zero.
  EXPECT_EQ(TVariant::FromFloat(-0.6).AsInteger(), -1);
  EXPECT_TRUE(TVariant::FromBool(true).AsBoolean());
  // The text is parsed as day.month.year and hours:minutes:seconds, and the value is the date
  // serial plus the time fraction.
  EXPECT_DOUBLE_EQ(TVariant::FromString("12.02.2024 13:45:30").AsDateTime(),
                   EncodeDate(2024, 2, 12) + EncodeTime(13, 45, 30, 0));
  // Both non-numeric text and a float outside the 32-bit range raise EConvertError instead of
  // giving a value.
  EXPECT_THROW(TVariant::FromString("abc").AsInteger(), EConvertError);
  EXPECT_THROW(TVariant::FromFloat(1e30).AsInteger(), EConvertError);
}

TEST(TParams, LookupIgnoresCaseAndNamesTheOwnerInMessages) {
  // A minimal data set that only serves as the parameters' owner and supplies the name used in
  // messages.
  struct NamedSet : TDataSet {
    TVariant GetFieldValue(const TField&) const override { return {}; }
    void InternalOpen() override {}
    void InternalClose() override {}
    bool InternalFirst() override { return false; }
    bool InternalNext() override { return false; }
  } owner;
  TDAParams params(&owner);
  params.Add().SetName("P_A0");
  params.Add().SetName("Имя");
  // Lookup ignores case for Cyrillic letters as well as for ASCII.
  EXPECT_EQ(&params.ParamByName("p_a0"), &params[0]);
  EXPECT_EQ(&params.ParamByName("ИМЯ"), &params[1]);
  // FindParam answers a missing name with nullptr, where ParamByName raises.
  EXPECT_EQ(params.FindParam("x"), nullptr);

  auto messageFor = [&](const std::string& name) {
    try {
      params.ParamByName(name);
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return std::string("(nothing raised)");
  };
  // While the owner has no name the message carries no prefix; once it is named, "OraSP1: " is put
  // in front.
  EXPECT_EQ(messageFor("x"), "Parameter 'x' not found");
  owner.SetName("OraSP1");
  EXPECT_EQ(messageFor("x"), "OraSP1: Parameter 'x' not found");
}

TEST(TDAParam, SharesItsObjectAndReleasesIt) {
  struct Counted : TSharedObject {
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
    int& alive_;
  };
  int alive = 0;
  // The new object starts with one reference held by the test, and each SetParamObject adds one:
  // 1, then 2, then 3, and clearing a brings it back to 2.
  auto* obj = new Counted(alive);
  {
    TDAParam a, b;
    a.SetParamObject(obj);
    EXPECT_EQ(obj->RefCount(), 2);
    // A parameter that holds an object reads as the text "Object".
    EXPECT_EQ(a.AsString(), "Object");
    b.SetParamObject(obj);
    EXPECT_EQ(obj->RefCount(), 3);
    a.SetParamObject(nullptr);
    EXPECT_EQ(obj->RefCount(), 2);
    // Dropping the test's own reference leaves b holding the object, so it stays alive; b's
    // destructor at the end of the scope releases the last reference.
    obj->Release();
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}

TEST(TData, RecordLayoutAlignsValuesAndCountsIndicators) {
  TData data;
  auto add = [&](std::uint16_t type, std::uint16_t size) {
    auto f = std::make_unique<TFieldDesc>();
    f->DataType = type;
    f->Size = size;
    f->FieldNo = static_cast<std::uint16_t>(data.Fields().size() + 1);
    data.Fields().push_back(std::move(f));
  };
  add(dkString, 3);
  add(dkWideString, 10);
  add(dkInteger, 4);
  // The checked offsets are 0, 4 and 16 for the three fields. RecordSize is the data size plus one
  // 16-bit indicator per field, three here.
  data.InitRecordLayout();
  EXPECT_EQ(data.Fields()[0]->Offset, 0u);
  EXPECT_EQ(data.Fields()[1]->Offset, 4u);   // wide strings start even
  EXPECT_EQ(data.Fields()[2]->Offset, 16u);  // integers at a multiple of 4
  EXPECT_EQ(data.RecordSize(), data.DataSize() + 3 * sizeof(std::int16_t));
}

TEST(TSQLStrings, ReportsEachChangeAndOnceAfterAnUpdate) {
  TSQLStrings sql;
  int changes = 0;
  sql.OnChange = [&] { ++changes; };
  sql.Clear();
  sql.Add("select 1");
  sql.Add("from dual");
  // Outside an update each Clear and each Add fires OnChange: 1 + 2 = 3.
  EXPECT_EQ(changes, 3);
  // Text joins the lines with CRLF and adds no line end after the last one.
  EXPECT_EQ(sql.Text(), "select 1\r\nfrom dual");
  sql.BeginUpdate();
  sql.Clear();
  sql.Add("x");
  EXPECT_EQ(changes, 3);
  sql.EndUpdate();
  // Inside BeginUpdate and EndUpdate no change is reported, and EndUpdate then reports exactly
  // once, bringing the count to 4.
  EXPECT_EQ(changes, 4);
}
