#include "loader/FieldRead.h"

#include "dbf/Dbf.h"
#include "loader/Structure.h"

namespace {

TFieldRead FromText(TTextValue v) {
  TFieldRead r;
  r.Kind = v.Kind;
  r.Text = std::move(v.Text);
  return r;
}

// The bytes of a binary field for its BLOB column: the memo block of a memo field, else the
// field's own bytes. No bytes (or a field of blanks and NULs only) is NULL.
TFieldRead ReadBinary(const TLoadField& field, const TDbfFieldInfo* info, std::string_view raw,
                      std::string& memo) {
  TFieldRead r;
  if (info != nullptr && info->Memo) {
    bool binary = false;
    if (dbf_memo(field.Index, memo, binary) != 0) {
      r.NotLoaded = true;
      if (dbf_memo_problem().empty()) r.Reason = "примечание в файле memo-полей не читается";
      return r;
    }
    r.Text = memo;
  } else if (raw.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos) {
    r.Text = std::string(raw);
  }
  if (!r.Text.empty()) r.Kind = TValueKind::Value;
  return r;
}

}  // namespace

TFieldRead ReadFieldValue(const TLoadField& field, const TCodePage& codePage, std::string& memo) {
  TFieldRead r;
  if (dbf_field_is_null(field.Index)) return r;
  const std::string_view raw = dbf_field(field.Index);
  const char letter = field.Letter;

  if (field.TypeWord == "NUMBER") {
    r.Number = ConvertNumber(raw, letter, dbf_family() == TDbfFamily::DBase7);
    r.Kind = r.Number.Kind;
    r.Text = r.Number.Text;
    return r;
  }
  if (field.TypeWord == "DATE") {
    const TDateValue v =
        letter == 'T' || letter == '@' ? ConvertDateTime(raw, letter) : ConvertDate(raw);
    r.Kind = v.Kind;
    r.Date = v.Date;
    r.Text = v.Text;
    return r;
  }
  if (letter == 'L') return FromText(ConvertLogical(raw));

  const TDbfFieldInfo* info = dbf_field_info(field.Index);
  if (field.TypeWord == kBinaryTypeWord) return ReadBinary(field, info, raw, memo);

  std::string_view bytes = raw;
  if (info != nullptr && info->Memo) {
    bool binary = false;
    const int rc = dbf_memo(field.Index, memo, binary);
    if (rc != 0) {
      r.NotLoaded = true;
      // A memo file that cannot be read at all is said once, before the records.
      if (dbf_memo_problem().empty()) r.Reason = "примечание в файле memo-полей не читается";
      return r;
    }
    if (binary) {
      r.NotLoaded = true;
      r.Reason = "примечание с двоичными данными";
      return r;
    }
    bytes = memo;
  }
  r.Text = ConvertText(bytes, codePage);
  if (r.Text.empty()) return r;  // an empty text or memo is NULL
  // A CLOB column takes the whole text; a VARCHAR2 one no more than kMaxTextBytes.
  if (field.TypeWord != kLongTextTypeWord &&
      r.Text.size() > static_cast<std::size_t>(kMaxTextBytes)) {
    r.NotLoaded = true;
    r.Reason = "текст длиннее " + std::to_string(kMaxTextBytes) + " байт";
    r.Text.clear();
    return r;
  }
  r.Kind = TValueKind::Value;
  return r;
}

std::string MemoFileProblemLine(const std::vector<TLoadField>& fields) {
  const std::string problem = dbf_memo_problem();
  if (problem.empty()) return {};
  for (const TLoadField& field : fields) {
    const TDbfFieldInfo* info = dbf_field_info(field.Index);
    if (field.Loadable() && info != nullptr && info->Memo) {
      return "Memo-поля загружаются пустыми (NULL): " + problem + "!";
    }
  }
  return {};
}

std::string NotLoadedLine(std::int64_t record, const std::string& field,
                          const std::string& reason) {
  return "Запись " + std::to_string(record) + ", поле " + field + ": " + reason +
         ", загружено NULL!";
}
