/*
 * Builds the error objects the server throws. MakeError puts the code, formatted as ORA- with five
 * zero-padded digits, in front of a message. ErrorText maps a code to its fixed message. Ora joins
 * the two, so callers pass only a number and an optional offset. A code missing from the table
 * still yields an error, but its message ends right after the prefix.
 */
#include "ociemu/server/Errors.h"

#include <cstdio>

namespace ociemu {

// The prefix goes into a small fixed buffer and is then joined with the message, so 942 with
// "table or view does not exist" gives "ORA-00942: table or view does not exist". A code longer
// than five digits prints all of its digits. The offset is passed through unchanged.
OraError MakeError(int code, std::string_view message, int offset) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
  return OraError(code, prefix + std::string(message), offset);
}

// Each case returns a string literal, so the pointer stays valid for the whole program and callers
// need not copy it.
const char* ErrorText(int code) {
  switch (code) {
    case 54:
      return "resource busy and acquire with NOWAIT specified or timeout expired";
    case 900:
      return "invalid SQL statement";
    case 901:
      return "invalid CREATE command";
    case 902:
      return "invalid datatype";
    case 903:
      return "invalid table name";
    case 904:
      return "invalid identifier";
    case 905:
      return "missing keyword";
    case 906:
      return "missing left parenthesis";
    case 907:
      return "missing right parenthesis";
    case 908:
      return "missing NULL keyword";
    case 910:
      return "specified length too long for its datatype";
    case 911:
      return "invalid character";
    case 913:
      return "too many values";
    case 917:
      return "missing comma";
    case 918:
      return "column ambiguously defined";
    case 922:
      return "missing or invalid option";
    case 923:
      return "FROM keyword not found where expected";
    case 925:
      return "missing INTO keyword";
    case 926:
      return "missing VALUES keyword";
    case 927:
      return "missing equal sign";
    case 928:
      return "missing SELECT keyword";
    case 932:
      return "inconsistent datatypes";
    case 933:
      return "SQL command not properly ended";
    case 934:
      return "group function is not allowed here";
    case 936:
      return "missing expression";
    case 937:
      return "not a single-group group function";
    case 940:
      return "invalid ALTER command";
    case 942:
      return "table or view does not exist";
    case 947:
      return "not enough values";
    case 950:
      return "invalid DROP option";
    case 955:
      return "name is already used by an existing object";
    case 957:
      return "duplicate column name";
    case 971:
      return "missing SET keyword";
    case 972:
      return "identifier is too long";
    case 979:
      return "not a GROUP BY expression";
    case 1008:
      return "not all variables bound";
    case 1017:
      return "invalid username/password; logon denied";
    case 1036:
      return "illegal variable name/number";
    case 1403:
      return "no data found";
    case 1422:
      return "exact fetch returns more than requested number of rows";
    case 1427:
      return "single-row subquery returns more than one row";
    case 1438:
      return "value larger than specified precision allowed for this column";
    case 1476:
      return "divisor is equal to zero";
    case 1722:
      return "invalid number";
    case 1723:
      return "zero-length columns are not allowed";
    case 1727:
      return "numeric precision specifier is out of range (1 to 38)";
    case 1728:
      return "numeric scale specifier is out of range (-84 to 127)";
    case 1741:
      return "illegal zero-length identifier";
    case 1747:
      return "invalid user.table.column, table.column, or column specification";
    case 1756:
      return "quoted string not properly terminated";
    case 1792:
      return "maximum number of columns in a table or view is 1000";
    case 2248:
      return "invalid option for ALTER SESSION";
    case 2303:
      return "cannot drop or replace a type with type or table dependents";
    case 2449:
      return "unique/primary keys in table referenced by foreign keys";
    case 3114:
      return "not connected to ORACLE";
    case 4043:
      return "object does not exist";
    case 6502:
      return "PL/SQL: numeric or value error";
    case 6511:
      return "PL/SQL: cursor already open";
    case 6531:
      return "Reference to uninitialized collection";
    case 6532:
      return "Subscript outside of limit";
    case 6533:
      return "Subscript beyond count";
    case 12154:
      return "TNS:could not resolve the connect identifier specified";
    case 12705:
      return "Cannot access NLS data files or invalid environment specified";
    case 21000:
      return "error number argument to raise_application_error is out of range";
    case 24344:
      return "success with compilation error";
    case 24372:
      return "invalid object for describe";
    case 22866:
      return "cannot replace a type with table dependents";
  }
  // Any code not listed, including zero or a negative one, falls through to the empty text. Ora
  // then produces a message that ends right after the "ORA-NNNNN: " prefix.
  return "";
}

// Used where the standard text is enough. Callers that need details in the message, such as a
// column name and lengths, call MakeError with their own text instead.
OraError Ora(int code, int offset) {
  return MakeError(code, ErrorText(code), offset);
}

}  // namespace ociemu
