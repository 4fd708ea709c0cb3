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

}  // namespace

TFieldRead ReadFieldValue(const TLoadField& field, int codePageIndex, std::string& memo) {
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

  std::string_view bytes = raw;
  const TDbfFieldInfo* info = dbf_field_info(field.Index);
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
  r.Text = ConvertText(bytes, codePageIndex);
  if (r.Text.empty()) return r;  // an empty text or memo is NULL
  if (r.Text.size() > static_cast<std::size_t>(kMaxTextBytes)) {
    r.NotLoaded = true;
    r.Reason = "текст длиннее " + std::to_string(kMaxTextBytes) + " байт";
    r.Text.clear();
    return r;
  }
  r.Kind = TValueKind::Value;
  return r;
}

bool HoldsBinaryValue(const TLoadField& field) {
  if (dbf_field_is_null(field.Index)) return false;
  const std::string_view raw = dbf_field(field.Index);
  const TDbfFieldInfo* info = dbf_field_info(field.Index);
  if (info != nullptr && info->Memo) {
    // A memo reference: block 0 (four zero bytes, or blanks and zero digits) refers to nothing.
    const std::string_view none =
        raw.size() == 4 ? std::string_view("\0", 1) : std::string_view(" 0\0", 3);
    return raw.find_first_not_of(none) != std::string_view::npos;
  }
  return raw.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos;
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
