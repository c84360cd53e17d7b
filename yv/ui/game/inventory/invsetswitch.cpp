// The weapon-set switch window: a box per weapon set, ticked while the set
// takes part in switching. The weapon bar reads the same flags.
#include "yv/ui/game/inventory/invsalvage.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Shows an intro text and a column of check boxes that mirror one preference flag per weapon set.
// Create reads the flags once to tick the boxes; after that a box's notification writes its flag
// straight back, so there is no apply step and no cached copy. The record holds nothing but the
// frame id that Create, Layout and the measuring code work from.
enum : uint32_t {
  STYLE_CHECK = 0x8000,
  TEXT_TITLE = 1161,
  TEXT_INTRO = 1162,
  TEXT_SET = 1163,
};
constexpr float WIDTH = 220, ROW = 24;

const char16_t *const CHECK_NAME[ITEM_PLAYER_EQUIP_SETS] = {u"CheckF1", u"CheckF2", u"CheckF3",
                                                           u"CheckF4"};

struct EquipSet {
  uint32_t m_frame = 0;
};

// Boxes count from 1, so box 1 maps to the first preference and box 3 to the one two after it.
uint32_t PrefOf(int32_t box) {
  return INV_EQUIP_SET_PREF_FIRST - 1 + (uint32_t)box;
}

void Create(EquipSet *e) {
  const uint32_t frame = e->m_frame;
  FrameSetTitle(frame, TextEncodeId(TEXT_TITLE));
  if (uint32_t text = FrameCreate(frame, 0, INV_EQUIP_SET_CHILD_TEXT, CtlTextProc, nullptr, u"Text"))
    CtlTextSetCodedText(text, TextEncodeId(TEXT_INTRO));
  for (int32_t box = 1; box <= (int32_t)ITEM_PLAYER_EQUIP_SETS; ++box) {
    const uint32_t check = FrameCreate(frame, STYLE_CHECK, INV_EQUIP_SET_CHILD_CHECK_FIRST + box - 1,
                                       UiCtlBtnProc, nullptr, CHECK_NAME[box - 1]);
    // A box that could not be made is left out, and Layout closes the gap because it looks
    // children up again.
    if (!check)
      continue;
    CtlBtnSetCodedText(check, TextEncodeIdArgs(TEXT_SET, TEXT_PARAM_NUM_FIRST, (uint32_t)box, 0u));
    if (InvSalvageSvc().prefGetFlag(PrefOf(box)))
      CtlBtnSetChecked(check, true);
  }
  FrameSetFormName(frame, u"Inventory-EquipSet");
  FrameAddClass(frame, CtlDefDlgProc, 0);
}

// The text on top, the boxes in a column below it.
void Layout(const EquipSet *e, const FrameLayoutRec *rec) {
  // Positions count up from the bottom edge, so y starts at the client height and is lowered
  // before each placement. With a line of 16 and a height of 120 the text lands at 96 and four
  // boxes at 72, 48, 24 and 0.
  const float line = FrameGetFontHeight(e->m_frame);
  float y = rec->clientHeight;
  if (uint32_t text = FrameGetChild(e->m_frame, INV_EQUIP_SET_CHILD_TEXT)) {
    y -= line * 1.5f;
    FrameSetRect(text, {0, y}, {rec->clientWidth, line * 1.5f});
  }
  for (int32_t box = 1; box <= (int32_t)ITEM_PLAYER_EQUIP_SETS; ++box)
    if (uint32_t check = FrameGetChild(e->m_frame, INV_EQUIP_SET_CHILD_CHECK_FIRST + box - 1)) {
      y -= ROW;
      FrameSetRect(check, {0, y}, {rec->clientWidth, ROW});
    }
}

}  // namespace

int32_t InvEquipSetProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      EquipSet *e = CtlRecordCreate<EquipSet>(hdr);
      // The base handling runs before the children are created.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (e) {
        e->m_frame = hdr->frameId;
        Create(e);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<EquipSet>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Messages without a record go to the default handling.
  EquipSet *e = hdr->param ? CtlRecordGet<EquipSet>(hdr) : nullptr;
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Turns the child code back into a box number. A missing record gives 0, which the range
      // test rejects together with codes of other children.
      const int32_t box = n ? n->childCode - INV_EQUIP_SET_CHILD_CHECK_FIRST + 1 : 0;
      if (box < 1 || box > (int32_t)ITEM_PLAYER_EQUIP_SETS)
        break;
      if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
        InvSalvageSvc().prefSetFlag(PrefOf(box), 1);
      else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
        InvSalvageSvc().prefSetFlag(PrefOf(box), 0);
      else
        break;
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(e, (const FrameLayoutRec *)param);
      return 1;
    // The height has to match what Layout uses: one and a half lines plus a row per set.
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {WIDTH, FrameGetFontHeight(e->m_frame) * 1.5f +
                                    ROW * (float)ITEM_PLAYER_EQUIP_SETS};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
