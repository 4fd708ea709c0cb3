// The stored procedure component: a server procedure or function called through an anonymous
// PL/SQL block whose parameters come from the server's description of the procedure.
//
// Setting StoredProcName (or Overload) empties the SQL text; the next PrepareSQL, Prepare,
// Execute or ExecProc asks the server to describe the procedure, creates one parameter per
// argument under the server's names, types and directions, and generates the call block. The
// block and the parameters then stay until the name or the overload changes, so the
// parameters can be refilled and the procedure called again without another describe.
//
// Threads: used from one thread at a time, like every data set.
#pragma once

#include <string>

#include "oracle/Ora.h"

class TOraStoredProc : public TCustomOraQuery {
 public:
  TOraStoredProc() = default;
  ~TOraStoredProc() override = default;

  const std::string& StoredProcName() const { return storedProcName_; }
  // A different name (compared as given, before trimming) empties the SQL text; the name is
  // stored without leading and trailing blanks.
  void SetStoredProcName(const std::string& value);
  // Which overload of a packaged subprogram: 0 and 1 are the first, n the n-th.
  int Overload() const { return overload_; }
  void SetOverload(int value);

  // Makes sure the call block exists: describes the procedure when there are no parameters
  // yet, else builds the block from the parameters as they are.
  void PrepareSQL();
  void Prepare() override;
  void Execute() override;
  // Calls the procedure; output values are read from Params afterwards.
  void ExecProc() { Execute(); }

 protected:
  // A procedure that hands back a cursor is opened like a query.
  void InternalOpen() override;

 private:
  std::string storedProcName_;
  int overload_ = 0;
};
