// TMF: the main window's logic. It owns the window state (the table name, the record
// count and the five field lists), the one session, query and stored procedure of
// the access layer, and the handlers of every button: choose a file, read its
// structure, connect, create or drop the table, load the records portion by portion.
// It reaches the window only through IMainView, so the Qt window, the batch tool and
// the tests drive the same handlers. Handlers run one at a time on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/ServerObjects.h"
#include "loader/View.h"
#include "loader/WindowState.h"
#include "platform/StringList.h"

class TOraSession;
class TOraQuery;
class TOraStoredProc;

// Frees the stored procedure component (its class is complete only where it is used).
struct TStoredProcDeleter {
  void operator()(TOraStoredProc* proc) const;
};

// What a load does when the journal holds an unfinished load of the same file into the
// same table.
enum class TResumeMode {
  Ask,     // the window asks the operator
  Resume,  // continue it (mirotab-cli load --resume)
  Refuse,  // say so and load nothing (a plain mirotab-cli load)
};

struct TMFOptions {
  // The INI file that keeps the connect string; empty: DefaultIniPath().
  std::string IniPath;
  // The file that receives the last CREATE TABLE statement.
  std::string CreateStatementFile = "1.1";
  // Whether a successful Connect writes the connect string to the INI file (the window does;
  // the batch tool saves only when asked).
  bool SaveConnectString = true;
  TResumeMode Resume = TResumeMode::Ask;
  // Where records the server refuses are written; empty: "<TABLE>.bad.dbf" in the current
  // folder, or in the INI file's folder when RejectBesideIni is set (the window).
  std::string RejectPath;
  bool RejectBesideIni = false;
  // The command that continues an interrupted load, named in the report when a load stops
  // (the batch tool puts its own command line here).
  std::string ResumeCommand;
};

// How the last handler ended, for front ends that report an outcome (the batch tool).
enum class TStepResult {
  Done,    // the step did its work
  Failed,  // the step was refused, failed, or a portion was not loaded
};

// Figures of the last load. Loaded, Failed, Conversions and NotLoaded are read back from the
// load journal at the end, so they cover a resumed load from its first run on.
struct TLoadSummary {
  std::int32_t Requested = 0;    // records asked for
  std::int32_t Processed = 0;    // live records read in this run
  std::int64_t Loaded = 0;       // records in the table
  std::int32_t Failed = 0;       // records the server refused (written to the reject file)
  std::int32_t Portions = 0;     // procedure calls that committed a portion, in this run
  std::int32_t Conversions = 0;  // values stored as NULL because they did not convert
  std::int32_t NotLoaded = 0;    // values the file holds that no column could take (NULL)
  std::int64_t NotReached = 0;   // records asked for that were never loaded nor rejected
  std::int32_t Deleted = 0;      // records of the file marked deleted
  bool EndOfData = false;        // the file held fewer live records than asked for
  bool Short = false;            // the file is shorter than its header says
  bool Stopped = false;          // the load stopped before its last record
  std::string RejectFile;        // where refused records went; empty when there were none
};

class TMF : public TWindowState {
 public:
  static constexpr const char* kCaption =
      "Загрузка таблиц DBF на сервер Oracle    Версия  1.3  от 15.08.2008";

  explicit TMF(IMainView& view, TMFOptions options = {});
  ~TMF();
  TMF(const TMF&) = delete;
  TMF& operator=(const TMF&) = delete;

  // Handlers, named after the component and the event.
  void FormCreate();
  void SpeedButton1Click();
  void Edit1Exit();
  void Button1Click();  // read structure
  void Button2Click();  // connect
  void Button3Click();  // create table
  void Button4Click();  // drop table
  void Button5Click();  // help
  void Button7Click();  // load
  void Button8Click();  // about

  // Runs a handler the way the toolkit does: an exception that the handler does not
  // catch goes to the window's exception display (an abort silently). False when the
  // handler ended with an exception.
  bool Run(void (TMF::*handler)());
  bool Run(const std::function<void()>& action);

  // Whether the server holds a table named TableName (the existence query).
  bool TableExists() { return TableCount() > 0; }

  TStepResult LastResult() const { return lastResult_; }
  const TLoadSummary& LastLoad() const { return lastLoad_; }
  const std::string& IniPath() const { return iniPath_; }
  bool Connected() const;

  // Window state (TWindowState): FieldNames hold the column names, converted to UTF-8 with
  // the code page chosen at the structure read and made fit for the server; RawFieldNames
  // the names as the file stores them (index-parallel).
  TStringList RawFieldNames;

  // The access layer's components, owned for the life of the window.
  std::unique_ptr<TOraSession> OraSession1;
  std::unique_ptr<TOraQuery> SmartQuery1;
  std::unique_ptr<TOraStoredProc, TStoredProcDeleter> OraSP1;

 private:
  // The loadable fields as the statements need them.
  std::vector<TLoadField> LoadFields() const;
  // Clears the SQL list, adds text as its only entry and runs it.
  void ExecStatement(const std::string& text);
  // Runs the existence query: the number of tables named TableName.
  std::int32_t TableCount();
  // Shows the two-line field-limit message and closes the file.
  void RefuseFieldLimit();
  // Refuses a table name or field list that cannot be used; true when refused.
  bool RefuseNames(bool withFields);
  // Chooses the OCI library before the first logon.
  void PrepareOci();
  void ReportOciLibrary();
  // The stored procedure component "addRec" on the window's session.
  static TOraStoredProc* NewStoredProc();
  void ConnectStoredProc();

  friend class TLoadRun;

  IMainView& view_;
  TMFOptions options_;
  std::string iniPath_;
  TStepResult lastResult_ = TStepResult::Done;
  TLoadSummary lastLoad_;
  bool fileOpen_ = false;
  bool libraryReported_ = false;
};
