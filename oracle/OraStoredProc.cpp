/*
 * Builds a stored procedure's call block lazily: TOraStoredProc::PrepareSQL goes through
 * TOraDataSet::InternalCreateProcCall to TOCICommand::CreateProcCall. With describe set,
 * InitProcParams asks the server for the arguments and refills the command's parameter list.
 * CreateProcCall then copies those descriptions into TProcArgument values, has BuildProcCallBlock
 * write the block, writes back any changed directions and stores the text as the command's SQL.
 * The data set puts that text into its SQL strings inside one BeginUpdate/EndUpdate pair, and an
 * empty SQL text is the signal that the block must be built again.
 */
#include "oracle/OraStoredProc.h"

#include "oracle/OraClasses.h"
#include "oracle/OraError.h"
#include "oracle/OraProcDesc.h"
#include "platform/Strings.h"

using namespace oci;

// ---------------------------------------------------------------------------------------------
// TOCICommand: describe of a procedure and its call block

void TOCICommand::InitProcParams(const std::string& name, int overload) {
  CheckSession();
  callStyle_ = connection8_->GetCommandOCICallStyle();
  errorHandle_ = connection8_->GetErrorHandle();
  // Only the OCI 8 call style reaches a describe; every other style ends in RaiseError.
  switch (callStyle_) {
    case TOCICallStyle::OCI80:
      // The OCI 8 describe serves every client that offers the OCI 8 interface; clients from
      // 11 on offer nothing else. The describe through the 7.3 interface is not built, so
      // asking for it fails plainly.
      if (UseOCI7ProcDesc) RaiseError("Need Oracle 7.3 Call Interface");
      InitProcParams8(name, overload);
      break;
    case TOCICallStyle::OCI73:
      RaiseError("Need Oracle 8 Call Interface");
    default:
      connection8_->CheckOCI();
      RaiseError("OCI is not inizialized");
  }
}

void TOCICommand::InitProcParams8(const std::string& name, int overload) {
  TProcDescribeContext context;
  context.SvcCtx = connection8_->GetSvcCtx();
  context.Env = connection8_->GetEnvHandle();
  // The handle read in InitProcParams is preferred, and the connection's own handle is the
  // fallback when it is null.
  context.ErrorHandle = errorHandle_ ? errorHandle_ : connection8_->GetErrorHandle();
  context.Check = [this](sword status) { Check(status); };
  context.UseUnicode = connection8_->UseUnicode();
  context.EnableIntegers = connection8_->EnableIntegers();
  context.EnableNumbers = connection8_->EnableNumbers();

  std::vector<TProcArgument> args;
  params_.Clear();
  // Descriptions are made for what was described, also when the describe fails half-way.
  const auto publish = [&] {
    for (const TProcArgument& arg : args) {
      auto desc = std::make_unique<TOraParamDesc>();
      desc->SetName(arg.Name);
      desc->SetParamType(static_cast<TParamDirection>(arg.ParamType));
      desc->SetDataType(arg.DataType);
      // A size of zero or less leaves the description's default size.
      if (arg.Size > 0) desc->SetSize(arg.Size);
      desc->SetTable(arg.Table);
      desc->SetLength(arg.Length);
      params_.Add(std::move(desc));
    }
  };
  // If the describe fails, the arguments read so far still become parameters before the exception
  // is rethrown, because DescribeProcArguments appends as it goes.
  try {
    DescribeProcArguments(context, name, overload, args);
  } catch (...) {
    publish();
    throw;
  }
  publish();
}

std::string TOCICommand::CreateProcCall(const std::string& name, int overload, bool describe) {
  if (describe) InitProcParams(name, overload);
  std::vector<TProcArgument> args;
  // Only name, direction and data type go to the block builder; size, table and length stay in the
  // descriptions.
  args.reserve(static_cast<std::size_t>(params_.Count()));
  for (int i = 0; i < params_.Count(); ++i) {
    const TParamDesc& desc = params_[i];
    TProcArgument arg;
    arg.Name = desc.GetName();
    arg.ParamType = desc.GetParamType();
    arg.DataType = desc.GetDataType();
    args.push_back(arg);
  }
  std::string text = BuildProcCallBlock(name, args);
  // BuildProcCallBlock may turn a RESULT argument into an output one, so directions are copied
  // back by position; args holds one entry per parameter in the same order.
  for (int i = 0; i < params_.Count(); ++i) {
    params_[i].SetParamType(
        static_cast<TParamDirection>(args[static_cast<std::size_t>(i)].ParamType));
  }
  sql_ = text;
  return text;
}

// ---------------------------------------------------------------------------------------------
// TOraDataSet: the call block and its parameters

void TOraDataSet::CreateProcCall(const std::string& name, int overload) {
  InternalCreateProcCall(name, overload, true);
}

void TOraDataSet::InternalCreateProcCall(const std::string& name, int overload, bool describe) {
  CheckConnection();
  // One reaction to the new text, when the block and the parameters are both in place.
  struct Update {
    TSQLStrings& sql;
    explicit Update(TSQLStrings& s) : sql(s) { sql.BeginUpdate(); }
    ~Update() { sql.EndUpdate(); }
  } update(SQL());
  if (describe) {
    const std::string text = Command().CreateProcCall(name, overload, true);
    SQL().SetText(text);
    SQLObject().CreateParams();
  } else {
    // WriteParams runs before CreateProcCall, which reads the command's parameter list to build
    // the block.
    SQLObject().WriteParams(false);
    const std::string text = Command().CreateProcCall(name, overload, false);
    SQL().SetText(text);
  }
}

// ---------------------------------------------------------------------------------------------
// TOraStoredProc

void TOraStoredProc::SetStoredProcName(const std::string& value) {
  if (value == storedProcName_) return;
  // An empty SQL text makes the next PrepareSQL build the block again.
  SQL().Clear();
  storedProcName_ = Trim(value);
}

void TOraStoredProc::SetOverload(int value) {
  if (value == overload_) return;
  SQL().Clear();
  overload_ = value;
}

void TOraStoredProc::PrepareSQL() {
  CheckConnection();
  // An existing text is kept, so the server is asked once per name and overload.
  if (SQL().Count() > 0) return;
  if (storedProcName_.empty()) throw EDatabaseError("StoredProcName must be defined.");
  // With no parameters the procedure is described; existing parameters are used as they are,
  // without asking the server.
  InternalCreateProcCall(storedProcName_, overload_, Params().Count() == 0);
}

void TOraStoredProc::Prepare() {
  if (Prepared()) return;
  PrepareSQL();
  TCustomOraQuery::Prepare();
}

void TOraStoredProc::Execute() {
  if (!Prepared()) PrepareSQL();
  TCustomOraQuery::Execute();
}

void TOraStoredProc::InternalOpen() {
  PrepareSQL();
  TCustomOraQuery::InternalOpen();
}
