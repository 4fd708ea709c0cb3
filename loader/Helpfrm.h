// THelpF: the help window, the workflow in four steps.
#pragma once

#include "loader/TextForm.h"

class THelpF : public TTextForm {
 public:
  THelpF();
};
