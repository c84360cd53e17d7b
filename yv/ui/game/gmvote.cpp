// The vote window.
#include "yv/ui/game/gmvote.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"

namespace {

// Runs a dialog in which one of six reasons is picked and sent with a name. GmVoteProc receives
// the frame messages: the class messages own the shared image list, creation builds the children
// and a Vote record holding the name, and later messages use that record or look children up by
// code. The current choice lives in the preference, not in the record: a click on a reason writes
// it, and ShowReason and the sending of the vote read it back. REASONS ties reason numbers to
// button codes, which run in a different order.
enum : uint32_t {
  CHAR_VOTE_LEECH = 3,
  REASON_STYLE = 0x40300,
  CANCEL_STYLE = 0x22300,
  VOTE_STYLE = 0x20300,
  TEXT_STYLE = 0x300,
  TEXT_CANCEL = 24,
  TEXT_VOTE = 77606,
  TEXT_TITLE = 77607,
  TEXT_LEECH_NOT_ALLOWED = 77612,
  NOTIFY_CLICKED = 6,
  PLACE_IMAGE = 134,
  PLACE_TOP = 304,
  PLACE_BOTTOM_RIGHT = 137,
  NAME_CHUNK = 128,
};
// MIN_WIDTH covers the text column alone; Measure adds IMAGE_ROOM and half a line on top of it.
constexpr float MIN_WIDTH = 450, IMAGE_ROOM = 56, MIN_DESCRIPTION = 80;

struct Reason {
  int32_t button;
  uint32_t label;
  uint32_t description;
};
// Indexed by reason, the number that is stored and sent, so reordering rows changes the meaning of
// remembered choices. The button codes must stay a permutation of 0 to 5, since both lookups
// depend on it.
const Reason REASONS[CHAR_VOTES] = {{3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614},
                                    {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741}};

// One list serves every vote window; it exists from class init to class shutdown.
HFrameImageList s_images = nullptr;

const GmVoteServices DEFAULTS = {CharCliVote};
// s_given is the table as handed in, kept so it can be returned; s_svc is the merged copy that
// calls go through.
const GmVoteServices *s_given = &DEFAULTS;
GmVoteServices s_svc = DEFAULTS;

// Keeps its own copy of the name, because the vote is sent long after the create argument was
// read.
struct Vote {
  uint32_t m_frameId = 0;
  TArray<char16_t> name{NAME_CHUNK};
};

// The remembered reason. The preferences do not clamp a hand-edited value,
// and a reason past the table names no button: such a value counts as
// reason 0.
uint32_t StoredReason() {
  const uint32_t reason = PrefGetValue(GM_VOTE_PREF_REASON);
  if (reason < CHAR_VOTES)
    return reason;
  // The preference is left as it is, so this is logged on each read until a reason is clicked.
  LogMsgA(2, "GmVote: vote reason %u in the preferences is past the reasons; using 0.", reason);
  return 0;
}

void ShowReason(uint32_t frame) {
  uint32_t reason = StoredReason();
  // Create disables no reason button but the leech one, so a disabled button here means reason 3
  // is remembered; reason 2, on button 0, is shown instead.
  if (!FrameIsEnabled(FrameGetChild(frame, REASONS[reason].button))) {
    ASSERT_MSG(reason == CHAR_VOTE_LEECH, "reason == CHAR_VOTE_LEECH");
    reason = 2;
  }
  CtlBtnSetChecked(FrameGetChild(frame, REASONS[reason].button), true);
  CtlTextMlSetCodedText(FrameGetChild(frame, GM_VOTE_CHILD_DESCRIPTION),
                        TextEncodeId(REASONS[reason].description));
}

uint32_t Text(uint32_t frame, int32_t code) {
  return FrameCreate(frame, TEXT_STYLE, code, CtlTextMlProc, nullptr, nullptr);
}

uint32_t Button(uint32_t frame, uint32_t style, int32_t code, uint32_t text) {
  const uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

void Create(const FrameMsgHdr *hdr, void *param) {
  // param points to the create argument, itself a pointer, hence the double indirection.
  const auto *create = param ? *(const GmVoteCreate **)param : nullptr;
  ASSERT_MSG(create && create->name, "create.name");
  Vote *v = CtlRecordCreate<Vote>(hdr);
  if (!v || !create || !create->name)
    return;
  const uint32_t frame = hdr->frameId;
  v->m_frameId = frame;
  for (const char16_t *c = create->name; *c; ++c)
    v->name.Add(*c);
  // The array is read as a C string, so the terminator is stored too.
  v->name.Add(0);
  const CtlImageListImage image = {s_images, 1};
  FrameCreate(frame, 0, GM_VOTE_CHILD_IMAGE, CtlImageListProc, (void *)&image, nullptr);
  CtlTextMlSetCodedText(Text(frame, GM_VOTE_CHILD_TITLE),
                        TextEncodeIdArgs(TEXT_TITLE, TEXT_PARAM_LITERAL_FIRST, v->name.Ptr(), 0u));
  // Goes by button code and looks the reason up: button 0 gets the label of reason 2, 77613.
  for (int32_t button = 0; button < (int32_t)CHAR_VOTES; ++button)
    Button(frame, REASON_STYLE, button, REASONS[GmVoteReasonOfButton(button)].label);
  Text(frame, GM_VOTE_CHILD_DESCRIPTION);
  Button(frame, CANCEL_STYLE, GM_VOTE_CHILD_CANCEL, TEXT_CANCEL);
  Button(frame, VOTE_STYLE, GM_VOTE_CHILD_VOTE, TEXT_VOTE);
  if (!create->leechAllowed) {
    const uint32_t leech = FrameGetChild(frame, REASONS[CHAR_VOTE_LEECH].button);
    FrameEnable(leech, false);
    const char16_t *tip = TextEncodeId(TEXT_LEECH_NOT_ALLOWED);
    uint32_t length = 0;
    while (tip[length])
      ++length;
    // The size is in bytes and includes the terminator.
    FrameSetTooltip(leech, 0, UiTipTextProc, (void *)tip, (length + 1) * sizeof(char16_t));
    FrameSetTooltipPlacement(leech, FRAME_TIP_TOP | FRAME_TIP_LEFT,
                             FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, {0, 0});
  }
  // Must come last: it needs the description child and the leech button's final enabled state.
  ShowReason(frame);
}

void ChildNotify(Vote *v, const FrameNotifyRec *n) {
  if (!n || n->notifyId != NOTIFY_CLICKED)
    return;
  const uint32_t frame = v->m_frameId;
  if (n->childCode >= 0 && n->childCode < (int32_t)CHAR_VOTES) {
    // Stored before showing, as ShowReason takes the reason from the preference.
    PrefSetValue(GM_VOTE_PREF_REASON, GmVoteReasonOfButton(n->childCode));
    ShowReason(frame);
  } else if (n->childCode == GM_VOTE_CHILD_VOTE) {
    // Sent before the frame is destroyed, because the name belongs to the record that goes with
    // it.
    s_svc.vote(v->name.Ptr(), StoredReason());
    FrameDestroy(frame);
  } else if (n->childCode == GM_VOTE_CHILD_CANCEL) {
    FrameDestroy(frame);
  }
}

// A missing child measures as zero, so it adds nothing to the sums in Measure.
FramePoint MeasureChild(uint32_t frame, int32_t code, float width) {
  FramePoint size = {0, 0};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, FramePoint{width, 0});
  return size;
}

void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  const float L = FrameGetFontHeight(frame), h = L / 2;
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsPlace(FrameGetChild(frame, GM_VOTE_CHILD_IMAGE), PLACE_IMAGE, &m, nullptr);
  FrameMarginsShrink(L, FRAME_MARGINS_LEFT, &m);
  FrameMarginsPlace(FrameGetChild(frame, GM_VOTE_CHILD_TITLE), PLACE_TOP, &m, nullptr);
  // One extra round places the description below the reasons. Its loop value 6 is also the code of
  // the cancel button, so it is swapped for the description's code.
  for (int32_t code = 0; code <= (int32_t)CHAR_VOTES; ++code) {
    FrameMarginsShrink(h, FRAME_MARGINS_TOP, &m);
    const int32_t child = code < (int32_t)CHAR_VOTES ? code : (int32_t)GM_VOTE_CHILD_DESCRIPTION;
    FrameMarginsPlace(FrameGetChild(frame, child), PLACE_TOP, &m, nullptr);
  }
  // Starts again from the whole client area, so the bottom buttons ignore what the column above
  // used up. Cancel takes the corner, then Vote goes to its left with a gap of h.
  m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsPlace(FrameGetChild(frame, GM_VOTE_CHILD_CANCEL), PLACE_BOTTOM_RIGHT, &m, nullptr);
  FrameMarginsShrink(h, FRAME_MARGINS_RIGHT, &m);
  FrameMarginsPlace(FrameGetChild(frame, GM_VOTE_CHILD_VOTE), PLACE_BOTTOM_RIGHT, &m, nullptr);
}

// Width is settled first because the heights are measured against it. With a font height of 16, h
// is 8 and the narrowest result is 450 + 8 + 56 = 514; the gaps add up to 10 h, or 80.
void Measure(uint32_t frame, FrameMeasureRec *rec) {
  const float L = FrameGetFontHeight(frame), h = L / 2;
  float width = MIN_WIDTH;
  for (int32_t code = 0; code < (int32_t)CHAR_VOTES; ++code)
    width = std::max(width, MeasureChild(frame, code, 0).x + 2 * L);
  width = std::max(width, MeasureChild(frame, GM_VOTE_CHILD_CANCEL, 0).x +
                              MeasureChild(frame, GM_VOTE_CHILD_VOTE, 0).x + h);
  width += h + IMAGE_ROOM;
  float height = MeasureChild(frame, GM_VOTE_CHILD_TITLE, width).y + h;
  for (int32_t code = 0; code < (int32_t)CHAR_VOTES; ++code)
    height += MeasureChild(frame, code, width).y + h;
  height += std::max(MeasureChild(frame, GM_VOTE_CHILD_DESCRIPTION, width).y, MIN_DESCRIPTION);
  height += h + MeasureChild(frame, GM_VOTE_CHILD_VOTE, width).y + 2 * h;
  *rec->desired = {width, height};
}

}  // namespace

// Inverse of the table's button column: button 5 gives reason 3. An unknown code gives 0, the same
// answer as button 3.
uint32_t GmVoteReasonOfButton(int32_t button) {
  for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason)
    if (REASONS[reason].button == button)
      return reason;
  return 0;
}

int32_t GmVoteButtonOfReason(uint32_t reason) {
  return reason < CHAR_VOTES ? REASONS[reason].button : -1;
}

int32_t GmVoteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_images, "!s_images");
      s_images = UiCtlCreateImageList(0, 7, 0, Coord2u(64, 64), Coord2u(256, 64), GM_VOTE_ART, 3);
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_images);
      // Cleared so that a later class init passes its assert.
      s_images = nullptr;
      break;
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Vote>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Vote *v = CtlRecordGet<Vote>(hdr))
        ChildNotify(v, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr->frameId, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        Measure(hdr->frameId, rec);
        // Returning here keeps the default handler from measuring; the other messages go on to it.
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The pointer is kept and handed back by the next call, so the table must outlive its
// installation. Members are copied now, so later changes to the table have no effect.
const GmVoteServices *GmVoteSetServices(const GmVoteServices *services) {
  const GmVoteServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  s_svc = DEFAULTS;
  if (s_given->vote)
    s_svc.vote = s_given->vote;
  return previous;
}

const GmVoteServices *GmVoteDefaultServices() {
  return &DEFAULTS;
}
