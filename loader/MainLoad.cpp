// The load: server objects, then the records portion by portion through addRec.
#include <cstdint>
#include <vector>

#include "dbf/Dbf.h"
#include "loader/FieldRead.h"
#include "loader/FieldValues.h"
#include "loader/Main.h"
#include "loader/MessageText.h"
#include "loader/Structure.h"
#include "oracle/Ora.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"

namespace {

std::string IntText(std::int64_t n) {
  return std::to_string(n);
}

// "     5-8": the 1-based numbers of the records of a portion, in the order read.
std::string RecordRange(std::int32_t first, std::int32_t last) {
  std::string line = "     " + IntText(first);
  if (last != first) line += "-" + IntText(last);
  return line;
}

}  // namespace

void TStoredProcDeleter::operator()(TOraStoredProc* proc) const {
  delete proc;
}

TOraStoredProc* TMF::NewStoredProc() {
  return new TOraStoredProc();
}

void TMF::ConnectStoredProc() {
  OraSP1->SetConnection(OraSession1.get());
  OraSP1->SetStoredProcName(kProcedureName);
}

void TMF::Button7Click() {
  lastResult_ = TStepResult::Failed;
  lastLoad_ = TLoadSummary{};
  if (FieldNames.Count() > kMaxFields) {
    RefuseFieldLimit();
    return;
  }
  // A load reads the table that the last structure read opened, and closes it when it ends:
  // every load needs a structure read of its own.
  if (!fileOpen_) {
    view_.MessageBox(kStructureNeededText);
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
      view_.MessageBox(MessageText(e.Message()));
      return;
    }
  }
  try {
    ExecStatement(ProcedureStatement(TableName, LoadFields()));
  } catch (const EDatabaseError& e) {
    view_.MessageBox(MessageText(e.Message()));
  }

  view_.SetEnabled(TButton::Button1, false);
  view_.SetEnabled(TButton::Button2, false);
  view_.SetEnabled(TButton::Button3, false);
  SmartQuery1->SQL().Clear();
  lastLoad_.Requested = requested;
  view_.AppendMemo("В БД загружается " + IntText(requested) + " записей!");
  const std::string startText = DateTimeToStr(Now());
  view_.SetStatusText("Начало загрузки данных " + startText + "...");
  // addRec was just replaced and may take other parameters than at the last load: a
  // name change drops the old description, so Prepare describes the procedure afresh.
  OraSP1->SetStoredProcName("");
  OraSP1->SetStoredProcName(kProcedureName);
  OraSP1->Prepare();

  const std::vector<TLoadField> fields = LoadFields();
  const int codePage = view_.RadioIndex();
  std::string memo;  // the memo being read, kept across fields for its buffer
  if (const std::string line = MemoFileProblemLine(fields); !line.empty()) view_.AppendMemo(line);
  std::vector<TOraArray*> arrays(fields.size(), nullptr);
  std::int32_t index = 0;
  std::int32_t position = 0;
  bool portionStart = true;
  // The reader reports the end of the data; the loop never goes past it.
  bool haveRecord = requested > 0 && fileOpen_ && dbf_goto(0) == 0;
  if (requested > 0 && !haveRecord) lastLoad_.EndOfData = true;

  while (haveRecord && index < requested) {
    for (const TLoadField& field : fields) {
      if (!field.Loadable()) {
        // Binary data has no column (said at the structure read); every value is counted.
        if (HoldsBinaryValue(field)) ++lastLoad_.NotLoaded;
        continue;
      }
      // Each portion starts with fresh, empty collections.
      if (portionStart) {
        TOraParam& param = OraSP1->ParamByName(field.ParamName());
        param.SetDataType(ftArray);
        arrays[field.Index] = param.GetAsArray();
        arrays[field.Index]->SetOCISvcCtx(OraSession1->GetOCISvcCtx());
        arrays[field.Index]->AllocObject(OraSession1->GetOCISvcCtx(), field.CollectionType());
      }
      TOraArray* array = arrays[field.Index];
      TFieldRead v = ReadFieldValue(field, codePage, memo);
      if (v.Kind == TValueKind::Value) {
        try {
          if (field.TypeWord == "NUMBER") {
            array->SetItemAsFloat(position, v.Number.Number);
          } else if (field.TypeWord == "DATE") {
            array->SetItemAsDateTime(position, v.Date);
          } else {
            array->SetItemAsString(position, v.Text);
          }
        } catch (const std::exception&) {
          v.Kind = TValueKind::Failed;
        }
      }
      if (v.Kind != TValueKind::Value) {
        if (v.Kind == TValueKind::Failed) {
          view_.AppendMemo(ConversionFailureLine(v.Text, field.Name));
          ++lastLoad_.Conversions;
        } else if (v.NotLoaded) {
          if (!v.Reason.empty()) view_.AppendMemo(NotLoadedLine(index + 1, field.Name, v.Reason));
          ++lastLoad_.NotLoaded;
        }
        array->SetItemIsNull(position, true);
      }
    }
    portionStart = false;

    // The next record is read only when one more is wanted; a short file ends the load
    // with the portion that is being built.
    const bool wantMore = index + 1 < requested;
    const bool more = wantMore && dbf_next() == 0;
    if (wantMore && !more) lastLoad_.EndOfData = true;
    if (!more || position == portion - 1) {
      try {
        OraSP1->ExecProc();
      } catch (const EDatabaseError& e) {
        view_.AppendMemo("Ошибка " + MessageText(e.Message()));
        view_.AppendMemo(RecordRange(index - position + 1, index + 1));
        lastLoad_.Failed += position + 1;
      }
      ++lastLoad_.Portions;
      portionStart = true;
      view_.AppendMemo(DateTimeToStr(Now()) + ", загружено " + IntText(index + 1) + " записей!");
      position = 0;
    } else {
      ++position;
    }
    view_.SetGauge(static_cast<int>(static_cast<std::int64_t>(index) * 100 / requested));
    ++index;
    if (portionStart) view_.ProcessPaint();
    haveRecord = more;
  }
  lastLoad_.Processed = index;

  if (lastLoad_.EndOfData) {
    view_.AppendMemo("Записи в файле кончились: прочитано " + IntText(index) + " из " +
                     IntText(requested) + " записей!");
  }
  if (lastLoad_.NotLoaded > 0) {
    view_.AppendMemo("Не загружено " + IntText(lastLoad_.NotLoaded) +
                     " значений: в таблице вместо них NULL!");
  }
  if (lastLoad_.Failed > 0) {
    view_.AppendMemo("Не загружено " + IntText(lastLoad_.Failed) + " записей из-за ошибок порций!");
  }
  const std::string endText = DateTimeToStr(Now());
  const std::string summary =
      IntText(index) + " записей загружены, начало " + startText + ", конец " + endText;
  view_.AppendMemo(summary);
  view_.SetGauge(100);
  view_.SetStatusText(summary);
  view_.SetEnabled(TButton::Button2, true);
  view_.SetEnabled(TButton::Button7, false);
  dbf_close();
  fileOpen_ = false;
  view_.ProcessPaint();
  if (lastLoad_.Failed == 0 && lastLoad_.NotLoaded == 0) lastResult_ = TStepResult::Done;
}
