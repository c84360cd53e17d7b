// What the template windows share: the name rules, the chat link, the
// list order, the windows' seam and small building helpers.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextcmp.h"
#include "engine/frame/frfont.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/comm/commcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

enum : uint32_t {
  MISSION_FLAG_PVP_SKILLS = 0x40000,
  MISSION_TYPE_PVP_SKILLS = 4,
  SKILL_FLAG_PVP_VERSION = 0x400000,  // the skill is another's PvP version
};

bool PvpSkillMission() {
  return (MissionCliGetMissionFlags() & MISSION_FLAG_PVP_SKILLS) ||
         MissionCliGetMissionType() == MISSION_TYPE_PVP_SKILLS;
}

const TemplatesWindowServices DEFAULT_SERVICES = {
    CommCliDisplayCodedText,
    PartyCliIsMembershipLocked,
    ItemCliRequestEquipmentTemplate,
    PvpSkillMission,
};
// Never null: TemplatesSetWindowServices puts the defaults back when given null, so
// TemplatesWindowSvc can dereference it unchecked. Only the pointer is kept, so an installed table
// must outlive its use.
const TemplatesWindowServices *s_services = &DEFAULT_SERVICES;

bool IsSeparator(char16_t c) {
  return c == u'\\';
}

}  // namespace

const TemplatesWindowServices &TemplatesWindowSvc() {
  return *s_services;
}

const TemplatesWindowServices *TemplatesSetWindowServices(const TemplatesWindowServices *services) {
  const TemplatesWindowServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const TemplatesWindowServices *TemplatesDefaultWindowServices() {
  return &DEFAULT_SERVICES;
}

// ---- Rules -------------------------------------------------------------------------

bool TemplatesListParentPath(char16_t *path) {
  // The path must end in a separator. "\Alpha\Beta\" has 12 characters: cut starts at 11, on the
  // last separator, and walks back to 7, just past the separator before Beta, so cutting there
  // leaves "\Alpha\".
  uint32_t n = StrLen(path);
  if (n < 2 || !IsSeparator(path[n - 1]))
    return false;
  uint32_t cut = n - 1;
  while (cut && !IsSeparator(path[cut - 1]))
    --cut;
  // No earlier separator, as in "Alpha\": the path is still unchanged when false is returned.
  if (!cut)
    return false;
  path[cut] = 0;
  return true;
}

// A strict order: two equal keys give false both ways, which a sort needs. The parent flag counts
// only between folders and the apply flag only between templates; the names decide last.
bool TemplatesListAfter(const TemplatesListKey &a, const TemplatesListKey &b) {
  if (a.isTemplate != b.isTemplate)
    return a.isTemplate;
  if (!a.isTemplate && a.isParent != b.isParent)
    return b.isParent;
  if (a.isTemplate && a.cannotApply != b.cannotApply)
    return a.cannotApply;
  return CtlTextNaturalCompare(a.name ? a.name : u"", b.name ? b.name : u"") > 0;
}

bool TemplatesNameIsSafe(const char16_t *typed) {
  if (!typed || IsSeparator(typed[0]) || typed[0] == u'/')
    return false;
  // A drive letter: "C:" anywhere would name a place outside the folder.
  for (const char16_t *p = typed; *p; ++p) {
    if (*p < 32 || *p == 0x7f || *p == u'/' || *p == u':')
      return false;
  }
  // No component may climb: "..", or dots and blanks alone.
  const char16_t *start = typed;
  // The closing zero is handled as the end of a component before the loop stops, so the last
  // component is checked as well.
  for (const char16_t *p = typed;; ++p) {
    if (*p && !IsSeparator(*p))
      continue;
    bool onlyDots = p - start >= 2;
    for (const char16_t *q = start; q < p; ++q)
      onlyDots = onlyDots && (*q == u'.' || *q == u' ');
    if (onlyDots)
      return false;
    if (!*p)
      break;
    start = p + 1;
  }
  return true;
}

bool TemplatesMakeLink(const char16_t *name, const char16_t *code, char16_t *link,
                       uint32_t chars) {
  if (!name || !code)
    return false;
  // The link has the form [name;code], so any of these three in the name would be mixed up with
  // the link's own marks.
  for (const char16_t *p = name; *p; ++p)
    if (*p == u'[' || *p == u';' || *p == u']')
      return false;
  std::u16string text = u"[";
  text += name;
  text += u';';
  text += code;
  text += u']';
  // The size leaves out the closing zero: "[Fire;AbCd]" has 11 characters and needs a buffer of
  // 12. Nothing has been written yet, so a refusal leaves link as it was.
  if (text.size() >= chars)
    return false;
  StrCopy(link, text.c_str(), chars);
  return true;
}

// ---- Helpers -----------------------------------------------------------------------

TplLiteral::TplLiteral(const char16_t *source) {
  uint32_t n = 0;
  for (; source && source[n] && n + 1 < TEMPLATES_PATH_CHARS; ++n)
    text[n] = source[n] < 10 ? u' ' : source[n];
  text[n] = 0;
}

const char16_t *TplLiteralText(const char16_t *text) {
  TplLiteral literal(text);
  return TextEncodeIdArgs(TPL_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, literal.text, 0u);
}

uint32_t TplButton(uint32_t parent, int32_t code, uint32_t style, uint32_t textId) {
  uint32_t button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, nullptr);
  if (button)
    TplButtonText(button, textId);
  return button;
}

void TplButtonText(uint32_t button, uint32_t textId) {
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(textId));
}

uint32_t TplStatic(uint32_t parent, int32_t code, uint32_t style, const char16_t *coded) {
  uint32_t text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
  if (text && coded)
    CtlTextSetCodedText(text, coded);
  return text;
}

uint32_t TplEdit(uint32_t parent, int32_t code, uint32_t style) {
  uint32_t edit = FrameCreate(parent, style, code, UiCtlEditProc, nullptr, nullptr);
  if (edit)
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)TEMPLATES_PATH_CHARS,
                     nullptr);
  return edit;
}

void TplEditText(uint32_t parent, int32_t code, char16_t *buffer) {
  // Emptied first, so that a missing edit gives an empty text and not what the buffer held before.
  buffer[0] = 0;
  if (uint32_t edit = FrameGetChild(parent, code))
    CtlEditGetText(edit, TEMPLATES_PATH_CHARS, buffer);
}

void TplClick(uint32_t parent, int32_t code) {
  if (uint32_t button = FrameGetChild(parent, code))
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

bool TplClicked(const FrameNotifyRec *rec, int32_t code) {
  return rec->childCode == code && rec->notifyId == CTL_BTN_NOTIFY_CLICK;
}

namespace {

// The children of a row that take room.
uint32_t RowChildren(uint32_t frame, const TplRow &row, uint32_t *children) {
  // A negative code ends the row, but a missing or hidden child is only skipped, so the shown ones
  // after it close up.
  uint32_t n = 0;
  for (int32_t code : row.codes) {
    if (code < 0)
      break;
    uint32_t child = FrameGetChild(frame, code);
    if (child && FrameIsShown(child))
      children[n++] = child;
  }
  return n;
}

float RowHeight(uint32_t frame, float width, const TplRow &row) {
  uint32_t children[4];
  uint32_t n = RowChildren(frame, row, children);
  float height = 0;
  // Each shown child is measured at an equal share of the width, 100 each for three in 300, and
  // the tallest sets the height. With none shown the loop does not run, so nothing is divided by
  // zero.
  for (uint32_t i = 0; i < n; ++i) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, children[i], {width / n, 0});
    height = std::max(height, size.y);
  }
  return height;
}

void PlaceRow(uint32_t frame, float width, const TplRow &row, bool top, FrameRect *m) {
  uint32_t children[4];
  uint32_t n = RowChildren(frame, row, children);
  if (!n)
    return;
  float height = RowHeight(frame, width, row);
  FrameRect band = *m;
  // y1 is the upper edge: a top row hangs from it, a bottom row stands on y0.
  if (top)
    band.y0 = band.y1 - height;
  else
    band.y1 = band.y0 + height;
  float cell = (band.x1 - band.x0) / n;
  for (uint32_t i = 0; i < n; ++i) {
    FrameRect r = {band.x0 + cell * i, band.y0, band.x0 + cell * (i + 1), band.y1};
    FrameMarginsPlace(children[i], FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r,
                      nullptr);
  }
  // Takes the row and a gap of half the font height, rounded up, off the free area, so the next
  // row from this side lies beyond it. A font height of 15 gives a gap of 8.
  FrameMarginsShrink(height + std::ceil(FrameGetFontHeight(frame) / 2),
                     top ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM, m);
}

}  // namespace

void TplStackLayout(uint32_t frame, const FrameLayoutRec *rec, const TplRow *top,
                    uint32_t topCount, int32_t fill, const TplRow *bottom, uint32_t bottomCount) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  for (uint32_t i = 0; i < topCount; ++i)
    PlaceRow(frame, rec->clientWidth, top[i], true, &m);
  for (uint32_t i = 0; i < bottomCount; ++i)
    PlaceRow(frame, rec->clientWidth, bottom[i], false, &m);
  if (uint32_t child = fill >= 0 ? FrameGetChild(frame, fill) : 0) {
    // Rows higher than the window would leave the rest upside down, so it is closed to a height of
    // zero.
    if (m.y1 < m.y0)
      m.y1 = m.y0;
    FrameMarginsPlace(child, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
  }
}

float TplRowsHeight(uint32_t frame, float width, const TplRow *rows, uint32_t count) {
  float height = 0, gap = std::ceil(FrameGetFontHeight(frame) / 2);
  // Counts the same gap as PlaceRow after each row that has a height, the last one included.
  for (uint32_t i = 0; i < count; ++i)
    if (float h = RowHeight(frame, width, rows[i]))
      height += h + gap;
  return height;
}

uint32_t TplShownSkill(uint32_t skill, bool pvpMission) {
  if (!pvpMission || !skill || skill >= SKILLS)
    return skill;
  const ConstSkill *record = TemplatesSvc().skill(skill);
  // A PvP version may itself link to the normal skill, so the flag keeps it from being swapped
  // back. A link of 0 or one past the skill table counts as none.
  if (record && !(record->flags & SKILL_FLAG_PVP_VERSION) && record->linkedSkill &&
      record->linkedSkill < SKILLS)
    return record->linkedSkill;
  return skill;
}

void TplReport(const char16_t *coded) {
  TemplatesWindowSvc().displayText(TEMPLATES_RESULT_CHANNEL, coded);
}
