// The load: server objects, then the records portion by portion through addRec.
#include <cstdint>
#include <vector>

#include "dbf/Dbf.h"
#include "loader/Main.h"
#include "loader/Structure.h"
#include "oracle/Ora.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"

namespace {

std::string IntText(std::int64_t n) {
  return std::to_string(n);
}

}  // namespace

// The stored procedure component of the access layer is still being built: the
// window keeps no component yet and the load stops after the server objects.
class TOraStoredProc {};

void TStoredProcDeleter::operator()(TOraStoredProc* proc) const {
  delete proc;
}

TOraStoredProc* TMF::NewStoredProc() {
  return new TOraStoredProc();
}

void TMF::ConnectStoredProc() {}

void TMF::Button7Click() {
  lastResult_ = TStepResult::Failed;
  lastLoad_ = TLoadSummary{};
  if (FieldNames.Count() > kMaxFields) {
    RefuseFieldLimit();
    return;
  }
  // Both numbers are checked before anything is sent or any button changes.
  std::int32_t requested = 0;
  std::int32_t portion = 0;
  try {
    requested = StrToInt(view_.Text(TEdit::Edit3));
  } catch (const EConvertError&) {
    view_.MessageBox("Число записей для чтения должно быть целым: \"" + view_.Text(TEdit::Edit3) +
                     "\"");
    return;
  }
  try {
    portion = StrToInt(view_.Text(TEdit::Edit4));
  } catch (const EConvertError&) {
    view_.MessageBox("Размер порции должен быть целым числом: \"" + view_.Text(TEdit::Edit4) +
                     "\"");
    return;
  }
  if (RefuseNames(true)) return;

  for (const std::string& statement : CollectionTypeStatements()) {
    try {
      ExecStatement(statement);
    } catch (const EDatabaseError& e) {
      view_.MessageBox(e.Message());
      return;
    }
  }
  try {
    ExecStatement(ProcedureStatement(TableName, LoadFields()));
  } catch (const EDatabaseError& e) {
    view_.MessageBox(e.Message());
  }

  view_.SetEnabled(TButton::Button1, false);
  view_.SetEnabled(TButton::Button2, false);
  view_.SetEnabled(TButton::Button3, false);
  SmartQuery1->SQL().Clear();
  lastLoad_.Requested = requested;
  view_.AppendMemo("В БД загружается " + IntText(requested) + " записей!");
  const std::string startText = DateTimeToStr(Now());
  view_.SetStatusText("Начало загрузки данных " + startText + "...");
  (void)portion;
  throw Exception("The stored procedure component is not available in this build");
}
