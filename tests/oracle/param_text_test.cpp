// Text parameters: the room a declared size gives, in characters for the wide
// kinds, and where a value longer than the room is cut.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

using ParamTextTest = EngineTest;

TEST_F(ParamTextTest, WideStringSizeCountsCharacters) {
  auto session = NewSession();
  TOraQuery query;
  query.SetSession(session.get());
  query.SQL().SetText("begin :o := :i || ''; end;");
  TOraParam& in = query.ParamByName("i");
  in.SetDataType(ftWideString);
  in.SetSize(10);
  in.SetParamType(ptInput);
  in.SetAsString("abcdefghij");
  TOraParam& out = query.ParamByName("o");
  out.SetDataType(ftWideString);
  out.SetSize(10);
  out.SetParamType(ptOutput);
  query.ExecSQL();
  EXPECT_EQ(out.AsString(), "abcdefghij");

  // Ten Cyrillic characters are ten characters, not twenty bytes.
  in.SetAsString("ПриветМир!");
  query.ExecSQL();
  EXPECT_EQ(out.AsString(), "ПриветМир!");
}

}  // namespace

namespace {

TEST_F(ParamTextTest, StringCutKeepsWholeCharacters) {
  const struct {
    const char* text;
    int size;
    const char* kept;
  } cases[] = {
      {"Привет", 5, "Пр"},  // 2-byte letters: the third would be cut in two
      {"Привет", 4, "Пр"}, {"abcdef", 5, "abcde"}, {"a€b", 3, "a"},  // 3-byte sign
      {"a€b", 4, "a€"},
  };
  auto session = NewSession();
  for (const auto& c : cases) {
    TOraQuery query;
    query.SetSession(session.get());
    query.SQL().SetText("begin :o := :i || ''; end;");
    TOraParam& in = query.ParamByName("i");
    in.SetDataType(ftString);
    in.SetSize(c.size);
    in.SetParamType(ptInput);
    in.SetAsString(c.text);
    TOraParam& out = query.ParamByName("o");
    out.SetDataType(ftString);
    out.SetSize(40);
    out.SetParamType(ptOutput);
    query.ExecSQL();
    EXPECT_EQ(out.AsString(), c.kept) << c.text << " in " << c.size;
  }
}

}  // namespace
