// The start menu's HUD icons and the drag models made of their sheet.
#include "yv/ui/game/gmstartmenuicon.h"

#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldragmdl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmstartmenu_internal.h"

namespace {

enum : uint32_t {
  // 18 groups of four images.
  SHEET_IMAGES = 72,
  SHEET_SIZE = 256,
  ICON = GM_START_MENU_ICON_SIZE,
  DRAW_LAYER = 5,
  CURSOR_HAND_ART = 134684,
  CURSOR_ART = 8957,
  CURSOR_NO_DROP_IMAGE = 89820,
  CURSOR_DRAG_ART = 9075,
  MODEL_COLOR = 0x80808080,
  MODEL_TEX_OP = 7,
  MODEL_LAYER_FLAGS = 18,
  MODEL_MATERIAL_FLAGS = 992,
  MODEL_SORT = 9,
};
constexpr float DRAG_DISTANCE_SQUARED = 64;  // 8 pixels
// Half of the 24-unit cell, so the pointer holds a dragged icon at its middle.
constexpr float DRAG_HOTSPOT = 12;
// 21 / 24, the part of a cell that the picture fills.
constexpr float MODEL_TEXTURE_SCALE = 0.875f;

// Indexed by item number in the order of the start menu's item table. Items 13 and 14 share group
// 13, as they share one window preference.
const uint8_t ITEM_GROUPS[START_MENU_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13,
                                               5, 10};

// One sheet for the icons together: it is created when s_instanceCount leaves 0 and closed when
// the count returns there.
HFrameImageList s_icons = nullptr;
uint32_t s_instanceCount = 0;

// The record of one icon frame. dragging stops further mouse moves from starting a second drag,
// and item stays at START_MENU_ITEMS until Create has accepted a number, which makes Draw skip the
// icon.
struct Icon {
  FramePoint press = {0, 0};
  uint32_t dragging = 0;
  uint32_t frameId = 0;
  uint32_t highlight = 0;
  uint32_t imageBase = 0;
  uint32_t item = START_MENU_ITEMS;
};

void SetCursorArt(uint32_t frame, uint32_t fileId, int32_t x, int32_t y) {
  const int32_t hotspot[2] = {x, y};
  FrameSetCursorArt(frame, UiCtlArt(fileId).text, hotspot);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  // Without a record the icon is not counted; Destroy tests for the record too, so the count stays
  // balanced.
  Icon *icon = CtlRecordCreate<Icon>(hdr);
  if (!icon)
    return;
  icon->frameId = hdr->frameId;
  FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, 0);
  if (s_instanceCount++ == 0) {
    ASSERT_MSG(!s_icons, "!s_icons");
    s_icons = UiCtlCreateImageList(3, 1, 0, Coord2u(ICON, ICON), Coord2u(SHEET_SIZE, SHEET_SIZE),
                                   GM_START_MENU_ICON_ART, SHEET_IMAGES);
  }
  // The message parameter points at the creation word, and that word is the item number itself,
  // hence one dereference and then a cast.
  const uint32_t item = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
  ASSERT_MSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
  // A rejected icon keeps its record and its place in the count, so its Destroy still pairs with
  // this Create.
  if (item >= START_MENU_ITEMS)
    return;
  icon->item = item;
  // Each group has four images: item 3 is in group 9 and starts at image 36.
  icon->imageBase = GmStartMenuIconGroup(item) * 4;
  FrameContentInvalidate(hdr->frameId);
  if (!FrameTestStyles(hdr->frameId, GM_START_MENU_ICON_STYLE_NO_TOOLTIP))
    GmStartMenuSetTextTip(hdr->frameId, GmStartMenuItemGetLabel(item));
}

void Destroy(const FrameMsgHdr *hdr) {
  if (!hdr->param || !*hdr->param)
    return;
  if (--s_instanceCount == 0) {
    HandleCloseSafe(s_icons);
    // Create asserts a null handle before it loads the sheet again, so closing alone would not do.
    s_icons = nullptr;
  }
  CtlRecordDestroy<Icon>(hdr);
}

void Draw(const Icon *icon, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << DRAW_LAYER)) || !s_icons ||
      icon->item >= START_MENU_ITEMS)
    return;
  const uint32_t frame = icon->frameId;
  const bool lit = FrameIsMouseOver(frame) || FrameHasFocus(frame) || icon->highlight;
  const bool down = CtlBtnIsPushed(frame);
  // The image is the base plus 2 when pushed plus 1 when lit. For item 3, with base 36, pushed and
  // lit gives 39.
  const uint32_t image = icon->imageBase + (down ? 2 : 0) + (lit ? 1 : 0);
  // The sheet's pictures are 21 units wide in their 24-unit cells and
  // stand 3 units low.
  const float w = draw->clientSize[0], h = draw->clientSize[1];
  // The width is stretched by 24 / 21 so that the picture, not its empty cell margin, fills the
  // client area: 21 units of client width draw a 24-unit cell.
  const FrameRect rect = {0, -3, w * (float)ICON / 21, h};
  FrameContentAddImage(frame, rect, s_icons, image, DRAW_LAYER, nullptr);
}

// Called from the mouse move once the pointer has gone far enough. The drag frame shows the normal
// image of the icon's group, whatever state the button is in.
void BeginDrag(Icon *icon) {
  const FramePoint size = {(float)ICON, (float)ICON}, hotspot = {DRAG_HOTSPOT, DRAG_HOTSPOT};
  HGrModel model = GmStartMenuIconMakeModel(icon->imageBase, size, hotspot);
  if (!FrameGetDragFrame())
    FrameCreateDragFrame(0, CtlDragModelProc, &model, size, hotspot);
  // This function's handle is closed here whether or not a drag frame was made, since
  // GmStartMenuIconMakeModel hands over a new model.
  HandleCloseSafe(model);
  icon->dragging = 1;
  // The payload is the item number, which tells the receiver what was dropped without asking the
  // icon.
  FrameDragBegin(icon->frameId, 0, 0, GM_START_MENU_ICON_DRAG, &icon->item, sizeof icon->item);
}

void EndDrag(Icon *icon, const FrameDragMsg *drag) {
  // The cleanup comes before the test of drag, so a drag that ends without a message still loses
  // its frame and cursor.
  FrameDestroyDragFrame();
  FrameClearCursor(icon->frameId);
  icon->dragging = 0;
  if (!drag)
    return;
  if (drag->dropAccepted == (int32_t)GM_START_MENU_ICON_DRAG) {
    // The pointer is at the icon's middle, so the hotspot is taken off to get the icon's corner,
    // then the point moves from the icon's space to its parent's. A release at 500, 300 of the
    // parent gives 488, 288.
    FramePoint inParent = {0, 0};
    FrameConvertPoint(&inParent, icon->frameId,
                      {drag->x - DRAG_HOTSPOT, drag->y - DRAG_HOTSPOT},
                      FrameGetParent(icon->frameId));
    // drop lives on the stack, so the parent must read it during the notification.
    GmStartMenuDrop drop = {icon->item, inParent.x, inParent.y};
    FrameNotifyParent(icon->frameId, GM_START_MENU_ICON_NOTIFY_DROP, &drop, nullptr);
  } else if (drag->dropAccepted == (int32_t)GM_START_MENU_ICON_DROP_REMOVE) {
    FrameNotifyParent(icon->frameId, GM_START_MENU_ICON_NOTIFY_REMOVE, nullptr, nullptr);
  }
}

// The tooltip opens away from the nearest screen edges.
void PlaceTooltip(uint32_t frame) {
  FramePoint pos = {0, 0}, size = {0, 0}, room = {0, 0};
  FrameGetPlacement(frame, &pos, &size, &room, nullptr);
  // The icon's centre is compared with the middle of its room. A 24-unit icon at 100 in a room of
  // 400 has its centre at 112, which is left. A tie counts as left and as lower.
  const bool left = pos.x + size.x / 2 <= room.x / 2;
  const bool upper = pos.y + size.y / 2 > room.y / 2;
  const uint32_t side = left ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT;
  // The lower half pairs a top anchor with a bottom alignment; the swap mirrors this for the upper
  // half, while the side stays the same in both.
  uint32_t anchor = FRAME_TIP_TOP | side, align = FRAME_TIP_BOTTOM | side;
  if (upper)
    std::swap(anchor, align);
  FrameSetTooltipPlacement(frame, anchor, align, {0, 0});
}

}  // namespace

uint32_t GmStartMenuIconGroup(uint32_t item) {
  ASSERT_MSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
  return item < START_MENU_ITEMS ? ITEM_GROUPS[item] : 0;
}

HGrModel GmStartMenuIconMakeModel(uint32_t image, const FramePoint &size,
                                  const FramePoint &hotspot) {
  // The sheet lives as long as some icon does, so a model can be made just while an icon frame
  // exists.
  ASSERT_MSG(s_instanceCount && s_icons, "s_instanceCount > 0 && s_icons");
  if (!s_icons)
    return nullptr;
  FramePoint texDims = {0, 0}, texPos = {0, 0};
  HGrTexture texture = FrameImageListCreateImageTexture(s_icons, image, &texDims, &texPos);
  if (!texture)
    return nullptr;
  // Without this the quad would also show the empty margin of the cell: a 24-unit cell shrinks to
  // its 21-unit picture.
  texDims.x *= MODEL_TEXTURE_SCALE;
  texDims.y *= MODEL_TEXTURE_SCALE;
  const uint32_t op = MODEL_TEX_OP, flags = MODEL_LAYER_FLAGS;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                          MODEL_MATERIAL_FLAGS, MODEL_SORT);
  // Closed before the material is tested, so the texture handle is released on failure as well;
  // the material below is treated the same way.
  HandleCloseSafe(texture);
  const float rect[4] = {0, 0, size.x, size.y}, uvPos[2] = {texPos.x, texPos.y},
              uvSize[2] = {texDims.x, texDims.y};
  HGrModel model = material ? SkillImageCreateQuadModel(rect, material, uvPos, uvSize) : nullptr;
  HandleCloseSafe(material);
  if (!model)
    return nullptr;
  const uint32_t color = MODEL_COLOR;
  GrModelSetColor(model, &color);
  // Moves the hotspot to the origin: size 24 with hotspot 12 covers -12 to 12 on both axes.
  const float to[3] = {-hotspot.x, -hotspot.y, 0};
  // The push and the identity keep the caller's world transform out of the model, and the pop
  // gives it back.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, to);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  return model;
}

// Sits on top of the button control. Cases that break go on to FrameDefProc, so the button
// underneath still sees presses and moves, while cases that return 1 end here.
int32_t GmStartMenuIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
    case FRAME_MSG_GET_INSETS:
      return 1;  // the sheet's picture is the whole button
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = UiCtlBtnProc;
      *query->baseParam = nullptr;  // the item is no button text
      *query->style |= UI_BTN_STYLE_SKINNED;
      return 1;
    }
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      // An icon destroyed in mid-drag takes the drag frame with it. This has to come before
      // Destroy, which frees the record that knows of the drag.
      if (Icon *icon = CtlRecordGet<Icon>(hdr); icon && icon->dragging)
        FrameDestroyDragFrame();
      Destroy(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (const Icon *icon = CtlRecordGet<Icon>(hdr))
        Draw(icon, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN: {
      Icon *icon = CtlRecordGet<Icon>(hdr);
      const auto *mouse = (const FrameMouseMsg *)param;
      // Just button 0 sets the press point that the drag distance is measured from.
      if (icon && mouse && mouse->button == 0) {
        icon->press = {mouse->x, mouse->y};
        icon->dragging = 0;
      }
      break;
    }
    case FRAME_MSG_MOUSE_OVER: {
      const bool entered = param != nullptr;
      if (FrameTestStyles(frame, GM_START_MENU_ICON_STYLE_CURSOR)) {
        if (entered)
          SetCursorArt(frame, CURSOR_HAND_ART, 7, 14);
        else
          SetCursorArt(frame, CURSOR_ART, 0, 0);
      }
      FrameNotifyParent(frame, GM_START_MENU_ICON_NOTIFY_HOVER, (void *)(uintptr_t)entered,
                        nullptr);
      break;
    }
    case FRAME_MSG_DRAG_END:
      if (Icon *icon = CtlRecordGet<Icon>(hdr))
        EndDrag(icon, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DRAG_MOVE:
      // An answer of 0 means that no target takes the drop, so the no-drop image is put on the
      // plain cursor; the two known answers get the drag cursor.
      if (const auto *drag = (const FrameDragMsg *)param; drag && drag->dropAccepted == 0) {
        SetCursorArt(frame, CURSOR_ART, 0, 0);
        FrameSetCursorImage(frame, UiCtlArt(CURSOR_NO_DROP_IMAGE).text);
      } else if (drag && (drag->dropAccepted == (int32_t)GM_START_MENU_ICON_DROP_REMOVE ||
                          drag->dropAccepted == (int32_t)GM_START_MENU_ICON_DRAG)) {
        SetCursorArt(frame, CURSOR_DRAG_ART, 0, 0);
      }
      break;
    case FRAME_MSG_DRAG_OVER:
      // Icons accept icon drags themselves, so a release over another icon, or over the dragged
      // one, still counts as a move.
      if (auto *drag = (FrameDragMsg *)param;
          drag && drag->accept && drag->type == GM_START_MENU_ICON_DRAG)
        *drag->accept = (int32_t)GM_START_MENU_ICON_DRAG;
      return 1;
    case FRAME_MSG_MOUSE_MOVE: {
      Icon *icon = CtlRecordGet<Icon>(hdr);
      const auto *mouse = (const FrameMouseMsg *)param;
      if (!icon || !mouse || !(mouse->buttonState & 1) || icon->dragging)
        break;
      const float dx = mouse->x - icon->press.x, dy = mouse->y - icon->press.y;
      // Squares are compared to spare the root: 7 across gives 49 and stays a click, 8 gives 64
      // and starts the drag, as does 6 by 6 with 72.
      if (dx * dx + dy * dy >= DRAG_DISTANCE_SQUARED)
        BeginDrag(icon);
      break;
    }
    case FRAME_MSG_PLACED:
      // The side of the tooltip depends on where the icon sits, so it is chosen anew after each
      // placement.
      PlaceTooltip(frame);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {(float)ICON, (float)ICON};
      return 1;
    }
    case GM_START_MENU_ICON_MSG_MAKE_MODEL:
      if (auto *query = (GmStartMenuIconModelQuery *)param) {
        const Icon *icon = CtlRecordGet<Icon>(hdr);
        // An icon without a record answers with a null model, so the sender must test the result.
        query->model = icon ? GmStartMenuIconMakeModel(icon->imageBase, query->size,
                                                       query->hotspot)
                            : nullptr;
      }
      return 1;
    case GM_START_MENU_ICON_MSG_HIGHLIGHT:
      if (Icon *icon = CtlRecordGet<Icon>(hdr)) {
        icon->highlight = (uint32_t)(uintptr_t)param;
        // The highlight is not part of the button's own state, so the redraw is asked for here.
        FrameContentInvalidate(frame);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
