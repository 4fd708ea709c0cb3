/* The embedded engine's public C interface: the Oracle Call Interface types,
 * constants and entry points that libociemu exports, with OCI's own names,
 * numbers, widths and data layouts (LP64 Linux). A program may compile against
 * this header and link the engine directly, or bind the same names at run time
 * from the engine or from a real Oracle client library. */
#ifndef OCIEMU_OCI_H
#define OCIEMU_OCI_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef OCIEMU_EXPORT
#define OCIEMU_EXPORT
#endif

/* ---- Scalar types ---- */
typedef unsigned char ub1;
/* Under LP64 the sb1/ub1 to sb8/ub8 names are 8, 16, 32 and 64 bits wide; the entry points below
   pass these widths, so callers' buffers and length variables must use the same types. */
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef unsigned long long ub8;
typedef signed long long sb8;
/* oraub8 and orasb8 are the same 64-bit types as ub8 and sb8 under other names, so values pass
   between them without conversion. */
typedef unsigned long long oraub8;
typedef signed long long orasb8;
/* sword is the 32-bit int that most entry points below return, holding one of the OCI_SUCCESS
   family of codes. */
typedef signed int sword;
typedef unsigned int uword;
typedef int eword;
/* ubig_ora and sbig_ora are long, which is 64 bits only because the header targets LP64; ub8 and
   sb8 keep 64 bits regardless. */
typedef unsigned long ubig_ora;
typedef signed long sbig_ora;
/* text, oratext and OraText are all unsigned char, so pointers to them convert freely; most calls
   take such text together with an explicit byte length. */
typedef unsigned char text;
typedef unsigned char oratext;
typedef unsigned char OraText;
/* utext holds one 16-bit code unit, the width of UTF-16 text (see OCI_UTF16ID). */
typedef unsigned short utext;
#ifndef dvoid
/* Each of these macros is defined only when the program has not defined it already, so an earlier
   definition in the program wins; dvoid is plain void, so older dvoid* code keeps compiling. */
#define dvoid void
#endif
#ifndef boolean
/* The exported functions that take boolean or boolean* were built with it as int, so a program's
   own earlier definition of boolean must keep the width of int. */
#define boolean int
#endif
#ifndef CONST
#define CONST const
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* OCIInd is a 16-bit indicator whose values are the OCI_IND_* constants below, -1 marking a null. */
typedef sb2 OCIInd;
/* OCIDuration holds the OCI_DURATION_* numbers below, counted from OCI_DURATION_BEGIN. */
typedef ub2 OCIDuration;
/* The LOB read callback receives each piece read in bufp with its byte count and a piece code
   (OCI_FIRST_PIECE to OCI_LAST_PIECE); the write callback fills bufp, sets *lenp and sets *piece
   to say whether more follows. */
typedef sb4 (*OCICallbackLobRead)(void* ctxp, const void* bufp, ub4 len, ub1 piece);
typedef sb4 (*OCICallbackLobWrite)(void* ctxp, void* bufp, ub4* lenp, ub1* piece);
/* OCITypeCode must be 16 bits because the OCI_TYPECODE_* numbers exceed 255 (OCI_TYPECODE_OTMLAST
   is 320). */
typedef ub2 OCITypeCode;
typedef ub1 OCIObjectPropId;

/* These option enums travel with the width of int on this ABI, the width the object calls below
   were built for. */
typedef enum OCITypeGetOpt { OCI_TYPEGET_HEADER, OCI_TYPEGET_ALL } OCITypeGetOpt;
typedef enum OCIPinOpt {
  OCI_PIN_DEFAULT = 1,
  OCI_PIN_ANY = 3,
  OCI_PIN_RECENT = 4,
  OCI_PIN_LATEST = 5
} OCIPinOpt;
typedef enum OCILockOpt { OCI_LOCK_NONE = 1, OCI_LOCK_X = 2, OCI_LOCK_X_NOWAIT = 3 } OCILockOpt;
/* OCI_MARK_DEFAULT and OCI_MARK_NONE share the value 1, so a switch over OCIMarkOpt cannot list
   both as cases. */
typedef enum OCIMarkOpt { OCI_MARK_DEFAULT = 1, OCI_MARK_NONE = 1, OCI_MARK_UPDATE = 2 } OCIMarkOpt;
typedef enum OCITypeParamMode {
  OCI_TYPEPARAM_IN = 0,
  OCI_TYPEPARAM_OUT = 1,
  OCI_TYPEPARAM_INOUT = 2,
  OCI_TYPEPARAM_BYREF = 3,
  OCI_TYPEPARAM_OUTNCPY = 4,
  OCI_TYPEPARAM_INOUTNCPY = 5
} OCITypeParamMode;
typedef enum OCIObjectLifetime {
  OCI_OBJECT_PERSISTENT = 1,
  OCI_OBJECT_TRANSIENT = 2,
  OCI_OBJECT_VALUE = 3
} OCIObjectLifetime;
typedef enum OCITypeEncap { OCI_TYPEENCAP_PRIVATE, OCI_TYPEENCAP_PUBLIC } OCITypeEncap;

/* ---- Opaque handles, descriptors and object-cache types ---- */
typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCIDescribe OCIDescribe;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCITrans OCITrans;
typedef struct OCIParam OCIParam;
typedef struct OCILobLocator OCILobLocator;
typedef struct OCIDateTime OCIDateTime;
typedef struct OCIInterval OCIInterval;
typedef struct OCIRowid OCIRowid;
typedef struct OCISnapshot OCISnapshot;
typedef struct OCIType OCIType;
typedef struct OCIRef OCIRef;
typedef struct OCIString OCIString;
typedef struct OCIRaw OCIRaw;
typedef struct OCIColl OCIColl;
typedef struct OCIIter OCIIter;
typedef OCIColl OCIArray;
typedef OCIColl OCITable;

/* ---- Structures ---- */
typedef struct OCITime {
  /* Hours, minutes and seconds take one byte each, making OCITime 3 bytes with alignment 1, so it
     packs right after the year, month and day in OCIDate. */
  ub1 OCITimeHH;
  ub1 OCITimeMI;
  ub1 OCITimeSS;
} OCITime;

/* Client-side date: 7 bytes of fields, 2-byte alignment, sizeof 8. */
typedef struct OCIDate {
  /* The year sits at offset 0, month at 2, day at 3 and the time at 4 to 6; code copying OCIDate
     byte by byte must keep this order. */
  sb2 OCIDateYYYY;
  ub1 OCIDateMM;
  ub1 OCIDateDD;
  OCITime OCIDateTime;
} OCIDate;

/* OCINumber is exactly 22 bytes with alignment 1, so arrays of it pack without padding and a bind
   or define of one number uses a buffer size of 22. */
#define OCI_NUMBER_SIZE 22
/* Oracle NUMBER in its VARNUM form: length byte, exponent byte, mantissa. */
typedef struct OCINumber {
  ub1 OCINumberPart[OCI_NUMBER_SIZE];
} OCINumber;

/* ---- Callbacks ---- */
typedef sb4 (*OCICallbackInBind)(void* ictxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                 ub4* alenp, ub1* piecep, void** indpp);
/* Bind callbacks supply or receive data at execute time through the pointer arguments: buffer,
   length, indicator, piece code and return code; iter is the row and index the element of a PL/SQL
   array. */
typedef sb4 (*OCICallbackOutBind)(void* octxp, OCIBind* bindp, ub4 iter, ub4 index, void** bufpp,
                                  ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodepp);
/* The define callback has no index: it is called per fetched row (iter) and gives back where the
   column value, its length and its return code go. */
typedef sb4 (*OCICallbackDefine)(void* octxp, OCIDefine* defnp, ub4 iter, void** bufpp,
                                 ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodepp);
/* The failover callback receives both contexts, the fo_ctx registered with it and the failover
   type and event; OCIFocbkStruct pairs the function with that context and is set with
   OCI_ATTR_FOCBK. */
typedef sb4 (*OCICallbackFailover)(void* svcctx, void* envctx, void* fo_ctx, ub4 fo_type,
                                   ub4 fo_event);

typedef struct OCIFocbkStruct {
  OCICallbackFailover callback_function;
  void* fo_ctx;
} OCIFocbkStruct;

/* ---- Return codes ---- */
#define OCI_SUCCESS 0
/* OCI_SUCCESS_WITH_INFO is positive and marks a call that worked but left a warning readable with
   OCIErrorGet; a success test must accept both 0 and 1. */
#define OCI_SUCCESS_WITH_INFO 1
/* OCI_NEED_DATA asks, during piecewise transfer, for the next piece to be supplied or taken. */
#define OCI_NEED_DATA 99
/* OCI_NO_DATA ends a fetch when no rows remain, and ends OCIErrorGet when recordno passes the last
   record. */
#define OCI_NO_DATA 100
/* Failures are negative: OCI_ERROR leaves details in the error handle, while OCI_INVALID_HANDLE
   means a handle argument was unusable, so the error handle may hold nothing about it. */
#define OCI_ERROR -1
#define OCI_INVALID_HANDLE -2
/* OCI_STILL_EXECUTING answers a call in OCI_NON_BLOCKING mode whose work is unfinished; the same
   call is repeated until another code returns. */
#define OCI_STILL_EXECUTING -3123
/* OCI_CONTINUE is what a callback returns to let the call proceed normally. */
#define OCI_CONTINUE -24200

/* ---- Handle types ---- */
#define OCI_HTYPE_FIRST 1
/* Handle types are the type argument of OCIHandleAlloc, OCIHandleFree, OCIAttrGet and OCIAttrSet;
   OCI_HTYPE_FIRST equals OCI_HTYPE_ENV, the lowest number. */
#define OCI_HTYPE_ENV 1
/* The error handle, allocated under the environment, is the OCIError* argument of most entry
   points below and collects their diagnostics. */
#define OCI_HTYPE_ERROR 2
/* The service context joins one server handle and one session handle (set on it as OCI_ATTR_SERVER
   and OCI_ATTR_SESSION); statements execute through it. */
#define OCI_HTYPE_SVCCTX 3
#define OCI_HTYPE_STMT 4
#define OCI_HTYPE_BIND 5
#define OCI_HTYPE_DEFINE 6
#define OCI_HTYPE_DESCRIBE 7
#define OCI_HTYPE_SERVER 8
#define OCI_HTYPE_SESSION 9
/* OCI_HTYPE_AUTHINFO is the same number as OCI_HTYPE_SESSION (9), so the OCIAuthInfo handle of
   OCISessionGet is allocated with the session type number. */
#define OCI_HTYPE_AUTHINFO OCI_HTYPE_SESSION
#define OCI_HTYPE_TRANS 10
#define OCI_HTYPE_COMPLEXOBJECT 11
#define OCI_HTYPE_SECURITY 12
#define OCI_HTYPE_SUBSCRIPTION 13
#define OCI_HTYPE_DIRPATH_CTX 14
#define OCI_HTYPE_DIRPATH_COLUMN_ARRAY 15
#define OCI_HTYPE_DIRPATH_STREAM 16
/* The pool handles stand apart at 26 to 28; OCI_HTYPE_SPOOL (27) makes the OCISPool that
   OCISessionPoolCreate fills. */
#define OCI_HTYPE_CPOOL 26
#define OCI_HTYPE_SPOOL 27
#define OCI_HTYPE_ADMIN 28

/* ---- Descriptor types ---- */
#define OCI_DTYPE_LOB 50
/* Descriptor types start at 50, above every handle type, so one number tells which kind a void
   pointer holds; they go to OCIDescriptorAlloc and OCIDescriptorFree, OCI_DTYPE_LOB giving the
   OCILobLocator of the LOB calls. */
#define OCI_DTYPE_SNAP 51
#define OCI_DTYPE_RSET 52
/* OCI_DTYPE_PARAM is the type of descriptors OCIParamGet returns for select-list columns or
   describe results, read with the parameter attributes below. */
#define OCI_DTYPE_PARAM 53
#define OCI_DTYPE_ROWID 54
#define OCI_DTYPE_COMPLEXOBJECTCOMP 55
#define OCI_DTYPE_FILE 56
#define OCI_DTYPE_AQENQ_OPTIONS 57
#define OCI_DTYPE_AQDEQ_OPTIONS 58
#define OCI_DTYPE_AQMSG_PROPERTIES 59
#define OCI_DTYPE_AQAGENT 60
#define OCI_DTYPE_INTERVAL_YM 62
#define OCI_DTYPE_INTERVAL_DS 63
#define OCI_DTYPE_AQNFY_DESCRIPTOR 64
/* The date, time and timestamp descriptors (65 to 70) are OCIDateTime objects; the two interval
   descriptors (62, 63) are OCIInterval. */
#define OCI_DTYPE_DATE 65
#define OCI_DTYPE_TIME 66
#define OCI_DTYPE_TIME_TZ 67
#define OCI_DTYPE_TIMESTAMP 68
#define OCI_DTYPE_TIMESTAMP_TZ 69
#define OCI_DTYPE_TIMESTAMP_LTZ 70
#define OCI_DTYPE_CHDES 77

/* ---- Modes ---- */
#define OCI_DEFAULT 0x00000000
/* Environment modes are bit flags combined with |: OCI_THREADED | OCI_OBJECT is 0x3, for an
   environment shared by threads that also uses the object calls. */
#define OCI_THREADED 0x00000001
#define OCI_OBJECT 0x00000002
#define OCI_EVENTS 0x00000004
#define OCI_SHARED 0x00000010
#define OCI_NO_UCB 0x00000040
#define OCI_NO_MUTEX 0x00000080
#define OCI_UTF16 0x00004000
#define OCI_NEW_LENGTH_SEMANTICS 0x00020000

/* The OCI_ENV_ flags have values of their own (0x01, 0x08), unlike OCI_NO_UCB (0x40) and
   OCI_NO_MUTEX (0x80), so the two sets cannot be swapped. */
#define OCI_ENV_NO_UCB 0x01
#define OCI_ENV_NO_MUTEX 0x08

/* Credential types for OCISessionBegin's credt: OCI_CRED_RDBMS uses the OCI_ATTR_USERNAME and
   OCI_ATTR_PASSWORD set on the session handle beforehand. */
#define OCI_CRED_RDBMS 1
#define OCI_CRED_EXT 2
#define OCI_CRED_PROXY 3

/* Session modes are bit flags for OCISessionBegin; OCI_STMT_CACHE (0x40) enables the cache that
   OCIStmtPrepare2 and OCIStmtRelease use. */
#define OCI_MIGRATE 0x00000001
#define OCI_SYSDBA 0x00000002
#define OCI_SYSOPER 0x00000004
#define OCI_PRELIM_AUTH 0x00000008
#define OCI_STMT_CACHE 0x00000040
/* OCI_AUTH has the same bit, 0x08, as OCI_PRELIM_AUTH, so one mode word cannot tell them apart. */
#define OCI_AUTH 0x08

/* Syntax choices for OCIStmtPrepare's language argument; OCI_NTV_SYNTAX takes the server's native
   syntax. */
#define OCI_NTV_SYNTAX 1
#define OCI_V7_SYNTAX 2
#define OCI_V8_SYNTAX 3

/* Execute modes are combinable bits: OCI_DESCRIBE_ONLY (0x10) readies the select list for
   OCIParamGet without fetching, OCI_COMMIT_ON_SUCCESS (0x20) commits after a successful execute
   without OCITransCommit. */
#define OCI_BATCH_MODE 0x00000001
#define OCI_EXACT_FETCH 0x00000002
#define OCI_STMT_SCROLLABLE_READONLY 0x00000008
#define OCI_DESCRIBE_ONLY 0x00000010
#define OCI_COMMIT_ON_SUCCESS 0x00000020
#define OCI_NON_BLOCKING 0x00000040
/* OCI_BATCH_ERRORS lets an array DML run past failing rows; OCI_ATTR_NUM_DML_ERRORS then counts
   them and OCI_ATTR_DML_ROW_OFFSET gives each failed row. */
#define OCI_BATCH_ERRORS 0x00000080
#define OCI_PARSE_ONLY 0x00000100
#define OCI_SHOW_DML_WARNINGS 0x00000400

/* Fetch orientations for OCIStmtFetch2's ub2 orientation; OCI_FETCH_ABSOLUTE and
   OCI_FETCH_RELATIVE take their row from fetchOffset, and moves other than next need a statement
   executed with OCI_STMT_SCROLLABLE_READONLY. */
#define OCI_FETCH_CURRENT 0x00000001
#define OCI_FETCH_NEXT 0x00000002
#define OCI_FETCH_FIRST 0x00000004
#define OCI_FETCH_LAST 0x00000008
#define OCI_FETCH_PRIOR 0x00000010
#define OCI_FETCH_ABSOLUTE 0x00000020
#define OCI_FETCH_RELATIVE 0x00000040

/* OCI_DATA_AT_EXEC and OCI_DYNAMIC_FETCH are both 0x02: one is a bind mode, the other a define
   mode, each read only by its own call. */
#define OCI_DATA_AT_EXEC 0x00000002
#define OCI_DYNAMIC_FETCH 0x00000002
/* With OCI_PIECEWISE the piece codes 0 to 3 mark a buffer as the whole value, the first, a middle
   or the last piece, as in OCILobWrite's piece argument. */
#define OCI_PIECEWISE 0x00000004
#define OCI_ONE_PIECE 0
#define OCI_FIRST_PIECE 1
#define OCI_NEXT_PIECE 2
#define OCI_LAST_PIECE 3
/* Direction flags of a parameter: in, out, or both as 0x01 | 0x02. */
#define OCI_PARAM_IN 0x01
#define OCI_PARAM_OUT 0x02

/* Transaction flags for OCITransStart; OCI_TRANS_NEW is defined again further on with the same
   value, and the two must stay equal or the preprocessor reports a redefinition. */
#define OCI_TRANS_NEW 0x00000001
#define OCI_TRANS_READONLY 0x00000100
#define OCI_TRANS_SERIALIZABLE 0x00000400
/* OCI_TRANS_TWOPHASE sits at bit 24, far from the others, so with OCI_TRANS_NEW it makes
   0x01000001. */
#define OCI_TRANS_TWOPHASE 0x01000000

/* ---- Statement types ---- */
#define OCI_STMT_UNKNOWN 0
/* Statement types are what OCI_ATTR_STMT_TYPE (a ub2) reads after OCIStmtPrepare; the numbers are
   not contiguous, so no table may be indexed by them. */
#define OCI_STMT_SELECT 1
#define OCI_STMT_UPDATE 2
#define OCI_STMT_DELETE 3
#define OCI_STMT_INSERT 4
#define OCI_STMT_CREATE 5
#define OCI_STMT_DROP 6
#define OCI_STMT_ALTER 7
#define OCI_STMT_BEGIN 8
#define OCI_STMT_DECLARE 9
#define OCI_STMT_CALL 10
#define OCI_STMT_EXPLAIN1 14
#define OCI_STMT_EXPLAIN2 15
#define OCI_STMT_MERGE 16
#define OCI_STMT_ROLLBACK 17
#define OCI_STMT_COMMIT 21

/* ---- Attributes ---- */
#define OCI_ATTR_FNCODE 1
/* Handle attributes are the attrtype of OCIAttrGet and OCIAttrSet, read against the handle type
   passed with them; the parameter attributes reuse 1 to 17, so OCI_ATTR_FNCODE and
   OCI_ATTR_DATA_SIZE are both 1 and only the handle type separates them. */
#define OCI_ATTR_OBJECT 2
#define OCI_ATTR_NONBLOCKING_MODE 3
#define OCI_ATTR_SQLCODE 4
#define OCI_ATTR_ENV 5
/* Set on the service context: the attached server handle first, then the session handle once
   OCISessionBegin has succeeded. */
#define OCI_ATTR_SERVER 6
#define OCI_ATTR_SESSION 7
#define OCI_ATTR_TRANS 8
/* OCI_ATTR_ROW_COUNT is a ub4 count of rows processed; OCI_ATTR_UB8_ROW_COUNT (457) gives it as
   ub8, which matters past 4294967295 rows. */
#define OCI_ATTR_ROW_COUNT 9
#define OCI_ATTR_SQLFNCODE 10
/* Prefetch rows and memory set on a statement how many rows or bytes each round trip fetches ahead
   of the defines. */
#define OCI_ATTR_PREFETCH_ROWS 11
#define OCI_ATTR_NESTED_PREFETCH_ROWS 12
#define OCI_ATTR_PREFETCH_MEMORY 13
#define OCI_ATTR_NESTED_PREFETCH_MEMORY 14
#define OCI_ATTR_CHAR_COUNT 15
#define OCI_ATTR_PDSCL 16
#define OCI_ATTR_PDPRC 17
/* OCI_ATTR_PARAM_COUNT gives the select-list column count, the highest pos OCIParamGet accepts for
   that statement. */
#define OCI_ATTR_PARAM_COUNT 18
#define OCI_ATTR_ROWID 19
#define OCI_ATTR_CHARSET 20
#define OCI_ATTR_NCHAR 21
#define OCI_ATTR_USERNAME 22
#define OCI_ATTR_PASSWORD 23
#define OCI_ATTR_STMT_TYPE 24
#define OCI_ATTR_INTERNAL_NAME 25
#define OCI_ATTR_EXTERNAL_NAME 26
#define OCI_ATTR_HEAPALLOC 30
#define OCI_ATTR_CHARSET_ID 31
#define OCI_ATTR_ENV_CHARSET_ID OCI_ATTR_CHARSET_ID
/* OCI_ATTR_CHARSET_FORM holds a SQLCS_* form, saying whether a bind's or define's text is in the
   database or the national character set. */
#define OCI_ATTR_CHARSET_FORM 32
#define OCI_ATTR_MAXDATA_SIZE 33
#define OCI_ATTR_ROWS_RETURNED 42
#define OCI_ATTR_FOCBK 43
#define OCI_ATTR_NUM_DML_ERRORS 73
#define OCI_ATTR_DML_ROW_OFFSET 74
#define OCI_ATTR_SHARED_HEAPALLOC 84
/* OCI_ATTR_PARSE_ERROR_OFFSET is the offset in the SQL text at which parsing failed. */
#define OCI_ATTR_PARSE_ERROR_OFFSET 129
/* OCI_ATTR_SERVER_STATUS on a server handle reads OCI_SERVER_NORMAL or OCI_SERVER_NOT_CONNECTED,
   defined just below. */
#define OCI_ATTR_SERVER_STATUS 143
#define OCI_ATTR_STATEMENT 144
#define OCI_ATTR_MAXCHAR_SIZE 163
#define OCI_ATTR_CURRENT_POSITION 164
#define OCI_ATTR_STMTCACHESIZE 176
#define OCI_ATTR_STMT_STATE 182
/* OCI_ATTR_BIND_COUNT counts the placeholders of a prepared statement. */
#define OCI_ATTR_BIND_COUNT 190
#define OCI_ATTR_ROWS_FETCHED 197
#define OCI_ATTR_ENV_UTF16 209
/* OCI_ATTR_CURRENT_SCHEMA (224) shares its number with the parameter attribute
   OCI_ATTR_HAS_NESTED_TABLE; a session handle reads the first, a parameter descriptor the second. */
#define OCI_ATTR_CURRENT_SCHEMA 224
#define OCI_ATTR_NCHARSET_ID 262
#define OCI_ATTR_ENV_NCHARSET_ID OCI_ATTR_NCHARSET_ID
/* These four are set on the session handle as text to label the connection on the server. */
#define OCI_ATTR_CLIENT_IDENTIFIER 278
#define OCI_ATTR_MODULE 366
#define OCI_ATTR_ACTION 367
#define OCI_ATTR_CLIENT_INFO 368
#define OCI_ATTR_DRIVER_NAME 424
#define OCI_ATTR_UB8_ROW_COUNT 457

#define OCI_SERVER_NOT_CONNECTED 0x0
#define OCI_SERVER_NORMAL 0x1

/* Parameter descriptor attributes */
#define OCI_ATTR_DATA_SIZE 1
/* Read from an OCI_DTYPE_PARAM descriptor: OCI_ATTR_DATA_TYPE gives the column's SQLT_* code as
   ub2, OCI_ATTR_DATA_SIZE its size in bytes. */
#define OCI_ATTR_DATA_TYPE 2
#define OCI_ATTR_DISP_SIZE 3
#define OCI_ATTR_NAME 4
/* For NUMBER(10,2) precision reads 10 and scale 2; a plain NUMBER reads precision 0. */
#define OCI_ATTR_PRECISION 5
#define OCI_ATTR_SCALE 6
/* OCI_ATTR_IS_NULL says whether the column admits nulls, not whether a value is null. */
#define OCI_ATTR_IS_NULL 7
#define OCI_ATTR_TYPE_NAME 8
#define OCI_ATTR_SCHEMA_NAME 9
#define OCI_ATTR_SUB_NAME 10
#define OCI_ATTR_POSITION 11
#define OCI_ATTR_PACKAGE_NAME 12
#define OCI_ATTR_FSPRECISION 16
#define OCI_ATTR_LFPRECISION 17
/* For a described table, OCI_ATTR_NUM_COLS gives the column count and OCI_ATTR_LIST_COLUMNS the
   list parameter whose entries OCIParamGet takes by 1-based position. */
#define OCI_ATTR_NUM_COLS 102
#define OCI_ATTR_LIST_COLUMNS 103
#define OCI_ATTR_RDBA 104
#define OCI_ATTR_CLUSTERED 105
#define OCI_ATTR_PARTITIONED 106
#define OCI_ATTR_INDEX_ONLY 107
#define OCI_ATTR_LIST_ARGUMENTS 108
#define OCI_ATTR_LIST_SUBPROGRAMS 109
#define OCI_ATTR_REF_TDO 110
#define OCI_ATTR_LINK 111
#define OCI_ATTR_MIN 112
#define OCI_ATTR_MAX 113
#define OCI_ATTR_INCR 114
#define OCI_ATTR_CACHE 115
#define OCI_ATTR_ORDER 116
#define OCI_ATTR_HW_MARK 117
#define OCI_ATTR_TYPE_SCHEMA 118
#define OCI_ATTR_TIMESTAMP 119
#define OCI_ATTR_NUM_ATTRS 120
#define OCI_ATTR_NUM_PARAMS 121
#define OCI_ATTR_OBJID 122
/* OCI_ATTR_PTYPE returns an OCI_PTYPE_* kind; OCI_ATTR_PARAM gives the top-level parameter of a
   describe handle. */
#define OCI_ATTR_PTYPE 123
#define OCI_ATTR_PARAM 124
#define OCI_ATTR_OVERLOAD_ID 125
#define OCI_ATTR_TABLESPACE 126
#define OCI_ATTR_TDO 127
#define OCI_ATTR_LTYPE 128
#define OCI_ATTR_IS_TEMPORARY 130
#define OCI_ATTR_IS_TYPED 131
#define OCI_ATTR_DURATION 132
#define OCI_ATTR_IS_INVOKER_RIGHTS 133
#define OCI_ATTR_OBJ_NAME 134
#define OCI_ATTR_OBJ_SCHEMA 135
#define OCI_ATTR_OBJ_ID 136
#define OCI_ATTR_OVERLOAD 210
#define OCI_ATTR_LEVEL 211
#define OCI_ATTR_HAS_DEFAULT 212
#define OCI_ATTR_IOMODE 213
#define OCI_ATTR_RADIX 214
#define OCI_ATTR_NUM_ARGS 215
#define OCI_ATTR_TYPECODE 216
#define OCI_ATTR_COLLECTION_TYPECODE 217
#define OCI_ATTR_VERSION 218
#define OCI_ATTR_IS_INCOMPLETE_TYPE 219
#define OCI_ATTR_IS_SYSTEM_TYPE 220
#define OCI_ATTR_IS_PREDEFINED_TYPE 221
#define OCI_ATTR_IS_TRANSIENT_TYPE 222
#define OCI_ATTR_IS_SYSTEM_GENERATED_TYPE 223
#define OCI_ATTR_HAS_NESTED_TABLE 224
#define OCI_ATTR_HAS_LOB 225
#define OCI_ATTR_HAS_FILE 226
#define OCI_ATTR_COLLECTION_ELEMENT 227
#define OCI_ATTR_NUM_TYPE_ATTRS 228
#define OCI_ATTR_LIST_TYPE_ATTRS 229
#define OCI_ATTR_NUM_TYPE_METHODS 230
#define OCI_ATTR_LIST_TYPE_METHODS 231
#define OCI_ATTR_MAP_METHOD 232
#define OCI_ATTR_ORDER_METHOD 233
#define OCI_ATTR_NUM_ELEMS 234
#define OCI_ATTR_DESC_PUBLIC 250
#define OCI_ATTR_IS_SUBTYPE 258
#define OCI_ATTR_SUPERTYPE_SCHEMA_NAME 259
#define OCI_ATTR_SUPERTYPE_NAME 260
#define OCI_ATTR_IS_FINAL_TYPE 279
#define OCI_ATTR_IS_INSTANTIABLE_TYPE 280
/* OCI_ATTR_CHAR_USED says whether a character column's length was declared in characters, and
   OCI_ATTR_CHAR_SIZE gives that length, as against OCI_ATTR_DATA_SIZE in bytes. */
#define OCI_ATTR_CHAR_USED 285
#define OCI_ATTR_CHAR_SIZE 286

/* ---- Describe ---- */
#define OCI_PTYPE_UNK 0
/* Describe kinds serve both as OCIDescribeAny's objtyp and as the OCI_ATTR_PTYPE read back;
   OCI_PTYPE_UNK (0) accepts whatever kind the name turns out to be. */
#define OCI_PTYPE_TABLE 1
#define OCI_PTYPE_VIEW 2
#define OCI_PTYPE_PROC 3
#define OCI_PTYPE_FUNC 4
#define OCI_PTYPE_PKG 5
#define OCI_PTYPE_TYPE 6
#define OCI_PTYPE_SYN 7
#define OCI_PTYPE_SEQ 8
#define OCI_PTYPE_COL 9
#define OCI_PTYPE_ARG 10
#define OCI_PTYPE_LIST 11
#define OCI_PTYPE_TYPE_ATTR 12
#define OCI_PTYPE_TYPE_COLL 13
#define OCI_PTYPE_TYPE_METHOD 14
#define OCI_PTYPE_TYPE_ARG 15
#define OCI_PTYPE_TYPE_RESULT 16
#define OCI_PTYPE_SCHEMA 17
#define OCI_PTYPE_DATABASE 18

/* List kinds read with OCI_ATTR_LTYPE; OCI_LTYPE_COLUMN (1) is a table's or view's column list. */
#define OCI_LTYPE_UNK 0
#define OCI_LTYPE_COLUMN 1
#define OCI_LTYPE_ARG_PROC 2
#define OCI_LTYPE_ARG_FUNC 3
#define OCI_LTYPE_SUBPRG 4
#define OCI_LTYPE_TYPE_ATTR 5
#define OCI_LTYPE_TYPE_METHOD 6
#define OCI_LTYPE_TYPE_ARG_PROC 7
#define OCI_LTYPE_TYPE_ARG_FUNC 8
#define OCI_LTYPE_SCH_OBJ 9
#define OCI_LTYPE_DB_SCH 10
#define OCI_LTYPE_TYPE_SUBTYPE 11
#define OCI_LTYPE_TABLE_ALIAS 12
#define OCI_LTYPE_VARIABLE_TYPE 13
#define OCI_LTYPE_NAME_VALUE 14
#define OCI_LTYPE_PACKAGE_TYPE 15

/* How OCIDescribeAny reads objptr: OCI_OTYPE_NAME as a name of objnm_len bytes, OCI_OTYPE_REF as a
   reference, OCI_OTYPE_PTR as a type descriptor pointer. */
#define OCI_OTYPE_NAME 1
#define OCI_OTYPE_REF 2
#define OCI_OTYPE_PTR 3

/* ---- Object cache ---- */
#define OCI_DURATION_INVALID 0xFFFF
/* From OCI_DURATION_BEGIN (10): NULL is 9, DEFAULT 8, USER_CALLBACK 7, NEXT 6, PROCESS 5; SESSION
   is 10, TRANS 11, CALL 12, STATEMENT 13, CALLOUT 14; OCI_DURATION_INVALID is the largest ub2. */
#define OCI_DURATION_BEGIN 10
#define OCI_DURATION_NULL (OCI_DURATION_BEGIN - 1)
#define OCI_DURATION_DEFAULT (OCI_DURATION_BEGIN - 2)
#define OCI_DURATION_USER_CALLBACK (OCI_DURATION_BEGIN - 3)
#define OCI_DURATION_NEXT (OCI_DURATION_BEGIN - 4)
#define OCI_DURATION_PROCESS (OCI_DURATION_BEGIN - 5)
#define OCI_DURATION_SESSION OCI_DURATION_BEGIN
#define OCI_DURATION_TRANS (OCI_DURATION_BEGIN + 1)
#define OCI_DURATION_CALL (OCI_DURATION_BEGIN + 2)
#define OCI_DURATION_STATEMENT (OCI_DURATION_BEGIN + 3)
#define OCI_DURATION_CALLOUT (OCI_DURATION_BEGIN + 4)

/* Flags for OCIObjectFree, typed ub2 to match its flags parameter; they combine with |. */
#define OCI_OBJECTFREE_FORCE ((ub2)0x0001)
#define OCI_OBJECTFREE_NONULL ((ub2)0x0002)

/* Sign flag of OCINumberFromInt and OCINumberToInt: with OCI_NUMBER_SIGNED and length 4 the bytes
   read as a signed int, whereas OCI_NUMBER_UNSIGNED would read -1 as 4294967295. */
#define OCI_NUMBER_UNSIGNED 0
#define OCI_NUMBER_SIGNED 2

/* Cast to OCIInd so they compare as sb2: 0 means a value is present, -1 a null; the other two are
   also negative. */
#define OCI_IND_NOTNULL ((OCIInd)0)
#define OCI_IND_NULL ((OCIInd)-1)
#define OCI_IND_BADNULL ((OCIInd)-2)
#define OCI_IND_NOTNULLABLE ((OCIInd)-3)

/* ---- Type codes ---- */
#define OCI_TYPECODE_NONE 0
/* Type codes describe object types, attributes and collection elements; they are a numbering apart
   from the SQLT_* codes of binds, though some numbers coincide, such as 112 for both CLOB codes. */
#define OCI_TYPECODE_VARCHAR 1
#define OCI_TYPECODE_NUMBER 2
#define OCI_TYPECODE_INTEGER 3
#define OCI_TYPECODE_FLOAT 4
#define OCI_TYPECODE_DECIMAL 7
#define OCI_TYPECODE_VARCHAR2 9
#define OCI_TYPECODE_DATE 12
#define OCI_TYPECODE_REAL 21
#define OCI_TYPECODE_DOUBLE 22
#define OCI_TYPECODE_UNSIGNED8 23
#define OCI_TYPECODE_UNSIGNED16 25
#define OCI_TYPECODE_UNSIGNED32 26
#define OCI_TYPECODE_SIGNED8 27
#define OCI_TYPECODE_SIGNED16 28
#define OCI_TYPECODE_SIGNED32 29
#define OCI_TYPECODE_PTR 32
#define OCI_TYPECODE_OPAQUE 58
#define OCI_TYPECODE_RAW 95
#define OCI_TYPECODE_CHAR 96
#define OCI_TYPECODE_BFLOAT 100
#define OCI_TYPECODE_BDOUBLE 101
#define OCI_TYPECODE_UROWID 104
#define OCI_TYPECODE_MLSLABEL 105
#define OCI_TYPECODE_OBJECT 108
#define OCI_TYPECODE_REF 110
#define OCI_TYPECODE_CLOB 112
#define OCI_TYPECODE_BLOB 113
#define OCI_TYPECODE_BFILE 114
#define OCI_TYPECODE_CFILE 115
#define OCI_TYPECODE_NAMEDCOLLECTION 122
#define OCI_TYPECODE_TIME 185
#define OCI_TYPECODE_TIME_TZ 186
#define OCI_TYPECODE_TIMESTAMP 187
#define OCI_TYPECODE_TIMESTAMP_TZ 188
#define OCI_TYPECODE_INTERVAL_YM 189
#define OCI_TYPECODE_INTERVAL_DS 190
/* OTMFIRST and SYSFIRST both mark 228, but SYSLAST (235) and OTMLAST (320) close ranges of
   different width, so a range test must pair first and last from the same set. */
#define OCI_TYPECODE_OTMFIRST 228
#define OCI_TYPECODE_SYSFIRST 228
#define OCI_TYPECODE_TIMESTAMP_LTZ 232
#define OCI_TYPECODE_SYSLAST 235
#define OCI_TYPECODE_OCTET 245
#define OCI_TYPECODE_SMALLINT 246
#define OCI_TYPECODE_VARRAY 247
#define OCI_TYPECODE_TABLE 248
#define OCI_TYPECODE_RECORD 250
#define OCI_TYPECODE_ITABLE 251
#define OCI_TYPECODE_BOOLEAN 252
#define OCI_TYPECODE_BINARY_INTEGER 265
#define OCI_TYPECODE_PLS_INTEGER 266
#define OCI_TYPECODE_ERRHP 283
#define OCI_TYPECODE_NCHAR 286
#define OCI_TYPECODE_NVARCHAR2 287
#define OCI_TYPECODE_NCLOB 288
#define OCI_TYPECODE_OTMLAST 320

/* ---- External data types ---- */
#define SQLT_CHR 1
/* SQLT_* are the dty of binds and defines: SQLT_CHR (1) is text without terminator, SQLT_STR (5)
   null-terminated with the terminator counted in the size, SQLT_INT (3) a native integer of 1, 2,
   4 or 8 bytes, SQLT_FLT (4) float or double. */
#define SQLT_NUM 2
#define SQLT_INT 3
#define SQLT_FLT 4
#define SQLT_STR 5
/* SQLT_VNU (6) is the 22-byte OCINumber layout with its length byte; SQLT_NUM (2) is the number
   without that leading byte. */
#define SQLT_VNU 6
#define SQLT_PDN 7
#define SQLT_LNG 8
/* SQLT_VCS (9) carries a 2-byte length before the text and SQLT_LVC (94) a 4-byte one, so only
   SQLT_LVC values can exceed 65535 bytes. */
#define SQLT_VCS 9
#define SQLT_NON 10
#define SQLT_RID 11
/* SQLT_DAT (12) is the 7-byte internal date while SQLT_ODT (156) is the 8-byte OCIDate above;
   their buffers are not interchangeable. */
#define SQLT_DAT 12
#define SQLT_VBI 15
#define SQLT_BFLOAT 21
#define SQLT_BDOUBLE 22
#define SQLT_BIN 23
#define SQLT_LBI 24
#define SQLT_UIN 68
#define SQLT_SLS 91
#define SQLT_LVC 94
#define SQLT_LVB 95
/* SQLT_AFC (96) is fixed-width CHAR, blank-padded to the buffer size on fetch, unlike SQLT_CHR. */
#define SQLT_AFC 96
#define SQLT_AVC 97
#define SQLT_IBFLOAT 100
#define SQLT_IBDOUBLE 101
#define SQLT_CUR 102
#define SQLT_RDD 104
#define SQLT_LAB 105
#define SQLT_OSL 106
#define SQLT_NTY 108
#define SQLT_REF 110
/* SQLT_CLOB and SQLT_BLOB bind or define the address of an OCILobLocator* allocated as
   OCI_DTYPE_LOB, with value_sz sizeof(OCILobLocator*). */
#define SQLT_CLOB 112
#define SQLT_BLOB 113
#define SQLT_BFILEE 114
/* SQLT_BFILE and SQLT_CFILE are aliases of 114 and 115. */
#define SQLT_BFILE SQLT_BFILEE
#define SQLT_CFILEE 115
#define SQLT_CFILE SQLT_CFILEE
/* SQLT_RSET binds a statement handle that receives a result set; SQLT_NTY a named type, completed
   by OCIBindObject or OCIDefineObject. */
#define SQLT_RSET 116
#define SQLT_NCO 122
#define SQLT_VST 155
#define SQLT_ODT 156
/* The datetime and interval codes bind a pointer to an OCIDateTime or OCIInterval descriptor of
   the matching OCI_DTYPE_*. */
#define SQLT_DATE 184
#define SQLT_TIME 185
#define SQLT_TIME_TZ 186
#define SQLT_TIMESTAMP 187
#define SQLT_TIMESTAMP_TZ 188
#define SQLT_INTERVAL_YM 189
#define SQLT_INTERVAL_DS 190
#define SQLT_TIMESTAMP_LTZ 232
#define SQLT_PNTY 241
#define SQLT_REC 250
#define SQLT_TAB 251
#define SQLT_BOL 252

/* Character set forms: the ub1 csfrm of the LOB calls and the value of OCI_ATTR_CHARSET_FORM; 1 is
   the database set, 2 the national one. */
#define SQLCS_IMPLICIT 1
#define SQLCS_NCHAR 2
#define SQLCS_EXPLICIT 3
#define SQLCS_FLEXIBLE 4
#define SQLCS_LIT_NULL 5

/* OCI_UTF16ID and OCI_UCS2ID share the id 1000, given as a csid or charset to ask for UTF-16 text. */
#define OCI_UTF16ID 1000
#define OCI_UCS2ID 1000

/* ---- Entry points ---- */

/* Environment and handles */
OCIEMU_EXPORT sword OCIEnvCreate(OCIEnv** envhpp, ub4 mode, void* ctxp,
                                 void* (*malocfp)(void* ctxp, size_t size),
                                 void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                                 void (*mfreefp)(void* ctxp, void* memptr), size_t xtramem_sz,
                                 void** usrmempp);
/* OCIEnvNlsCreate is OCIEnvCreate plus the ids of the ordinary and national character sets, as
   OCINlsCharSetNameToId returns them; xtramem_sz bytes of user memory come back through usrmempp. */
OCIEMU_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp,
                                    void* (*malocfp)(void* ctxp, size_t size),
                                    void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                                    void (*mfreefp)(void* ctxp, void* memptr), size_t xtramem_sz,
                                    void** usrmempp, ub2 charset, ub2 ncharset);
/* OCIInitialize followed by OCIEnvInit is the two-step form of OCIEnvCreate. */
OCIEMU_EXPORT sword OCIInitialize(ub4 mode, void* ctxp, void* (*malocfp)(void* ctxp, size_t size),
                                  void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                                  void (*mfreefp)(void* ctxp, void* memptr));
OCIEMU_EXPORT sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp);
/* OCIHandleAlloc makes a handle of an OCI_HTYPE_* type under parenth; each handle is released with
   OCIHandleFree and the same type. */
OCIEMU_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, const ub4 type,
                                   const size_t xtramem_sz, void** usrmempp);
OCIEMU_EXPORT sword OCIHandleFree(void* hndlp, const ub4 type);
/* Descriptors follow the same pattern with OCI_DTYPE_* types; a LOB locator must exist this way
   before a SQLT_CLOB or SQLT_BLOB define fills it. */
OCIEMU_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, const ub4 type,
                                       const size_t xtramem_sz, void** usrmempp);
OCIEMU_EXPORT sword OCIDescriptorFree(void* descp, const ub4 type);
/* For text attributes attributep receives a pointer to the text and *sizep its length; numeric
   attributes are written at their own width, so the variable passed must match it. */
OCIEMU_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp);
OCIEMU_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                               ub4 attrtype, OCIError* errhp);
/* OCIErrorGet numbers records from 1; type is OCI_HTYPE_ERROR for an error handle or OCI_HTYPE_ENV
   for failures before one existed. */
OCIEMU_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type);
/* pos is 1-based: for a statement with OCI_ATTR_PARAM_COUNT 3, positions 1 to 3 are valid. */
OCIEMU_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                ub4 pos);

/* Connection, session, transaction, version */
OCIEMU_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                                    sb4 dblink_len, ub4 mode);
/* The connect order is OCIServerAttach, the server set on the service context, OCISessionBegin,
   then the session set on it; teardown runs OCISessionEnd before OCIServerDetach. */
OCIEMU_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode);
/* hndltype says whether hndlp is a server or service context; the banner goes into bufp of at most
   bufsz bytes. */
OCIEMU_EXPORT sword OCIServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                     ub1 hndltype);
/* OCIClientVersion returns nothing; it fills the five version parts through their pointers. */
OCIEMU_EXPORT void OCIClientVersion(sword* major_version, sword* minor_version, sword* update_num,
                                    sword* patch_num, sword* port_update_num);
OCIEMU_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                    ub4 mode);
OCIEMU_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
/* Commit and rollback end the current transaction of the service context. */
OCIEMU_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
OCIEMU_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);

/* Statements, binds, defines */
OCIEMU_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt,
                                   ub4 stmt_len, ub4 language, ub4 mode);
/* For DML, iters is the count of bound array rows processed from rowoff, so iters 100 with rowoff
   0 sends rows 0 to 99; for a query, iters 0 executes without fetching. */
OCIEMU_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                   ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                                   ub4 mode);
/* OCIStmtFetch fetches forward only; OCIStmtFetch2 adds orientation and fetchOffset for scrollable
   statements. */
OCIEMU_EXPORT sword OCIStmtFetch(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                 ub4 mode);
OCIEMU_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 mode);
/* position counts from 1; rlenp is ub2, so a fetched length above 65535 needs OCIDefineByPos2 with
   its ub4 length and sb8 size. */
OCIEMU_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                   void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                   ub2* rcodep, ub4 mode);
/* The skips are byte strides between successive rows' value, indicator, length and return code,
   such as the size of a row struct when a multi-row fetch fills an array of structs. */
OCIEMU_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip,
                                           ub4 indskip, ub4 rlskip, ub4 rcskip);
/* Completes a SQLT_NTY define with the type descriptor from OCITypeByName and pointers to the
   instance and its null structure. */
OCIEMU_EXPORT sword OCIDefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type,
                                    void** pgvpp, ub4* pvszsp, void** indpp, ub4* indszp);
/* The placeholder text includes its colon; maxarr_len and curelep serve PL/SQL table binds, and
   the ub2 alenp caps lengths as in defines, which OCIBindByName2 lifts. */
OCIEMU_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                  const OraText* placeholder, sb4 placeh_len, void* valuep,
                                  sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep,
                                  ub4 maxarr_len, ub4* curelep, ub4 mode);
/* OCIBindByPos counts placeholders from 1 in their order in the statement text. */
OCIEMU_EXPORT sword OCIBindByPos(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                                 void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                                 ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
OCIEMU_EXPORT sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip,
                                         ub4 alskip, ub4 rcskip);
OCIEMU_EXPORT sword OCIBindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type,
                                  void** pgvpp, ub4* pvszsp, void** indpp, ub4* indszp);
/* The result is read as the OCI_ATTR_PARAM of dschp with handle type OCI_HTYPE_DESCRIBE. */
OCIEMU_EXPORT sword OCIDescribeAny(OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len,
                                   ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe* dschp);

/* Object types, instances and collections */
OCIEMU_EXPORT sword OCITypeByName(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                  const OraText* schema_name, ub4 s_length,
                                  const OraText* type_name, ub4 t_length,
                                  const OraText* version_name, ub4 v_length,
                                  OCIDuration pin_duration, OCITypeGetOpt get_option,
                                  OCIType** tdo);
/* OCIObjectNew creates an instance of tdo or of a built-in typecode that lasts for duration; value
   TRUE asks for a value instance. */
OCIEMU_EXPORT sword OCIObjectNew(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                 OCITypeCode typecode, OCIType* tdo, void* table,
                                 OCIDuration duration, boolean value, void** instance);
OCIEMU_EXPORT sword OCIObjectFree(OCIEnv* env, OCIError* err, void* instance, ub2 flags);
OCIEMU_EXPORT sword OCIObjectGetInd(OCIEnv* env, OCIError* err, void* instance, void** null_struct);
/* Collection sizes and indexes are sb4; OCICollMax takes no error handle and returns its bound
   directly, while OCICollGetElem returns a pointer into the collection and sets exists. */
OCIEMU_EXPORT sword OCICollSize(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4* size);
OCIEMU_EXPORT sb4 OCICollMax(OCIEnv* env, const OCIColl* coll);
OCIEMU_EXPORT sword OCICollGetElem(OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index,
                                   boolean* exists, void** elem, void** elemind);
OCIEMU_EXPORT sword OCICollAssignElem(OCIEnv* env, OCIError* err, sb4 index, const void* elem,
                                      const void* elemind, OCIColl* coll);
OCIEMU_EXPORT sword OCICollAssign(OCIEnv* env, OCIError* err, const OCIColl* rhs, OCIColl* lhs);
OCIEMU_EXPORT sword OCICollAppend(OCIEnv* env, OCIError* err, const void* elem, const void* elemind,
                                  OCIColl* coll);
OCIEMU_EXPORT sword OCICollTrim(OCIEnv* env, OCIError* err, sb4 trim_num, OCIColl* coll);
/* Nested tables may have holes after OCITableDelete; OCITableSize counts what remains and the
   first, next and exists calls visit only existing indexes. */
OCIEMU_EXPORT sword OCITableSize(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* size);
OCIEMU_EXPORT sword OCITableDelete(OCIEnv* env, OCIError* err, sb4 index, OCITable* tbl);
OCIEMU_EXPORT sword OCITableExists(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4 index,
                                   boolean* exists);
OCIEMU_EXPORT sword OCITableFirst(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* index);
OCIEMU_EXPORT sword OCITableLast(OCIEnv* env, OCIError* err, const OCITable* tbl, sb4* index);
/* *exists comes back FALSE when no element follows or precedes index, which ends a walk. */
OCIEMU_EXPORT sword OCITableNext(OCIEnv* env, OCIError* err, sb4 index, const OCITable* tbl,
                                 sb4* next_index, boolean* exists);
OCIEMU_EXPORT sword OCITablePrev(OCIEnv* env, OCIError* err, sb4 index, const OCITable* tbl,
                                 sb4* prev_index, boolean* exists);

/* Strings, numbers, dates */
OCIEMU_EXPORT sword OCIStringAssign(OCIEnv* env, OCIError* err, const OCIString* rhs,
                                    OCIString** lhs);
/* OCIStringAssignText copies rhs_len bytes into *lhs; OCIStringPtr and OCIStringSize then return
   its text and byte length. */
OCIEMU_EXPORT sword OCIStringAssignText(OCIEnv* env, OCIError* err, const OraText* rhs, ub4 rhs_len,
                                        OCIString** lhs);
OCIEMU_EXPORT sword OCIStringResize(OCIEnv* env, OCIError* err, ub4 new_size, OCIString** str);
OCIEMU_EXPORT OraText* OCIStringPtr(OCIEnv* env, const OCIString* vs);
OCIEMU_EXPORT ub4 OCIStringSize(OCIEnv* env, const OCIString* vs);
OCIEMU_EXPORT sword OCIStringAllocSize(OCIEnv* env, OCIError* err, const OCIString* vs,
                                       ub4* allocsize);
/* inum_length is the byte width of the native integer, e.g. 8 for long long; OCINumberToInt writes
   rsl_length bytes and fails when the value does not fit. */
OCIEMU_EXPORT sword OCINumberFromInt(OCIError* err, const void* inum, uword inum_length,
                                     uword inum_s_flag, OCINumber* number);
OCIEMU_EXPORT sword OCINumberToInt(OCIError* err, const OCINumber* number, uword rsl_length,
                                   uword rsl_flag, void* rsl);
/* rnum_length and rsl_length are sizeof(float) 4 or sizeof(double) 8. */
OCIEMU_EXPORT sword OCINumberFromReal(OCIError* err, const void* rnum, uword rnum_length,
                                      OCINumber* number);
OCIEMU_EXPORT sword OCINumberToReal(OCIError* err, const OCINumber* number, uword rsl_length,
                                    void* rsl);
/* Text conversions follow the format model fmt; *buf_size is the buffer capacity on input and the
   text length on output. */
OCIEMU_EXPORT sword OCINumberFromText(OCIError* err, const OraText* str, ub4 str_length,
                                      const OraText* fmt, ub4 fmt_length, const OraText* nls_params,
                                      ub4 nls_p_length, OCINumber* number);
OCIEMU_EXPORT sword OCINumberToText(OCIError* err, const OCINumber* number, const OraText* fmt,
                                    ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length,
                                    ub4* buf_size, OraText* buf);
OCIEMU_EXPORT sword OCINumberAssign(OCIError* err, const OCINumber* from, OCINumber* to);
/* *result is negative, zero or positive as number1 is below, equal to or above number2. */
OCIEMU_EXPORT sword OCINumberCmp(OCIError* err, const OCINumber* number1, const OCINumber* number2,
                                 sword* result);
OCIEMU_EXPORT sword OCIDateAssign(OCIError* err, const OCIDate* from, OCIDate* to);
/* fmt_length is ub1, so a date format has at most 255 bytes; lang_name chooses the language of
   month and day names. */
OCIEMU_EXPORT sword OCIDateFromText(OCIError* err, const OraText* date_str, ub4 d_str_length,
                                    const OraText* fmt, ub1 fmt_length, const OraText* lang_name,
                                    ub4 lang_length, OCIDate* date);
OCIEMU_EXPORT sword OCIDateToText(OCIError* err, const OCIDate* date, const OraText* fmt,
                                  ub1 fmt_length, const OraText* lang_name, ub4 lang_length,
                                  ub4* buf_size, OraText* buf);

/* *outbflp holds the capacity of outbfp on input and the rowid text length on output. */
OCIEMU_EXPORT sword OCIRowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                   OCIError* errhp);

/* Large objects (Lob.cpp). */
#define OCI_TEMP_BLOB 1
/* OCI_TEMP_* are the lobtype of OCILobCreateTemporary; OCI_LOB_READONLY and OCI_LOB_READWRITE the
   mode of OCILobOpen. */
#define OCI_TEMP_CLOB 2
#define OCI_LOB_READONLY 1
#define OCI_LOB_READWRITE 2
/* Needs a locator already allocated as OCI_DTYPE_LOB; the temporary LOB is released with
   OCILobFreeTemporary before the locator is freed. */
OCIEMU_EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                          ub2 csid, ub1 csfrm, ub1 lobtype, boolean cache,
                                          OCIDuration duration);
OCIEMU_EXPORT sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
OCIEMU_EXPORT sword OCILobIsTemporary(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp,
                                      boolean* is_temporary);
OCIEMU_EXPORT sword OCILobLocatorIsInit(OCIEnv* envp, OCIError* errhp, const OCILobLocator* locp,
                                        boolean* is_initialized);
/* OCILobGetLength caps at 4294967295 in its ub4, OCILobGetLength2 gives the full ub8; lengths
   count bytes for BLOBs and characters for CLOBs. */
OCIEMU_EXPORT sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                    ub4* lenp);
OCIEMU_EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                     ub8* lenp);
OCIEMU_EXPORT sword OCILobGetChunkSize(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                       ub4* chunksizep);
OCIEMU_EXPORT sword OCILobCharSetForm(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                      ub1* csfrm);
OCIEMU_EXPORT sword OCILobCharSetId(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                    ub2* csid);
/* Offsets are 1-based; *amtp gives the amount wanted and returns the amount read, and cbfp, when
   set, receives the data piece by piece through bufp. */
OCIEMU_EXPORT sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                               ub4 offset, void* bufp, ub4 bufl, void* ctxp,
                               OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm);
/* With OCI_ONE_PIECE the whole value goes at once, otherwise first, next and last pieces follow in
   order; OCILobWriteAppend writes at the end instead of at offset. */
OCIEMU_EXPORT sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                                ub4 offset, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                                OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm);
OCIEMU_EXPORT sword OCILobWriteAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                      ub4* amtp, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                                      OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm);
/* OCILobTrim cuts the LOB to newlen; OCILobErase clears *amount units from offset and returns how
   many it erased. */
OCIEMU_EXPORT sword OCILobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen);
OCIEMU_EXPORT sword OCILobErase(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amount,
                                ub4 offset);
/* OCILobAppend adds the whole source to the destination's end; OCILobCopy copies amount units
   between the given offsets. */
OCIEMU_EXPORT sword OCILobAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                                 OCILobLocator* src_locp);
OCIEMU_EXPORT sword OCILobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                               OCILobLocator* src_locp, ub4 amount, ub4 dst_offset, ub4 src_offset);
/* The destination locator must already be allocated; afterwards it refers to the same LOB as
   src_locp. */
OCIEMU_EXPORT sword OCILobAssign(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp,
                                 OCILobLocator** dst_locpp);
OCIEMU_EXPORT sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp,
                                        const OCILobLocator* src_locp, OCILobLocator** dst_locpp);
OCIEMU_EXPORT sword OCILobIsEqual(OCIEnv* envhp, const OCILobLocator* x, const OCILobLocator* y,
                                  boolean* is_equal);
/* A LOB opened with OCILobOpen is closed with OCILobClose; OCILobIsOpen reports which state it is
   in. */
OCIEMU_EXPORT sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1 mode);
OCIEMU_EXPORT sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
OCIEMU_EXPORT sword OCILobIsOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                 boolean* flag);
/* While buffering is on, writes collect until OCILobFlushBuffer sends them. */
OCIEMU_EXPORT sword OCILobEnableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
OCIEMU_EXPORT sword OCILobDisableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp);
OCIEMU_EXPORT sword OCILobFlushBuffer(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                      ub4 flag);

/* Thread keys (OCI's thread package, as client drivers use it) */
typedef struct OCIThreadKey OCIThreadKey;
typedef void (*OCIThreadKeyDestFunc)(void* value);
/* OCIThreadProcessInit precedes the other thread calls; a key holds one void* per thread, read
   with OCIThreadKeyGet and written with OCIThreadKeySet until OCIThreadKeyDestroy. */
OCIEMU_EXPORT void OCIThreadProcessInit(void);
OCIEMU_EXPORT sword OCIThreadKeyInit(void* hndl, OCIError* err, OCIThreadKey** key,
                                     OCIThreadKeyDestFunc destFn);
OCIEMU_EXPORT sword OCIThreadKeyDestroy(void* hndl, OCIError* err, OCIThreadKey** key);
OCIEMU_EXPORT sword OCIThreadKeyGet(void* hndl, OCIError* err, OCIThreadKey* key, void** pValue);
OCIEMU_EXPORT sword OCIThreadKeySet(void* hndl, OCIError* err, OCIThreadKey* key, void* value);

/* NLS helpers: character-set names and ids, client settings, conversion */
#define OCI_NLS_DECIMAL 45
/* The OCI_NLS_* items choose what the NLS info calls return; OCI_NLS_MAXBUFSZ (100) is a buffer
   size for OCINlsGetInfo text. */
#define OCI_NLS_GROUP 46
#define OCI_NLS_DATEFORMAT 49
#define OCI_NLS_LANGUAGE 52
#define OCI_NLS_TERRITORY 54
#define OCI_NLS_CHARACTER_SET 55
#define OCI_NLS_CHARSET_MAXBYTESZ 91
#define OCI_NLS_CHARSET_FIXEDWIDTH 92
#define OCI_NLS_CHARSET_ID 93
#define OCI_NLS_NCHARSET_ID 94
#define OCI_NLS_MAXBUFSZ 100
/* OCINlsNameMap's flag maps a character set name from IANA with 0 or to IANA with 1. */
#define OCI_NLS_CS_IANA_TO_ORA 0
#define OCI_NLS_CS_ORA_TO_IANA 1
/* OCINlsCharSetNameToId returns the ub2 id itself; OCINlsCharSetIdToName writes the name into buf
   of buflen bytes. */
OCIEMU_EXPORT ub2 OCINlsCharSetNameToId(void* envhp, const OraText* name);
OCIEMU_EXPORT sword OCINlsCharSetIdToName(void* envhp, OraText* buf, size_t buflen, ub2 id);
OCIEMU_EXPORT sword OCINlsNameMap(void* envhp, OraText* buf, size_t buflen, const OraText* srcbuf,
                                  ub4 flag);
OCIEMU_EXPORT sword OCINlsEnvironmentVariableGet(void* val, size_t size, ub2 item, ub2 charset,
                                                 size_t* rsize);
OCIEMU_EXPORT sword OCINlsNumericInfoGet(void* envhp, OCIError* errhp, sb4* val, ub2 item);
OCIEMU_EXPORT sword OCINlsGetInfo(void* envhp, OCIError* errhp, OraText* buf, size_t buflen,
                                  ub2 item);
/* Converts srclen bytes of the environment's set into 16-bit units in dst and back; *rsize returns
   the amount produced. */
OCIEMU_EXPORT sword OCICharSetToUnicode(void* envhp, ub2* dst, size_t dstlen, const OraText* src,
                                        size_t srclen, size_t* rsize);
OCIEMU_EXPORT sword OCIUnicodeToCharSet(void* envhp, OraText* dst, size_t dstlen, const ub2* src,
                                        size_t srclen, size_t* rsize);

/* Statements, binds and defines of later releases; server release; session extras */
#define OCI_TRANS_NEW 0x00000001
/* JOIN and RESUME let OCITransStart enter a transaction already begun instead of a new one;
   OCI_MEMORY_CLEARED as OCIMemoryAlloc's flags zero-fills the memory. */
#define OCI_TRANS_JOIN 0x00000002
#define OCI_TRANS_RESUME 0x00000004
#define OCI_MEMORY_CLEARED 1
/* OCIStmtPrepare2 allocates the statement into *stmtp itself, reusing a cached one when key
   matches; such a statement goes back through OCIStmtRelease, not OCIHandleFree. */
OCIEMU_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                    const OraText* stmt, ub4 stmt_len, const OraText* key,
                                    ub4 keylen, ub4 language, ub4 mode);
OCIEMU_EXPORT sword OCIStmtRelease(OCIStmt* stmtp, OCIError* errhp, const OraText* key, ub4 keylen,
                                   ub4 mode);
OCIEMU_EXPORT sword OCIStmtGetNextResult(OCIStmt* stmthp, OCIError* errhp, void** result,
                                         ub4* rtype, ub4 mode);
/* The 2 forms take an sb8 value size and ub4 lengths, so one value may exceed 65535 bytes;
   otherwise they match their older forms. */
OCIEMU_EXPORT sword OCIBindByName2(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                   const OraText* placeholder, sb4 placeh_len, void* valuep,
                                   sb8 value_sz, ub2 dty, void* indp, ub4* alenp, ub2* rcodep,
                                   ub4 maxarr_len, ub4* curelep, ub4 mode);
OCIEMU_EXPORT sword OCIBindByPos2(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                                  void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* alenp,
                                  ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
OCIEMU_EXPORT sword OCIDefineByPos2(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp,
                                    ub4 position, void* valuep, sb8 value_sz, ub2 dty, void* indp,
                                    ub4* rlenp, ub2* rcodep, ub4 mode);
/* Writes the banner like OCIServerVersion and also returns the release packed into the ub4
   *version. */
OCIEMU_EXPORT sword OCIServerRelease(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                     ub1 hndltype, ub4* version);
OCIEMU_EXPORT sword OCIServerRelease2(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                      ub1 hndltype, ub4* version, ub4 mode);
OCIEMU_EXPORT sword OCIPing(OCISvcCtx* svchp, OCIError* errhp, ub4 mode);
/* OCIBreak interrupts the call running on hndlp; OCIReset clears the state after such a break
   before further use. */
OCIEMU_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp);
OCIEMU_EXPORT sword OCIReset(void* hndlp, OCIError* errhp);
OCIEMU_EXPORT sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags);
/* keylen is ub1, so a key has at most 255 bytes; OCIContextGetValue finds the value by the same
   key bytes. */
OCIEMU_EXPORT sword OCIContextSetValue(void* hdl, OCIError* err, OCIDuration duration, ub1* key,
                                       ub1 keylen, void* ctx_value);
OCIEMU_EXPORT sword OCIContextGetValue(void* hdl, OCIError* err, ub1* key, ub1 keylen,
                                       void** ctx_value);
OCIEMU_EXPORT sword OCIMemoryAlloc(void* hdl, OCIError* err, void** mem, OCIDuration dur, ub4 size,
                                   ub4 flags);
OCIEMU_EXPORT sword OCIMemoryFree(void* hdl, OCIError* err, void* mem);

/* Types by full name, and the pin of a type's REF */
typedef struct OCIComplexObject OCIComplexObject;
/* Takes the type as one name of the form schema.type, where OCITypeByName takes schema and type
   apart. */
OCIEMU_EXPORT sword OCITypeByFullName(OCIEnv* env, OCIError* errhp, const OCISvcCtx* svc,
                                      const OraText* full_type_name, ub4 full_type_name_length,
                                      const OraText* version_name, ub4 version_name_length,
                                      OCIDuration pin_duration, OCITypeGetOpt get_option,
                                      OCIType** tdo);
/* Loads the object a REF points to under pin_option and lock_option and returns it in *object. */
OCIEMU_EXPORT sword OCIObjectPin(OCIEnv* env, OCIError* err, OCIRef* object_ref,
                                 OCIComplexObject* corhdl, OCIPinOpt pin_option,
                                 OCIDuration pin_duration, OCILockOpt lock_option, void** object);

/* Session pools */
typedef struct OCISPool OCISPool;
/* OCIAuthInfo, allocated with OCI_HTYPE_AUTHINFO, carries the user name and password to
   OCISessionGet. */
typedef struct OCIAuthInfo OCIAuthInfo;
#define OCI_SPC_REINITIALIZE 0x0001
#define OCI_SPC_HOMOGENEOUS 0x0002
#define OCI_SPC_STMTCACHE 0x0004
/* With OCI_SESSGET_SPOOL, OCISessionGet reads dbName as the pool name OCISessionPoolCreate
   returned in poolName. */
#define OCI_SESSGET_SPOOL 0x0001
#define OCI_SESSGET_STMTCACHE 0x0004
/* OCI_SESSRLS_DROPSESS closes the session instead of returning it to the pool. */
#define OCI_SESSRLS_DROPSESS 0x0001
/* The pool keeps between sessMin and sessMax sessions, growing by sessIncr: 2, 10 and 2 start with
   2 and add two at a time up to 10; it lasts until OCISessionPoolDestroy. */
OCIEMU_EXPORT sword OCISessionPoolCreate(OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp,
                                         OraText** poolName, ub4* poolNameLen,
                                         const OraText* connStr, ub4 connStrLen, ub4 sessMin,
                                         ub4 sessMax, ub4 sessIncr, OraText* userid, ub4 useridLen,
                                         OraText* password, ub4 passwordLen, ub4 mode);
OCIEMU_EXPORT sword OCISessionPoolDestroy(OCISPool* spoolhp, OCIError* errhp, ub4 mode);
/* Each service context from OCISessionGet goes back through OCISessionRelease, whose tag marks it
   for a later tagged get; *found tells whether a session with the asked tag was found. */
OCIEMU_EXPORT sword OCISessionGet(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                                  OCIAuthInfo* authInfop, OraText* dbName, ub4 dbName_len,
                                  const OraText* tagInfo, ub4 tagInfo_len, OraText** retTagInfo,
                                  ub4* retTagInfo_len, boolean* found, ub4 mode);
OCIEMU_EXPORT sword OCISessionRelease(OCISvcCtx* svchp, OCIError* errhp, OraText* tag, ub4 tag_len,
                                      ub4 mode);

#ifdef __cplusplus
}
#endif

#endif /* OCIEMU_OCI_H */
