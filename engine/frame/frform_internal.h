// The form tables behind frform.h, for the placement layer's tests and the
// form file's fuzz target.
#pragma once

#include <cstdint>

#include "engine/frame/frform.h"

// One form; s_forms is sorted by hash as an unsigned number.
struct FormRecord {
  uint32_t hash;  // StrHashI of the name
  uint16_t defWidth;
  uint16_t defHeight;
  uint32_t firstCtlSpec;  // into s_ctlSpecs
  uint32_t ctlSpecCount;
};

// One control; each form's controls are one run in file order.
struct FormCtlSpec {
  uint32_t key;       // StrHashI of the name, or the child code in memory
  uint32_t formHash;
  uint32_t anchorFlags;  // FORM_ANCHOR_*
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
  uint16_t minWidth;
  uint16_t minHeight;
};

// The queries of frform.h by a binding's two values.
void FormDefSize(uint32_t formHash, uint32_t out[2]);
void FormControlMinSize(int32_t ctlSpec, uint32_t out[2]);
void FormControlSize(int32_t ctlSpec, const uint32_t parentSize[2], uint32_t out[2]);
void FormControlPosition(int32_t ctlSpec, const int32_t offset[2], const uint32_t parentSize[2],
                         const uint32_t ownSize[2], int32_t out[2]);

const FormRecord *FormFind(uint32_t hash);
uint32_t FormCtlSpecCount();
const FormCtlSpec &FormGetCtlSpec(uint32_t index);
// The index of a form's control by name, or FORM_CONTROL_NONE.
int32_t FormFindControl(const char16_t *formName, const char16_t *controlName);
// Registers a form given in memory without binding it.
void FormRegister(const char16_t *formName, int32_t defWidth, int32_t defHeight, uint32_t count,
                  const FrameFormControl *controls);
// Forgets every form. Forms otherwise live for the run; the fuzz target
// starts each input afresh.
void FormClearAll();
