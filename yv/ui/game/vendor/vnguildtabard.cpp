// The tabard designer: a guild leader designs the guild's cape on the own
// character, with colour, emblem and pattern pickers, a random design and
// a close-up, and buys it for the fee. Without a guild the page only says
// what it is for.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/composite/cpstex.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Lets the player edit a cape design and buy it. Page::tabard is the working design: the pickers
// write into it, Dress shows it on the doll and UpdateAccept decides whether it can be bought. The
// page has an empty and a full mode, chosen by whether there is a guild, and Rebuild switches
// between them when guild messages arrive. Accept sets a pending flag before sending the request,
// and OnResult clears it, then closes the page on success or opens an error box on failure.
enum : uint32_t {
  TEXT_HELP = 1027,
  TEXT_EMPTY = 1037,
  TEXT_ACCEPT = 35,
  TEXT_RANDOM = 34,
  TEXT_CANCEL = 967,
  STYLE_HELP_TEXT = 8,
  VIEW_NORMAL = 1,
  VIEW_CLOSE_UP = 6,
  FLAG_PENDING = 1,
  // Holds only until a build function has run, at creation or inside Rebuild.
  MODE_NONE = 0,
  MODE_EMPTY = 1,
  MODE_FULL = 2,
};
// What the full mode listens to. BuildFull registers the list and Rebuild unregisters it, so both
// have to use the same array. The empty mode listens to UI_MSG_GUILD_OWN instead.
const uint32_t FULL_MESSAGES[] = {UI_MSG_CHAR_VENDOR_OPEN, UI_MSG_CHAR_VENDOR_CLOSE, UI_MSG_ITEM_GOLD,
                                  UI_MSG_GUILD_RANK, UI_MSG_GUILD_CLEARED};

struct Page {
  uint32_t flags = 0;
  uint32_t m_frameId = 0;
  uint32_t cost = 0;
  uint32_t mode = MODE_NONE;
  // The design as edited, which can differ from the guild's cape until it is bought.
  TabardRecord tabard = {};
  // True when the next click on the zoom button goes to the close-up, so it describes the coming
  // view and not the current one.
  bool zoom = true;
  // Counts the error boxes opened so far, to give each a child code from 16 to 79. The 65th wraps
  // round to 16.
  uint32_t errors = 0;
};
// The 64 codes from here on belong to error boxes, so the page's own children must stay outside
// that range.
constexpr int32_t ERROR_FIRST = 16;

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The guild's cape made safe, or false when it has none.
bool GuildCape(TabardRecord *out) {
  const uint32_t guild = VnGuildSvc().guildId();
  const uint32_t *words = guild ? VnGuildSvc().guildCape(guild) : nullptr;
  if (!words)
    return false;
  TabardRecord raw;
  memcpy(&raw, words, sizeof raw);
  *out = VnTabardClamp(raw);
  // The output is written only on this path; after false the caller must not read it.
  return true;
}

// Passes the working design to the doll. The converted tabard is a local, so its address is valid
// only during the send.
void Dress(Page *p) {
  const uint32_t doll = Child(p, VN_TABARD_CHILD_DOLL);
  if (!doll)
    return;
  uint32_t words[7];
  memcpy(words, &p->tabard, sizeof words);
  const CompositeTabard tabard = CompositeTabardFromCape(words);
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAPE, (void *)&tabard, nullptr);
}

void UpdateAccept(Page *p) {
  const uint32_t accept = Child(p, VN_TABARD_CHILD_ACCEPT);
  if (!accept)
    return;
  // The design is compared word for word with the guild's cape as the
  // server gave it.
  const uint32_t guild = VnGuildSvc().guildId();
  const uint32_t *cape = guild ? VnGuildSvc().guildCape(guild) : nullptr;
  // The working design starts from the clamped cape but is compared with the raw one. If clamping
  // changed a value, the two differ before the player edits anything.
  const bool differs = !cape || memcmp(cape, &p->tabard, sizeof p->tabard) != 0;
  // All five conditions must hold: no request pending, a guild, enough gold for the fee, leader
  // rank and a changed design. With a fee of 10000, exactly 10000 gold is enough.
  FrameEnable(accept, !(p->flags & FLAG_PENDING) && VnGuildSvc().guildId() != 0 &&
                          (uint64_t)VnSvc().gold() >= (uint64_t)p->cost &&
                          VnGuildSvc().rank() >= VN_GUILD_RANK_LEADER && differs);
}

// Each picker writes its part into the same record, so together they replace the design piece by
// piece.
void ReadPickers(Page *p) {
  for (int32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
    if (uint32_t picker = Child(p, code))
      FrameSendMessage(picker, VN_PICKER_MSG_WRITE, nullptr, &p->tabard);
}

// The pickers hold the random choice, so it has to be read back from them before the doll and the
// Accept button can follow it.
void Randomize(Page *p) {
  for (int32_t code : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
    VnSend(Child(p, code), VN_PICKER_MSG_RANDOMIZE, 0);
  ReadPickers(p);
  Dress(p);
  UpdateAccept(p);
}

void BuildEmpty(Page *p) {
  const uint32_t frame = p->m_frameId;
  p->mode = MODE_EMPTY;
  VnGuildText(frame, 0, VN_TABARD_CHILD_HELP, TextEncodeId(TEXT_EMPTY));
  VnGuildButton(frame, VN_TABARD_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  FrameRegisterMessage(frame, UI_MSG_GUILD_OWN);
  FrameSetFormName(frame, u"VnGuildTabard-Empty");
}

// Builds the designer, starting from the guild's cape if it has one and from a random design if
// not.
void BuildFull(Page *p) {
  const uint32_t frame = p->m_frameId;
  p->mode = MODE_FULL;
  for (uint32_t msg : FULL_MESSAGES)
    FrameRegisterMessage(frame, msg);
  TabardRecord cape;
  const bool hasCape = GuildCape(&cape);
  // The pickers get the clamped cape, or null when there is none. It points to a local, so it is
  // valid only until this function returns.
  const TabardRecord *arg = hasCape ? &cape : nullptr;
  if (uint32_t help = VnGuildText(frame, 0, VN_TABARD_CHILD_HELP, TextEncodeId(TEXT_HELP)))
    FrameSetTextStyle(help, STYLE_HELP_TEXT);
  if (uint32_t doll = FrameCreate(frame, 0, VN_TABARD_CHILD_DOLL, VnGuildSvc().agentDollProc, nullptr, u"Doll")) {
    FrameSetZOrder(doll, -1);
    VnSend(doll, AGENT_DOLL_MSG_SET_AGENT, VnGuildSvc().controlledAgent());
    const GmDollCamera view = {VIEW_NORMAL, 0};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, (void *)&view, nullptr);
  }
  if (uint32_t zoom = FrameCreate(frame, 0, VN_TABARD_CHILD_ZOOM, UiCtlBtnProc, nullptr, u"BtnZoom"))
    FrameAddClass(zoom, VnTabardArrowButtonProc, VN_ARROW_ZOOM);
  FrameCreate(frame, 0, VN_TABARD_CHILD_COLOR, VnTabardColorProc, (void *)arg, u"ColorPicker");
  FrameCreate(frame, 0, VN_TABARD_CHILD_PATTERN, VnTabardPatternProc, (void *)arg, u"PatternPicker");
  FrameCreate(frame, 0, VN_TABARD_CHILD_EMBLEM, VnTabardEmblemProc, (void *)arg, u"EmblemPicker");
  if (uint32_t gold = FrameCreate(frame, 0, VN_TABARD_CHILD_GOLD, GmGoldProc, nullptr, u"Gold"))
    VnSend(gold, GM_GOLD_MSG_SET_AMOUNT, p->cost);
  VnGuildButton(frame, VN_TABARD_CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
  VnGuildButton(frame, VN_TABARD_CHILD_RANDOM, TEXT_RANDOM, u"BtnRandom");
  VnGuildButton(frame, VN_TABARD_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  p->zoom = true;
  // Comes after the doll and pickers exist: Dress needs the doll, and Randomize needs the pickers
  // as well.
  if (hasCape) {
    p->tabard = cape;
    Dress(p);
  } else {
    Randomize(p);
  }
  // Needed for the branch with a cape, which does not update the button itself.
  UpdateAccept(p);
  FrameSetFormName(frame, u"VnGuildTabard-Full");
}

// Swaps the child frames and message registrations of one mode for those of the other. The Page
// record survives, so the cost read at creation still holds for a later BuildFull.
void Rebuild(Page *p, bool full) {
  FrameDestroyChildren(p->m_frameId);
  if (full) {
    // Going to full means leaving the empty mode, so it is the empty mode's message that is
    // dropped here.
    FrameUnregisterMessage(p->m_frameId, UI_MSG_GUILD_OWN);
  } else {
    for (uint32_t msg : FULL_MESSAGES)
      FrameUnregisterMessage(p->m_frameId, msg);
  }
  p->mode = MODE_NONE;
  if (full)
    BuildFull(p);
  else
    BuildEmpty(p);
  FrameRecalcLayout(p->m_frameId);
}

void OnNotify(Page *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_TABARD_CHILD_COLOR:
    case VN_TABARD_CHILD_EMBLEM:
    case VN_TABARD_CHILD_PATTERN:
      if (n->notifyId == VN_PICKER_NOTIFY_CHANGED) {
        // Only the picker that changed writes, and the rest of the design stays as it is.
        FrameSendMessage(n->childId, VN_PICKER_MSG_WRITE, nullptr, &p->tabard);
        Dress(p);
        UpdateAccept(p);
      }
      break;
    case VN_TABARD_CHILD_ZOOM:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        const GmDollCamera view = {p->zoom ? VIEW_CLOSE_UP : VIEW_NORMAL, 0};
        if (uint32_t doll = Child(p, VN_TABARD_CHILD_DOLL))
          FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, (void *)&view, nullptr);
        p->zoom = !p->zoom;
      }
      break;
    case VN_TABARD_CHILD_ACCEPT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK && !(p->flags & FLAG_PENDING)) {
        // The answer may come back inside the request.
        p->flags |= FLAG_PENDING;
        FrameEnable(n->childId, false);
        VnGuildSvc().buyTabard(p->cost, VnTabardWire(p->tabard));
      }
      break;
    case VN_TABARD_CHILD_RANDOM:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Randomize(p);
      break;
    case VN_TABARD_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    default:
      break;
  }
}

// VENDOR_CLOSE is success and closes the page; VENDOR_OPEN is failure, with the error code in
// words[1]. Without a pending request the answer is ignored.
void OnResult(Page *p, uint32_t msgId, void *param) {
  const uint32_t *words = VnGuildResultOf(VN_KIND_GUILD_TABARD, param);
  if (!words || !(p->flags & FLAG_PENDING))
    return;
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
    return;
  }
  // Runs after the flag is cleared, so Accept can be enabled again for another try.
  UpdateAccept(p);
  // Each failure opens its own box over the page.
  UiErrorBoxCreate(p->m_frameId, ERROR_FIRST + (int32_t)(p->errors++ % 64), TextEncodeId(VnTransactErrorText(VN_KIND_GUILD_TABARD, words[1])), false,
                   false);
}

void Layout(Page *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  if (p->mode == MODE_EMPTY) {
    VnGuildLayout l(p->m_frameId, rec);
    l.Top(Child(p, VN_TABARD_CHILD_HELP));
    l.Buttons(Child(p, VN_TABARD_CHILD_CANCEL), 0, 100);
    return;
  }
  VnGuildLayout l(p->m_frameId, rec);
  l.Top(Child(p, VN_TABARD_CHILD_HELP), 0.5f);
  // Cancel and Accept at the bottom, Random and the fee above them.
  l.Buttons(Child(p, VN_TABARD_CHILD_CANCEL), Child(p, VN_TABARD_CHILD_ACCEPT), 100);
  // Buttons has already taken the bottom strip, so this is the lowest free y. Coordinates grow
  // upward.
  const float row = l.m_rect.y0;
  FrameSetRect(Child(p, VN_TABARD_CHILD_RANDOM), {m, row}, {100, 24});
  FrameSetRect(Child(p, VN_TABARD_CHILD_GOLD), {w - m - 120, row}, {120, 24});
  // With row = 40 this is 70: the emblems span 70 to 214, the pattern 220 to 244 and the colours
  // 250 to 370, with gaps of 6.
  const float bottom = row + 30;
  // The emblems in two rows, the pattern row and the colours; the doll
  // fills the space left at the top, with the zoom button at its corner.
  FrameSetRect(Child(p, VN_TABARD_CHILD_EMBLEM), {m, bottom}, {w - 2 * m, 128 + 16});
  FrameSetRect(Child(p, VN_TABARD_CHILD_PATTERN), {m, bottom + 150}, {w - 2 * m, 24});
  FrameSetRect(Child(p, VN_TABARD_CHILD_COLOR), {w / 2, bottom + 180}, {w / 2 - m, 120});
  // The max keeps the doll's height at zero or more when the page is too short.
  const float dollBottom = bottom + 180, dollTop = std::max(dollBottom, l.m_rect.y1);
  FrameSetRect(Child(p, VN_TABARD_CHILD_DOLL), {m, dollBottom}, {w / 2 - 2 * m, dollTop - dollBottom});
  // The button is 21 wide and high and ends 4 inside the doll's right and top edges.
  FrameSetRect(Child(p, VN_TABARD_CHILD_ZOOM), {w / 2 - m - 25, dollTop - 25}, {21, 21});
  (void)h;
}

}  // namespace

int32_t VnGuildTabardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      Page *p = CtlRecordCreate<Page>(hdr);
      const VendorServiceRecord *r = VnGuildCreateRecord(param);
      ASSERT_MSG(r && r->kind == VN_KIND_GUILD_TABARD, "service.service == CHAR_TRANSACTION_GUILD_TABARD");
      if (p) {
        p->m_frameId = hdr->frameId;
        p->cost = r ? r->value : 0;
        // The guild at creation picks the first mode; after that only the guild messages change
        // it.
        if (VnGuildSvc().guildId())
          BuildFull(p);
        else
          BuildEmpty(p);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Page *p = CtlRecordGet<Page>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, param);
      break;
    case UI_MSG_ITEM_GOLD:
    case UI_MSG_GUILD_RANK:
      // The Accept button and the design exist only in full mode.
      if (p->mode == MODE_FULL)
        UpdateAccept(p);
      break;
    case UI_MSG_GUILD_CLEARED:
      // The mode checks here and below make a repeated message harmless, since a page already in
      // the wanted mode is not rebuilt and keeps its design.
      if (p->mode == MODE_FULL)
        Rebuild(p, false);
      break;
    case UI_MSG_GUILD_OWN:
      if (p->mode == MODE_EMPTY)
        Rebuild(p, true);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {560, 600};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
