// The start menu's icons on the HUD (GmStartMenuIconProc of gmstartmenu.h):
// a button drawn from the shared icon sheet, lit while the mouse is over
// it, while it has the focus or while its owner highlights it, pressed
// while pushed; the player drags it to move it on the HUD. The sheet is
// loaded with the first icon and let go with the last. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

enum : uint32_t {
  GM_START_MENU_ICON_ART = 143781,  // 256 x 256, 24 x 24 images, four per group
  GM_START_MENU_ICON_GROUPS = 18,
  // Icon frame styles.
  GM_START_MENU_ICON_STYLE_NO_TOOLTIP = 0x800000,
  GM_START_MENU_ICON_STYLE_CURSOR = 0x1000000,  // a hand cursor while over it
  // Icon messages.
  GM_START_MENU_ICON_MSG_MAKE_MODEL = 81,  // param: GmStartMenuIconModelQuery *
  GM_START_MENU_ICON_MSG_HIGHLIGHT = 82,   // param: the highlight word
  // Icons to their parent, besides run, remove and drop.
  GM_START_MENU_ICON_NOTIFY_HOVER = 10,  // a: 1 entered, 0 left
  // Drags an icon starts and the answer of a target that moves it.
  GM_START_MENU_ICON_DRAG = 10,
  GM_START_MENU_ICON_DROP_REMOVE = 9,  // a target's answer that removes the icon
};

// The icon group of an item (images group x 4 to group x 4 + 3: normal,
// lit, pressed, pressed and lit); the item asserts below START_MENU_ITEMS.
uint32_t GmStartMenuIconGroup(uint32_t item);

struct GmStartMenuIconModelQuery {
  FramePoint size;
  FramePoint hotspot;
  HGrModel model;  // out: a new model the caller closes
};
// A model of the sheet's image of the given size, drawn with the hotspot
// at its origin; null while no icon holds the sheet.
HGrModel GmStartMenuIconMakeModel(uint32_t image, const FramePoint &size,
                                  const FramePoint &hotspot);
