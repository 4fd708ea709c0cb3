// Parameters whose value is an object or a collection: the value object follows the field
// type, the typed getters, and a new SQL text that keeps the objects of surviving markers.
#include <gtest/gtest.h>

#include "oracle/Ora.h"
#include "oracle/OraObjects.h"

namespace {

TEST(ObjectParams, ValueObjectFollowsTheFieldType) {
  TOraParams params;
  TOraParam& param = static_cast<TOraParam&>(params.Add());

  // Untyped: the getter gives the parameter its kind and an empty, untyped collection.
  TOraArray* array = param.GetAsArray();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(param.DataType(), ftArray);
  EXPECT_EQ(array->ObjectType(), nullptr);
  EXPECT_EQ(param.GetAsObject(), array);
  EXPECT_EQ(param.GetAsTable(), nullptr);

  param.SetDataType(ftArray);  // the same type changes nothing
  EXPECT_EQ(param.GetAsArray(), array);

  param.SetDataType(ftDataSet);
  TOraNestTable* table = param.GetAsTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(param.GetAsArray(), table);  // a nested table is a collection too

  param.SetDataType(ftArray);
  EXPECT_NE(param.GetAsArray(), nullptr);
  EXPECT_EQ(dynamic_cast<TOraNestTable*>(param.GetAsArray()), nullptr);

  param.SetDataType(ftString);
  EXPECT_EQ(param.ParamObject(), nullptr);
  EXPECT_EQ(param.GetAsArray(), nullptr);
  EXPECT_EQ(param.GetAsObject(), nullptr);
  EXPECT_EQ(param.GetAsTable(), nullptr);

  TOraParam& object = static_cast<TOraParam&>(params.Add());
  ASSERT_NE(object.GetAsObject(), nullptr);
  EXPECT_EQ(object.DataType(), ftADT);
  EXPECT_EQ(object.GetAsArray(), nullptr);
}

TEST(ObjectParams, SharedArraysAndInvalidCasts) {
  TOraParams params;
  TOraParam& param = static_cast<TOraParam&>(params.Add());
  auto* shared = new TOraArray;
  param.SetAsArray(shared);
  EXPECT_EQ(param.GetAsArray(), shared);
  EXPECT_EQ(shared->RefCount(), 2);
  EXPECT_FALSE(param.IsNull());

  // A plain object where a collection is expected.
  auto* plain = new TOraObject;
  param.SetParamObject(plain);
  EXPECT_EQ(shared->RefCount(), 1);
  try {
    param.GetAsArray();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid class typecast");
  }
  plain->Release();
  shared->Release();
}

TEST(ObjectParams, NewSqlTextKeepsTheObjectsOfSurvivingMarkers) {
  TOraQuery query;
  query.SQL().SetText("begin addRec(:P_A0, :p_a1); end;");
  ASSERT_EQ(query.Params().Count(), 2);
  query.ParamByName("p_a0").SetDataType(ftArray);
  query.ParamByName("P_A1").SetDataType(ftDataSet);
  TOraArray* kept = query.ParamByName("P_A0").GetAsArray();

  query.SQL().SetText("begin other(:p_a0); end;");
  ASSERT_EQ(query.Params().Count(), 1);
  TOraParam& param = query.Params()[0];
  EXPECT_EQ(param.Name(), "p_a0");
  EXPECT_EQ(param.DataType(), ftArray);
  EXPECT_EQ(param.GetAsArray(), kept);
  EXPECT_EQ(query.FindParam("P_A1"), nullptr);
}

}  // namespace
