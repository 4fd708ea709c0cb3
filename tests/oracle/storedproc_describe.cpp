// The describe of stored procedures against a scripted describe tree: the OCI entry points
// that the describe calls are replaced, for the length of each test, by a small server that
// answers from a table of objects. The same describe runs against the embedded engine in
// storedproc_engine.cpp; here every road of name resolution and every type code is reachable.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/MemData.h"
#include "oracle/OraCall.h"
#include "oracle/OraError.h"
#include "oracle/OraProcDesc.h"

namespace {

using namespace oci;

// One parameter descriptor of the scripted server: attributes and, for a list, elements.
struct Node {
  // Integer attributes by attribute code; FakeAttrGet copies only Width(attr) bytes of each, so a
  // stored value must fit that width.
  std::map<ub4, std::uint32_t> ints;
  // Text attributes are handed out as a pointer into the stored string plus its length, so the
  // node must outlive every describe that reads it.
  std::map<ub4, std::string> texts;
  // Attributes whose value is another node, such as a list of arguments or of subprograms.
  std::map<ub4, Node*> ptrs;
  std::vector<Node*> elements;
  // FakeParamGet subtracts this from the requested position: with first 1, position 2 gives
  // elements[1].
  ub4 first = 0;  // position of elements[0]
};

// Created by FakeHandleAlloc; FakeDescribeAny sets root to the object found, and descPublic keeps
// the 4 bytes written through attribute 250.
struct DescribeHandle {
  Node* root = nullptr;
  std::uint32_t descPublic = 0;
};

// Widths in which a server writes the integer attributes.
std::size_t Width(ub4 attr) {
  // The copy length has to match the variable the describe reads into; copying more bytes would
  // write past it.
  switch (attr) {
    case 123:  // PTYPE
    case 5:    // PRECISION (explicit describe)
    case 6:    // SCALE
      return 1;
    case 213:  // IOMODE, an enumeration
      return 4;
    default:
      return 2;
  }
}

// Nodes live in a deque because emplace_back on a deque never moves existing elements, so the Node
// pointers in objects and lists stay valid. described records every name asked for, in order, and
// the handle counters let each test check that all describe handles were freed.
struct Server {
  std::deque<Node> nodes;
  std::map<std::string, Node*> objects;
  std::vector<std::string> described;
  int handlesAllocated = 0;
  int handlesFreed = 0;
  std::uint32_t lastDescPublic = 0;
  std::string lastError;

  Node* New() { return &nodes.emplace_back(); }
};

// A global because the fakes are plain function pointers with no user data; SetUp points it at the
// fixture's server and TearDown clears it.
Server* server = nullptr;

sword FakeHandleAlloc(const void*, void** handle, const ub4 type, const size_t, void**) {
  // Only describe handles can be made; any other handle type fails with OCI_INVALID_HANDLE.
  if (type != OCI_HTYPE_DESCRIBE) return OCI_INVALID_HANDLE;
  *handle = new DescribeHandle;
  ++server->handlesAllocated;
  return OCI_SUCCESS;
}

sword FakeHandleFree(void* handle, const ub4 type) {
  if (type != OCI_HTYPE_DESCRIBE) return OCI_INVALID_HANDLE;
  delete static_cast<DescribeHandle*>(handle);
  ++server->handlesFreed;
  return OCI_SUCCESS;
}

sword FakeAttrSet(void* handle, ub4 type, void* value, ub4, ub4 attr, OCIError*) {
  // Only attribute 250 on a describe handle is accepted; the last value is kept in the server so a
  // test can check what the describe wrote.
  if (type != OCI_HTYPE_DESCRIBE || attr != 250) return OCI_ERROR;
  std::memcpy(&static_cast<DescribeHandle*>(handle)->descPublic, value, 4);
  server->lastDescPublic = static_cast<DescribeHandle*>(handle)->descPublic;
  return OCI_SUCCESS;
}

sword FakeDescribeAny(OCISvcCtx*, OCIError*, void* name, ub4 length, ub1 nameType, ub1, ub1,
                      OCIDescribe* handle) {
  // The name is taken by length, not up to a terminating NUL, and logged before the lookup so
  // failed attempts show up in described as well.
  const std::string text(static_cast<const char*>(name), length);
  server->described.push_back(text);
  const auto it = server->objects.find(text);
  // Lookup is by exact text, so the test objects are keyed in the uppercase form the describe
  // sends; a name type other than 1 fails the same way as an unknown name.
  if (nameType != 1 || it == server->objects.end()) {
    server->lastError = "ORA-04043: object " + text + " does not exist";
    return OCI_ERROR;
  }
  reinterpret_cast<DescribeHandle*>(handle)->root = it->second;
  return OCI_SUCCESS;
}

sword FakeAttrGet(const void* handle, ub4 type, void* value, ub4* size, ub4 attr, OCIError*) {
  // On a describe handle only attribute 124 is answered, with the root node; anything else is an
  // error.
  if (type == OCI_HTYPE_DESCRIBE) {
    if (attr != 124) return OCI_ERROR;
    *static_cast<void**>(value) = static_cast<const DescribeHandle*>(handle)->root;
    return OCI_SUCCESS;
  }
  const Node* node = static_cast<const Node*>(handle);
  // Pointer attributes are searched first, then texts, then integers; the first map holding the
  // attribute wins.
  if (const auto p = node->ptrs.find(attr); p != node->ptrs.end()) {
    *static_cast<void**>(value) = p->second;
    return OCI_SUCCESS;
  }
  if (const auto t = node->texts.find(attr); t != node->texts.end()) {
    *static_cast<const char**>(value) = t->second.data();
    *size = static_cast<ub4>(t->second.size());
    return OCI_SUCCESS;
  }
  if (const auto i = node->ints.find(attr); i != node->ints.end()) {
    std::memcpy(value, &i->second, Width(attr));
    return OCI_SUCCESS;
  }
  // An absent attribute fails, which lets a test erase one to act as a server that does not report
  // it.
  return OCI_ERROR;
}

sword FakeParamGet(const void* list, ub4, OCIError*, void** element, ub4 position) {
  const Node* node = static_cast<const Node*>(list);
  // The lower bound is checked first so that position - first cannot wrap around as unsigned.
  if (position < node->first || position - node->first >= node->elements.size()) return OCI_ERROR;
  *element = node->elements[position - node->first];
  return OCI_SUCCESS;
}

// Builders of the scripted objects.
struct Arg {
  const char* name;
  std::uint16_t code;
  std::uint32_t mode = 0;
  std::uint32_t size = 0, precision = 0;
  int scale = 0;
};

class ProcDescribe : public ::testing::Test {
 protected:
  // The six entry points and OCIVersion are saved before they are replaced and put back in
  // TearDown, so no fake outlives its test. Check turns every non-success status into EOraError
  // 4043 carrying the server's last error text.
  void SetUp() override {
    server = &server_;
    saved_ = {OCIHandleAlloc, OCIHandleFree, OCIAttrSet, OCIAttrGet, OCIDescribeAny, OCIParamGet};
    savedVersion_ = OCIVersion;
    OCIHandleAlloc = FakeHandleAlloc;
    OCIHandleFree = FakeHandleFree;
    OCIAttrSet = FakeAttrSet;
    OCIAttrGet = FakeAttrGet;
    OCIDescribeAny = FakeDescribeAny;
    OCIParamGet = FakeParamGet;
    OCIVersion = 19000;
    context_.Check = [](sword status) {
      if (status != OCI_SUCCESS) throw EOraError(4043, server->lastError);
    };
  }
  void TearDown() override {
    OCIHandleAlloc = saved_.handleAlloc;
    OCIHandleFree = saved_.handleFree;
    OCIAttrSet = saved_.attrSet;
    OCIAttrGet = saved_.attrGet;
    OCIDescribeAny = saved_.describeAny;
    OCIParamGet = saved_.paramGet;
    OCIVersion = savedVersion_;
    server = nullptr;
  }

  // The list keeps its type under 128 and its count under 121; each argument is written under the
  // codes its reader uses.
  Node* ArgList(std::uint32_t listType, const std::vector<Arg>& args, ub4 first) {
    Node* list = server_.New();
    list->ints[128] = listType;
    list->ints[121] = static_cast<std::uint32_t>(args.size());
    list->first = first;
    for (const Arg& a : args) {
      Node* arg = server_.New();
      if (a.name) arg->texts[4] = a.name;
      arg->ints[2] = a.code;
      arg->ints[213] = a.mode;
      arg->ints[1] = a.size;
      arg->ints[5] = a.precision;
      // Scale goes through int8_t to one unsigned byte to match its width of 1: a scale of -127 is
      // stored as 129.
      arg->ints[6] = static_cast<std::uint8_t>(static_cast<std::int8_t>(a.scale));
      list->elements.push_back(arg);
    }
    return list;
  }
  // A procedure (args from position 1) or a function (position 0 is its value).
  Node* Proc(const std::vector<Arg>& args, bool function = false) {
    Node* proc = server_.New();
    proc->ints[123] = function ? 4 : 3;
    proc->ptrs[108] = ArgList(function ? 3 : 2, args, function ? 0 : 1);
    return proc;
  }
  // A package (subprograms from position 0) or an object type (methods from position 1).
  Node* Container(std::uint32_t ptype,
                  const std::vector<std::pair<const char*, Node*>>& subprograms) {
    Node* object = server_.New();
    object->ints[123] = ptype;
    Node* list = server_.New();
    list->ints[121] = static_cast<std::uint32_t>(subprograms.size());
    // A package list starts at position 0 and hangs under 109; any other ptype starts at 1 under
    // 231.
    list->first = ptype == 5 ? 0 : 1;
    for (const auto& [name, sub] : subprograms) {
      sub->texts[4] = name;
      list->elements.push_back(sub);
    }
    object->ptrs[ptype == 5 ? 109 : 231] = list;
    return object;
  }
  // The describe follows a synonym by asking for "SCHEMA.NAME" built from these two texts.
  Node* Synonym(const char* schema, const char* name) {
    Node* syn = server_.New();
    syn->ints[123] = 7;
    syn->texts[9] = schema;
    syn->texts[4] = name;
    return syn;
  }

  std::vector<TProcArgument> Describe(const std::string& name, int overload = 0) {
    std::vector<TProcArgument> args;
    DescribeProcArguments(context_, name, overload, args);
    return args;
  }
  // Returns the message of the thrown Exception, or "no error" when the describe succeeds.
  std::string DescribeError(const std::string& name, int overload = 0) {
    try {
      Describe(name, overload);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  Server server_;
  TProcDescribeContext context_;

 private:
  struct Saved {
    TOCIHandleAlloc handleAlloc;
    TOCIHandleFree handleFree;
    TOCIAttrSet attrSet;
    TOCIAttrGet attrGet;
    TOCIDescribeAny describeAny;
    TOCIParamGet paramGet;
  } saved_{};
  std::uint16_t savedVersion_ = 0;
};

void ExpectArgs(const std::vector<TProcArgument>& args,
                const std::vector<std::tuple<std::string, int, std::uint16_t>>& expected) {
  ASSERT_EQ(args.size(), expected.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(args[i].Name, std::get<0>(expected[i]));
    EXPECT_EQ(args[i].ParamType, std::get<1>(expected[i]));
    EXPECT_EQ(args[i].DataType, std::get<2>(expected[i]));
  }
}

TEST_F(ProcDescribe, ProcedureFunctionAndNoArguments) {
  server_.objects["ADDREC"] =
      Proc({{"P_A0", 122}, {"P_A1", 122, 0}, {"P_A2", 123, 2}, {"P_OUT", 2, 1, 22, 9}});
  server_.objects["ADDONE"] = Proc({{nullptr, 2, 0, 22, 0, -127}, {"X", 2, 0, 22, 9}}, true);
  server_.objects["NOARGS"] = Proc({{nullptr, 0}});
  server_.objects["EMPTY"] = Proc({});

  // The mixed-case name is sent uppercased and described once; the integer written through
  // attribute 250 is 1.
  ExpectArgs(Describe("addRec"), {{"P_A0", pdInput, dkTable},
                                  {"P_A1", pdInput, dkTable},
                                  {"P_A2", pdInputOutput, dkArray},
                                  {"P_OUT", pdOutput, dkInteger}});
  EXPECT_EQ(server_.described, std::vector<std::string>{"ADDREC"});
  EXPECT_EQ(server_.lastDescPublic, 1u);
  // The unnamed value at position 0 becomes RESULT with pdResult; precision 0 with scale -127
  // gives dkFloat.
  ExpectArgs(Describe("AddOne"), {{"RESULT", pdResult, dkFloat}, {"X", pdInput, dkInteger}});
  // A list holding only an unnamed element of code 0 yields no arguments, the same as an empty
  // list.
  EXPECT_TRUE(Describe("noargs").empty());
  EXPECT_TRUE(Describe("empty").empty());
  EXPECT_EQ(server_.handlesAllocated, server_.handlesFreed);
}

TEST_F(ProcDescribe, PackageSubprogramsAndOverloads) {
  Node* pkg = Container(5, {{"OTHER", Proc({{"Z", 12}})},
                            {"RUN", Proc({{"A", 2, 0, 22, 9}})},
                            {"run", Proc({{"A", 1, 0, 30}, {"B", 12}})}});
  server_.objects["PKG"] = pkg;
  server_.objects["SCOTT.PKG"] = pkg;

  // A dotted name is first described whole, "PKG.RUN", and after that fails as its first part,
  // "PKG", where RUN is looked up.
  ExpectArgs(Describe("pkg.run"), {{"A", pdInput, dkInteger}});
  EXPECT_EQ(server_.described, (std::vector<std::string>{"PKG.RUN", "PKG"}));
  // Overloads count from 1 among subprograms of the same name in any case; overload 0 and 1 both
  // give the first, and 3 is past the last.
  ExpectArgs(Describe("pkg.run", 1), {{"A", pdInput, dkInteger}});
  ExpectArgs(Describe("pkg.run", 2), {{"A", pdInput, dkString}, {"B", pdInput, dkDateTime}});
  EXPECT_EQ(DescribeError("pkg.run", 3), "Object PKG.RUN does not exist");
  EXPECT_EQ(DescribeError("pkg.nope"), "Object PKG.NOPE does not exist");

  server_.described.clear();
  // A three-part name is described as its first two parts straight away, without trying the whole
  // name.
  ExpectArgs(Describe("scott.pkg.other"), {{"Z", pdInput, dkDateTime}});
  EXPECT_EQ(server_.described, std::vector<std::string>{"SCOTT.PKG"});
  EXPECT_EQ(server_.handlesAllocated, server_.handlesFreed);
}

TEST_F(ProcDescribe, ObjectTypeMethod) {
  server_.objects["TOBJ"] =
      Container(6, {{"GETX", [&] {
                       Node* m = server_.New();
                       // A method list of type 8 starting at position 0 is read like a function's:
                       // its unnamed first element becomes RESULT.
                       m->ptrs[108] = ArgList(8, {{nullptr, 2, 0, 22, 0, 0}, {"K", 1, 0, 10}}, 0);
                       return m;
                     }()}});
  ExpectArgs(Describe("tobj.getx"), {{"RESULT", pdResult, dkFloat}, {"K", pdInput, dkString}});
}

TEST_F(ProcDescribe, SynonymChains) {
  server_.objects["S1"] = Synonym("SCOTT", "S2");
  server_.objects["SCOTT.S2"] = Synonym("SCOTT", "ADDREC");
  server_.objects["SCOTT.ADDREC"] = Proc({{"P_A0", 122}});
  // Each synonym's target is described as SCHEMA.NAME until an object other than a synonym is
  // reached.
  ExpectArgs(Describe("s1"), {{"P_A0", pdInput, dkTable}});
  EXPECT_EQ(server_.described, (std::vector<std::string>{"S1", "SCOTT.S2", "SCOTT.ADDREC"}));

  // A synonym of a package, with the subprogram behind it.
  server_.objects["PSYN"] = Synonym("SCOTT", "PKG");
  server_.objects["SCOTT.PKG"] = Container(5, {{"RUN", Proc({{"A", 12}})}});
  server_.described.clear();
  ExpectArgs(Describe("psyn.run"), {{"A", pdInput, dkDateTime}});
  // After PSYN.RUN fails, PSYN resolves as a synonym to SCOTT.PKG, and RUN is looked up in that
  // package.
  EXPECT_EQ(server_.described, (std::vector<std::string>{"PSYN.RUN", "PSYN", "SCOTT.PKG"}));

  // A loop of synonyms ends with the not-found error instead of hanging.
  server_.objects["LOOP"] = Synonym("SCOTT", "LOOP");
  server_.objects["SCOTT.LOOP"] = Synonym("SCOTT", "LOOP");
  EXPECT_EQ(DescribeError("loop"), "Object LOOP does not exist");
  EXPECT_EQ(server_.handlesAllocated, server_.handlesFreed);
}

TEST_F(ProcDescribe, Errors) {
  Node* table = server_.New();
  table->ints[123] = 1;
  server_.objects["CLIENTS"] = table;
  server_.objects["ODD"] = Proc({{"A", 245}});

  // An unknown name passes on the server's own error text; an object of ptype 1 fails with
  // EOraError 4043 and the component's not-exist message.
  EXPECT_EQ(DescribeError("missing"), "ORA-04043: object MISSING does not exist");
  EXPECT_EQ(DescribeError("clients"), "Object CLIENTS does not exist");
  // A type code that none of the mappings knows reports its number.
  EXPECT_EQ(DescribeError("odd"), "Unsupported data type [245]");
  try {
    Describe("clients");
    FAIL() << "no error";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 4043);
  }
  EXPECT_EQ(server_.handlesAllocated, server_.handlesFreed);
}

TEST_F(ProcDescribe, IndexByTableTakesItsElementType) {
  Node* proc = Proc({{"T", 251}, {"N", 2, 0, 22, 5}});
  Node* tableArg = proc->ptrs[108]->elements[0];
  // Code 251 takes its element's type from its own argument list: here code 1 of size 40, so T is
  // a table of strings, Length 1, Size 40.
  tableArg->ptrs[108] = ArgList(0, {{nullptr, 1, 0, 40}}, 1);
  server_.objects["TABS"] = proc;
  const std::vector<TProcArgument> args = Describe("tabs");
  ExpectArgs(args, {{"T", pdInput, dkString}, {"N", pdInput, dkInteger}});
  EXPECT_TRUE(args[0].Table);
  EXPECT_EQ(args[0].Length, 1);
  EXPECT_EQ(args[0].Size, 40);
  EXPECT_FALSE(args[1].Table);
}

TEST_F(ProcDescribe, TypeCodesAndSettings) {
  struct Case {
    Arg arg;
    bool unicode, integers, numbers;
    std::uint16_t dataType;
    int size;
  } const cases[] = {
      {{"A", 1, 0, 30}, false, true, false, dkString, 30},
      {{"A", 1, 0, 30}, true, true, false, dkWideString, 30},
      {{"A", 96, 0, 5}, false, true, false, dkFixedChar, 5},
      {{"A", 96, 0, 5}, true, true, false, dkFixedWideChar, 5},
      {{"A", 11, 0, 10}, false, true, false, dkString, 19},
      {{"A", 104, 0, 10}, true, true, false, dkWideString, 19},
      {{"A", 23, 0, 16}, false, true, false, dkVarBytes, 16},
      {{"A", 2, 0, 22, 9}, false, true, false, dkInteger, 0},
      {{"A", 2, 0, 22, 9}, false, false, false, dkFloat, 0},
      {{"A", 2, 0, 22, 10}, false, true, false, dkFloat, 0},
      {{"A", 2, 0, 22, 9, 2}, false, true, false, dkFloat, 0},
      {{"A", 2, 0, 22, 0}, false, true, false, dkFloat, 0},
      {{"A", 2, 0, 22, 0}, false, true, true, dkNumber, 0},
      {{"A", 2, 0, 22, 15}, false, true, true, dkFloat, 0},
      {{"A", 3}, false, true, false, dkInteger, 0},
      {{"A", 8}, false, true, false, dkMemo, 0},
      {{"A", 12}, false, true, false, dkDateTime, 0},
      {{"A", 24}, false, true, false, dkBlob, 0},
      {{"A", 100}, false, true, false, dkFloat, 0},
      {{"A", 101}, false, true, false, dkFloat, 0},
      {{"A", 102}, false, true, false, dkCursor, 0},
      {{"A", 116}, false, true, false, dkCursor, 0},
      {{"A", 108}, false, true, false, dkObject, 0},
      {{"A", 110}, false, true, false, dkReference, 0},
      {{"A", 112}, false, true, false, dkOraClob, 0},
      {{"A", 113}, false, true, false, dkOraBlob, 0},
      {{"A", 114}, false, true, false, dkBFile, 0},
      {{"A", 115}, false, true, false, dkCFile, 0},
      {{"A", 187}, false, true, false, dkTimeStamp, 0},
      {{"A", 188}, false, true, false, dkTimeStampTZ, 0},
      {{"A", 189}, false, true, false, dkIntervalYM, 0},
      {{"A", 190}, false, true, false, dkIntervalDS, 0},
      {{"A", 232}, false, true, false, dkTimeStampLTZ, 0},
      {{"A", 250}, false, true, false, dkUnknown, 0},
      {{"A", 252}, false, true, false, dkBoolean, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.arg.code) + " precision " + std::to_string(c.arg.precision));
    // Each case replaces the object P, and the context flags set below apply to the next describe.
    server_.objects["P"] = Proc({c.arg});
    context_.UseUnicode = c.unicode;
    context_.EnableIntegers = c.integers;
    context_.EnableNumbers = c.numbers;
    const std::vector<TProcArgument> args = Describe("p");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].DataType, c.dataType);
    EXPECT_EQ(args[0].Size, c.size);
  }
}

TEST_F(ProcDescribe, OldClientsFindTheFunctionValueWithoutTheListType) {
  OCIVersion = 8050;
  Node* function = Proc({{nullptr, 12}, {"X", 2, 0, 22, 4}}, true);
  // With the list type erased on an old client version, RESULT still appears where the list starts
  // at position 0, even for a package element with ptype 3, and not for the procedure whose list
  // starts at 1.
  function->ptrs[108]->ints.erase(128);
  server_.objects["F"] = function;
  Node* packaged = Proc({{nullptr, 1, 0, 10}, {"X", 12}}, true);
  packaged->ptrs[108]->ints.erase(128);
  packaged->ints[123] = 3;  // an element of a package says neither procedure nor function
  server_.objects["PKG"] = Container(5, {{"G", packaged}});
  Node* procedure = Proc({{"X", 12}});
  procedure->ptrs[108]->ints.erase(128);
  server_.objects["P"] = procedure;

  ExpectArgs(Describe("f"), {{"RESULT", pdResult, dkDateTime}, {"X", pdInput, dkInteger}});
  ExpectArgs(Describe("p"), {{"X", pdInput, dkDateTime}});
  ExpectArgs(Describe("pkg.g"), {{"RESULT", pdResult, dkString}, {"X", pdInput, dkDateTime}});
}

}  // namespace
