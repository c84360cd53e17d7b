// What the guild and account-name pages share: the clients they ask, the
// cape's safe form and its wire form, and the service table.
#include "yv/ui/game/vendor/vnguild.h"

#include <algorithm>

#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/game/gmposse.h"

namespace {

// Gives the guild and account-name pages their common ground. Calls to the guild, character and
// other clients go through one table that VnGuildSetServices can replace entry by entry. The
// tabard functions work in a chain: a cape is clamped to legal values, stepped through shapes and
// trims, and packed into bytes for the purchase. The remaining helpers read service records,
// create child frames and lay out a page, where VnGuildLayout hands out a shrinking rectangle, so
// its calls depend on their order.
const VnGuildServices DEFAULT_SERVICES = {
    .guildId = GuildCliGetPlayerGuildId,
    .rank = GuildCliGetPlayerRank,
    .guildName = GuildCliGetGuildName,
    .guildCape = GuildCliGetGuildCape,
    .allianceLeader = GuildCliGetAllianceLeaderGuildId,
    .allianceFaction = GuildCliGetAllianceFaction,
    .stat = CharCliGetStat,
    .allegiance = CharCliGetFactionAllegiance,
    .playerId = MissionCliGetPlayerId,
    .playerName = CharCliPlayerGetName,
    .playerDisplayName = CharCliPlayerGetDisplayName,
    .controlledAgent = CharCliAgentGetControlled,
    .accountName = CharCliGetAccountNameData,
    .summary = GcGetCharacterSummaryByIndex,
    .registerGuild = CharCliTransactGuildRegister,
    // The character client takes the price first: it is the message's
    // word, the service its byte.
    .buyService = [](uint32_t service, uint32_t price, uint32_t count,
                     const uint32_t *items) { CharCliTransactGuildService(price, service, count, items); },
    .contribute = CharCliTransactGuildFaction,
    .buyTabard = CharCliTransactGuildTabard,
    .setAccountName = CharCliSetAccountName,
    .displayText = CommCliDisplayCodedText,
    .random = RandomUnsigned,
    .formatGold = ItemCliFormatGold,
    .agentDollProc = GmAgentDollProc,
};
VnGuildServices s_services = DEFAULT_SERVICES;

struct ServiceRow {
  uint32_t name;
  uint32_t description;
};
// Services 1 to 14; service 0 has neither.
const ServiceRow SERVICE_TEXTS[VN_GUILD_SERVICES] = {
    {100298, 100298}, {986, 987},     {988, 989},     {990, 991},     {992, 993},
    {994, 995},       {996, 997},     {998, 999},     {1000, 1001},   {1002, 1003},
    {1004, 1005},     {1006, 1007},   {79112, 79113}, {79114, 79115}, {79116, 79117},
};

}  // namespace

const VnGuildServices &VnGuildSvc() {
  return s_services;
}

// Fills the table from the defaults before the given entries go in, so a caller need only set what
// it replaces. The copy returned is the table as it was before.
VnGuildServices VnGuildSetServices(const VnGuildServices *services) {
  VnGuildServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  // Works only while the struct holds nothing but pointer-sized function pointers.
  for (size_t i = 0; i < sizeof(VnGuildServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const VnGuildServices *VnGuildDefaultServices() {
  return &DEFAULT_SERVICES;
}

TabardRecord VnTabardClamp(const TabardRecord &cape) {
  TabardRecord t = cape;
  // Colours wrap while the other fields stop at their last value: a colour of 0x105 becomes 5, but
  // a shape past the end becomes the last shape.
  t.background &= 0xFF;
  t.patternColor &= 0xFF;
  t.emblemColor &= 0xFF;
  if (t.shape >= VN_TABARD_SHAPES)
    t.shape = VN_TABARD_SHAPES - 1;
  if (t.trim >= VN_TABARD_TRIMS)
    t.trim = VN_TABARD_TRIMS - 1;
  const uint32_t emblems = ConstGuildGetValidEmblemCount();
  // With no emblems at all, count - 1 would wrap to a huge number, hence the 0.
  if (t.emblem >= emblems)
    t.emblem = emblems ? emblems - 1 : 0;
  return t;
}

// The casts cut and do not check: a shape of 300 would go out as 44. The range rules live in
// VnTabardClamp, which does not touch the flags, so only their low byte is sent.
CharGuildTabard VnTabardWire(const TabardRecord &t) {
  CharGuildTabard wire = {};
  wire.values[0] = (uint8_t)t.background;
  wire.values[1] = (uint8_t)t.patternColor;
  wire.values[2] = (uint8_t)t.emblemColor;
  wire.values[3] = (uint8_t)t.shape;
  wire.values[4] = (uint8_t)t.trim;
  wire.word = (uint16_t)t.emblem;
  wire.last = (uint8_t)t.flags;
  return wire;
}

// Trim and shape count like two digits, trim the lower one. Only the sign of step matters, and 0
// counts as forward. A large step moves the shape alone and leaves the trim.
void VnTabardStep(uint32_t *shape, uint32_t *trim, int32_t step, bool largeStep) {
  auto prevShape = [](uint32_t s) { return s == 0 ? VN_TABARD_SHAPES - 1 : s - 1; };
  auto nextShape = [](uint32_t s) { return s + 1 >= VN_TABARD_SHAPES ? 0 : s + 1; };
  if (largeStep) {
    *shape = step < 0 ? prevShape(*shape) : nextShape(*shape);
    return;
  }
  if (step < 0) {
    // One past the last trim is set because the decrement below runs in either case. From shape 0,
    // trim 0, a step back gives the last shape with the last trim.
    if (*trim == 0) {
      *trim = VN_TABARD_TRIMS;
      *shape = prevShape(*shape);
    }
    --*trim;
  } else if (++*trim >= VN_TABARD_TRIMS) {
    *trim = 0;
    *shape = nextShape(*shape);
  }
}

uint32_t VnGuildServicePrice(uint32_t service) {
  if (service >= VN_GUILD_SERVICES)
    return 0;
  uint32_t second = 0;
  return ConstGuildGetService(service, &second);
}

// Service 0 and numbers past the table share the fallback text 100298.
uint32_t VnGuildServiceGetName(uint32_t service) {
  return service >= 1 && service < VN_GUILD_SERVICES ? SERVICE_TEXTS[service].name : 100298;
}

uint32_t VnGuildServiceGetDescription(uint32_t service) {
  return service >= 1 && service < VN_GUILD_SERVICES ? SERVICE_TEXTS[service].description : 100298;
}

// ---- Page helpers -----------------------------------------------------------------

uint32_t VnGuildRecordWord(const VendorServiceRecord *r, uint32_t word) {
  if (!r)
    return 0;
  // Words 0 to 3 are read as a run starting at kind, so the head must stay four 32-bit fields in a
  // row. Words 4 to 6 may be asked only of a record that really is a CharCliVendorValues, for the
  // kind is not checked here.
  if (word < 4)
    return (&r->kind)[word];
  // The words past the head come with the value records.
  const auto *values = (const CharCliVendorValues *)r;
  return word < 7 ? values->values[word - 4] : 0;
}

// The creation parameter points to the record's pointer, not to the record, so it is followed
// once.
const VendorServiceRecord *VnGuildCreateRecord(void *param) {
  return param ? *(const VendorServiceRecord *const *)param : nullptr;
}

uint32_t VnGuildText(uint32_t parent, uint32_t style, int32_t code, const char16_t *coded) {
  uint32_t text = FrameCreate(parent, style, code, CtlTextProc, nullptr, nullptr);
  if (text && coded)
    CtlTextSetCodedText(text, coded);
  return text;
}

uint32_t VnGuildButton(uint32_t parent, int32_t code, uint32_t textId, const char16_t *name) {
  return FrameCreate(parent, 0x20000, code, UiCtlBtnProc, (void *)TextEncodeId(textId), name);
}

// Returns the list inside the view and not the view itself, or 0 if the view could not be made.
uint32_t VnGuildListView(uint32_t parent, int32_t code, const char16_t *name) {
  uint32_t view = FrameCreate(parent, 0x20000, code, UiCtlViewProc, nullptr, name);
  if (view) {
    const CtlViewPage page = {0x18000, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  return VnGuildList(view);
}

uint32_t VnGuildList(uint32_t view) {
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

void VnGuildError(uint32_t parent, int32_t code, const char16_t *coded) {
  // An older box under the same code goes first, so errors replace each other and do not pile up.
  if (uint32_t old = FrameGetChild(parent, code))
    FrameDestroy(old);
  UiErrorBoxCreate(parent, code, coded, false, false);
}

// The first word names the kind, so a page gets null for another service's result and can ignore
// it.
const uint32_t *VnGuildResultOf(uint32_t kind, void *param) {
  const auto *words = (const uint32_t *)param;
  return words && words[0] == kind ? words : nullptr;
}

VnGuildLayout::VnGuildLayout(uint32_t frame, const FrameLayoutRec *rec)
    : m_frame(frame), m_font(FrameGetFontHeight(frame)) {
  const float margin = 6;
  // This is the space still free, and Top and Buttons each cut their share from it. A client area
  // of 300 x 200 starts as 6, 6 to 294, 194.
  m_rect = {margin, margin, rec->clientWidth - margin, rec->clientHeight - margin};
}

void VnGuildLayout::Top(uint32_t child, float gapLines) {
  // A hidden child takes no space and no gap, so what follows moves up.
  if (!child || !FrameIsShown(child))
    return;
  FrameMarginsParams used = {};
  FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m_rect, &used);
  FrameMarginsShrink(used.outHeight + m_font * gapLines, FRAME_MARGINS_TOP, &m_rect);
}

void VnGuildLayout::Buttons(uint32_t left, uint32_t right, float buttonWidth) {
  float tallest = 0;
  for (uint32_t button : {left, right}) {
    if (!button || !FrameIsShown(button))
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, button, {buttonWidth, 64});
    const float height = std::max(size.y, 24.0f);
    const float x = button == left ? m_rect.x0 : m_rect.x1 - buttonWidth;
    FrameSetRect(button, {x, m_rect.y0}, {buttonWidth, height});
    tallest = std::max(tallest, height);
  }
  // The row takes its tallest button plus 6: measured heights of 20 and 30 count as 24 and 30 and
  // use 36. With no button shown, the 6 still goes.
  FrameMarginsShrink(tallest + 6, FRAME_MARGINS_BOTTOM, &m_rect);
}

// Gives the child what is left, so it belongs after the Top and Buttons calls. A used-up rectangle
// gives size 0, not a negative one.
void VnGuildLayout::Fill(uint32_t child) {
  if (child)
    FrameSetRect(child, {m_rect.x0, m_rect.y0},
                 {std::max(0.0f, m_rect.x1 - m_rect.x0), std::max(0.0f, m_rect.y1 - m_rect.y0)});
}

float VnGuildLayout::Height() const {
  return std::max(0.0f, m_rect.y1 - m_rect.y0);
}

bool VnGuildCopyName(char16_t *dest, const char16_t *name, uint32_t chars) {
  dest[0] = 0;
  // The length must stay below chars to leave room for the ending zero: with 20, a name of 19 fits
  // and one of 20 is refused, leaving dest empty.
  if (!name || StrLen(name) >= chars)
    return false;
  StrCopy(dest, name, chars);
  return true;
}
