// Helpers the guild and account-name pages share.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/game/vendor/vnguild.h"

// Words of a service record past its head (0 for a plain record): word 4
// is values[0].
uint32_t VnGuildRecordWord(const VendorServiceRecord *r, uint32_t word);
// The record handed to a page's create, or null.
const VendorServiceRecord *VnGuildCreateRecord(void *param);

// A text child with a coded text, transparent to the mouse when asked.
uint32_t VnGuildText(uint32_t parent, uint32_t style, int32_t code, const char16_t *coded);
// A skinned button with a text id.
uint32_t VnGuildButton(uint32_t parent, int32_t code, uint32_t textId, const char16_t *name = nullptr);
// A scroll view holding a selectable frame list; returns the list.
uint32_t VnGuildListView(uint32_t parent, int32_t code, const char16_t *name = nullptr);
uint32_t VnGuildList(uint32_t view);
// Replaces child `code` by an error box with a coded text.
void VnGuildError(uint32_t parent, int32_t code, const char16_t *coded);
// A result message's words when it is of `kind`, else null.
const uint32_t *VnGuildResultOf(uint32_t kind, void *param);

// Page layout in a margins rectangle: texts stacked at the top, a gap of
// one line after each; two buttons in the bottom row measured against
// `buttonWidth` (left, right); the rest for the filler.
struct VnGuildLayout {
  VnGuildLayout(uint32_t frame, const FrameLayoutRec *rec);
  void Top(uint32_t child, float gapLines = 1.0f);
  void Buttons(uint32_t left, uint32_t right, float buttonWidth);
  void Fill(uint32_t child);
  float Height() const;
  uint32_t m_frame;
  float m_font;
  FrameRect m_rect;
};

// Plain copy of a UTF-16 name into a buffer of `chars` (terminator
// included); false, leaving it empty, when the name does not fit.
bool VnGuildCopyName(char16_t *dest, const char16_t *name, uint32_t chars);
