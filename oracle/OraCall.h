// Run-time binding of the Oracle Call Interface (OCI).
//
// Nothing in the access layer links against an Oracle client at build time. This
// module finds the client library (OCIDLL, then ORACLE_HOME, then libclntsh.so
// through the dynamic loader), loads it with dlopen, binds every entry point the
// layer may call into one function-pointer variable per OCI function (named
// exactly as the function, inside namespace oci), and creates the process-wide
// environment and error handles that all connections share.
//
// Every pointer starts as a stub that raises "OCI function is not linked"; binding
// replaces it only when the library exports the name, so a missing entry point
// fails when it is called, never at load time.
//
// C types that OCI itself declares (opaque handle structs, OCIDate, OCINumber and
// the object-cache enumerations) live in the global namespace under OCI's own
// names, so that the prototypes below are the very types a C declaration of the
// same function has. A translation unit that also includes another declaration of
// OCI (the embedded engine's public header, for instance) defines
// MIROTAB_OCI_EXTERNAL_DECLS before including this header; the structs,
// enumerations and constants then come from that header instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

#pragma push_macro("boolean")
#undef boolean

// ---------------------------------------------------------------------------
// OCI's C types (global namespace, OCI's names)
// ---------------------------------------------------------------------------

struct OCIEnv;
// Incomplete types: code can hold and pass pointers to them but cannot create, copy or look inside
// one.
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIDescribe;
struct OCIServer;
struct OCISession;
struct OCITrans;
struct OCIParam;
struct OCISnapshot;
struct OCILobLocator;
struct OCIDateTime;
struct OCIInterval;
struct OCIRowid;
struct OCIType;
struct OCIRef;
struct OCIString;
struct OCIRaw;
struct OCIColl;
struct OCIIter;
struct OCIComplexObject;
struct OCIDirPathCtx;
struct OCIDirPathColArray;
struct OCIDirPathStream;
struct OCIXMLType;
struct OCIDOMDocument;
struct cda_def;  // 7.3 logon and cursor data area (64 bytes, contents opaque here)

#ifndef MIROTAB_OCI_EXTERNAL_DECLS

// Client-side date (external type 156): 7 bytes of fields, sizeof 8.
struct OCITime {
  // Three one-byte fields with no padding between them, so OCIDate can hold this at offset 4, as
  // OraCall.cpp asserts.
  unsigned char OCITimeHH;
  unsigned char OCITimeMI;
  unsigned char OCITimeSS;
};
// Passed by pointer to the OCIDate entry points and read by the client, so the order must stay
// year, month, day, then OCITime: seven bytes of fields, eight with trailing padding.
struct OCIDate {
  // The two-byte year gives the struct its alignment of 2, which the static_assert in OraCall.cpp
  // requires.
  short OCIDateYYYY;
  unsigned char OCIDateMM;
  unsigned char OCIDateDD;
  OCITime OCIDateTime;
};

// Oracle NUMBER in VARNUM layout (length byte, exponent, mantissa).
struct OCINumber {
  // A plain byte array, so it copies by value; its contents are read and written through the
  // OCINumber entry points bound with the object group.
  unsigned char OCINumberPart[22];
};

// Passed by value to TOCITypeByName, TOCITypeByRef and TOCIObjectPin; OraCall.cpp asserts each is
// four bytes, the size a C enum argument has on this platform.
enum OCITypeGetOpt { OCI_TYPEGET_HEADER, OCI_TYPEGET_ALL };
// The values start at 1 and skip 2, so they cannot index an array directly.
enum OCIPinOpt { OCI_PIN_DEFAULT = 1, OCI_PIN_ANY = 3, OCI_PIN_RECENT = 4, OCI_PIN_LATEST = 5 };
enum OCILockOpt { OCI_LOCK_NONE = 1, OCI_LOCK_X = 2, OCI_LOCK_X_NOWAIT = 3 };

#endif  // MIROTAB_OCI_EXTERNAL_DECLS

using OCIArray = OCIColl;
using OCITable = OCIColl;
using Lda_Def = cda_def;
using Cda_Def = cda_def;

namespace oci {

// ---------------------------------------------------------------------------
// Scalar types (64-bit Linux)
// ---------------------------------------------------------------------------

using ub1 = unsigned char;
using sb1 = signed char;
using ub2 = unsigned short;
using sb2 = signed short;
using ub4 = unsigned int;
using sb4 = signed int;
using ub8 = unsigned long long;
using sb8 = signed long long;
using sword = signed int;
using uword = unsigned int;
using eword = int;
using OraText = unsigned char;
using utext = unsigned short;
using boolean = int;
using OCIInd = sb2;
using OCIDuration = ub2;
using OCITypeCode = ub2;
using OCIObjectPropId = ub1;
// Refresh option of OCICacheRefresh (not part of every OCI declaration set).
enum OCIRefreshOpt : int { OCI_REFRESH_LOADED = 1 };

// ---------------------------------------------------------------------------
// Constants the layer uses (values as OCI defines them)
// ---------------------------------------------------------------------------

#ifndef MIROTAB_OCI_EXTERNAL_DECLS

// Return codes
inline constexpr sword OCI_SUCCESS = 0;
// In GetOraError, 1 and 100 still fetch the error record while 99 only gets its name; OraError
// returns without throwing only for OCI_SUCCESS_WITH_INFO.
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
inline constexpr sword OCI_NEED_DATA = 99;
inline constexpr sword OCI_NO_DATA = 100;
// GetOraError makes its result positive, so a status for which no record number is written comes
// back as its absolute value, OCI_ERROR as 1.
inline constexpr sword OCI_ERROR = -1;
inline constexpr sword OCI_INVALID_HANDLE = -2;
// Not among GetOraError's cases: it reports these as Unknown error: ORA- followed by the signed
// status, and returns 3123 or 24200.
inline constexpr sword OCI_STILL_EXECUTING = -3123;
inline constexpr sword OCI_CONTINUE = -24200;

// Handle types
inline constexpr ub4 OCI_HTYPE_ENV = 1;
// InitOCI allocates one handle of this type under the environment, and GetOraError names this type
// when it reads records through OCIErrorGet.
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
// Handle-type codes travel with the handle to TOCIHandleAlloc, TOCIHandleFree, TOCIAttrGet and
// TOCIAttrSet, which take the handle itself untyped.
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;
inline constexpr ub4 OCI_HTYPE_STMT = 4;
inline constexpr ub4 OCI_HTYPE_BIND = 5;
inline constexpr ub4 OCI_HTYPE_DEFINE = 6;
inline constexpr ub4 OCI_HTYPE_DESCRIBE = 7;
inline constexpr ub4 OCI_HTYPE_SERVER = 8;
inline constexpr ub4 OCI_HTYPE_SESSION = 9;

// Descriptor types
inline constexpr ub4 OCI_DTYPE_LOB = 50;
// Descriptor codes go to TOCIDescriptorAlloc and TOCIDescriptorFree, not to the handle functions;
// their numbers do not overlap the handle types.
inline constexpr ub4 OCI_DTYPE_PARAM = 53;
inline constexpr ub4 OCI_DTYPE_ROWID = 54;
inline constexpr ub4 OCI_DTYPE_FILE = 56;
inline constexpr ub4 OCI_DTYPE_INTERVAL_YM = 62;
inline constexpr ub4 OCI_DTYPE_INTERVAL_DS = 63;
inline constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
inline constexpr ub4 OCI_DTYPE_TIMESTAMP_TZ = 69;
inline constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;

// Environment modes (OCIEnvCreate, OCIEnvNlsCreate, OCIInitialize)
inline constexpr ub4 OCI_DEFAULT = 0x0;
// Mode bits combine with |. InitOCI always sets OCI_OBJECT and adds the others by client version
// and host flags; 0x2 | 0x1 | 0x80 is 0x83.
inline constexpr ub4 OCI_THREADED = 0x1;
inline constexpr ub4 OCI_OBJECT = 0x2;
inline constexpr ub4 OCI_EVENTS = 0x4;
inline constexpr ub4 OCI_SHARED = 0x10;
// Used by InitOCI only for 8.1 and later clients that are threaded without mutexes; older clients
// get OCI_ENV_NO_MUTEX through OCIEnvInit instead, since the two numberings differ.
inline constexpr ub4 OCI_NO_MUTEX = 0x80;
// OCIEnvInit modes (an older numbering)
inline constexpr ub4 OCI_ENV_NO_MUTEX = 0x08;

// Credentials and session modes
inline constexpr ub4 OCI_CRED_RDBMS = 1;
// Credential types for the credt argument of TOCISessionBegin.
inline constexpr ub4 OCI_CRED_EXT = 2;
// Distinct bits for the mode argument of the same call.
inline constexpr ub4 OCI_SYSDBA = 0x2;
inline constexpr ub4 OCI_SYSOPER = 0x4;

// Statement preparation and execution
inline constexpr ub4 OCI_NTV_SYNTAX = 1;
// Execute mode bits for TOCIStmtExecute; a scrollable cursor opened with the first is then read
// through TOCIStmtFetch2 with OCI_FETCH_ABSOLUTE and a row in fetchOffset.
inline constexpr ub4 OCI_STMT_SCROLLABLE_READONLY = 0x08;
inline constexpr ub4 OCI_DESCRIBE_ONLY = 0x10;
inline constexpr ub4 OCI_COMMIT_ON_SUCCESS = 0x20;
// Orientations are ub2 to match the orientation parameter of TOCIStmtFetch and TOCIStmtFetch2.
inline constexpr ub2 OCI_FETCH_NEXT = 0x02;
inline constexpr ub2 OCI_FETCH_ABSOLUTE = 0x20;
// OCI_DATA_AT_EXEC is a bind mode and OCI_DYNAMIC_FETCH a define mode; they share 0x02 but are
// read by different calls.
inline constexpr ub4 OCI_DATA_AT_EXEC = 0x02;
inline constexpr ub4 OCI_DYNAMIC_FETCH = 0x02;

// Statement types (OCI_ATTR_STMT_TYPE)
inline constexpr ub2 OCI_STMT_SELECT = 1;
// Read from OCI_ATTR_STMT_TYPE of a statement handle, a two-byte attribute, so the value is
// fetched into a ub2.
inline constexpr ub2 OCI_STMT_UPDATE = 2;
inline constexpr ub2 OCI_STMT_DELETE = 3;
inline constexpr ub2 OCI_STMT_INSERT = 4;
inline constexpr ub2 OCI_STMT_BEGIN = 8;
inline constexpr ub2 OCI_STMT_DECLARE = 9;

// Attributes
inline constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
// Attribute numbers mean something only together with the handle type: SCALE and SERVER are both
// 6, IS_NULL and SESSION both 7, SCHEMA_NAME and ROW_COUNT both 9, so each must be passed with the
// handle type it belongs to.
inline constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
inline constexpr ub4 OCI_ATTR_NAME = 4;
inline constexpr ub4 OCI_ATTR_PRECISION = 5;
inline constexpr ub4 OCI_ATTR_SCALE = 6;
inline constexpr ub4 OCI_ATTR_IS_NULL = 7;
inline constexpr ub4 OCI_ATTR_TYPE_NAME = 8;
inline constexpr ub4 OCI_ATTR_SCHEMA_NAME = 9;
// Service-context attributes: the server and session handles are set into the service context
// under these numbers, with the handle itself as the attribute pointer.
inline constexpr ub4 OCI_ATTR_SERVER = 6;
inline constexpr ub4 OCI_ATTR_SESSION = 7;
inline constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
inline constexpr ub4 OCI_ATTR_ROWID = 19;
inline constexpr ub4 OCI_ATTR_SQLFNCODE = 10;
inline constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
inline constexpr ub4 OCI_ATTR_PREFETCH_MEMORY = 13;
inline constexpr ub4 OCI_ATTR_FSPRECISION = 16;
inline constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
inline constexpr ub4 OCI_ATTR_CHARSET = 20;
inline constexpr ub4 OCI_ATTR_USERNAME = 22;
inline constexpr ub4 OCI_ATTR_PASSWORD = 23;
inline constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
inline constexpr ub4 OCI_ATTR_INTERNAL_NAME = 25;
// GetHeapAlloc reads this from the environment handle into a ub4.
inline constexpr ub4 OCI_ATTR_HEAPALLOC = 30;
inline constexpr ub4 OCI_ATTR_CHARSET_ID = 31;
inline constexpr ub4 OCI_ATTR_MAXDATA_SIZE = 33;
inline constexpr ub4 OCI_ATTR_FOCBK = 43;
// GetSharedHeapAlloc reads this the same way, from hOCIEnv into a ub4.
inline constexpr ub4 OCI_ATTR_SHARED_HEAPALLOC = 84;
inline constexpr ub4 OCI_ATTR_PARSE_ERROR_OFFSET = 129;
inline constexpr ub4 OCI_ATTR_MAXCHAR_SIZE = 163;
inline constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;

// Character sets
inline constexpr ub2 OCI_AL32UTF8_ID = 873;
// Character-set ids are ub2, the type of the charset and ncharset arguments of TOCIEnvNlsCreate;
// InitOCI passes OCI_AL32UTF8_ID for both.
inline constexpr ub2 OCI_UTF16ID = 1000;

// External data types (SQLT)
inline constexpr ub2 SQLT_CHR = 1;
// SQLT codes are ub2 to match the dty parameter of TOCIBindByName, TOCIBindByPos and
// TOCIDefineByPos; the 7.3 calls take them as the sword ftype.
inline constexpr ub2 SQLT_NUM = 2;
inline constexpr ub2 SQLT_INT = 3;
inline constexpr ub2 SQLT_FLT = 4;
inline constexpr ub2 SQLT_STR = 5;
inline constexpr ub2 SQLT_VNU = 6;
inline constexpr ub2 SQLT_LNG = 8;
inline constexpr ub2 SQLT_RID = 11;
inline constexpr ub2 SQLT_DAT = 12;
inline constexpr ub2 SQLT_BDOUBLE = 22;
inline constexpr ub2 SQLT_BIN = 23;
inline constexpr ub2 SQLT_LBI = 24;
inline constexpr ub2 SQLT_AFC = 96;
inline constexpr ub2 SQLT_AVC = 97;
inline constexpr ub2 SQLT_IBFLOAT = 100;
inline constexpr ub2 SQLT_IBDOUBLE = 101;
inline constexpr ub2 SQLT_RDD = 104;
inline constexpr ub2 SQLT_LAB = 106;
inline constexpr ub2 SQLT_NTY = 108;
inline constexpr ub2 SQLT_REF = 110;
// LOB and file codes bind a locator allocated with OCI_DTYPE_LOB or OCI_DTYPE_FILE, not the data
// itself.
inline constexpr ub2 SQLT_CLOB = 112;
inline constexpr ub2 SQLT_BLOB = 113;
inline constexpr ub2 SQLT_BFILEE = 114;
inline constexpr ub2 SQLT_CFILEE = 115;
// Binds a statement handle, through which a returned cursor is then fetched.
inline constexpr ub2 SQLT_RSET = 116;
// Datetime and interval codes likewise bind a descriptor of the OCI_DTYPE_ type of the same kind.
inline constexpr ub2 SQLT_TIMESTAMP = 187;
inline constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
inline constexpr ub2 SQLT_INTERVAL_YM = 189;
inline constexpr ub2 SQLT_INTERVAL_DS = 190;
inline constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;

#endif  // MIROTAB_OCI_EXTERNAL_DECLS

// ---------------------------------------------------------------------------
// Callback types
// ---------------------------------------------------------------------------

extern "C" {
using OCIMallocCallback = void* (*)(void* ctxp, size_t size);
using OCIReallocCallback = void* (*)(void* ctxp, void* memptr, size_t newsize);
using OCIFreeCallback = void (*)(void* ctxp, void* memptr);
using OCICallbackInBind = sb4 (*)(void* ictxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                  ub4* alenp, ub1* piecep, void** indpp);
using OCICallbackOutBind = sb4 (*)(void* octxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                   ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodepp);
using OCICallbackDefine = sb4 (*)(void* octxp, OCIDefine* defnp, ub4 iter, void** bufpp,
                                  ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodepp);
using OCICallbackFailover = sb4 (*)(void* svcctx, void* envctx, void* fo_ctx, ub4 fo_type,
                                    ub4 fo_event);
using OCICallbackLobRead = sb4 (*)(void* ctxp, const void* bufp, ub4 len, ub1 piece);
using OCICallbackLobWrite = sb4 (*)(void* ctxp, void* bufp, ub4* lenp, ub1* piece);
using OCICacheFlushGet = OCIRef* (*)(void* context, ub1* last);
using OCICacheRefreshGet = OCIRef* (*)(void* context);

// ---------------------------------------------------------------------------
// Entry-point prototypes, one type per OCI function: T + the function's name
// ---------------------------------------------------------------------------

// Group 1: 7.3 call style
typedef sword (*Tobindps)(Cda_Def* cursor, ub1 opcode, OraText* sqlvar, sb4 sqlvl, ub1* pvctx,
                          sb4 progvl, sword ftype, sword scale, sb2* indp, ub2* alen, ub2* arcode,
                          sb4 pv_skip, sb4 ind_skip, sb4 alen_skip, sb4 rc_skip, ub4 maxsiz,
                          ub4* cursiz, OraText* fmt, sb4 fmtl, sword fmtt);
// The 7.3 bind calls take a placeholder by name or position plus the program buffer; fmt, fmtl and
// fmtt are the trailing format arguments.
typedef sword (*Tobndra)(Cda_Def* cursor, OraText* sqlvar, sword sqlvl, ub1* progv, sword progvl,
                         sword ftype, sword scale, sb2* indp, ub2* alen, ub2* arcode, ub4 maxsiz,
                         ub4* cursiz, OraText* fmt, sword fmtl, sword fmtt);
typedef sword (*Tobndrn)(Cda_Def* cursor, sword sqlvn, ub1* progv, sword progvl, sword ftype,
                         sword scale, sb2* indp, OraText* fmt, sword fmtl, sword fmtt);
typedef sword (*Tobndrv)(Cda_Def* cursor, OraText* sqlvar, sword sqlvl, ub1* progv, sword progvl,
                         sword ftype, sword scale, sb2* indp, OraText* fmt, sword fmtl, sword fmtt);
// Logon-level calls take Lda_Def and cursor calls Cda_Def, but both alias cda_def, so the compiler
// cannot tell a logon area from a cursor.
typedef sword (*Tobreak)(Lda_Def* lda);
typedef sword (*Tocan)(Cda_Def* cursor);
typedef sword (*Toclose)(Cda_Def* cursor);
typedef sword (*Tocof)(Lda_Def* lda);
typedef sword (*Tocom)(Lda_Def* lda);
typedef sword (*Tocon)(Lda_Def* lda);
typedef sword (*Todefin)(Cda_Def* cursor, sword pos, ub1* buf, sword bufl, sword ftype, sword scale,
                         sb2* indp, OraText* fmt, sword fmtl, sword fmtt, ub2* rlen, ub2* rcode);
typedef sword (*Todefinps)(Cda_Def* cursor, ub1 opcode, sword pos, ub1* bufctx, sb4 bufl,
                           sword ftype, sword scale, sb2* indp, OraText* fmt, sb4 fmtl, sword fmtt,
                           ub2* rlen, ub2* rcode, sb4 pv_skip, sb4 ind_skip, sb4 alen_skip,
                           sb4 rc_skip);
typedef sword (*Todescr)(Cda_Def* cursor, sword pos, sb4* dbsize, sb2* dbtype, sb1* cbuf,
                         sb4* cbufl, sb4* dsize, sb2* prec, sb2* scale, sb2* nullok);
// Describes a stored procedure through the logon area; each out array receives one entry per
// argument, up to the count arrsiz points to.
typedef sword (*Todessp)(Lda_Def* cursor, OraText* objnam, size_t onlen, ub1* rsv1, size_t rsv1ln,
                         ub1* rsv2, size_t rsv2ln, ub2* ovrld, ub2* pos, ub2* level,
                         OraText** argnam, ub2* arnlen, ub2* dtype, ub1* defsup, ub1* mode,
                         ub4* dtsiz, sb2* prec, sb2* scale, ub1* radix, ub4* spare, ub4* arrsiz);
// oerhms writes the message for rcode into buf, at most bufsiz bytes; oermsg takes no size and no
// logon area.
typedef sword (*Toerhms)(Lda_Def* lda, sb2 rcode, OraText* buf, sword bufsiz);
typedef sword (*Toermsg)(sb2 rcode, OraText* buf);
typedef sword (*Toexec)(Cda_Def* cursor);
typedef sword (*Toexfet)(Cda_Def* cursor, ub4 nrows, sword cancel, sword exact);
typedef sword (*Toexn)(Cda_Def* cursor, sword iters, sword rowoff);
typedef sword (*Tofen)(Cda_Def* cursor, sword nrows);
typedef sword (*Tofetch)(Cda_Def* cursor);
typedef sword (*Toflng)(Cda_Def* cursor, sword pos, ub1* buf, sb4 bufl, sword dtype, ub4* retl,
                        sb4 offset);
typedef sword (*Tognfd)(Cda_Def* cursor, void** fdctxp);
// The hda buffer is handed to the client together with the logon area.
typedef sword (*Tolog)(Lda_Def* lda, ub1* hda, OraText* uid, sword uidl, OraText* pswd, sword pswdl,
                       OraText* conn, sword connl, ub4 mode);
typedef sword (*Tologof)(Lda_Def* lda);
typedef sword (*Tonbclr)(Lda_Def* lda);
typedef sword (*Tonbset)(Lda_Def* lda);
typedef sword (*Tonbtst)(Lda_Def* lda);
typedef sword (*Toopen)(Cda_Def* cursor, Lda_Def* lda, OraText* dbn, sword dbnl, sword arsize,
                        OraText* uid, sword uidl);
typedef sword (*Toopt)(Cda_Def* cursor, sword rbopt, sword waitopt);
typedef sword (*Toparse)(Cda_Def* cursor, OraText* sqlstm, sb4 sqllen, sword defflg, ub4 lngflg);
// SetThreadSafety calls this with mode 0 when the library exports it.
typedef sword (*Topinit)(ub4 mode);
typedef sword (*Torol)(Lda_Def* lda);
typedef sword (*Togetpi)(Cda_Def* cursor, ub1* piecep, void** ctxpp, ub4* iterp, ub4* indexp);
typedef sword (*Tosetpi)(Cda_Def* cursor, ub1 piece, void* bufp, ub4* lenp);
// sqllda and sqlld2 return nothing and start as null rather than the stub, so callers must test
// them (Bound_sqllda or a null check) before calling.
typedef void (*Tsqllda)(Lda_Def* lda);
typedef void (*Tsqlld2)(Lda_Def* lda, OraText* cname, sb4* cnlen);

// Group 2: OCI 8 core
typedef sword (*TOCIAttrGet)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                             ub4 attrtype, OCIError* errhp);
// For a handle-valued attribute such as OCI_ATTR_SERVER, attributep is the handle itself and size
// is 0.
typedef sword (*TOCIAttrSet)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                             ub4 attrtype, OCIError* errhp);
// The skip arguments give the byte stride between rows of an array of structs, so one bind walks
// interleaved values, indicators, lengths and return codes.
typedef sword (*TOCIBindArrayOfStruct)(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                       ub4 alskip, ub4 rcskip);
// placeh_len is a length, so the placeholder text need not end in a zero byte; maxarr_len and
// curelep serve PL/SQL index tables.
typedef sword (*TOCIBindByName)(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                const OraText* placeholder, sb4 placeh_len, void* valuep,
                                sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep,
                                ub4 maxarr_len, ub4* curelep, ub4 mode);
typedef sword (*TOCIBindByPos)(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                               void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                               ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
// Registers in and out callbacks for a bind made with OCI_DATA_AT_EXEC.
typedef sword (*TOCIBindDynamic)(OCIBind* bindp, OCIError* errhp, void* ictxp,
                                 OCICallbackInBind icbfp, void* octxp, OCICallbackOutBind ocbfp);
// Binds a named type; program-value and indicator pointers are passed by address so the client can
// set them.
typedef sword (*TOCIBindObject)(OCIBind* bindp, OCIError* errhp, const OCIType* type, void** pgvpp,
                                ub4* pvszsp, void** indpp, ub4* indszp);
// Takes the service context or server handle untyped, as void*.
typedef sword (*TOCIBreak)(void* hndlp, OCIError* errhp);
typedef sword (*TOCIDefineArrayOfStruct)(OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                         ub4 rlskip, ub4 rcskip);
// rlenp receives the returned length and rcodep the column return code for each row, in step with
// valuep.
typedef sword (*TOCIDefineByPos)(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                 void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                 ub2* rcodep, ub4 mode);
// Callback-driven define, paired with OCI_DYNAMIC_FETCH in TOCIDefineByPos's mode.
typedef sword (*TOCIDefineDynamic)(OCIDefine* defnp, OCIError* errhp, void* octxp,
                                   OCICallbackDefine ocbfp);
typedef sword (*TOCIDefineObject)(OCIDefine* defnp, OCIError* errhp, const OCIType* type,
                                  void** pgvpp, ub4* pvszsp, void** indpp, ub4* indszp);
// objptr is untyped: a name of objnm_len bytes or a pointer, as objptr_typ says.
typedef sword (*TOCIDescribeAny)(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len,
                                 ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe* dschp);
// Descriptors take the environment as parent; type is one of the OCI_DTYPE_ codes.
typedef sword (*TOCIDescriptorAlloc)(const void* parenth, void** descpp, const ub4 type,
                                     const size_t xtramem_sz, void** usrmempp);
// The type passed must match the one the descriptor was allocated with.
typedef sword (*TOCIDescriptorFree)(void* descp, const ub4 type);
// Used by InitOCI for clients below 8100, after OCIInitialize, with OCI_ENV_NO_MUTEX or
// OCI_DEFAULT as mode.
typedef sword (*TOCIEnvInit)(OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp);
// GetOraError asks for record 1 with no SQL state and a 512-byte buffer; errcodep receives the
// Oracle number.
typedef sword (*TOCIErrorGet)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                              OraText* bufp, ub4 bufsiz, ub4 type);
// InitOCI allocates the shared error handle through this, with the environment as parent and no
// extra memory.
typedef sword (*TOCIHandleAlloc)(const void* parenth, void** hndlpp, const ub4 type,
                                 const size_t xtramem_sz, void** usrmempp);
// FinishOCI frees the error handle first, then the environment that owns it.
typedef sword (*TOCIHandleFree)(void* hndlp, const ub4 type);
// Process-level setup for clients below 8100; InitOCI passes null for the context and all three
// memory callbacks.
typedef sword (*TOCIInitialize)(ub4 mode, void* ctxp, OCIMallocCallback malocfp,
                                OCIReallocCallback ralocfp, OCIFreeCallback mfreefp);
// Converts a service context to a logon area; TOCISvcCtxToLda goes the other way, bridging the two
// call styles.
typedef sword (*TOCILdaToSvcCtx)(OCISvcCtx** svchpp, OCIError* errhp, Lda_Def* ldap);
typedef sword (*TOCIParamGet)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                              ub4 pos);
typedef sword (*TOCIPasswordChange)(OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name,
                                    ub4 usernm_len, const OraText* opasswd, ub4 opasswd_len,
                                    const OraText* npasswd, ub4 npasswd_len, ub4 mode);
typedef sword (*TOCIServerAttach)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                                  sb4 dblink_len, ub4 mode);
typedef sword (*TOCIServerDetach)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
// Writes the server's version text into bufp, at most bufsz bytes; hndltype names the kind of the
// untyped handle.
typedef sword (*TOCIServerVersion)(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                   ub1 hndltype);
typedef sword (*TOCISessionBegin)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                  ub4 mode);
typedef sword (*TOCISessionEnd)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
// iters is the row count for DML or the rows to fetch at execute for a query; rowoff is the first
// array row used.
typedef sword (*TOCIStmtExecute)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                 ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                                 ub4 mode);
// TOCIStmtFetch2 adds fetchOffset for scrollable cursors; with OCI_FETCH_NEXT both move forward
// alike.
typedef sword (*TOCIStmtFetch)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                               ub4 mode);
typedef sword (*TOCIStmtFetch2)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                sb4 fetchOffset, ub4 mode);
// Piecewise transfer: GetPieceInfo tells which bind or define wants the next piece and
// SetPieceInfo supplies its buffer.
typedef sword (*TOCIStmtGetPieceInfo)(OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep,
                                      ub1* in_outp, ub4* iterp, ub4* idxp, ub1* piecep);
// language takes OCI_NTV_SYNTAX; stmt_len is explicit so the text need not end in a zero byte.
typedef sword (*TOCIStmtPrepare)(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len,
                                 ub4 language, ub4 mode);
typedef sword (*TOCIStmtSetPieceInfo)(void* hndlp, ub4 type, OCIError* errhp, const void* bufp,
                                      ub4* alenp, ub1 piece, const void* indp, ub2* rcodep);
typedef sword (*TOCISvcCtxToLda)(OCISvcCtx* svchp, OCIError* errhp, Lda_Def* ldap);
typedef sword (*TOCITransCommit)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
typedef sword (*TOCITransRollback)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);

// Group 3: OCI 8 large objects
typedef sword (*TOCILobAppend)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                               OCILobLocator* src_locp);
// LOB calls that stay on the client take OCIEnv, while those that reach the server take OCISvcCtx.
typedef sword (*TOCILobAssign)(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp,
                               OCILobLocator** dst_locpp);
typedef sword (*TOCILobCharSetForm)(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                    ub1* csfrm);
typedef sword (*TOCILobCharSetId)(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                  ub2* csid);
typedef sword (*TOCILobCopy)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                             OCILobLocator* src_locp, ub4 amount, ub4 dst_offset, ub4 src_offset);
// csid and csfrm choose the character set; lobtype and duration pick the kind and lifetime of the
// temporary LOB.
typedef sword (*TOCILobCreateTemporary)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                        ub2 csid, ub1 csfrm, ub1 lobtype, boolean cache,
                                        OCIDuration duration);
typedef sword (*TOCILobDisableBuffering)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
typedef sword (*TOCILobEnableBuffering)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
// amount is in and out: the amount actually erased is written back.
typedef sword (*TOCILobErase)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amount,
                              ub4 offset);
typedef sword (*TOCILobFileClose)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep);
typedef sword (*TOCILobFileExists)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                   boolean* flag);
typedef sword (*TOCILobFileGetName)(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep,
                                    OraText* dir_alias, ub2* d_length, OraText* filename,
                                    ub2* f_length);
typedef sword (*TOCILobFileIsOpen)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                   boolean* flag);
typedef sword (*TOCILobFileOpen)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1 mode);
typedef sword (*TOCILobFileSetName)(OCIEnv* envhp, OCIError* errhp, OCILobLocator** filepp,
                                    const OraText* dir_alias, ub2 d_length, const OraText* filename,
                                    ub2 f_length);
typedef sword (*TOCILobFlushBuffer)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                    ub4 flag);
typedef sword (*TOCILobGetLength)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                  ub4* lenp);
typedef sword (*TOCILobIsEqual)(OCIEnv* envhp, const OCILobLocator* x, const OCILobLocator* y,
                                boolean* is_equal);
typedef sword (*TOCILobLoadFromFile)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                                     OCILobLocator* src_filep, ub4 amount, ub4 dst_offset,
                                     ub4 src_offset);
typedef sword (*TOCILobLocatorIsInit)(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                      boolean* is_initialized);
// amtp is in and out and holds the amount read on return; with a callback the read continues piece
// by piece through cbfp.
typedef sword (*TOCILobRead)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                             ub4 offset, void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp,
                             ub2 csid, ub1 csfrm);
typedef sword (*TOCILobTrim)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen);
// piece and the callback allow streaming writes; amtp returns the amount written.
typedef sword (*TOCILobWrite)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                              ub4 offset, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                              OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm);

// Declared with the LOB group but bound only from 8100 on, through MIROTAB_OCI81_LOB_FUNCTIONS.
typedef sword (*TOCILobFreeTemporary)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
typedef sword (*TOCILobIsTemporary)(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp,
                                    boolean* is_temporary);

// Group 4: objects, collections, dates, numbers, references, strings, tables
typedef sword (*TOCICacheFlush)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc, void* context,
                                OCICacheFlushGet get, OCIRef** ref);
// Object-cache calls act on the environment's cache for one service context.
typedef sword (*TOCICacheFree)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc);
// option takes OCIRefreshOpt, declared in this header because not every OCI declaration set has
// it.
typedef sword (*TOCICacheRefresh)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                  OCIRefreshOpt option, void* context, OCICacheRefreshGet get,
                                  OCIRef** ref);
typedef sword (*TOCICacheUnmark)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc);
typedef sword (*TOCICacheUnpin)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc);
typedef sword (*TOCIObjectCopy)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc, void* source,
                                void* null_source, void* target, void* null_target, OCIType* tdo,
                                OCIDuration duration, ub1 option);
typedef sword (*TOCIObjectExists)(OCIEnv* env, OCIError* err, void* ins, boolean* exist);
typedef sword (*TOCIObjectFlush)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectFree)(OCIEnv* env, OCIError* err, void* instance, ub2 flags);
// The attribute is reached by a path of names with a parallel lengths array and name_count; its
// null status, null struct, value and type come back through the out pointers.
typedef sword (*TOCIObjectGetAttr)(OCIEnv* env, OCIError* err, void* instance, void* null_struct,
                                   OCIType* tdo, const OraText** names, const ub4* lengths,
                                   const ub4 name_count, const ub4* indexes, const ub4 index_count,
                                   OCIInd* attr_null_status, void** attr_null_struct,
                                   void** attr_value, OCIType** attr_tdo);
typedef sword (*TOCIObjectGetInd)(OCIEnv* env, OCIError* err, void* instance, void** null_struct);
typedef sword (*TOCIObjectGetObjectRef)(OCIEnv* env, OCIError* err, void* object,
                                        OCIRef* object_ref);
typedef sword (*TOCIObjectGetProperty)(OCIEnv* envh, OCIError* errh, const void* obj,
                                       OCIObjectPropId propertyId, void* property, ub4* size);
typedef sword (*TOCIObjectGetTypeRef)(OCIEnv* env, OCIError* err, void* instance, OCIRef* type_ref);
typedef sword (*TOCIObjectIsDirty)(OCIEnv* env, OCIError* err, void* ins, boolean* dirty);
typedef sword (*TOCIObjectIsLocked)(OCIEnv* env, OCIError* err, void* ins, boolean* lock);
typedef sword (*TOCIObjectLock)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectMarkDelete)(OCIEnv* env, OCIError* err, void* instance);
typedef sword (*TOCIObjectMarkDeleteByRef)(OCIEnv* env, OCIError* err, OCIRef* object_ref);
typedef sword (*TOCIObjectMarkUpdate)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectNew)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                               OCITypeCode typecode, OCIType* tdo, void* table,
                               OCIDuration duration, boolean value, void** instance);
// OCIPinOpt and OCILockOpt go by value, hence the four-byte size asserted for them.
typedef sword (*TOCIObjectPin)(OCIEnv* env, OCIError* err, OCIRef* object_ref,
                               OCIComplexObject* corhdl, OCIPinOpt pin_option,
                               OCIDuration pin_duration, OCILockOpt lock_option, void** object);
typedef sword (*TOCIObjectPinCountReset)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectPinTable)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                    const OraText* schema_name, ub4 s_n_length,
                                    const OraText* object_name, ub4 o_n_length,
                                    const OCIRef* scope_obj_ref, OCIDuration pin_duration,
                                    void** object);
typedef sword (*TOCIObjectRefresh)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectSetAttr)(OCIEnv* env, OCIError* err, void* instance, void* null_struct,
                                   OCIType* tdo, const OraText** names, const ub4* lengths,
                                   const ub4 name_count, const ub4* indexes, const ub4 index_count,
                                   const OCIInd null_status, const void* attr_null_struct,
                                   const void* attr_value);
typedef sword (*TOCIObjectUnmark)(OCIEnv* env, OCIError* err, void* object);
typedef sword (*TOCIObjectUnmarkByRef)(OCIEnv* env, OCIError* err, OCIRef* ref);
typedef sword (*TOCIObjectUnpin)(OCIEnv* env, OCIError* err, void* object);
// Looks a type up by schema and name; the pinned type descriptor comes back through tdo.
typedef sword (*TOCITypeByName)(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                const OraText* schema_name, ub4 s_length, const OraText* type_name,
                                ub4 t_length, const OraText* version_name, ub4 v_length,
                                OCIDuration pin_duration, OCITypeGetOpt get_option, OCIType** tdo);
typedef sword (*TOCITypeByRef)(OCIEnv* env, OCIError* err, const OCIRef* type_ref,
                               OCIDuration pin_duration, OCITypeGetOpt get_option, OCIType** tdo);
typedef sword (*TOCICollAppend)(OCIEnv* env, OCIError* err, const void* elem, const void* elemind,
                                OCIColl* coll);
typedef sword (*TOCICollAssign)(OCIEnv* env, OCIError* err, const OCIColl* rhs, OCIColl* lhs);
typedef sword (*TOCICollAssignElem)(OCIEnv* env, OCIError* err, sb4 index, const void* elem,
                                    const void* elemind, OCIColl* coll);
typedef sword (*TOCICollGetElem)(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index,
                                 boolean* exists, void** elem, void** elemind);
// Returns the maximum directly, with no status and no error handle.
typedef sb4 (*TOCICollMax)(OCIEnv* env, const OCIColl* coll);
typedef sword (*TOCICollSize)(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4* size);
typedef sword (*TOCICollTrim)(OCIEnv* env, OCIError* err, sb4 trim_num, OCIColl* coll);
// Date and number functions take only an error handle, no environment.
typedef sword (*TOCIDateAssign)(OCIError* err, const OCIDate* from, OCIDate* to);
typedef sword (*TOCIDateFromText)(OCIError* err, const OraText* date_str, ub4 d_str_length,
                                  const OraText* fmt, ub1 fmt_length, const OraText* lang_name,
                                  ub4 lang_length, OCIDate* date);
// OCIDateGetDate, OCIDateGetTime, OCIDateSetDate and OCIDateSetTime are macros in
// Oracle's own headers; a library that exports them as functions is bound, any
// other leaves the stub.
typedef void (*TOCIDateGetDate)(const OCIDate* date, sb2* year, ub1* month, ub1* day);
// A void function: while the stub is in place the call raises instead of returning.
typedef void (*TOCIDateGetTime)(const OCIDate* date, ub1* hour, ub1* min, ub1* sec);
typedef void (*TOCIDateSetDate)(OCIDate* date, sb2 year, ub1 month, ub1 day);
typedef void (*TOCIDateSetTime)(OCIDate* date, ub1 hour, ub1 min, ub1 sec);
typedef sword (*TOCIDateToText)(OCIError* err, const OCIDate* date, const OraText* fmt,
                                ub1 fmt_length, const OraText* lang_name, ub4 lang_length,
                                ub4* buf_size, OraText* buf);
typedef sword (*TOCINumberAssign)(OCIError* err, const OCINumber* from, OCINumber* to);
typedef sword (*TOCINumberCmp)(OCIError* err, const OCINumber* number1, const OCINumber* number2,
                               sword* result);
// inum_length is the byte size of the integer at inum and inum_s_flag says whether it is signed.
typedef sword (*TOCINumberFromInt)(OCIError* err, const void* inum, uword inum_length,
                                   uword inum_s_flag, OCINumber* number);
// rnum_length is the byte size of the float or double at rnum.
typedef sword (*TOCINumberFromReal)(OCIError* err, const void* rnum, uword rnum_length,
                                    OCINumber* number);
typedef sword (*TOCINumberFromText)(OCIError* err, const OraText* str, ub4 str_length,
                                    const OraText* fmt, ub4 fmt_length, const OraText* nls_params,
                                    ub4 nls_p_length, OCINumber* number);
// rsl_length gives the size of the integer to fill and rsl_flag whether it is signed.
typedef sword (*TOCINumberToInt)(OCIError* err, const OCINumber* number, uword rsl_length,
                                 uword rsl_flag, void* rsl);
typedef sword (*TOCINumberToReal)(OCIError* err, const OCINumber* number, uword rsl_length,
                                  void* rsl);
// buf_size is in and out: the buffer size on entry and the text length on return.
typedef sword (*TOCINumberToText)(OCIError* err, const OCINumber* number, const OraText* fmt,
                                  ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length,
                                  ub4* buf_size, OraText* buf);
typedef sword (*TOCIRefAssign)(OCIEnv* env, OCIError* err, const OCIRef* source, OCIRef** target);
// These return their result directly rather than a status, so there is nothing to hand to Check.
typedef void (*TOCIRefClear)(OCIEnv* env, OCIRef* ref);
// boolean is int here, so the result is tested against zero.
typedef boolean (*TOCIRefIsEqual)(OCIEnv* env, const OCIRef* x, const OCIRef* y);
typedef boolean (*TOCIRefIsNull)(OCIEnv* env, const OCIRef* ref);
typedef sword (*TOCIRefToHex)(OCIEnv* env, OCIError* err, const OCIRef* ref, OraText* hex,
                              ub4* hex_length);
typedef sword (*TOCIStringAllocSize)(OCIEnv* env, OCIError* err, const OCIString* vs,
                                     ub4* allocsize);
typedef sword (*TOCIStringAssign)(OCIEnv* env, OCIError* err, const OCIString* rhs,
                                  OCIString** lhs);
typedef sword (*TOCIStringAssignText)(OCIEnv* env, OCIError* err, const OraText* rhs, ub4 rhs_len,
                                      OCIString** lhs);
// Returns a pointer into the string object, not a copy.
typedef OraText* (*TOCIStringPtr)(OCIEnv* env, const OCIString* vs);
typedef sword (*TOCIStringResize)(OCIEnv* env, OCIError* err, ub4 new_size, OCIString** str);
typedef ub4 (*TOCIStringSize)(OCIEnv* env, const OCIString* vs);
typedef sword (*TOCITableDelete)(OCIEnv* env, OCIError* err, sb4 index, OCITable* tbl);
// Table iteration: First and Last give the end indexes, and Next and Prev step while exists
// reports that a neighbour was found.
typedef sword (*TOCITableExists)(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4 index,
                                 boolean* exists);
typedef sword (*TOCITableFirst)(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* index);
typedef sword (*TOCITableLast)(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* index);
typedef sword (*TOCITableNext)(OCIEnv* env, OCIError* err, sb4 index, const OCITable* tbl,
                               sb4* next_index, boolean* exists);
typedef sword (*TOCITablePrev)(OCIEnv* env, OCIError* err, sb4 index, const OCITable* tbl,
                               sb4* prev_index, boolean* exists);
typedef sword (*TOCITableSize)(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* size);

// Group 5: 8.1 additions
typedef sword (*TOCIEnvCreate)(OCIEnv** envhpp, ub4 mode, void* ctxp, OCIMallocCallback malocfp,
                               OCIReallocCallback ralocfp, OCIFreeCallback mfreefp,
                               size_t xtramem_sz, void** usrmempp);
// Direct-path load calls, bound together with OCIEnvCreate for 8100 and later.
typedef sword (*TOCIDirPathAbort)(OCIDirPathCtx* dpctx, OCIError* errhp);
typedef sword (*TOCIDirPathColArrayEntryGet)(OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum,
                                             ub2 colIdx, ub1** cvalpp, ub4* clenp, ub1* cflgp);
typedef sword (*TOCIDirPathColArrayEntrySet)(OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum,
                                             ub2 colIdx, ub1* cvalp, ub4 clen, ub1 cflg);
typedef sword (*TOCIDirPathColArrayRowGet)(OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum,
                                           ub1*** cvalppp, ub4** clenpp, ub1** cflgpp);
typedef sword (*TOCIDirPathColArrayReset)(OCIDirPathColArray* dpca, OCIError* errhp);
typedef sword (*TOCIDirPathColArrayToStream)(OCIDirPathColArray* dpca, const OCIDirPathCtx* dpctx,
                                             OCIDirPathStream* dpstr, OCIError* errhp, ub4 rowcnt,
                                             ub4 rowoff);
typedef sword (*TOCIDirPathFinish)(OCIDirPathCtx* dpctx, OCIError* errhp);
typedef sword (*TOCIDirPathLoadStream)(OCIDirPathCtx* dpctx, OCIDirPathStream* dpstr,
                                       OCIError* errhp);
typedef sword (*TOCIDirPathPrepare)(OCIDirPathCtx* dpctx, OCISvcCtx* svchp, OCIError* errhp);
typedef sword (*TOCIDirPathStreamReset)(OCIDirPathStream* dpstr, OCIError* errhp);

// Group 6: 9 additions
typedef sword (*TOCIDateTimeConstruct)(void* hndl, OCIError* err, OCIDateTime* datetime, sb2 yr,
                                       ub1 mnth, ub1 dy, ub1 hr, ub1 mm, ub1 ss, ub4 fsec,
                                       OraText* timezone, size_t timezone_length);
// valid receives a bit mask of problems; 0 means the datetime is valid.
typedef sword (*TOCIDateTimeCheck)(void* hndl, OCIError* err, const OCIDateTime* date, ub4* valid);
typedef sword (*TOCIDateTimeFromText)(void* hndl, OCIError* err, const OraText* date_str,
                                      size_t dstr_length, const OraText* fmt, ub1 fmt_length,
                                      const OraText* lang_name, size_t lang_length,
                                      OCIDateTime* datetime);
typedef sword (*TOCIDateTimeToText)(void* hndl, OCIError* err, const OCIDateTime* date,
                                    const OraText* fmt, ub1 fmt_length, ub1 fsprec,
                                    const OraText* lang_name, size_t lang_length, ub4* buf_size,
                                    OraText* buf);
typedef sword (*TOCIDateTimeGetDate)(void* hndl, OCIError* err, const OCIDateTime* date, sb2* yr,
                                     ub1* mnth, ub1* dy);
typedef sword (*TOCIDateTimeGetTime)(void* hndl, OCIError* err, OCIDateTime* datetime, ub1* hr,
                                     ub1* mm, ub1* ss, ub4* fsec);
typedef sword (*TOCIDateTimeGetTimeZoneOffset)(void* hndl, OCIError* err,
                                               const OCIDateTime* datetime, sb1* hr, sb1* mm);
// buflen is in and out: the buffer size on entry and the name length on return.
typedef sword (*TOCIDateTimeGetTimeZoneName)(void* hndl, OCIError* err, const OCIDateTime* datetime,
                                             ub1* buf, ub4* buflen);
typedef sword (*TOCIDateTimeAssign)(void* hndl, OCIError* err, const OCIDateTime* from,
                                    OCIDateTime* to);
typedef sword (*TOCIDateTimeCompare)(void* hndl, OCIError* err, const OCIDateTime* date1,
                                     const OCIDateTime* date2, sword* result);
typedef sword (*TOCIIntervalFromText)(void* hndl, OCIError* err, const OraText* inpstring,
                                      size_t str_len, OCIInterval* result);
typedef sword (*TOCIIntervalToText)(void* hndl, OCIError* err, const OCIInterval* interval,
                                    ub1 lfprec, ub1 fsprec, OraText* buffer, size_t buflen,
                                    size_t* resultlen);
// valid works as for datetimes: 0 means the interval is valid.
typedef sword (*TOCIIntervalCheck)(void* hndl, OCIError* err, const OCIInterval* interval,
                                   ub4* valid);
typedef sword (*TOCIIntervalAssign)(void* hndl, OCIError* err, const OCIInterval* ininter,
                                    OCIInterval* outinter);
typedef sword (*TOCIIntervalCompare)(void* hndl, OCIError* err, OCIInterval* inter1,
                                     OCIInterval* inter2, sword* result);
typedef sword (*TOCIIntervalSetYearMonth)(void* hndl, OCIError* err, sb4 yr, sb4 mnth,
                                          OCIInterval* result);
typedef sword (*TOCIIntervalGetYearMonth)(void* hndl, OCIError* err, sb4* yr, sb4* mnth,
                                          const OCIInterval* interval);
typedef sword (*TOCIIntervalSetDaySecond)(void* hndl, OCIError* err, sb4 dy, sb4 hr, sb4 mm, sb4 ss,
                                          sb4 fsec, OCIInterval* result);
typedef sword (*TOCIIntervalGetDaySecond)(void* hndl, OCIError* err, sb4* dy, sb4* hr, sb4* mm,
                                          sb4* ss, sb4* fsec, const OCIInterval* interval);
typedef sword (*TOCIIntervalFromNumber)(void* hndl, OCIError* err, OCIInterval* interval,
                                        OCINumber* number);
// The XMLType functions belong to group 6 and are bound from 9000 on.
typedef sword (*TOCIXMLTypeNew)(OCISvcCtx* svchp, OCIError* errhp, OCIDuration dur, OraText* elname,
                                ub4 elname_Len, OraText* schemaURL, ub4 schemaURL_Len,
                                OCIXMLType** retInstance);
typedef sword (*TOCIXMLTypeCreateFromSrc)(OCISvcCtx* svchp, OCIError* errhp, OCIDuration dur,
                                          ub1 src_type, void* src_ptr, sb4 ind,
                                          OCIXMLType** retInstance);
typedef sword (*TOCIXMLTypeExtract)(OCIError* errhp, OCIXMLType* doc, OCIDuration dur,
                                    OraText* xpathexpr, ub4 xpathexpr_Len, OraText* nsmap,
                                    ub4 nsmap_Len, OCIXMLType** retDoc);
typedef sword (*TOCIXMLTypeTransform)(OCIError* errhp, OCIDuration dur, OCIXMLType* doc,
                                      OCIXMLType* xsldoc, OCIXMLType** retDoc);
typedef sword (*TOCIXMLTypeExists)(OCIError* errhp, OCIXMLType* doc, OraText* xpathexpr,
                                   ub4 xpathexpr_Len, OraText* nsmap, ub4 nsmap_Len,
                                   boolean* retval);
typedef sword (*TOCIXMLTypeIsSchemaBased)(OCIError* errhp, OCIXMLType* doc, boolean* retval);
typedef sword (*TOCIXMLTypeGetSchema)(OCIError* errhp, OCIXMLType* doc, OCIXMLType** schemadoc,
                                      OraText** schemaURL, ub4* schemaURL_Len, OraText** rootelem,
                                      ub4* rootelem_Len);
typedef sword (*TOCIXMLTypeValidate)(OCIError* errhp, OCIXMLType* doc, OraText* schemaURL,
                                     ub4 schemaURL_Len, boolean* retval);
typedef sword (*TOCIXMLTypeGetDOM)(OCIError* errhp, OCIXMLType* doc, OCIDuration dur,
                                   OCIDOMDocument** retDom);
typedef sword (*TOCIXMLTypeGetFromDOM)(OCIError* errhp, OCIDOMDocument* domdoc,
                                       OCIXMLType** retXMLType);
typedef sword (*TOCIDOMFree)(OCIError* errhp, OCIDOMDocument* domdoc);
// outbflp is in and out: the buffer size on entry and the text length on return.
typedef sword (*TOCIRowidToChar)(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                 OCIError* errhp);

// Group 7: client-library entry points (bound from OCIClientDLL)
typedef sword (*TOCIPStreamFromXMLType)(OCIError* errhp, void* phOCIDescr, void* pobject, sb4 res);
// Bound from the same open library for 9000 and later clients; OCIClientDLL then records that
// library's name.
typedef sword (*TOCIPStreamRead)(OCIError* errhp, void* phOCIDescr, void* pStr, sb8* len, sb4 res);
typedef sword (*TOCIPStreamClose)(OCIError* errhp, void* phOCIDescr);

// Client-identification entry points, bound whenever the library exports them:
// the run-time client version (10g and later) and the environment with explicit
// character sets (9.2 and later), which makes the client speak UTF-8.
typedef void (*TOCIClientVersion)(sword* major_version, sword* minor_version, sword* update_num,
                                  sword* patch_num, sword* port_update_num);
// InitOCI uses this when the client is 9200 or later and the library exports it, passing
// OCI_AL32UTF8_ID as both character sets.
typedef sword (*TOCIEnvNlsCreate)(OCIEnv** envhpp, ub4 mode, void* ctxp, OCIMallocCallback malocfp,
                                  OCIReallocCallback ralocfp, OCIFreeCallback mfreefp,
                                  size_t xtramem_sz, void** usrmempp, ub2 charset, ub2 ncharset);
}  // extern "C"

// ---------------------------------------------------------------------------
// The groups, as lists of names (binding order)
// ---------------------------------------------------------------------------

// clang-format off
#define MIROTAB_OCI73_FUNCTIONS(X) \
  X(obindps) X(obndra) X(obndrn) X(obndrv) X(obreak) X(ocan) X(oclose) X(ocof) X(ocom) X(ocon) \
  X(odefin) X(odefinps) X(odescr) X(odessp) X(oerhms) X(oermsg) X(oexec) X(oexfet) X(oexn) \
  X(ofen) X(ofetch) X(oflng) X(ognfd) X(olog) X(ologof) X(onbclr) X(onbset) X(onbtst) X(oopen) \
  X(oopt) X(oparse) X(opinit) X(orol) X(ogetpi) X(osetpi) X(sqllda) X(sqlld2)

// Bound when OCI80 is among PossibleOCICallStyles, which holds for clients from 8000 on.
#define MIROTAB_OCI80_FUNCTIONS(X) \
  X(OCIAttrGet) X(OCIAttrSet) X(OCIBindArrayOfStruct) X(OCIBindByName) X(OCIBindByPos) \
  X(OCIBindDynamic) X(OCIBindObject) X(OCIBreak) X(OCIDefineArrayOfStruct) X(OCIDefineByPos) \
  X(OCIDefineDynamic) X(OCIDefineObject) X(OCIDescribeAny) X(OCIDescriptorAlloc) \
  X(OCIDescriptorFree) X(OCIEnvInit) X(OCIErrorGet) X(OCIHandleAlloc) X(OCIHandleFree) \
  X(OCIInitialize) X(OCILdaToSvcCtx) X(OCIParamGet) X(OCIPasswordChange) X(OCIServerAttach) \
  X(OCIServerDetach) X(OCIServerVersion) X(OCISessionBegin) X(OCISessionEnd) X(OCIStmtExecute) \
  X(OCIStmtFetch) X(OCIStmtFetch2) X(OCIStmtGetPieceInfo) X(OCIStmtPrepare) \
  X(OCIStmtSetPieceInfo) X(OCISvcCtxToLda) X(OCITransCommit) X(OCITransRollback)

// Bound under the same condition as the OCI 8 core.
#define MIROTAB_OCI80_LOB_FUNCTIONS(X) \
  X(OCILobAppend) X(OCILobAssign) X(OCILobCharSetForm) X(OCILobCharSetId) X(OCILobCopy) \
  X(OCILobCreateTemporary) X(OCILobDisableBuffering) X(OCILobEnableBuffering) X(OCILobErase) \
  X(OCILobFileClose) X(OCILobFileExists) X(OCILobFileGetName) X(OCILobFileIsOpen) \
  X(OCILobFileOpen) X(OCILobFileSetName) X(OCILobFlushBuffer) X(OCILobGetLength) \
  X(OCILobIsEqual) X(OCILobLoadFromFile) X(OCILobLocatorIsInit) X(OCILobRead) X(OCILobTrim) \
  X(OCILobWrite)

// Bound only when OCI80 is possible and ObjectVersion is true at LoadOCI time.
#define MIROTAB_OCI80_OBJECT_FUNCTIONS(X) \
  X(OCICacheFlush) X(OCICacheFree) X(OCICacheRefresh) X(OCICacheUnmark) X(OCICacheUnpin) \
  X(OCIObjectCopy) X(OCIObjectExists) X(OCIObjectFlush) X(OCIObjectFree) X(OCIObjectGetAttr) \
  X(OCIObjectGetInd) X(OCIObjectGetObjectRef) X(OCIObjectGetProperty) X(OCIObjectGetTypeRef) \
  X(OCIObjectIsDirty) X(OCIObjectIsLocked) X(OCIObjectLock) X(OCIObjectMarkDelete) \
  X(OCIObjectMarkDeleteByRef) X(OCIObjectMarkUpdate) X(OCIObjectNew) X(OCIObjectPin) \
  X(OCIObjectPinCountReset) X(OCIObjectPinTable) X(OCIObjectRefresh) X(OCIObjectSetAttr) \
  X(OCIObjectUnmark) X(OCIObjectUnmarkByRef) X(OCIObjectUnpin) X(OCITypeByName) X(OCITypeByRef) \
  X(OCICollAppend) X(OCICollAssign) X(OCICollAssignElem) X(OCICollGetElem) X(OCICollMax) \
  X(OCICollSize) X(OCICollTrim) X(OCIDateAssign) X(OCIDateFromText) X(OCIDateGetDate) \
  X(OCIDateGetTime) X(OCIDateSetDate) X(OCIDateSetTime) X(OCIDateToText) X(OCINumberAssign) \
  X(OCINumberCmp) X(OCINumberFromInt) X(OCINumberFromReal) X(OCINumberFromText) \
  X(OCINumberToInt) X(OCINumberToReal) X(OCINumberToText) X(OCIRefAssign) X(OCIRefClear) \
  X(OCIRefIsEqual) X(OCIRefIsNull) X(OCIRefToHex) X(OCIStringAllocSize) X(OCIStringAssign) \
  X(OCIStringAssignText) X(OCIStringPtr) X(OCIStringResize) X(OCIStringSize) X(OCITableDelete) \
  X(OCITableExists) X(OCITableFirst) X(OCITableLast) X(OCITableNext) X(OCITablePrev) \
  X(OCITableSize)

// Temporary LOBs, from OCI 8.1 on.
#define MIROTAB_OCI81_LOB_FUNCTIONS(X) X(OCILobFreeTemporary) X(OCILobIsTemporary)

// Bound for clients of 8100 and later.
#define MIROTAB_OCI81_FUNCTIONS(X) \
  X(OCIEnvCreate) X(OCIDirPathAbort) X(OCIDirPathColArrayEntryGet) \
  X(OCIDirPathColArrayEntrySet) X(OCIDirPathColArrayRowGet) X(OCIDirPathColArrayReset) \
  X(OCIDirPathColArrayToStream) X(OCIDirPathFinish) X(OCIDirPathLoadStream) \
  X(OCIDirPathPrepare) X(OCIDirPathStreamReset)

// Bound for clients of 9000 and later.
#define MIROTAB_OCI90_FUNCTIONS(X) \
  X(OCIDateTimeConstruct) X(OCIDateTimeCheck) X(OCIDateTimeFromText) X(OCIDateTimeToText) \
  X(OCIDateTimeGetDate) X(OCIDateTimeGetTime) X(OCIDateTimeGetTimeZoneOffset) \
  X(OCIDateTimeGetTimeZoneName) X(OCIDateTimeAssign) X(OCIDateTimeCompare) \
  X(OCIIntervalFromText) X(OCIIntervalToText) X(OCIIntervalCheck) X(OCIIntervalAssign) \
  X(OCIIntervalCompare) X(OCIIntervalSetYearMonth) X(OCIIntervalGetYearMonth) \
  X(OCIIntervalSetDaySecond) X(OCIIntervalGetDaySecond) X(OCIIntervalFromNumber) \
  X(OCIXMLTypeNew) X(OCIXMLTypeCreateFromSrc) X(OCIXMLTypeExtract) X(OCIXMLTypeTransform) \
  X(OCIXMLTypeExists) X(OCIXMLTypeIsSchemaBased) X(OCIXMLTypeGetSchema) X(OCIXMLTypeValidate) \
  X(OCIXMLTypeGetDOM) X(OCIXMLTypeGetFromDOM) X(OCIDOMFree) X(OCIRowidToChar)

// Bound from the open library for 9000 and later, together with the 9.0 group.
#define MIROTAB_OCI90_CLIENT_FUNCTIONS(X) \
  X(OCIPStreamFromXMLType) X(OCIPStreamRead) X(OCIPStreamClose)

// Bound for every client; ReadClientVersion looks OCIClientVersion up directly before the table is
// bound.
#define MIROTAB_OCI_CLIENT_INFO_FUNCTIONS(X) \
  X(OCIClientVersion) X(OCIEnvNlsCreate)

// Every entry point of the table, in binding order.
#define MIROTAB_OCI_ALL_FUNCTIONS(X) \
  MIROTAB_OCI73_FUNCTIONS(X) MIROTAB_OCI80_FUNCTIONS(X) MIROTAB_OCI80_LOB_FUNCTIONS(X) \
  MIROTAB_OCI80_OBJECT_FUNCTIONS(X) MIROTAB_OCI81_FUNCTIONS(X) MIROTAB_OCI81_LOB_FUNCTIONS(X) \
  MIROTAB_OCI90_FUNCTIONS(X) \
  MIROTAB_OCI90_CLIENT_FUNCTIONS(X) MIROTAB_OCI_CLIENT_INFO_FUNCTIONS(X)
// clang-format on

// ---------------------------------------------------------------------------
// The entry-point table: one variable per OCI function, named as the function
// ---------------------------------------------------------------------------

#define MIROTAB_OCI_DECLARE_POINTER(name) extern T##name name;
MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_OCI_DECLARE_POINTER)
#undef MIROTAB_OCI_DECLARE_POINTER

// True when the variable holds a bound entry point (not the "not linked" stub and
// not null).
#define MIROTAB_OCI_DECLARE_BOUND(name) bool Bound_##name();
MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_OCI_DECLARE_BOUND)
#undef MIROTAB_OCI_DECLARE_BOUND

// ---------------------------------------------------------------------------
// Call styles and process-wide client state
// ---------------------------------------------------------------------------

// Which OCI interface is in force.
enum class TOCICallStyle : std::uint8_t { None = 0, OCI73 = 1, OCI80 = 2 };

// A set of call styles.
class TOCICallStyleSet {
 public:
  // No bit set: Empty() is true and Contains fails for every style.
  constexpr TOCICallStyleSet() = default;
  // {OCI73, OCI80} sets bits 2 and 4, giving bits_ 6.
  constexpr TOCICallStyleSet(std::initializer_list<TOCICallStyle> styles) {
    for (TOCICallStyle s : styles) Include(s);
  }
  constexpr void Include(TOCICallStyle s) { bits_ |= Bit(s); }
  // ~ promotes to int, so the result is narrowed back to eight bits before masking.
  constexpr void Exclude(TOCICallStyle s) { bits_ &= static_cast<std::uint8_t>(~Bit(s)); }
  constexpr bool Contains(TOCICallStyle s) const { return (bits_ & Bit(s)) != 0; }
  // None has its own bit (1), so a set holding only None is not empty.
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Clear() { bits_ = 0; }
  // Defaulted: two sets are equal when their bit patterns are.
  friend constexpr bool operator==(TOCICallStyleSet, TOCICallStyleSet) = default;

 private:
  // Bit is 1 << value: None 1, OCI73 2, OCI80 4; an enumerator above 7 would not fit the eight-bit
  // field.
  static constexpr std::uint8_t Bit(TOCICallStyle s) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s));
  }
  std::uint8_t bits_ = 0;
};

// Oracle home of a session: 0 is the default home, k the k-th named home.
enum TOracleHome { ohDefault, ohHome0, ohHome1, ohHome2, ohHome3, ohHome4, ohHome5 };

// Process-wide settings and results. A host sets OCIDLL, OCIThreaded, OCIMutexed,
// OCIShared, OCIEvents or OCICallStyle before the first connection.
extern std::string OCIDLL;        // path or bare name of the client library
extern std::string OCIClientDLL;  // second library of group 7
extern std::string OCIVersionSt;  // client version text, such as 19.3.0.0.0
extern std::uint16_t OCIVersion;  // OCIVersionSt folded by VersionStrToWord
// A host may preset OCI73 or OCI80; DetectOCI forces OCI73 for a 7.3 client and OCI80 from 11 on,
// and for 8 to 10 keeps the preset unless it is None.
extern TOCICallStyle OCICallStyle;
// Filled by DetectOCI from the version and cleared by FreeOCI; decides which groups LoadOCI binds
// and which setup InitOCI does.
extern TOCICallStyleSet PossibleOCICallStyles;
extern bool ObjectVersion;  // bind the object group
extern bool ThreadSafety;   // 7.3 style thread safety
// InitOCI adds OCI_THREADED for clients above 8040 and turns on 7.3 thread safety when this is
// true.
extern bool OCIThreaded;
// False while threaded adds OCI_NO_MUTEX, or OCI_ENV_NO_MUTEX before 8100.
extern bool OCIMutexed;
// Honoured only for clients from 8140.
extern bool OCIShared;
extern bool OCIEvents;
// Set by InitOCI, cleared by FinishOCI for the OCI 8 style and by FreeOCI.
extern bool OCIInited;
// DetectOCI sets it false.
extern bool OCILite;
// Null until InitOCI creates it for the OCI 8 style; stays null for a 7.3-only client.
extern OCIEnv* hOCIEnv;
// Child of hOCIEnv and the handle GetOraError, OraError and Check use when given null.
extern OCIError* hOCIError;
extern std::string OracleHomePath;  // directory of the Oracle home in use
extern std::string OracleHomeName;  // home the host asked for; empty is the default
// Read by the describe of stored procedures: forces the alternative describe road.
extern bool UseOCI7ProcDesc;

// Folds a dotted version text into a number: 8.1.7.0 gives 8170, 10.2.0.1 10201.
std::uint16_t VersionStrToWord(const std::string& text);

// Finds the client library and its version and chooses the call styles.
void DetectOCI();
// DetectOCI, then loads the libraries and binds the table.
void LoadOCI();
// True when the client library is loaded (and, for 9 and later clients, the
// client library of group 7 too).
bool LoadedOCI();
// Loads when needed and creates hOCIEnv and hOCIError once; serialised.
void InitOCI();
// Frees hOCIError and hOCIEnv.
void FinishOCI();
// Finishes, unloads the libraries, resets the table to its stubs and clears the
// detection results.
void FreeOCI();

// Each raises with a message unless its condition holds; CheckOCI81 and CheckOCI90 compare
// OCIVersion only.
void CheckOCI();
void CheckOCI73();
void CheckOCI80();
void CheckOCI81();
void CheckOCI90();

// Read from hOCIEnv, so InitOCI must have run; a failing read raises through Check.
ub4 GetHeapAlloc();
ub4 GetSharedHeapAlloc();
bool GetThreadSafety();
// Ignored unless the 7.3 style is possible; when opinit is bound it is called with mode 0.
void SetThreadSafety(bool value);

// The lock that serialises InitOCI (and LoadOCI under it).
std::recursive_mutex& OCILock();

// How the environment was created by the last InitOCI: which of OCIEnvNlsCreate,
// OCIEnvCreate or OCIInitialize+OCIEnvInit was used (for diagnostics).
enum class TEnvCreation : std::uint8_t { None, NlsCreate, Create, InitializeAndInit };
// Reset to None by FreeOCI.
extern TEnvCreation EnvCreation;

// ---------------------------------------------------------------------------
// Error routines of the OCI 8 style
// ---------------------------------------------------------------------------

// Fetches the error text for a status; returns the Oracle error number, positive.
// A null error handle means hOCIError.
sword GetOraError(sword errorCode, std::string& errorMsg, OCIError* errorHandle = nullptr);
// Same number as the overload above, with the message discarded.
sword GetOraError(sword errorCode, OCIError* errorHandle = nullptr);
// Raises EOraError for the status unless it is OCI_SUCCESS_WITH_INFO.
void OraError(sword errorCode, OCIError* errorHandle = nullptr);
// Does nothing for OCI_SUCCESS, else OraError.
void Check(sword status, OCIError* errorHandle = nullptr);

}  // namespace oci

#pragma pop_macro("boolean")
