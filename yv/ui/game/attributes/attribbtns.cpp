// The lower and raise buttons of an attribute row: one class in two
// variants, each a plain button drawn from the shared 32 x 32 images.
#include "yv/ui/game/attributes/attributes.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/ui/game/gmcharstat.h"

namespace {

enum : uint32_t {
  BUTTON_STYLE = 0x20080,
  // The group numbers also choose the images: AttribButtonImage multiplies them by 4, so lower
  // uses images 0 to 3 and raise 4 to 7. Renumbering them would mix up the pictures.
  GROUP_LOWER = 0,
  GROUP_RAISE = 1,
  // The 128 x 64 art holds four 32 x 32 images across and two down.
  IMAGES = 8,
  MISSION_FLAG_NO_RAISE = 0x40000,
  MAP_OUTPOST = 0,
  TEXT_ALIGN = 5,
  TEXT_FLAG = 0x40,
  COLOR_DISABLED = 0xFFA0A0A0,
  COLOR_HOVER = 0xFFFFF5DF,
};
constexpr float SIDE = 32;

// Shared by the buttons of both variants; DrawProc fills it when its class is set up and closes it
// when the class shuts down.
HFrameImageList s_images;

struct AttribButton {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  uint32_t attrib = 0;
  uint32_t group = 0;
};

bool InOutpost() {
  return AttribSvc().mapKind() == MAP_OUTPOST || AttribSvc().maplessEntry();
}

// Works out visibility, enabled state and cost afresh from the current attribute, keeping nothing
// from the last call, so it can be run after any notice.
void Refresh(AttribButton *b) {
  const uint32_t button = FrameGetChild(b->m_frameId, ATTRIB_BTN_CHILD_BUTTON);
  const CharCliAttrib *a = AttribSvc().attrib(b->agent, b->attrib);
  if (!button)
    return;
  const bool lower = b->group == GROUP_LOWER;
  // An unknown attribute hides the button. So does a base value of 0 for lowering, and a next cost
  // of -1, meaning no further step, for raising.
  const bool shown = a && (lower ? a->baseValue != 0 : a->nextCost != -1);
  FrameShow(button, shown);
  // Leaving here also protects the lines below, which read the attribute and treat the next cost
  // as unsigned, where -1 would be a huge number.
  if (!shown)
    return;
  bool enabled;
  if (lower) {
    enabled = InOutpost();
  } else {
    // The mission flag has no effect on a map of kind 0. Elsewhere it blocks raising however many
    // points there are.
    const bool locked = (AttribSvc().missionFlags() & MISSION_FLAG_NO_RAISE) && AttribSvc().mapKind() != MAP_OUTPOST;
    // The points must cover the whole next step: with a next cost of 6, 5 points disable the
    // button and 6 enable it.
    enabled = !locked && (uint32_t)AttribSvc().pointsAvail(b->agent) >= (uint32_t)a->nextCost;
  }
  FrameEnable(button, enabled);
  // Lowering shows the cost of the present step, raising that of the next one.
  const uint32_t cost = (uint32_t)(lower ? a->cost : a->nextCost);
  CtlBtnSetCodedText(button, TextEncodeIdArgs(ATTRIB_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, cost, 0u));
}

// Agent and attribute do not change after creation, so the tooltip is set once and Refresh leaves
// it alone.
void SetTip(AttribButton *b) {
  const GmTipCharAttribCreate tip = {b->agent, b->attrib};
  const bool lower = b->group == GROUP_LOWER;
  FrameSetTooltip(b->m_frameId, lower ? GM_TIP_ATTRIB_STYLE_LOWER : GM_TIP_ATTRIB_STYLE_RAISE,
                  GmTipCharAttribProc, (void *)&tip, sizeof(tip));
  FrameSetTooltipPlacement(b->m_frameId, 10, 5, lower ? FramePoint{-13, 0} : FramePoint{-46, 0});
}

// Drawn over the plain button: its image and its cost inside the image.
int32_t DrawProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ATTRIB_BTN_ART, path);
      s_images = FrameImageListCreateFromArt(17, 7, 0, Coord2u(32, 32), Coord2u(128, 64), path, IMAGES);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_images);
      s_images = nullptr;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // Requests of another kind go on to the default handling.
      if (!request || request->kind != 0)
        break;
      // Keyboard focus looks the same as the mouse being over the button. The group comes from the
      // user data that ButtonProc stored on this frame.
      const uint32_t image = AttribButtonImage(FrameGetUserData(frame), FrameIsEffectivelyEnabled(frame),
                                               CtlBtnIsPushed(frame),
                                               FrameIsMouseOver(frame) || FrameHasFocus(frame));
      const FrameRect &r = request->rect;
      // The image keeps its size and is centred: in a rectangle from 0 to 40 it runs from 4 to 36.
      const float x = (r.x0 + r.x1 - SIDE) / 2, y = (r.y0 + r.y1 - SIDE) / 2;
      if (s_images)
        FrameContentAddImage(frame, {x, y, x + SIDE, y + SIDE}, s_images, image, request->layer,
                             request->model);
      return 1;
    }
    case CTL_BTN_MSG_DRAW_LABEL: {
      const auto *text = (const FrameTextParams *)param;
      if (!text)
        return 1;
      const bool enabled = FrameIsEffectivelyEnabled(frame);
      const bool raise = FrameGetUserData(frame) == GROUP_RAISE;
      const bool hover = FrameIsMouseOver(frame) || FrameHasFocus(frame);
      // The sideways shift follows the mouse alone, while the hover colour also answers to focus.
      float dx = FrameIsMouseOver(frame) ? -1.0f : 0.0f;
      // The label moves with the state. An enabled raise button pushed under the mouse gets dx -1
      // and dy -3; a disabled lower button away from the mouse gets -1 and -1.
      float dy = !raise ? -1.0f : CtlBtnIsPushed(frame) ? -3.0f : -2.0f;
      if (!enabled) {
        dx -= 1;
        if (raise)
          dy -= 1;
      }
      // y grows upwards here: a shift down is a smaller y.
      FramePoint size = {};
      FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
      const float x = (size.x - SIDE) / 2 + dx, y = (size.y - SIDE) / 2 + dy;
      // Disabled wins over hover, as it does in the choice of image.
      const uint32_t color = !enabled ? (uint32_t)COLOR_DISABLED : hover ? (uint32_t)COLOR_HOVER : (uint32_t)ATTRIB_COLOR_PLAIN;
      FrameContentAddText(frame, text->text, text->length, {x, y, x + SIDE, y + SIDE}, text->a | TEXT_ALIGN,
                          -1, text->b | TEXT_FLAG, color, (FrameTextLayoutParams *)(uintptr_t)text->d,
                          (TArray<HGrModel> *)(uintptr_t)text->e, FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE, SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ButtonProc(uint32_t group, const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // The parameter points to a pointer to the row's record, hence the double step. Without a
      // record the frame exists but has no AttribButton, and its later messages get the default
      // handling.
      const auto *c = param ? *(const AttribRowCreate *const *)param : nullptr;
      ASSERT_MSG(c, "msg.createParam");
      AttribButton *b = c ? CtlRecordCreate<AttribButton>(hdr) : nullptr;
      if (!b)
        return result;
      b->m_frameId = hdr->frameId;
      b->agent = c->agent;
      b->attrib = c->attrib;
      b->group = group;
      if (uint32_t button = FrameCreate(hdr->frameId, BUTTON_STYLE, ATTRIB_BTN_CHILD_BUTTON, CtlBtnProc,
                                        nullptr, nullptr)) {
        // DrawProc reads the group from the button's user data, so it is stored before that class
        // is added.
        FrameSetUserData(button, group);
        FrameAddClass(button, DrawProc, 0);
      }
      // Both calls read the fields filled in above, and Refresh also needs the child button to
      // exist.
      Refresh(b);
      SetTip(b);
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ATTRIB_POINTS_AVAIL);
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ATTRIB_CHANGED);
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AttribButton>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  AttribButton *b = CtlRecordGet<AttribButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // A click just passes the change to the service. The button's look is updated when one of
      // the notices below arrives.
      if (n && n->childCode == ATTRIB_BTN_CHILD_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        if (b->group == GROUP_LOWER)
          AttribSvc().decrease(b->agent, b->attrib);
        else
          AttribSvc().increase(b->agent, b->attrib);
        return 1;
      }
      break;
    }
    case UI_MSG_CHAR_ATTRIB_POINTS_AVAIL:
      // The agent's points bear on every attribute, so this notice is matched by agent alone; the
      // change notice below must also name this button's attribute.
      if (param && ((const CharCliAttribNotice *)param)->agent == b->agent)
        Refresh(b);
      break;
    case UI_MSG_CHAR_ATTRIB_CHANGED: {
      const auto *n = (const CharCliAttribChangeNotice *)param;
      if (n && n->attrib && n->agent == b->agent && n->attrib->id == b->attrib)
        Refresh(b);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t button = FrameGetChild(b->m_frameId, ATTRIB_BTN_CHILD_BUTTON))
          FrameSetRect(button, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE, SIDE};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

uint32_t AttribButtonImage(uint32_t group, bool enabled, bool pushed, bool hover) {
  // The order of the tests is the priority: disabled, then pushed, then hover. A pushed, enabled
  // raise button gives 1 x 4 + 2 = 6, and disabling it gives 7 even while pushed.
  const uint32_t state = !enabled ? 3 : pushed ? 2 : hover ? 1 : 0;
  return group * 4 + state;
}

int32_t AttribLowerButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ButtonProc(GROUP_LOWER, hdr, param, extra);
}

int32_t AttribRaiseButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return ButtonProc(GROUP_RAISE, hdr, param, extra);
}
