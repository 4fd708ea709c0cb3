// How plausibly a sample of a table's text reads in one code page. The bytes are decoded and
// every character outside ASCII is judged by its class and its neighbours: a letter of the
// language among letters of its own script scores by how often the language uses it; a box
// drawing character, a control character, an undefined byte, a symbol inside a word, a
// letter of another script inside a word, a capital after a small letter, a letter four
// times in a row, or a run of accented Latin letters counts as implausible. ASCII text reads the
// same in every candidate page and is not judged.
#pragma once

#include <string>
#include <vector>

#include "platform/CodePages.h"

struct TPlausibility {
  double Score = 0;     // sum over the judged characters; higher reads better
  int Characters = 0;   // characters outside ASCII
  int Implausible = 0;  // of them, those that do not fit a text
  int Letters = 0;      // of them, letters of the language or of its script

  // Implausible characters in percent of the judged ones.
  int ImplausiblePercent() const { return Characters == 0 ? 0 : Implausible * 100 / Characters; }
};

// Judges values (raw bytes as the file stores them, each value on its own) read in page.
TPlausibility JudgeText(const std::vector<std::string>& values, const TCodePage& page);
