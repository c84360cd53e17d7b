// The guild tabard renderer: a guild's cape drawn as a picture in any
// window. One shared, reference-counted entry per distinct cape
// description holds the material (built at the first draw) under a small
// tabard id; the tabard window shows it centred at the cape's 1:2 aspect
// and can follow the own guild's cape.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"

typedef HHandle HGrMaterial;

enum : uint32_t {
  UI_TABARD_CAPE_WORDS = 7,
  UI_TABARD_NO_CAPE = 0x1,      // description flag: no cape record given
  UI_TABARD_FULL_SIZE = 0x2,    // without it the texture is made at half size
  UI_TABARD_OVERLAY = 0x4,      // with the overlay texture
  UI_TABARD_STYLE_OWN_GUILD = 0x1000,
  UI_TABARD_STYLE_FULL_SIZE = 0x2000,
  UI_TABARD_STYLE_OVERLAY = 0x4000,
  UI_TABARD_MSG_SET_CAPE = 70,  // param: UiTabardRequest
  UI_TABARD_MSG_GET_ID = 71,    // param: uint32_t receiving the tabard id
  UI_TABARD_OVERLAY_FILE = 107270,
};

// Compared and hashed as its nine words.
struct UiTabardDesc {
  uint32_t variant;  // handed to the cape drawing; 0 for the own guild
  uint32_t flags;    // UI_TABARD_NO_CAPE, _FULL_SIZE, _OVERLAY
  uint32_t cape[UI_TABARD_CAPE_WORDS];
};

// The request of UI_TABARD_MSG_SET_CAPE and the create argument.
struct UiTabardRequest {
  uint32_t variant;
  const uint32_t *cape;  // the guild client's seven cape words, or null
};

struct UiTabardEntry;

// Finds or makes the entry of the description; one more reference.
uint32_t UiTabardAcquire(const UiTabardDesc &desc);
void UiTabardRelease(uint32_t tabardId);
// Null for id 0; any other id must be live.
const UiTabardEntry *UiTabardGet(uint32_t tabardId);
const UiTabardDesc &UiTabardGetDesc(uint32_t tabardId);
uint32_t UiTabardGetRefCount(uint32_t tabardId);
// The entry's material, null until the first draw (no new reference).
HGrMaterial UiTabardPeekMaterial(uint32_t tabardId);
// Number of live entries.
uint32_t UiTabardCount();

// The window's tabard id (0 for none).
uint32_t UiTabardGetId(uint32_t frame);
// A new reference to the window's material, built on first use.
HGrMaterial UiTabardGetMaterial(uint32_t frame);

// Where the cape is drawn in a w x h window: centred at its 1:2 aspect.
FrameRect UiTabardCalcQuad(float w, float h);
// The window's measure in the space available: 64 x 128 at most.
FramePoint UiTabardCalcMeasure(float availWidth, float availHeight);

int32_t UiTabardProc(const FrameMsgHdr *hdr, void *param, void *extra);
