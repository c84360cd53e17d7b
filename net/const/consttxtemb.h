// The embedded text table: short texts the program needs before its
// localized text is loaded (download windows, installer strings, crash
// dialog, alert windows). English only for now; every language reads the
// English entry.
#pragma once

#include <cstdint>

enum : uint32_t {
  TEXTEMBS = 72,
  TEXTEMB_PRODUCT_NAME = 52,
  TEXTEMB_YES = 53,
  TEXTEMB_NO = 54,
  TEXTEMB_OK = 55,
  TEXTEMB_INSTALL_FIRST = 27,  // 27 to 41: the installer's 15 strings
};

// Narrow (UTF-8), terminated. A number of TEXTEMBS or more is an assertion
// failure.
const char *ConstTxtEmbGet(uint32_t textEmb);
