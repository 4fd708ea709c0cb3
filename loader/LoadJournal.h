// The load journal: a table on the server with one row per load of a file into a table.
// It names the file (name, size, header bytes) and the table, the suffix of the server
// objects the load runs with, and the file number of the last record whose fate is settled
// (loaded or rejected), with the counts so far. The load procedure moves the row on in the
// same transaction as it inserts a portion, so the row and the table never disagree; a
// rejected record moves it on by a statement of its own. STATUS is RUNNING until the load
// has reached the last record it was asked for, then DONE. A RUNNING row of a file and
// table is what a resumed load continues, and what a plain load refuses to duplicate.
// Statement texts only: nothing here talks to a server.
#pragma once

#include <cstdint>
#include <string>

#include "loader/DbfFileInfo.h"

// One journal row as the loader reads it.
struct TJournalEntry {
  std::string LoadId;
  std::string Objects;  // suffix of the server objects of the run that last wrote the row
  std::int64_t LastRecord = 0;
  std::int64_t Loaded = 0;
  std::int64_t Rejected = 0;
  std::int64_t Nulled = 0;     // values stored as NULL because they did not convert
  std::int64_t NotLoaded = 0;  // values the file holds that no column took
  bool Done = false;           // STATUS is DONE
};

std::string JournalTableStatement();
// The rows of this file and table, newest first; columns LOAD_ID, OBJECTS, LAST_RECORD,
// LOADED, REJECTED, NULLED, NOT_LOADED, STATUS.
std::string JournalFindQuery(const std::string& tableName, const TDbfFileInfo& file);
// The row of one load, same columns.
std::string JournalReadQuery(const std::string& loadId);
std::string JournalInsertStatement(const std::string& loadId, const std::string& tableName,
                                   const TDbfFileInfo& file, const std::string& objects);
std::string JournalObjectsStatement(const std::string& loadId, const std::string& objects);
// A rejected record settles it: the row moves on to it and counts it.
std::string JournalRejectStatement(const std::string& loadId, std::uint32_t recordNumber);
std::string JournalDoneStatement(const std::string& loadId);
std::string JournalDeleteStatement(const std::string& loadId);
