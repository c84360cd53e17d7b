// Party icons: over another player's agent, a small doll of the player, or
// an icon with a number.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/game/agenttext/at_internal.h"

namespace {

enum : uint32_t {
  CHILD_TEXT = 4,
  CHILD_DOLL = 5,
  CHILD_ICON = 6,
  // The doll's backdrop shows the icon's colour.
  DOLL_STYLE = 0xa300 | AT_AGENT_DOLL_STYLE_ENABLE_BACKGROUND,
  DOLL_SIZE = 16,
  ICON_STYLE = 0x300,
  TEXT_STYLE = 0xa4000,
  TEXT_ID = 4,
  TEXT_ARG_NUMBER = 1,
  TEXT_LAYOUT = 16,
  DOLL_BELOW = 2,
  ICON_ART = 9125,
  ICON_FORMAT = 17,
  ICON_TEX_OP = 7,
  ICON_SIZE = 16,
};

// One image list serves all icons. AtPartyStartup has to run before an icon is created, or that
// icon gets its number without the picture.
HFrameImageList s_iconList;

class CAtParty : public CAtAvoid {
public:
  CAtParty(uint32_t frameId, uint32_t agent) : CAtAvoid(frameId, agent) {}

  TArray<char16_t> m_text{128};
  uint32_t m_color = 0;
};

void Create(const FrameMsgHdr *hdr, const AtPartyCreate *rec) {
  uint32_t frame = hdr->frameId;
  auto *at = new (MEM_ALLOC(sizeof(CAtParty), 0))
      CAtParty(frame, AtSvc().playerAgent(rec->playerId));
  *hdr->param = at;
  ASSERT_MSG(!at->m_text.Count(), "!m_text.Count()");
  uint32_t color = rec->color;
  // Values 0 and 1 take the doll branch, 2 and above the number. An icon therefore never has both,
  // which Lead relies on.
  if (rec->value < DOLL_BELOW) {
    // The player's agent in a small doll on a backdrop of the icon's colour;
    // without a doll control the icon stays empty.
    if (FrameProc doll = AtView().agentDollProc)
      if (uint32_t child = FrameCreate(frame, DOLL_STYLE, CHILD_DOLL, doll, nullptr, nullptr)) {
        // The agent id travels in the pointer's value itself, while the backdrop below is passed
        // by address.
        FrameSendMessage(child, AT_AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)at->m_agent,
                         nullptr);
        const AtDollColor backdrop = {color, 1};
        FrameSendMessage(child, AT_AGENT_DOLL_MSG_SET_BACKGROUND, (void *)&backdrop, nullptr);
      }
  } else {
    CtlImageListImage image = {s_iconList, 0};
    if (s_iconList)
      FrameCreate(frame, ICON_STYLE, CHILD_ICON, CtlImageListProc, &image, nullptr);
    const char16_t *coded = TextEncodeIdArgs(TEXT_ID, TEXT_ARG_NUMBER, rec->value, 0);
    // The extra character copies the terminator, which the text needs because it is later handed
    // on as a bare pointer.
    if (coded)
      at->m_text.Append(coded, StrLen(coded) + 1);
    if (uint32_t text = FrameCreate(frame, TEXT_STYLE, CHILD_TEXT, CtlTextProc, nullptr, nullptr)) {
      if (coded)
        CtlTextSetCodedText(text, at->m_text.Ptr());
      CtlTextSetColor(text, color);
      CtlTextSetLayoutParam(text, TEXT_LAYOUT);
    }
  }
  at->m_color = color;
  FrameSetTextStyle(frame, 0);
  // The icon starts hidden; a later AtAvoidUpdate brings it into view.
  at->Hide();
  at->m_flags |= AT_FLAG_BACKGROUND | AT_FLAG_MOUSE | AT_FLAG_ABOVE_HEAD;
}

// Returns whichever part stands first, the number or the doll, and 0 for an icon that got neither.
uint32_t Lead(uint32_t frame) {
  uint32_t child = FrameGetChild(frame, CHILD_TEXT);
  return child ? child : FrameGetChild(frame, CHILD_DOLL);
}

// The text measures itself; the doll is a small square.
FramePoint LeadSize(uint32_t lead, FramePoint avail) {
  if (FrameGetCode(lead) == CHILD_DOLL)
    return {(float)DOLL_SIZE, (float)DOLL_SIZE};
  FramePoint size = {0, 0};
  FrameMeasure(&size, lead, avail);
  return size;
}

// A number 10 wide and 12 high in a frame 20 high goes to x 2, y 4. The icon follows at x 10 + 3 =
// 13, one pixel after the number, and at y 2.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  float height = rec->clientHeight, x = 2;
  if (uint32_t lead = Lead(frame)) {
    FramePoint size = LeadSize(lead, FramePoint{rec->clientWidth, rec->clientHeight});
    FrameSetRect(lead, FramePoint{2, (height - size.y) / 2}, size);
    x = size.x + 3;
  }
  if (uint32_t icon = FrameGetChild(frame, CHILD_ICON))
    FrameSetRect(icon, FramePoint{x, (height - (float)ICON_SIZE) / 2},
                 FramePoint{ICON_SIZE, ICON_SIZE});
}

// This must agree with Layout: the same number gives 10 + 16 + 1 + 4 = 31 wide and 16 + 4 = 20
// high. An icon without parts still asks for 4 x 4.
void Measure(uint32_t frame, const FrameMeasureRec *rec) {
  FramePoint size = {0, 0};
  if (uint32_t lead = Lead(frame))
    size = LeadSize(lead, FramePoint{rec->availWidth, rec->availHeight});
  if (FrameGetChild(frame, CHILD_ICON)) {
    size.x += (float)ICON_SIZE + 1;
    size.y = std::max(size.y, (float)ICON_SIZE);
  }
  *rec->desired = {size.x + 4, size.y + 4};
}

}  // namespace

void AtPartyStartup() {
  ASSERT_MSG(!s_iconList, "!s_iconList");
  // A second startup keeps the list that is there; replacing it would lose the handle.
  if (s_iconList)
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ICON_ART, path);
  s_iconList = FrameImageListCreateFromArt(ICON_FORMAT, ICON_TEX_OP, 0,
                                           Coord2u(ICON_SIZE, ICON_SIZE),
                                           Coord2u(ICON_SIZE, ICON_SIZE), path, 1);
}

void AtPartyShutdown() {
  HandleCloseSafe(s_iconList);
  // Clearing the handle lets startup run again and makes Create skip the picture instead of using
  // a closed list.
  s_iconList = nullptr;
}

int32_t AtPartyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const auto *rec = (const AtPartyCreate *)AtCreateRecord(param);
    ASSERT_MSG(rec, "msg.createParam");
    if (rec && hdr->param)
      Create(hdr, rec);
    return 0;
  }
  auto *at = AtGet<CAtParty>(hdr);
  if (!at)
    return 0;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      at->~CAtParty();
      MemFree(at);
      *hdr->param = nullptr;
      return 0;
    // Answered here so that AtBaseProc does not get the message; what the icon shows comes from
    // its child frames.
    case FRAME_MSG_DRAW:
      return 0;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr->frameId, (const FrameLayoutRec *)param);
      return 0;
    case FRAME_MSG_MEASURE:
      if (param)
        Measure(hdr->frameId, (const FrameMeasureRec *)param);
      return 0;
    default:
      return AtBaseProc(hdr, param, extra);
  }
}
