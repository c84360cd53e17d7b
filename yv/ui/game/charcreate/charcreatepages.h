// The pages of the character-creation wizard. The root window creates each
// as its child (codes CHAR_CREATE_CHILD_* of charcreatewin.h) with the
// wizard's CCharCreateContext as the creation argument, shows it in its
// states and hides it otherwise; pages are never destroyed while hidden.
// A card page notifies its parent with 6 on a double-click, which advances
// the wizard. The name page answers message 70 as the name-entry control
// does (param: (uintptr_t) buffer chars; extra: char16_t *buffer). Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Chapter, profession, sex and name pages.
int32_t CrChapterProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CrProfessionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CrSexProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CrNameProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The appearance group with its four pickers.
int32_t CrAppearanceProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The preview doll (with its download indicator).
int32_t CrAppearanceDollProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The body page: height slider and equipment dyes.
int32_t CrBodyScaleProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CrItemColorProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  CR_NAME_MSG_GET = 70,  // param: (uintptr_t) buffer chars; extra: char16_t *
  CR_NAME_CHARS = 20,
};
