// The code page of a table's text. It comes, in this order, from the operator's choice
// (which always wins), a ".cpg" file beside the table (any letter case of the extension), the
// language driver byte of the header (offset 29), or the text itself. A hint from the .cpg
// file or the header is then checked against a sample of the text (field names, character
// fields and memo texts of the first records): when the text reads far more plausibly in another
// code page, that one is used and the log says so. Plain-ASCII text and text that reads
// well in the hint keep the hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePages.h"

// The operator's choice: "auto" leaves it to the file; "dos" is CP866, "win"
// CP1251, anything else a code page name. False when the name names no known code page.
bool ParseCodePageChoice(std::string_view choice, std::optional<TCodePage>& page);

// The code page a language driver byte stands for; nothing for 0x00, 0x57 and bytes
// that name no code page.
std::optional<TCodePage> CodePageOfLanguageDriver(std::uint8_t ldid);

// The ".cpg" file beside a table: same directory, the table's file name without its
// extension, extension "cpg" in any letter case. Empty when there is none.
std::string FindCpgFile(const std::string& tablePath);

enum class TCodePageSource {
  User,            // the operator named it
  CpgFile,         // the .cpg file beside the table
  LanguageDriver,  // header byte 29
  Text,            // the text read plausibly in it
  Default,         // nothing decided: CP866, the DOS code page
};

struct TCodePageHint {
  TCodePage Page;
  TCodePageSource Source;
  std::string Origin;  // where it came from, for the log
};

struct TCodePageDecision {
  TCodePage Page = TCodePage::Cp866();
  TCodePageSource Source = TCodePageSource::Default;
  std::string Origin;  // where Page came from, for the log
  // The hint the text overruled, and why; or remarks on hints that were not usable.
  std::vector<std::string> Notes;
};

// The sample's limits: records read and bytes of text kept.
inline constexpr int kSampleRecords = 1000;
inline constexpr std::size_t kSampleBytes = 16 * 1024;

// Decides from a hint (when there is one) and a sample of raw text values.
TCodePageDecision DecideCodePage(const std::optional<TCodePageHint>& hint,
                                 const std::vector<std::string>& sample);

// The field names, the character fields and the memo texts of the first records of the table
// open in the reader, as the file stores them; only values with bytes outside ASCII are kept.
std::vector<std::string> ReadTextSample();

// The whole rule for the table open in the reader, stored at path: the operator's choice,
// else the .cpg file, else the header byte, checked against the text; else the text.
TCodePageDecision DetectCodePage(const std::string& path, const std::optional<TCodePage>& user);

// The log lines of a decision: "Кодировка файла: CP1251 (...)" and its notes.
std::vector<std::string> CodePageMemoLines(const TCodePageDecision& decision);

// A preview of the first records' character fields in page, for the log: a heading, then one
// line per record.
std::vector<std::string> PreviewMemoLines(const TCodePage& page, int records = 3);
