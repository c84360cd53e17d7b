// The NPC interaction dialog, its body and its answer lines.
#include "yv/ui/game/gmnpcdlg.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/uiapi.h"

namespace {

// Shows a conversation through three nested frame procedures: the dialog, the body inside its
// scroll view, and one frame for each answer line. Server lines reach the body, which makes line
// frames of them or hands button records up to the dialog. A clicked line notifies the body, while
// a clicked button is sent down to it; both end in Answer, which acts once per body, except that a
// close line closes the dialog instead. Calls to the rest of the client go through the replaceable
// table s_svc, and the lines share two icon lists that live from class init to class shutdown.
enum : uint32_t {
  STYLE_NAME = 0x300,
  STYLE_BUTTON = UI_BTN_STYLE_SKINNED | 0x300,
  STYLE_VIEW = 0x20300,
  STYLE_TEXT = CTLML_STYLE_REPORT_LINKS | 0x300,
  STYLE_LINE = 0x300,
  TEXT_STYLE_NAME = 8,
  TEXT_STYLE_LABEL = 3,
  TEXT_STYLE_LABEL_HOVER = 5,
  TEXT_COLOR = 0xfff0f0f0,
  TEXT_LINK_LABEL = 8,
  LIST_LARGE = 0,
  LIST_SMALL = 1,
  NO_ICON = ~0u,
  FLAG_HOVER = 0x1,
  FLAG_PRESSED = 0x2,
  KIND_UNSET = 2,
  URL_ID_LAST = UI_URL_IDS - 1,
};
// Caps the view only while the dialog is measured; DialogLayout gives the view whatever room is
// left.
constexpr float VIEW_MAX_HEIGHT = 350;
constexpr float LINE_GAP = 4;
constexpr float ICON_GAP = 4;
constexpr float SKILL_SIDE = 32;
// The shell's answers to an address it was asked to open.
constexpr uint32_t UI_MSG_URL_CANCELLED = 0x1000017c;
constexpr uint32_t UI_MSG_URL_OPENED = 0x1000017d;

// ---- Services ----------------------------------------------------------------------

const GmNpcDialogServices DEFAULT_SERVICES = {
    .agentValid = AvValidate,
    .gadgetName = GadgetCliGetGadgetName,
    .characterName = CharCliAgentGetName,
    .sendButton = CharCliDialogSendButton,
    .sendChoice = CharCliDialogSendChoice,
    .openUrl = UiOpenUrl,
};
// Working copy used for the calls. Its entries start as the defaults and are replaced only by
// non-null ones, which is why callers use them without a null check.
GmNpcDialogServices s_svc = DEFAULT_SERVICES;

// ---- Icons -------------------------------------------------------------------------

// {list, image} by line type; NO_ICON for none.
struct IconRow {
  uint32_t list;
  uint32_t image;
};
// The position of a row is the line type, so rows must not be moved or dropped. Type 14, for
// example, gives image 12 of the small list, while types 12 and 27 have no icon.
const IconRow ICONS[] = {
    {LIST_LARGE, 20}, {LIST_LARGE, 12}, {LIST_LARGE, 14}, {LIST_LARGE, 2},   // 0-3
    {LIST_LARGE, 16}, {LIST_LARGE, 8},  {LIST_LARGE, 10}, {LIST_LARGE, 6},   // 4-7
    {LIST_LARGE, 22}, {LIST_LARGE, 18}, {LIST_LARGE, 24}, {LIST_SMALL, 0},   // 8-11
    {NO_ICON, 0},     {LIST_SMALL, 10}, {LIST_SMALL, 12}, {LIST_SMALL, 2},   // 12-15
    {LIST_LARGE, 0},  {LIST_LARGE, 2},  {LIST_SMALL, 4},  {LIST_SMALL, 20},  // 16-19
    {LIST_SMALL, 18}, {LIST_SMALL, 6},  {LIST_SMALL, 8},  {LIST_LARGE, 4},   // 20-23
    {LIST_SMALL, 10}, {LIST_SMALL, 12}, {LIST_SMALL, 14}, {NO_ICON, 0},      // 24-27
    {LIST_SMALL, 16},                                                         // 28
};

// Both lists are null until the line class is initialised and again after it shuts down;
// LineCreate leaves the icon out if its list is null.
HFrameImageList s_iconLargeImageList;
HFrameImageList s_iconSmallImageList;

// The image count follows from the size of the art: 256 by 128 with a side of 32 gives 8 * 4 = 32
// images, and 128 by 64 with a side of 16 gives 32 as well.
HFrameImageList MakeList(uint32_t fileId, uint32_t side, Coord2u art) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  uint32_t count = (art.x / side) * (art.y / side);
  return FrameImageListCreateFromArt(0, 7, 0, Coord2u(side, side), art, path, count);
}

// ---- Answer line -------------------------------------------------------------------

struct Line {
  uint32_t m_frameId;
  // Picks the icon and is handed back with the answer, where the body uses it to recognise address
  // lines.
  uint32_t type;
  // The number that is sent as the answer, or NPC_VALUE_CLOSE for a line that closes the dialog.
  uint32_t value;
  // Its meaning depends on the type: the skill id on a skill line, the address id on an address
  // line.
  uint32_t extra;
  uint32_t flags;
};

// LineCreate makes either a list icon or a skill image, not both, so the first one found is the
// line's icon. The result is 0 for a line without one.
uint32_t LineIcon(uint32_t frame) {
  if (uint32_t icon = FrameGetChild(frame, NPC_LINE_CHILD_ICON))
    return icon;
  return FrameGetChild(frame, NPC_LINE_CHILD_SKILL);
}

// Copies the numbers out of the record, so the line does not depend on it after creation. Without
// a record the line has type 0, zero values and an empty label.
void LineCreate(const FrameMsgHdr *hdr, const CharCliChatNpcInteract *rec) {
  Line *line = CtlRecordCreate<Line>(hdr);
  if (!line)
    return;
  uint32_t frame = hdr->frameId;
  *line = {frame, rec ? rec->kind : 0, rec ? rec->valueA : 0, rec ? rec->valueB : 0, 0};
  uint32_t list = 0, image = 0;
  // The table is asked first, so a skill image is made only for a type that has no icon there.
  if (NpcLineIcon(line->type, &list, &image)) {
    CtlImageListImage icon = {list == LIST_LARGE ? s_iconLargeImageList : s_iconSmallImageList,
                              (int32_t)image};
    if (icon.imageList)
      FrameCreate(frame, 0, NPC_LINE_CHILD_ICON, CtlImageListProc, &icon, nullptr);
  } else if (line->type == NPC_LINE_TYPE_SKILL && line->extra) {
    uint32_t skill = FrameCreate(frame, 0, NPC_LINE_CHILD_SKILL, GmCtlSkillImageProc, nullptr,
                                 nullptr);
    if (skill) {
      // The skill id travels in the pointer argument itself, not behind an address.
      FrameSendMessage(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)line->extra,
                       nullptr);
      FrameSetMouseFlags(skill, 0, 0xffffffff);
      TipSkillMsgCreate tip = {line->extra, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
      // The tooltip is set on the line frame, not on the small image inside it.
      FrameSetTooltip(frame, 0, GmTipSkillProc, &tip, sizeof tip);
      FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
    }
  }
  const char16_t *label = rec && rec->text ? rec->text : u"";
  if (uint32_t text = FrameCreate(frame, 0, NPC_LINE_CHILD_LABEL, CtlTextMlProc, (void *)label,
                                  nullptr)) {
    FrameSetTextStyle(text, TEXT_STYLE_LABEL);
    FrameSetMouseFlags(text, 0, 0xffffffff);
  }
  // LineHover depends on this registration to learn which frame the mouse has moved to, including
  // frames outside the line.
  FrameRegisterMessage(frame, FRAME_MSG_MOUSE_OVER_FRAME);
}

// Pressing changes the insets as well as the look, so the layout has to be redone along with the
// content.
void LineRefresh(uint32_t frame) {
  FrameInvalidateLayout(frame);
  FrameContentInvalidate(frame);
}

// The answer lives on the stack during the notification only. The body therefore takes the numbers
// it needs out of it, even when an address delays the sending.
void LineClick(Line *line) {
  NpcAnswer answer = {line->type, line->value, line->extra};
  FrameNotifyParent(line->m_frameId, NPC_NOTIFY_ANSWER, &answer, nullptr);
}

// A child of the line counts as the line, so moving from the label to the icon does not end the
// hover. A missing record counts as the mouse being elsewhere.
void LineHover(Line *line, const FrameMouseOverRec *rec) {
  uint32_t under = rec ? rec->newFrame : 0;
  bool hover = under && (under == line->m_frameId || FrameIsAncestor(line->m_frameId, under));
  // Only a real change goes on, which spares a redraw for each mouse-over message that leaves the
  // state as it was.
  if (hover == ((line->flags & FLAG_HOVER) != 0))
    return;
  line->flags = hover ? line->flags | FLAG_HOVER : line->flags & ~FLAG_HOVER;
  if (uint32_t skill = FrameGetChild(line->m_frameId, NPC_LINE_CHILD_SKILL))
    FrameSendMessage(skill, GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, (void *)(uintptr_t)hover,
                     nullptr);
  if (uint32_t label = FrameGetChild(line->m_frameId, NPC_LINE_CHILD_LABEL))
    FrameSetTextStyle(label, hover ? TEXT_STYLE_LABEL_HOVER : TEXT_STYLE_LABEL);
  FrameContentInvalidate(line->m_frameId);
}

// Without an icon the width is 0 but the height is still 16, which keeps a line with an empty
// label from collapsing. A skill image has a fixed side and is not measured.
FramePoint IconSize(uint32_t icon) {
  if (!icon)
    return {0, 16};
  if (FrameGetCode(icon) == NPC_LINE_CHILD_SKILL)
    return {SKILL_SIDE, SKILL_SIDE};
  FramePoint size = {0, 0};
  FrameMeasure(&size, icon, {0, 0});
  return size;
}

void LineLayout(uint32_t frame, const FrameLayoutRec *rec) {
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  uint32_t icon = LineIcon(frame);
  if (icon) {
    FramePoint size = IconSize(icon);
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 size.x, size.y, 0, 0, 0, 0};
    FrameMarginsPlace(icon, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                      &margins, &params);
    // This is the gap that LineMeasure also takes off the label's width. If the two differed, the
    // label could wrap otherwise than it was measured.
    FrameMarginsShrink(ICON_GAP, FRAME_MARGINS_LEFT, &margins);
  }
  if (uint32_t label = FrameGetChild(frame, NPC_LINE_CHILD_LABEL))
    FrameMarginsPlace(label, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_CENTER, &margins, nullptr);
}

// The label is measured in the width left beside the icon. With 200 available and a skill image,
// that is 200 - (32 + 4) = 164; the line then wants 36 plus the label's width, and the taller of
// 32 and the label's height.
void LineMeasure(uint32_t frame, FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  uint32_t icon = LineIcon(frame);
  FramePoint iconSize = IconSize(icon);
  float iconWidth = icon ? iconSize.x + ICON_GAP : 0;
  FramePoint label = {0, 0};
  if (uint32_t text = FrameGetChild(frame, NPC_LINE_CHILD_LABEL))
    FrameMeasure(&label, text, {std::max(rec->availWidth - iconWidth, 0.0f), 0});
  *rec->desired = {iconWidth + label.x, std::max(iconSize.y, label.y)};
}

// ---- Body --------------------------------------------------------------------------

struct Body {
  uint32_t m_frameId;
  // The first line made from a server record, or 0 while there is none. BodyLinks places the link
  // lines behind it.
  uint32_t firstLine;
  // Set by the first answer and not cleared again, so further clicks on lines or buttons send
  // nothing.
  bool answered;
  uint32_t kind;
  // True while an answer waits for the shell to report on an address; pendingValue has a meaning
  // only then.
  bool pending;
  uint32_t pendingValue;
};

// The flag is set before the kind is looked at, so a body whose kind is neither gadget nor
// character counts as answered although nothing is sent.
void Answer(Body *body, uint32_t value) {
  if (body->answered)
    return;
  body->answered = true;
  if (body->kind == NPC_KIND_GADGET)
    s_svc.sendButton(value);
  else if (body->kind == NPC_KIND_CHARACTER)
    s_svc.sendChoice(value);
}

bool IsLine(uint32_t child) {
  int32_t code = FrameGetCode(child);
  return code == NPC_BODY_CHILD_LINE || code == NPC_BODY_CHILD_LINK;
}

// Button records go up to the dialog, which keeps buttons outside the scrolled area. All other
// kinds become lines here.
void BodyAddLine(Body *body, const CharCliChatNpcInteract *rec) {
  if (rec->kind == NPC_LINE_TYPE_BUTTON) {
    FrameNotifyParent(body->m_frameId, NPC_NOTIFY_BUTTON, (void *)rec, nullptr);
    return;
  }
  uint32_t line = FrameCreate(body->m_frameId, STYLE_LINE, NPC_BODY_CHILD_LINE, NpcAnswerLineProc,
                              (void *)rec, nullptr);
  if (!line)
    return;
  FrameSetUserData(line, rec->valueA);
  FrameReorder(line, 1, 0);
  if (!body->firstLine)
    body->firstLine = line;
  FrameInvalidateLayout(body->m_frameId);
}

// Each list from the text replaces the earlier link lines; a null or empty list just removes them.
// Server lines stay, as they carry a different child code.
void BodyLinks(Body *body, const CtlTextMlLinkList *links) {
  uint32_t frame = body->m_frameId;
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;) {
    // The next child is fetched first, because a destroyed child can no longer be asked for its
    // neighbour.
    uint32_t next = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child);
    if (FrameGetCode(child) == NPC_BODY_CHILD_LINK)
      FrameDestroy(child);
    child = next;
  }
  // Links keep their order in the text, after the first server line.
  uint32_t after = body->firstLine ? body->firstLine : FrameGetChild(frame, NPC_BODY_CHILD_TEXT);
  for (uint32_t i = 0; links && links->links && i < links->count; ++i) {
    const CtlTextMlLink &link = links->links[i];
    TextWordArray label;
    TextEncodeIdArgsInto(&label, TEXT_LINK_LABEL, TEXT_PARAM_LITERAL_FIRST,
                         link.text ? link.text : u"", 0u);
    // The record and its encoded label last for one pass of the loop. The anchor id serves twice,
    // as the value to answer with and as the choice of the line type.
    CharCliChatNpcInteract rec = {NpcLinkLineType(link.anchorId), label.Ptr(), link.anchorId, 0};
    uint32_t line = FrameCreate(frame, STYLE_LINE, NPC_BODY_CHILD_LINK, NpcAnswerLineProc, &rec,
                                nullptr);
    if (!line)
      continue;
    FrameSetUserData(line, link.anchorId);
    FrameReorder(line, 0, after);
    // Moving the mark along keeps the links in order. If it stayed on the first line, each new
    // link would land before the previous one.
    after = line;
  }
  FrameInvalidateLayout(frame);
}

// The close value is tested before everything else, so such a line sends no answer and still works
// after one was given. The null argument is enough, as the dialog closes on the notification
// alone.
void BodyOnLine(Body *body, const NpcAnswer *answer) {
  if (answer->value == NPC_VALUE_CLOSE) {
    FrameNotifyParent(body->m_frameId, NPC_NOTIFY_ANSWER, nullptr, nullptr);
    return;
  }
  if (answer->type == NPC_LINE_TYPE_URL && answer->extra) {
    // Only the client's own addresses open, and only once the player agreed
    // in the shell; the value goes out when the shell reports back.
    if (answer->extra <= URL_ID_LAST) {
      // Stored before the address is opened, so that a report arriving during the call already
      // finds the value.
      body->pending = true;
      body->pendingValue = answer->value;
      s_svc.openUrl(answer->extra);
      return;
    }
    // After the log entry the line is treated like an ordinary one and its value is answered at
    // once.
    LogMsgA(2, "NPC dialog: line of value %u names address %u, which the client does not have",
            answer->value, answer->extra);
  }
  Answer(body, answer->value);
}

// Text at the top, a free line, then the lines centred in child order.
float BodyStack(uint32_t frame, float width, float height, bool place) {
  float fontHeight = FrameGetFontHeight(frame);
  // Heights count from the bottom, so y starts at the top edge and falls. Measuring passes a
  // height of 0: a text of 60, a font of 16 and two lines of 20 bring y to -(60 + 16 + 20 + 4 +
  // 20) = -120, and the result is 120.
  float y = height;
  if (uint32_t text = FrameGetChild(frame, NPC_BODY_CHILD_TEXT)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, text, {width, 0});
    y -= size.y;
    // Measuring and placing share this one walk, so the height asked for and the height used
    // follow the same sums.
    if (place)
      FrameSetRect(text, {0, y}, {width, size.y});
  }
  y -= fontHeight;
  float lineWidth = std::min(width, (float)NPC_LINE_MAX_WIDTH);
  bool first = true;
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    if (!IsLine(child))
      continue;
    if (!first)
      y -= LINE_GAP;
    first = false;
    FramePoint size = {0, 0};
    FrameMeasure(&size, child, {lineWidth, 0});
    y -= size.y;
    if (place)
      FrameSetRect(child, {(width - lineWidth) / 2, y}, {lineWidth, size.y});
  }
  return height - y;
}

// ---- Dialog ------------------------------------------------------------------------

void DialogCreate(uint32_t frame, const CharCliChatDialog *rec) {
  ASSERT_MSG(rec, "msg.createParam");
  // Stops here if execution goes on after the assertion, since the agent and the view both need
  // the record.
  if (!rec)
    return;
  // An agent that is no longer valid, or one with an empty name, gives a dialog without a name
  // frame. Layout and measuring look the frame up each time and leave out its space.
  if (s_svc.agentValid(rec->agent)) {
    const char16_t *name = rec->one == NPC_KIND_GADGET ? s_svc.gadgetName(rec->agent)
                                                       : s_svc.characterName(rec->agent);
    if (name && name[0])
      if (uint32_t text = FrameCreate(frame, STYLE_NAME, NPC_DLG_CHILD_NAME, CtlTextProc,
                                      (void *)name, nullptr))
        FrameSetTextStyle(text, TEXT_STYLE_NAME);
  }
  // The page hands the same dialog record on to the body, which reads its text and kind from it.
  CtlViewPage page = {0, NpcDialogBodyProc, (void *)rec};
  FrameCreate(frame, STYLE_VIEW, NPC_DLG_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
}

void DialogAddButton(uint32_t frame, const CharCliChatNpcInteract *rec) {
  uint32_t button = FrameCreate(frame, STYLE_BUTTON, NPC_DLG_CHILD_BUTTON, UiCtlBtnProc,
                                (void *)(rec->text ? rec->text : u""), nullptr);
  if (!button)
    return;
  // The click handler reads the answer value back from here, so the button needs no record of its
  // own.
  FrameSetUserData(button, rec->valueA);
  FrameReorder(button, 0, 0);
  FrameInvalidateLayout(frame);
}

// Only the returned width has the minimum applied; size keeps the measured values, and callers
// take the height from it. A button measuring 72 is thus counted as 100 while size.x stays 72.
float ButtonWidth(uint32_t button, FramePoint *size) {
  FrameMeasure(size, button, {0, 0});
  return std::max(size->x, (float)NPC_DLG_BUTTON_MIN_WIDTH);
}

// The buttons' total width (each at least 100) and the tallest.
FramePoint ButtonsSize(uint32_t frame) {
  FramePoint total = {0, 0};
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    if (FrameGetCode(child) != NPC_DLG_CHILD_BUTTON)
      continue;
    FramePoint size = {0, 0};
    total.x += ButtonWidth(child, &size);
    total.y = std::max(total.y, size.y);
  }
  return total;
}

FramePoint NameSize(uint32_t frame) {
  FramePoint size = {0, 0};
  if (uint32_t name = FrameGetChild(frame, NPC_DLG_CHILD_NAME))
    FrameMeasure(&size, name, {0, 0});
  return size;
}

// The name takes the top with a free line under it, the buttons take the bottom edge, and the view
// gets the rest. With a height of 400, a name of 20, a font of 16 and buttons of 30, the view
// starts at 30 and is 400 - 36 - 30 = 334 high.
void DialogLayout(uint32_t frame, const FrameLayoutRec *rec) {
  float width = rec->clientWidth, height = rec->clientHeight;
  float top = height;
  if (uint32_t name = FrameGetChild(frame, NPC_DLG_CHILD_NAME)) {
    FramePoint size = NameSize(frame);
    top -= size.y;
    FrameSetRect(name, {0, top}, size);
    top -= FrameGetFontHeight(frame);
  }
  // Buttons are laid from the right edge leftwards in child order, so the first child ends up
  // rightmost.
  float right = width, tallest = 0;
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    if (FrameGetCode(child) != NPC_DLG_CHILD_BUTTON)
      continue;
    FramePoint size = {0, 0};
    float w = ButtonWidth(child, &size);
    right -= w;
    FrameSetRect(child, {right, 0}, {w, size.y});
    tallest = std::max(tallest, size.y);
  }
  if (uint32_t view = FrameGetChild(frame, NPC_DLG_CHILD_VIEW))
    FrameSetRect(view, {0, tallest}, {width, std::max(top - tallest, 0.0f)});
}

// Adds up the same parts that DialogLayout places. With 300 available, buttons of 30 and a name
// with its free line of 36, the view may have 234: a page of 180 gives 246 in all, and one of 500
// is cut to give 300.
void DialogMeasure(uint32_t frame, FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  FramePoint buttons = ButtonsSize(frame);
  float width = std::max((float)NPC_DLG_MIN_WIDTH, buttons.x);
  float height = buttons.y;
  if (FrameGetChild(frame, NPC_DLG_CHILD_NAME))
    height += NameSize(frame).y + FrameGetFontHeight(frame);
  if (uint32_t view = FrameGetChild(frame, NPC_DLG_CHILD_VIEW)) {
    // An available height of 0 or less means no limit was given, so the view may grow to its cap.
    float room = rec->availHeight > 0 ? std::max(rec->availHeight - height, 0.0f) : VIEW_MAX_HEIGHT;
    room = std::min(room, VIEW_MAX_HEIGHT);
    FramePoint size = {0, 0};
    FrameMeasure(&size, view, {width, room});
    height += std::min(size.y, room);
  }
  *rec->desired = {width, height};
}

}  // namespace

// Returns false for a type beyond the table or one without an icon, and then leaves both outputs
// untouched.
bool NpcLineIcon(uint32_t type, uint32_t *list, uint32_t *image) {
  if (type >= sizeof ICONS / sizeof ICONS[0] || ICONS[type].list == NO_ICON)
    return false;
  *list = ICONS[type].list;
  *image = ICONS[type].image;
  return true;
}

// Three anchor ids have line types of their own and the rest share type 11. Anchor 128, for
// example, becomes type 15, which the table maps to image 2 of the small list.
uint32_t NpcLinkLineType(uint32_t value) {
  switch (value) {
    case 127:
      return 26;
    case 128:
      return 15;
    case 130:
      return 21;
    default:
      return 11;
  }
}

// The reference is to the working table itself, so it shows later changes made by
// GmNpcDialogSetServices.
const GmNpcDialogServices &GmNpcDialogSvc() {
  return s_svc;
}

// Starts again from the defaults each time, so an entry left null returns to its default and does
// not keep an earlier replacement. A null table restores all of them.
void GmNpcDialogSetServices(const GmNpcDialogServices *services) {
  s_svc = DEFAULT_SERVICES;
  if (!services)
    return;
  if (services->agentValid)
    s_svc.agentValid = services->agentValid;
  if (services->gadgetName)
    s_svc.gadgetName = services->gadgetName;
  if (services->characterName)
    s_svc.characterName = services->characterName;
  if (services->sendButton)
    s_svc.sendButton = services->sendButton;
  if (services->sendChoice)
    s_svc.sendChoice = services->sendChoice;
  if (services->openUrl)
    s_svc.openUrl = services->openUrl;
}

const GmNpcDialogServices *GmNpcDialogDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t NPCInteractProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // On creation param points to a slot that holds the record's address, hence the extra step
      // through a pointer.
      DialogCreate(frame, (const CharCliChatDialog *)(param ? *(void **)param : nullptr));
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Children may still notify while the dialog is being torn down; these messages must not add
      // buttons or close it again.
      if (!n || FrameIsDestroying(frame))
        break;
      if (n->childCode == NPC_DLG_CHILD_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        // The body sits inside the view, so the value is sent to the view for it, and the body's
        // own notifications arrive here under the view's child code.
        if (uint32_t view = FrameGetChild(frame, NPC_DLG_CHILD_VIEW))
          FrameSendMessage(view, NPC_MSG_ANSWER, (void *)(uintptr_t)FrameGetUserData(n->childId),
                           nullptr);
        return 1;
      }
      if (n->childCode == NPC_DLG_CHILD_VIEW && n->notifyId == NPC_NOTIFY_ANSWER) {
        // The body sends this up only for a close line. An ordinary answer does not close the
        // dialog from here.
        FrameClose(frame);
        return 1;
      }
      if (n->childCode == NPC_DLG_CHILD_VIEW && n->notifyId == NPC_NOTIFY_BUTTON && n->a) {
        DialogAddButton(frame, (const CharCliChatNpcInteract *)n->a);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        DialogLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (param)
        DialogMeasure(frame, (FrameMeasureRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t NpcDialogBodyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Body *body = CtlRecordCreate<Body>(hdr);
    if (!body)
      return FrameDefProc(hdr, param, extra);
    auto *rec = (const CharCliChatDialog *)(param ? *(void **)param : nullptr);
    *body = {frame, 0, false, rec ? rec->one : (uint32_t)KIND_UNSET, false, 0};
    const char16_t *text = rec && rec->text ? rec->text : u"";
    ASSERT_MSG(text[0], "interactMsg.codedText && interactMsg.codedText[0]");
    if (uint32_t child = FrameCreate(frame, STYLE_TEXT, NPC_BODY_CHILD_TEXT, CtlTextMlProc,
                                     (void *)text, nullptr)) {
      uint32_t color = TEXT_COLOR;
      FrameSendMessage(child, CTLML_MSG_SET_COLOR, &color, nullptr);
    }
    // These messages are not addressed to the body in particular, so without registering for them
    // it would get neither its lines nor the shell's reports.
    for (uint32_t msg : {(uint32_t)UI_MSG_CHAT_NPC_INTERACT, (uint32_t)UI_MSG_URL_CANCELLED,
                         (uint32_t)UI_MSG_URL_OPENED})
      FrameRegisterMessage(frame, msg);
    return FrameDefProc(hdr, param, extra);
  }
  // The slot holds the record made on creation. Without one there is no state to work on and the
  // default procedure takes over.
  Body *body = hdr->param ? (Body *)*hdr->param : nullptr;
  if (!body)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Body>(hdr);
      break;
    case UI_MSG_CHAT_NPC_INTERACT:
      if (param)
        BodyAddLine(body, (const CharCliChatNpcInteract *)param);
      return 1;
    case UI_MSG_URL_CANCELLED:
    case UI_MSG_URL_OPENED:
      // Opened or cancelled, the waiting value goes out either way. A report that comes while
      // nothing is pending belongs to some other request and sends nothing.
      if (body->pending && !body->answered)
        Answer(body, body->pendingValue);
      body->pending = false;
      body->pendingValue = 0;
      return 1;
    case NPC_MSG_ANSWER:
      Answer(body, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // The text and the lines use the same notification id, but its argument is a link list from
      // the one and an answer from the others. The child code therefore has to be checked before
      // the cast.
      if (!n || FrameIsDestroying(frame) || n->notifyId != NPC_NOTIFY_ANSWER)
        break;
      if (n->childCode == NPC_BODY_CHILD_TEXT)
        BodyLinks(body, (const CtlTextMlLinkList *)n->a);
      else if ((n->childCode == NPC_BODY_CHILD_LINE || n->childCode == NPC_BODY_CHILD_LINK) && n->a)
        BodyOnLine(body, (const NpcAnswer *)n->a);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param) {
        auto *rec = (const FrameLayoutRec *)param;
        BodyStack(frame, rec->clientWidth, rec->clientHeight, true);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, BodyStack(frame, rec->availWidth, 0, false)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t NpcAnswerLineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    // Class messages concern the lists shared by all lines, not one line, so they are handled
    // before the record is looked up.
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_iconLargeImageList, "!s_iconLargeImageList");
      ASSERT_MSG(!s_iconSmallImageList, "!s_iconSmallImageList");
      s_iconLargeImageList = MakeList(NPC_ART_ICONS_LARGE, 32, Coord2u(256, 128));
      s_iconSmallImageList = MakeList(NPC_ART_ICONS_SMALL, 16, Coord2u(128, 64));
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_iconLargeImageList);
      HandleCloseSafe(s_iconSmallImageList);
      // Cleared after closing, so that a later class init passes its assertions and loads the
      // lists afresh.
      s_iconLargeImageList = nullptr;
      s_iconSmallImageList = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      LineCreate(hdr, (const CharCliChatNpcInteract *)(param ? *(void **)param : nullptr));
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Line *line = hdr->param ? (Line *)*hdr->param : nullptr;
  if (!line)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Line>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (!draw || !(draw->dirtyLayers & 1))
        break;
      char16_t path[FILE_ID_PATH_CHARS];
      // The picture depends on hovering alone; a pressed line shows itself by its insets.
      FileIdToPath(line->flags & FLAG_HOVER ? NPC_ART_LINE_HOVER : NPC_ART_LINE, path);
      FrameContentAddArtGridThirds(frame, draw->frameRect, path, Coord2u(32, 32), 7, 0, 0,
                                   nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        // Opposite insets add up to 8 in both states, 5 + 3 or 4 + 4. Pressing therefore shifts
        // the content by one without changing its size.
        bool pressed = line->flags & FLAG_PRESSED;
        *(FrameRect *)extra = pressed ? FrameRect{5, 3, 3, 5} : FrameRect{4, 4, 4, 4};
      }
      return 1;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && m->inside) {
        line->flags |= FLAG_PRESSED;
        LineRefresh(frame);
      }
      return 1;
    case FRAME_MSG_MOUSE_UP:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0) {
        // Releasing the button ends the pressed look wherever the mouse is, but only a release
        // inside counts as a click. The click comes last, because a close line makes the dialog
        // close from within it.
        line->flags &= ~FLAG_PRESSED;
        LineRefresh(frame);
        if (m->inside)
          LineClick(line);
      }
      return 1;
    case NPC_MSG_ACTIVATE:
      // The message carries at least three words: the second must be 1 for the line to act, and
      // the third is set to 1 to tell the sender that it did.
      if (auto *words = (uint32_t *)param; words && words[1] == 1) {
        LineClick(line);
        words[2] = 1;
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER_FRAME:
      LineHover(line, (const FrameMouseOverRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        LineLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (param)
        LineMeasure(frame, (FrameMeasureRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
