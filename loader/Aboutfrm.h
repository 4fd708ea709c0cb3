// TAboutF: the about window, what the program loads and its limits.
#pragma once

#include "loader/TextForm.h"

class TAboutF : public TTextForm {
 public:
  TAboutF();
};
