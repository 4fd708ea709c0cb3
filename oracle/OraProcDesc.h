// Description of a stored procedure or function by the server and the PL/SQL block that calls
// it.
//
// DescribeProcArguments asks the server (OCIDescribeAny) for the arguments of a procedure, a
// function, a subprogram of a package or a method of an object type, following synonyms, and
// returns one TProcArgument per argument in position order. BuildProcCallBlock turns such a
// list into the anonymous block that calls the procedure with one bind marker per argument.
// Both serve TOCICommand::InitProcParams8 and TOCICommand::CreateProcCall; they keep no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oracle/OraCall.h"

// What the describe reports for one argument.
struct TProcArgument {
  std::string Name;
  int ParamType = 0;  // TParamDirection: 0 unknown, 1 input, 2 output, 3 input-output, 4 result
  std::uint16_t DataType = 0;
  int Size = 0;
  bool Table = false;
  int Length = 1;
};

// The connection and session settings a describe works with.
struct TProcDescribeContext {
  OCISvcCtx* SvcCtx = nullptr;
  OCIEnv* Env = nullptr;
  OCIError* ErrorHandle = nullptr;
  // Turns an OCI status into an exception (the command's own check).
  std::function<void(oci::sword)> Check;
  bool UseUnicode = false;
  bool EnableIntegers = true;
  bool EnableNumbers = false;
};

// Describes name (proc, package.proc, schema.proc, schema.package.proc or a synonym of any of
// them). overload 0 and 1 pick the first subprogram of that name in a package, n the n-th.
// Arguments are appended to args as they are described, so a failure leaves the ones read so
// far.
void DescribeProcArguments(const TProcDescribeContext& context, const std::string& name,
                           int overload, std::vector<TProcArgument>& args);

// The call block for name over args. A RESULT argument of direction result is assigned the
// call's value and becomes an output argument; booleans travel as integers through
// sys.DIUTIL. Lines are separated by single carriage returns.
std::string BuildProcCallBlock(const std::string& name, std::vector<TProcArgument>& args);
