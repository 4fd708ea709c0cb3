// Process-wide formatting settings used by the date and number conversions: the date
// separator, the short date format, the time format and the decimal separator. They are set
// once at start-up, before any conversion runs, and are not guarded for concurrent change.
#pragma once

#include <string>

struct TFormatSettings {
  char DateSeparator = '.';
  // Tokens: d, dd (day), m, mm (month), yy, yyyy (year), "/" (the date separator); any other
  // character stands for itself.
  std::string ShortDateFormat = "dd.mm.yyyy";
  char TimeSeparator = ':';
  // Tokens: h, hh (hour), n, nn (minute), s, ss (second), ":" (the time separator).
  std::string LongTimeFormat = "hh:nn:ss";
  char DecimalSeparator = '.';
};

// The settings of the process.
TFormatSettings& FormatSettings();
