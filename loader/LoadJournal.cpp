/*
 * Builds the SQL texts for the load journal table and sends none of them. Every text value goes
 * through Literal and every number through std::to_string. The find and read queries select
 * kColumns in the same order, so one reader can parse the rows of either. The insert starts a row
 * with zero counts and status RUNNING. Each update and the delete touch only the row whose LOAD_ID
 * matches.
 */
#include "loader/LoadJournal.h"

#include "loader/ServerObjects.h"

namespace {

// A text as an SQL string literal.
std::string Literal(const std::string& text) {
  // Each single quote is doubled inside the surrounding quotes, so it's becomes 'it''s' and the
  // text cannot end the literal early.
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

// This order is also the head of the insert's column list, so the insert's first eight values must
// follow it.
const std::string kColumns =
    "LOAD_ID, OBJECTS, LAST_RECORD, LOADED, REJECTED, NULLED, NOT_LOADED, STATUS";

}  // namespace

std::string JournalTableStatement() {
  return std::string("CREATE TABLE ") + kJournalTable +
         " (LOAD_ID VARCHAR2(30) NOT NULL, TABLE_NAME VARCHAR2(128), FILE_NAME VARCHAR2(1000), "
         "FILE_SIZE NUMBER, FILE_HEADER VARCHAR2(100), OBJECTS VARCHAR2(30), "
         "LAST_RECORD NUMBER, LOADED NUMBER, REJECTED NUMBER, NULLED NUMBER, NOT_LOADED NUMBER, "
         "STATUS VARCHAR2(10), STARTED DATE, UPDATED DATE)";
}

std::string JournalFindQuery(const std::string& tableName, const TDbfFileInfo& file) {
  // A file is matched by name, size and header bytes together, so a changed file of the same name
  // does not match. Sorting by STARTED descending puts the latest load first.
  return "select " + kColumns + " from " + kJournalTable +
         " where TABLE_NAME = " + Literal(tableName) + " and FILE_NAME = " + Literal(file.Name) +
         " and FILE_SIZE = " + std::to_string(file.Size) +
         " and FILE_HEADER = " + Literal(file.Header) + " order by STARTED desc";
}

std::string JournalReadQuery(const std::string& loadId) {
  return "select " + kColumns + " from " + kJournalTable + " where LOAD_ID = " + Literal(loadId);
}

std::string JournalInsertStatement(const std::string& loadId, const std::string& tableName,
                                   const TDbfFileInfo& file, const std::string& objects) {
  // The values follow kColumns: the load id, the objects, zeros for LAST_RECORD through
  // NOT_LOADED, and 'RUNNING'. Then come the four file and table columns and two SYSDATEs.
  return std::string("insert into ") + kJournalTable + " (" + kColumns +
         ", TABLE_NAME, FILE_NAME, FILE_SIZE, FILE_HEADER, STARTED, UPDATED) values (" +
         Literal(loadId) + ", " + Literal(objects) + ", 0, 0, 0, 0, 0, 'RUNNING', " +
         Literal(tableName) + ", " + Literal(file.Name) + ", " + std::to_string(file.Size) + ", " +
         Literal(file.Header) + ", SYSDATE, SYSDATE)";
}

std::string JournalObjectsStatement(const std::string& loadId, const std::string& objects) {
  return std::string("update ") + kJournalTable + " set OBJECTS = " + Literal(objects) +
         ", UPDATED = SYSDATE where LOAD_ID = " + Literal(loadId);
}

std::string JournalRejectStatement(const std::string& loadId, std::uint32_t recordNumber) {
  // LAST_RECORD is overwritten with the given number, not raised to a maximum. REJECTED grows on
  // the server by one each time the statement runs.
  return std::string("update ") + kJournalTable +
         " set LAST_RECORD = " + std::to_string(recordNumber) +
         ", REJECTED = REJECTED + 1, UPDATED = SYSDATE where LOAD_ID = " + Literal(loadId);
}

std::string JournalDoneStatement(const std::string& loadId) {
  return std::string("update ") + kJournalTable +
         " set STATUS = 'DONE', UPDATED = SYSDATE where LOAD_ID = " + Literal(loadId);
}

std::string JournalDeleteStatement(const std::string& loadId) {
  return std::string("delete from ") + kJournalTable + " where LOAD_ID = " + Literal(loadId);
}
