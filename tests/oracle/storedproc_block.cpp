// The anonymous block that calls a described procedure.
#include <gtest/gtest.h>

#include "oracle/OraProcDesc.h"

namespace {

// Builds an argument with only name, direction and data type set; every other field keeps its
// default, which is all BuildProcCallBlock reads in these cases.
TProcArgument Arg(const char* name, int direction, std::uint16_t dataType = 1) {
  TProcArgument arg;
  arg.Name = name;
  arg.ParamType = direction;
  arg.DataType = dataType;
  return arg;
}

// Blocks are compared character for character, with a carriage return between lines and two spaces
// of indent, so any change of spacing or separator fails here.
TEST(ProcCallBlock, LinesCharacterForCharacter) {
  struct Case {
    const char* title;
    const char* name;
    std::vector<TProcArgument> args;
    const char* block;
  };
  // Data type 10 is the one the expected blocks pass through a boolean local and sys.DIUTIL;
  // direction 0 gets both the INT_TO_BOOL input and the BOOL_TO_INT copy back, like in-out.
  const Case cases[] = {
      {"collections",
       "addRec",
       {Arg("P_A0", 1, 18), Arg("P_A1", 1, 18), Arg("P_A2", 1, 18)},
       "begin\r  addRec(:P_A0, :P_A1, :P_A2);\rend;"},
      {"no arguments", "scott.pkg.Run", {}, "begin\r  scott.pkg.Run;\rend;"},
      {"function", "F", {Arg("RESULT", 4, 5), Arg("X", 1, 4)}, "begin\r  :RESULT := F(:X);\rend;"},
      {"function without arguments", "F", {Arg("RESULT", 4, 8)}, "begin\r  :RESULT := F;\rend;"},
      {"boolean input",
       "F",
       {Arg("RESULT", 4, 5), Arg("B", 1, 10)},
       "declare\r  v_B boolean := sys.DIUTIL.INT_TO_BOOL(:B);\rbegin\r  :RESULT := F(v_B);\rend;"},
      {"boolean output and in-out",
       "P",
       {Arg("O", 2, 10), Arg("IO", 3, 10)},
       "declare\r  v_O boolean;\r  v_IO boolean := sys.DIUTIL.INT_TO_BOOL(:IO);\r"
       "begin\r  P(v_O, v_IO);\r  :O := sys.DIUTIL.BOOL_TO_INT(v_O);\r"
       "  :IO := sys.DIUTIL.BOOL_TO_INT(v_IO);\rend;"},
      {"boolean result",
       "G",
       {Arg("RESULT", 4, 10)},
       "declare\r  v_RESULT boolean;\rbegin\r  v_RESULT := G;\r"
       "  :RESULT := sys.DIUTIL.BOOL_TO_INT(v_RESULT);\rend;"},
      {"unknown direction",
       "P",
       {Arg("U", 0, 10)},
       "declare\r  v_U boolean := sys.DIUTIL.INT_TO_BOOL(:U);\rbegin\r  P(v_U);\r"
       "  :U := sys.DIUTIL.BOOL_TO_INT(v_U);\rend;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The arguments are copied because BuildProcCallBlock may rewrite their directions, and the
    // case table is const.
    std::vector<TProcArgument> args = c.args;
    EXPECT_EQ(BuildProcCallBlock(c.name, args), c.block);
  }
}

// The function value is found by the name RESULT in any case plus direction 4: "result" is bound
// as ":result :=" and its direction is then 2, while the input keeps 1.
TEST(ProcCallBlock, ResultBecomesAnOutputParameter) {
  std::vector<TProcArgument> args = {Arg("X", 1), Arg("result", 4)};
  EXPECT_EQ(BuildProcCallBlock("F", args), "begin\r  :result := F(:X);\rend;");
  EXPECT_EQ(args[1].ParamType, 2);
  EXPECT_EQ(args[0].ParamType, 1);

  // Only a RESULT of direction result is the function value.
  std::vector<TProcArgument> plain = {Arg("RESULT", 2)};
  // With direction 2 the same name is an ordinary argument inside the call, and its direction
  // stays as it was.
  EXPECT_EQ(BuildProcCallBlock("P", plain), "begin\r  P(:RESULT);\rend;");
  EXPECT_EQ(plain[0].ParamType, 2);
}

}  // namespace
