// The stored procedure component: a server procedure or function called through an anonymous
// PL/SQL block whose parameters come from the server's description of the procedure.
#pragma once

#include "oracle/OraClasses.h"
