// Shared by the game view's input units: the mouse and selection, the
// command keys, and drag and drop with the children's confirmations.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"

enum : uint32_t {
  GM_AGENT_TYPE_CHARACTER = 219,
  GM_AGENT_TYPE_ITEM = 512,
  GM_AGENT_TYPE_GADGET = 1024,
  GM_CHAR_FLAG_DEAD = 0x10,
  GM_MAP_OUTPOST = 0,
  GM_MAP_GAME = 1,
  // The command the call-target key is bound to.
  GM_KEY_CALL_TARGET = 148,
};

void GmViewKeyDown(uint32_t view, const FrameKeyRec *key);
void GmViewKeyUp(uint32_t view, const FrameKeyRec *key);
void GmViewDragQuery(uint32_t view, FrameDragMsg *drag);
void GmViewDrop(uint32_t view, const FrameDragMsg *drag);
// true when the notification was one of input's.
bool GmViewInputNotify(uint32_t view, const FrameNotifyRec *notify);
// Drops an item on the world: a stack asks how many, a single item may ask
// whether a trade is meant.
void GmViewDropItem(uint32_t view, uint32_t item);
// A yes/no question about an item as child code of the view (an older one
// goes): the text carries the item's coded name; 0 when it could not be made.
uint32_t GmViewAskAboutItem(uint32_t view, int32_t code, uint32_t style, uint32_t text,
                            const char16_t *codedName);
// A point of the view as -1..1 across it, y up; false when it is not finite.
bool GmViewToDevice(uint32_t view, float x, float y, float out[2]);
// The ray from the camera through the hover point, in world space.
bool GmViewCursorRay(uint32_t view, float origin[3], float direction[3]);
