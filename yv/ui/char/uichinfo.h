// The character info panel: the selected character's name, place, kind,
// campaign, level and professions read from its summary, and queries on
// them. Created with the character's name as create argument; control
// message 75 shows another name. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CHAR_INFO_MSG_GET_CHAPTER = 70,        // extra: out s32, -1 when invalid
  CHAR_INFO_MSG_GET_IS_PVP = 71,         // extra: out u32
  CHAR_INFO_MSG_GET_PROF_PRIMARY = 72,   // extra: out u32, 11 when invalid
  CHAR_INFO_MSG_GET_PROF_SECONDARY = 73,  // extra: out u32, 11 when invalid
  CHAR_INFO_MSG_GET_VALID = 74,          // extra: out u32
  CHAR_INFO_MSG_UPDATE = 75,             // param: the name

  CHAR_INFO_NO_PROFESSION = 11,
};

// The panel's class; create argument: the character's name.
int32_t CharInfoProc(const FrameMsgHdr *hdr, void *param, void *extra);
