// Fault injection for tests, read from MIROTAB_OCIEMU_FAULT:
//   kind:N:action[,kind:N:action...]
// The Nth call of `kind` (counted from when a call first sees the setting; clearing the
// variable restarts the count) takes the action; "N+" means the Nth and every later call.
// The action is an ORA error number, or "kill" to end the process at once with SIGKILL (a
// client killed at that moment). Kinds: execute, fetch, commit and logon on the OCI side,
// and txn-commit on the server side (a transaction about to be committed, whether by a
// COMMIT in PL/SQL, a client commit or auto-commit), which puts a failure or a kill between
// a call's work and its commit.
#pragma once

namespace ociemu {

// The error number the current call of kind must fail with, 0 for none. Ends the process
// when the action is "kill".
int FaultPoint(const char* kind);

}  // namespace ociemu
