#include "loader/CodePageDetect.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dbf/Dbf.h"
#include "loader/FieldValues.h"
#include "loader/TextPlausibility.h"
#include "platform/Strings.h"

namespace {

// Fewer bytes outside ASCII than this never overrule a hint.
constexpr std::size_t kMinOverruleBytes = 8;
// A preview line is cut after this many characters.
constexpr std::size_t kPreviewWidth = 120;

// The pages the text is tried in, in the order that breaks ties: the DOS and Windows pages
// of Russian text first, then UTF-8 and the Latin and Central European pages. KOI8-R is not
// among them: its letters are those of CP1251 shuffled, so short Russian words read as
// words in both, and DBF files in KOI8-R are rare; it is used when named.
const std::vector<TCodePage>& Candidates() {
  static const std::vector<TCodePage> pages = [] {
    std::vector<TCodePage> list;
    for (const char* name :
         {"CP866", "CP1251", "UTF-8", "CP1252", "CP850", "CP437", "CP1250", "CP852"}) {
      if (std::optional<TCodePage> page = TCodePage::Find(name)) list.push_back(*page);
    }
    return list;
  }();
  return pages;
}

bool HasHighBytes(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string Counted(const TPlausibility& p) {
  return std::to_string(p.Implausible) + " из " + std::to_string(p.Characters);
}

// Character fields: C, and V (a Visual FoxPro varchar) unless it holds a memo reference.
bool IsTextField(const TDbfFieldInfo& info) {
  return (info.Type == 'C' || info.Type == 'V') && !info.Memo;
}

// Printable ASCII of an outside text, for the log.
std::string Printable(std::string_view text, std::size_t width) {
  std::string s;
  for (char c : text.substr(0, width)) s += c >= ' ' && c < 0x7F ? c : '?';
  return s;
}

// The first n characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count++ == n) return text.substr(0, i) + "…";
  }
  return text;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

bool ParseCodePageChoice(std::string_view choice, std::optional<TCodePage>& page) {
  const std::string c = LowerAscii(Trim(choice));
  if (c == "auto") {
    page.reset();
    return true;
  }
  if (c == "dos") {
    page = TCodePage::Cp866();
    return true;
  }
  if (c == "win") {
    page = TCodePage::Cp1251();
    return true;
  }
  page = TCodePage::Find(choice);
  return page.has_value();
}

std::optional<TCodePage> CodePageOfLanguageDriver(std::uint8_t ldid) {
  const char* name = nullptr;
  switch (ldid) {
    case 0x01:
      name = "CP437";
      break;
    case 0x02:
      name = "CP850";
      break;
    case 0x03:
      name = "CP1252";
      break;
    case 0x26:
    case 0x65:
      name = "CP866";
      break;
    case 0x64:
      name = "CP852";
      break;
    case 0x6A:
      name = "CP737";
      break;
    case 0x6B:
      name = "CP857";
      break;
    case 0x7D:
      name = "CP1255";
      break;
    case 0x7E:
      name = "CP1256";
      break;
    case 0xC8:
      name = "CP1250";
      break;
    case 0xC9:
      name = "CP1251";
      break;
    case 0xCA:
      name = "CP1254";
      break;
    case 0xCB:
      name = "CP1253";
      break;
    default:
      return std::nullopt;  // 0x00 and 0x57 among them: no code page named
  }
  return TCodePage::Find(name);
}

std::string FindCpgFile(const std::string& tablePath) {
  namespace fs = std::filesystem;
  const fs::path table(tablePath);
  const fs::path dir = table.has_parent_path() ? table.parent_path() : fs::path(".");
  const std::string stem = table.stem().string();
  std::error_code ec;
  for (const char* ext : {".cpg", ".CPG", ".Cpg"}) {
    const fs::path candidate = dir / (stem + ext);
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
  }
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
        LowerAscii(name.substr(stem.size())) == ".cpg" && it->is_regular_file(ec)) {
      return it->path().string();
    }
  }
  return {};
}

TCodePageDecision DecideCodePage(const std::optional<TCodePageHint>& hint,
                                 const std::vector<std::string>& sample) {
  TCodePageDecision d;
  if (hint) {
    d.Page = hint->Page;
    d.Source = hint->Source;
    d.Origin = hint->Origin;
  } else {
    d.Origin = "по умолчанию";
  }
  std::size_t highBytes = 0;
  for (const std::string& v : sample) {
    for (char c : v) highBytes += static_cast<unsigned char>(c) >= 0x80;
  }
  const bool high = highBytes > 0;
  // Plain ASCII reads the same in every page; a page the text cannot be read in one byte at
  // a time (other than UTF-8) is not second-guessed.
  if (!high) {
    if (!hint) d.Origin = "по умолчанию: в тексте только символы ASCII";
    return d;
  }
  if (hint && !hint->Page.IsSingleByte() && !hint->Page.IsUtf8()) return d;

  struct TJudged {
    TCodePage Page;
    TPlausibility P;
  };
  std::vector<TJudged> judged;
  if (hint) judged.push_back({hint->Page, JudgeText(sample, hint->Page)});
  for (const TCodePage& page : Candidates()) {
    if (!hint || !(page == hint->Page)) judged.push_back({page, JudgeText(sample, page)});
  }
  // The best reading: the highest score, then the fewest misfits, then the earlier page.
  const TJudged* best = &judged.front();
  for (const TJudged& j : judged) {
    if (j.P.Score > best->P.Score + 1e-9 ||
        (j.P.Score > best->P.Score - 1e-9 && j.P.Implausible < best->P.Implausible)) {
      best = &j;
    }
  }

  if (!hint) {
    if (best->P.Implausible * 2 > best->P.Characters) {
      d.Origin = "по умолчанию: текст не позволяет выбрать кодировку";
      return d;
    }
    d.Page = best->Page;
    d.Source = TCodePageSource::Text;
    d.Origin = "по тексту: неправдоподобных символов " + Counted(best->P);
    return d;
  }

  // The hint stays unless it reads badly (a tenth of the characters or more do not fit a
  // text) and another page reads far better: a third of the misfits at most and a clearly
  // higher score. A few bytes are too little to overrule it.
  const TJudged& h = judged.front();
  const bool hintReadsBadly =
      highBytes >= kMinOverruleBytes && h.P.Implausible * 10 >= h.P.Characters;
  const bool otherReadsWell = !(best->Page == h.Page) && best->P.Letters > 0 &&
                              best->P.Implausible * 3 <= h.P.Implausible &&
                              best->P.Score - h.P.Score >= 4.0;
  if (hintReadsBadly && otherReadsWell) {
    d.Notes.push_back("Кодировка " + h.Page.Name() + " (" + hint->Origin +
                      ") не согласуется с текстом: неправдоподобных символов " + Counted(h.P) +
                      ", в " + best->Page.Name() + " " + Counted(best->P) +
                      "; текст читается как " + best->Page.Name());
    d.Page = best->Page;
    d.Source = TCodePageSource::Text;
    d.Origin = "по тексту, вопреки подсказке " + h.Page.Name();
  } else if (hintReadsBadly) {
    d.Notes.push_back("Текст плохо читается в " + h.Page.Name() + " (неправдоподобных символов " +
                      Counted(h.P) + "), но другие кодировки читают его не лучше");
  }
  return d;
}

std::vector<std::string> ReadTextSample() {
  std::vector<std::string> sample;
  std::size_t bytes = 0;
  const auto keep = [&](std::string_view value) {
    value = value.substr(0, value.find('\0'));
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (!HasHighBytes(value)) return;
    // A long memo says enough in its first part.
    value = value.substr(0, kSampleBytes / 4);
    bytes += value.size();
    sample.emplace_back(value);
  };
  std::vector<int> textFields;
  std::vector<int> memoFields;
  for (int i = 0; i < dbf_field_count(); ++i) {
    const TDbfFieldInfo& info = *dbf_field_info(i);
    keep(info.Name);
    if (IsTextField(info)) textFields.push_back(i);
    if (info.Memo && info.Type == 'M') memoFields.push_back(i);
  }
  if (!dbf_memo_problem().empty()) memoFields.clear();
  if ((textFields.empty() && memoFields.empty()) || dbf_goto(0) != 0) return sample;
  std::string memo;
  for (int r = 0; r < kSampleRecords && bytes < kSampleBytes; ++r) {
    for (int i : textFields) {
      if (!dbf_field_is_null(i)) keep(dbf_field(i));
    }
    for (int i : memoFields) {
      bool binary = false;
      if (!dbf_field_is_null(i) && dbf_memo(i, memo, binary) == 0 && !binary) keep(memo);
    }
    if (dbf_next() != 0) break;
  }
  return sample;
}

TCodePageDecision DetectCodePage(const std::string& path, const std::optional<TCodePage>& user) {
  if (user) {
    TCodePageDecision d;
    d.Page = *user;
    d.Source = TCodePageSource::User;
    d.Origin = "указана пользователем";
    return d;
  }
  std::optional<TCodePageHint> hint;
  std::vector<std::string> notes;
  if (const std::string cpg = FindCpgFile(path); !cpg.empty()) {
    std::ifstream in(cpg, std::ios::binary);
    std::string line;
    std::getline(in, line);
    const std::string text = Printable(Trim(line), 40);
    const std::string name = std::filesystem::path(cpg).filename().string();
    if (text.empty()) {
      // Some writers leave an empty .cpg when they were given no code page: no hint.
    } else if (std::optional<TCodePage> page = TCodePage::Find(text)) {
      hint = TCodePageHint{*page, TCodePageSource::CpgFile, "файл " + name + ": " + text};
    } else {
      notes.push_back("Файл " + name + ": кодировка \"" + text + "\" неизвестна и не учтена");
    }
  }
  if (!hint) {
    const std::uint8_t ldid = dbf_language_driver();
    if (std::optional<TCodePage> page = CodePageOfLanguageDriver(ldid)) {
      char origin[64];
      std::snprintf(origin, sizeof origin, "байт языка в заголовке: 0x%02X", ldid);
      hint = TCodePageHint{*page, TCodePageSource::LanguageDriver, origin};
    }
  }
  TCodePageDecision d = DecideCodePage(hint, ReadTextSample());
  d.Notes.insert(d.Notes.begin(), notes.begin(), notes.end());
  return d;
}

std::vector<std::string> CodePageMemoLines(const TCodePageDecision& decision) {
  std::vector<std::string> lines;
  lines.push_back("Кодировка файла: " + decision.Page.Name() + " (" + decision.Origin + ")");
  lines.insert(lines.end(), decision.Notes.begin(), decision.Notes.end());
  return lines;
}

std::vector<std::string> PreviewMemoLines(const TCodePage& page, int records) {
  std::vector<std::string> lines;
  std::vector<int> textFields;
  for (int i = 0; i < dbf_field_count(); ++i) {
    if (IsTextField(*dbf_field_info(i))) textFields.push_back(i);
  }
  if (textFields.empty() || records <= 0 || dbf_goto(0) != 0) return lines;
  lines.push_back("Первые записи (текстовые поля):");
  for (int r = 1; r <= records; ++r) {
    std::string line;
    for (int i : textFields) {
      if (!line.empty()) line += " | ";
      if (!dbf_field_is_null(i)) line += ConvertText(dbf_field(i), page);
    }
    lines.push_back("  " + std::to_string(r) + ": " + FirstCharacters(line, kPreviewWidth));
    if (r < records && dbf_next() != 0) break;
  }
  return lines;
}
