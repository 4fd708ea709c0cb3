// Column names made fit for the server, and number columns sized to the values.
#include <gtest/gtest.h>

#include "loader/FieldNames.h"
#include "loader/StructureScan.h"

namespace {

TEST(FieldNames, IllegalNamesBecomeLegalAndEachChangeIsLogged) {
  const TFieldNames mapped = MapFieldNames(
      {"NAME", "", "A\"B", "X\x01Y", "name", "NAME_2", "A.B", " PAD ", std::string(35, 'Z')});
  EXPECT_EQ(mapped.Names, (std::vector<std::string>{"NAME", "F2", "AB", "XY", "name_2", "NAME_2_2",
                                                    "A.B", "PAD", std::string(30, 'Z')}));
  EXPECT_EQ(mapped.LogLines, (std::vector<std::string>{
                                 "Поле 2 \"\" загружается в столбец \"F2\"",
                                 "Поле 3 \"A\"B\" загружается в столбец \"AB\"",
                                 "Поле 4 \"X?Y\" загружается в столбец \"XY\"",
                                 "Поле 5 \"name\" загружается в столбец \"name_2\"",
                                 "Поле 6 \"NAME_2\" загружается в столбец \"NAME_2_2\"",
                                 "Поле 8 \" PAD \" загружается в столбец \"PAD\"",
                                 "Поле 9 \"" + std::string(35, 'Z') +
                                     "\" загружается в столбец \"" + std::string(30, 'Z') + "\""}));
  // A clash of a name cut to 30 characters keeps the suffix inside 30.
  EXPECT_EQ(MapFieldNames({std::string(30, 'Q'), std::string(31, 'Q')}).Names[1],
            std::string(28, 'Q') + "_2");
}

TEST(FieldNames, NumberColumnsFitTheValues) {
  struct Case {
    int width, decimals, integerDigits, fractionDigits;
    std::string length, scale;
  };
  const std::vector<Case> cases = {
      {12, 2, 5, 2, "12", "2"},     // the values fit the declaration
      {24, 15, 10, 0, "25", "15"},  // ten integer digits in N(24,15)
      {12, 3, 0, 7, "16", "7"},     // 0.1111049 in N(12,3)
      {5, 2, 5, 0, "7", "2"},
      {38, 10, 30, 10, "", ""},  // 40 digits: no NUMBER(p,s) holds them
      {20, 0, 20, 0, "20", "0"},
      {40, 0, 20, 0, "20", "0"},  // a declaration past 38 digits narrowed to its values
      {40, 0, 39, 0, "", ""},     // no NUMBER(p,s) holds 39 integer digits
      {0, 0, 0, 0, "1", "0"},
  };
  for (const Case& c : cases) {
    std::string length, scale;
    FitNumberColumn(c.width, c.decimals, c.integerDigits, c.fractionDigits, length, scale);
    SCOPED_TRACE(std::to_string(c.width) + "," + std::to_string(c.decimals));
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(scale, c.scale);
  }
}

}  // namespace
