// The message of the day.
#include "yv/ui/account/actmotd.h"

#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/tokentable.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  TEXT_ANNOUNCE = 33250,
  TEXT_LITERAL = 8,  // "%str1%"
  STYLE_LIST = 0x20000,
  STYLE_HEADER = 768,
  STYLE_BODY = 769,
  HEADER_FORMAT = 272,
  LANGUAGE_CHINESE_TRADITIONAL = 6,
  CURSOR_HAND = 1,  // the system cursor a text button shows
  // MotdCollect shifts these by the language and territory numbers. Language 6 gives 0x40 and
  // territory 2 gives 0x40000.
  FLAG_LANGUAGE_FIRST = 0x1,
  FLAG_TERRITORY_FIRST = 0x10000,
};
constexpr float INSET = 16;
constexpr float ENTRY_WIDTH = 310;
constexpr float FADE_SECONDS = 0.25f;

// Each value is the bit at the position of its language or territory number, with languages from
// bit 0 and territories from bit 16. A new name must keep to that, or MotdCollect will compare it
// with the wrong bit.
const TokenPair FLAG_TOKENS[] = {
    {u"LangEnglish", 0x1},      {u"LangKorean", 0x2},     {u"LangFrench", 0x4},
    {u"LangGerman", 0x8},       {u"LangItalian", 0x10},   {u"LangSpanish", 0x20},
    {u"LangCHT", 0x40},         {u"LangCHS", 0x80},       {u"LangJPN", 0x100},
    {u"LangPolish", 0x200},     {u"LangRussian", 0x400},  {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},     {u"LocEurope", 0x40000},  {u"LocCHT", 0x80000},
    {u"LocJPN", 0x100000},      {u"LocCHS", 0x200000},    {u"LocCHN", 0x400000},
};

// The table is filled on the first call and stays for the life of the process, so the returned
// reference does not expire.
const CTokenTable &FlagTokens() {
  static CTokenTable *s_motdFlagTokens = [] {
    static CTokenTable table;
    table.Init(sizeof FLAG_TOKENS / sizeof FLAG_TOKENS[0], FLAG_TOKENS);
    return &table;
  }();
  return *s_motdFlagTokens;
}

// A yearly window in UTC. The year is not stored; MotdActiveSeasons takes it from the current
// time.
struct Season {
  uint8_t startMonth, startDay, startHour;
  uint8_t endMonth, endDay, endHour;
  bool endsNextYear;
  uint32_t header, body;
};
// The row number is the bit number in MotdActiveSeasons and also sets the order in the list.
// Windows may overlap: from April 15 to 17 rows 7 and 8 are both active. Row 3 runs into January,
// but in January its start is computed for the coming December, so row 4 repeats its texts for
// January 1 and 2.
const Season SEASONS[MOTD_SEASONS] = {
    {1, 24, 20, 2, 7, 20, false, 99835, 99836},   {6, 20, 19, 7, 4, 19, false, 99845, 99846},
    {10, 11, 19, 11, 2, 20, false, 99855, 99856}, {12, 12, 20, 1, 2, 20, true, 99859, 99860},
    {1, 1, 0, 1, 2, 20, false, 99859, 99860},     {3, 7, 19, 3, 21, 19, false, 99837, 99838},
    {4, 1, 7, 4, 2, 7, false, 99839, 99840},      {4, 3, 19, 4, 17, 19, false, 99841, 99842},
    {4, 15, 19, 5, 6, 19, false, 99843, 99844},   {7, 17, 19, 7, 31, 19, false, 99847, 99848},
    {8, 18, 19, 9, 1, 19, false, 99849, 99850},   {9, 6, 19, 9, 20, 19, false, 99851, 99852},
    {10, 1, 7, 11, 1, 8, false, 99853, 99854},    {11, 14, 20, 11, 28, 20, false, 99857, 99858},
};

// One row of a rotation: the weekly value that selects it and the text ids of its entry. Rows are
// searched one by one, so their order is free, and a value without a row adds no entry.
struct Rotation {
  uint32_t value, header, body;
};
const Rotation ROTATION_A[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const Rotation ROTATION_B[] = {
    {28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060},  {30, 100061, 100062},
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  // January and February count as the end of the previous year, which puts the leap day last. For
  // 1970-01-01 that makes y = 1969, era = 4 and yoe = 369; day 306 of that year gives doe =
  // 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t YearOf(int64_t unixSeconds) {
  // Rounds down before 1970 as well: second -1 belongs to day -1, not day 0.
  int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : (unixSeconds - 86399) / 86400;
  // Civil from days (the inverse of DaysFromCivil), the year only.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  // The corrections take out the leap days before dividing by 365. On the last day of an era, doe
  // = 146096, they give 145999 / 365 = 399; without them the result would be 400, a year too many.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // Years are counted from March here, so January and February get the year added back.
  return yoe + era * 400 + (m <= 2);
}

int64_t Moment(int64_t year, uint32_t month, uint32_t day, uint32_t hour) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600;
}

// The profile keeps a nameless section for keys before the first one; it
// is an announcement only when it holds any.
bool HasKeys(HProfile profile, const char16_t *section) {
  HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
  bool any = ProfileKeyEnumNext(keys) != nullptr;
  HandleClose(keys);
  return any;
}

// Null gives an empty string. The result is a copy, so entries stay valid after MotdRebuild closes
// the profile.
std::u16string Bounded(const char16_t *text, uint32_t chars) {
  std::u16string out;
  for (uint32_t i = 0; text && text[i] && i < chars; ++i)
    out.push_back(text[i]);
  return out;
}

// ---------------------------------------------------------------------------
// Entries

struct EntryRec {
  // Read by both the layout and the measuring of an entry, which must agree on whether the body
  // takes up room.
  bool expanded;
};

// A string as a coded text: literal, so that nothing in it is taken as a
// text id or a parameter. Characters the encoder refuses become spaces.
const char16_t *LiteralText(TArray<char16_t> *scratch, const std::u16string &text, bool markup) {
  // Headers are escaped, so markup in them shows as plain text. Bodies keep their markup because
  // their links depend on it.
  if (!markup)
    return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                            TextEscapeMarkup(scratch, text.c_str()), 0);
  // The same scratch array served the header before, so its old content has to go.
  scratch->SetCount(0);
  // Codes 0 to 9, tab included, become spaces; a line feed, 10, passes and can still break lines.
  for (char16_t ch : text)
    scratch->Add(ch < 10 ? u' ' : ch);
  scratch->Add(0);
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, scratch->Ptr(), 0);
}

// The width is fixed and the height left open, so this is the height of the wrapped text. A
// missing child counts as 0, which lets callers add it up without a check.
float MeasureHeight(uint32_t frame) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {ENTRY_WIDTH, 0});
  return size.y;
}

// Places the children from the bottom up, since y grows upward. Collapsed, the header sits at 10.
// Expanded, a body 60 high takes 10 to 70 and the header starts at 80; with a header 18 high its
// top is at 98, and the 108 that EntryProc measures leaves 10 above it. The offsets here and there
// must change together.
void EntryLayout(uint32_t entry, const EntryRec *e) {
  uint32_t header = FrameGetChild(entry, MOTD_ENTRY_CHILD_HEADER);
  uint32_t body = FrameGetChild(entry, MOTD_ENTRY_CHILD_BODY);
  float headerHeight = MeasureHeight(header);
  float headerY = 10;
  if (e->expanded && body) {
    float bodyHeight = MeasureHeight(body);
    FrameSetRect(body, {20, 10}, {ENTRY_WIDTH, bodyHeight});
    headerY = bodyHeight + 20;
  }
  if (header)
    FrameSetRect(header, {20, headerY}, {ENTRY_WIDTH, headerHeight});
  if (uint32_t button = FrameGetChild(entry, MOTD_ENTRY_CHILD_BUTTON))
    FrameSetRect(button, {0, headerY + headerHeight - 13}, {16, 16});
}

// The flag has to change first because the new layout reads it. The button is set explicitly since
// a click on the header also ends up here.
void EntryToggle(uint32_t entry, EntryRec *e) {
  e->expanded = !e->expanded;
  if (uint32_t body = FrameGetChild(entry, MOTD_ENTRY_CHILD_BODY))
    FrameShow(body, e->expanded);
  FrameInvalidateLayout(entry);
  FrameRecalcLayout(entry);
  if (uint32_t button = FrameGetChild(entry, MOTD_ENTRY_CHILD_BUTTON))
    CtlBtnSetChecked(button, e->expanded);
}

bool IsWebAddress(const std::u16string &url) {
  auto starts = [&](const char16_t *prefix) {
    size_t n = 0;
    while (prefix[n])
      ++n;
    if (url.size() <= n)
      return false;
    for (size_t i = 0; i < n; ++i) {
      char16_t ch = url[i];
      if (ch >= u'A' && ch <= u'Z')
        ch = (char16_t)(ch + 32);
      if (ch != prefix[i])
        return false;
    }
    return true;
  };
  return starts(u"http://") || starts(u"https://");
}

// A link of the body: its own target, else its text; web addresses only.
void OpenLink(uint32_t body, uint32_t anchor) {
  // Zeroed, so that a query that writes nothing reads as an empty target and the link's text is
  // asked for next.
  char16_t target[CtlTextMl::TEXT_CHARS] = {};
  CtlTextMlAnchorQuery query = {anchor, CtlTextMl::TEXT_CHARS};
  FrameSendMessage(body, CTLML_MSG_GET_LINK_PARAM, &query, target);
  if (!target[0])
    FrameSendMessage(body, CTLML_MSG_GET_LINK_TEXT, &query, target);
  // Guarantees a terminator before the buffer is read as a string, even if the reply filled it
  // completely.
  target[CtlTextMl::TEXT_CHARS - 1] = 0;
  std::u16string url = target;
  if (!IsWebAddress(url)) {
    LogMsgA(2, "MotD link is not a web address");
    return;
  }
  ActSvc().openUrlText(url.c_str());
}

// Passed to EntryProc at creation. It points into a local vector of MotdRebuild, so it must be
// used up during the create message and never kept.
struct EntryCreate {
  const MotdEntry *entry;
  bool expanded;
};

void EntryCreateChildren(uint32_t entry, EntryRec *e, const EntryCreate *create) {
  e->expanded = create->expanded;
  const MotdEntry &m = *create->entry;
  uint32_t button = FrameCreate(entry, 0, MOTD_ENTRY_CHILD_BUTTON, UiCtlBtnExpandProc, nullptr,
                                nullptr);
  CtlBtnSetChecked(button, e->expanded);
  FrameSetCursor(button, CURSOR_HAND);
  TArray<char16_t> scratch;
  uint32_t header = FrameCreate(entry, STYLE_HEADER, MOTD_ENTRY_CHILD_HEADER, CtlTextMlProc,
                                nullptr, nullptr);
  // Traditional Chinese headers get a text style and color of their own.
  bool traditional = ActSvc().textLanguage() == LANGUAGE_CHINESE_TRADITIONAL;
  FrameSetTextStyle(header, traditional ? 1 : 7);
  CtlTextMlSetColor(header, traditional ? 0xFFFFFFFF : 0xFFF0F0F0);
  CtlTextMlSetFormat(header, HEADER_FORMAT);
  FrameSetCursor(header, CURSOR_HAND);
  CtlTextMlSetCodedText(header, m.headerText == MOTD_TEXT_NONE
                                    ? LiteralText(&scratch, m.header, false)
                                    : TextEncodeId(m.headerText));
  // The body is created even for a collapsed entry and merely hidden, so EntryToggle only has to
  // show it and never needs the MotdEntry again.
  uint32_t body =
      FrameCreate(entry, STYLE_BODY, MOTD_ENTRY_CHILD_BODY, CtlTextMlProc, nullptr, nullptr);
  CtlTextMlSetCodedText(body, m.bodyText == MOTD_TEXT_NONE ? LiteralText(&scratch, m.body, true)
                                                           : TextEncodeId(m.bodyText));
  FrameShow(body, e->expanded);
}

int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t entry = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // For the create message param points to the creation argument, which is itself a pointer,
      // hence the double indirection.
      auto *create = param ? *(const EntryCreate *const *)param : nullptr;
      EntryRec *e = CtlRecordCreate<EntryRec>(hdr);
      if (e && create && create->entry)
        EntryCreateChildren(entry, e, create);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<EntryRec>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (EntryRec *e = CtlRecordGet<EntryRec>(hdr))
        EntryLayout(entry, e);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param) {
        EntryRec *e = CtlRecordGet<EntryRec>(hdr);
        FramePoint header = {};
        if (uint32_t h = FrameGetChild(entry, MOTD_ENTRY_CHILD_HEADER))
          FrameMeasure(&header, h, {ENTRY_WIDTH, 0});
        // 10 below and 10 above the header. An expanded entry adds its body and a gap of 10,
        // matching EntryLayout.
        float height = header.y + 20;
        if (e && e->expanded)
          height += MeasureHeight(FrameGetChild(entry, MOTD_ENTRY_CHILD_BODY)) + 10;
        *rec->desired = {header.x, height};
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      EntryRec *e = CtlRecordGet<EntryRec>(hdr);
      if (!e)
        break;
      // A click on the button and notifications 5 and 7 of the header toggle the entry. A link in
      // the body does not; its anchor number arrives packed in the pointer a.
      if ((rec->childCode == MOTD_ENTRY_CHILD_HEADER && (rec->notifyId == 5 || rec->notifyId == 7)) ||
          (rec->childCode == MOTD_ENTRY_CHILD_BUTTON && rec->notifyId == CTL_BTN_NOTIFY_CLICK))
        EntryToggle(entry, e);
      else if (rec->childCode == MOTD_ENTRY_CHILD_BODY && rec->notifyId == CTLML_NOTIFY_LINK)
        OpenLink(rec->childId, (uint32_t)(uintptr_t)rec->a);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// The panel

uint32_t ListPage(uint32_t panel) {
  uint32_t view = FrameGetChild(panel, MOTD_CHILD_LIST);
  return view ? CtlViewGetPage(view) : 0;
}

// Fills the list anew from the current file, territory, language and time. The panel fades out
// first and fades in again only when there are entries, so an empty list stays invisible.
void MotdRebuild(uint32_t panel) {
  const ActServices &svc = ActSvc();
  FrameFadeOpacity(panel, 1, 0, FADE_SECONDS, 0);
  int32_t territory = svc.gcQueryTerritory();
  // Until the territory is known there is nothing to match against. The panel stays faded out, and
  // a later GC_EVENT_TERRITORY rebuilds it.
  if (territory == -1)
    return;
  HProfile profile = ProfileCreate();
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(MOTD_FILE_ID, path);
  // A file that does not load is an empty one.
  ProfileLoadFile(profile, path);
  uint64_t fileTime = svc.fileTimeUtc();
  // The file time counts 100 ns steps from 1601. Dividing by 10000000 gives seconds, and
  // 11644473600 is the number of seconds from 1601 to 1970. The cast comes before the subtraction
  // so that earlier times go negative instead of wrapping.
  MotdContext context = {territory, svc.textLanguage(),
                         (int64_t)(fileTime / 10000000u) - 11644473600LL, svc.weeklyRotation(0),
                         svc.weeklyRotation(1)};
  std::vector<MotdEntry> entries;
  MotdCollect(profile, context, &entries);
  HandleClose(profile);

  uint32_t page = ListPage(panel);
  if (!page)
    return;
  CtlFrameListClear(page);
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // The first entry starts expanded, the others collapsed.
    EntryCreate create = {&entries[i], i == 0};
    CtlFrameListAddItem(page, 0, i, EntryProc, &create);
  }
  if (!entries.empty())
    FrameFadeOpacity(panel, 0, 1, FADE_SECONDS, 0);
}

// Works down from the top edge: in a client area 300 high, a heading 20 high sits at 280 and the
// list gets the 276 below the gap of 4. In a panel too low for the heading the list's height stops
// at 0.
void PanelLayout(uint32_t panel, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float top = h;
  if (uint32_t announce = FrameGetChild(panel, MOTD_CHILD_ANNOUNCE)) {
    float th = MeasureHeight(announce);
    FrameSetRect(announce, {0, top - th}, {w, th});
    top -= th + 4;
  }
  if (uint32_t list = FrameGetChild(panel, MOTD_CHILD_LIST))
    FrameSetRect(list, {0, 0}, {w, top > 0 ? top : 0});
}

void PanelCreate(uint32_t panel) {
  uint32_t announce =
      FrameCreate(panel, 0, MOTD_CHILD_ANNOUNCE, CtlTextProc, nullptr, u"Announce");
  CtlTextSetCodedText(announce, TextEncodeId(TEXT_ANNOUNCE));
  FrameSetTextStyle(announce, 8);
  CtlViewPage page = {0, CtlFrameListProc, nullptr};
  FrameCreate(panel, STYLE_LIST, MOTD_CHILD_LIST, UiCtlViewProc, &page, u"List");
  // The border is the game UI's dark panel.
  FrameAddClass(panel, UiCtlPanelProc, UI_PANEL_DARK);
  // Invisible until MotdRebuild finds something to show.
  FrameSetOpacity(panel, 0);
  FrameRegisterMessage(panel, FRAME_MSG_UI_SCALE);
  FrameRegisterMessage(panel, FRAME_MSG_RAW_EVENT);
  // Comes last because it looks up the list created above.
  MotdRebuild(panel);
}

}  // namespace

// Null or blank input succeeds with no flags. "LangFrench LocEurope" gives 0x4 | 0x40000 =
// 0x40004. After a failure *flags may hold the bits of the tokens before the bad one, so callers
// must go by the result.
bool MotdParseFlags(const char16_t *value, uint32_t *flags, std::u16string *bad) {
  *flags = 0;
  const CTokenTable &tokens = FlagTokens();
  const char16_t *p = value ? value : u"";
  for (;;) {
    while (*p == u' ' || *p == u'\t')
      ++p;
    if (!*p)
      return true;
    const char16_t *start = p;
    while (*p && *p != u' ' && *p != u'\t')
      ++p;
    size_t length = (size_t)(p - start);
    const char16_t *cursor = start;
    int32_t id = -1;
    // A match that ran beyond the end of this token is refused too. One that ends inside it is
    // accepted, so extra characters after a known name are ignored.
    if (length > MOTD_MAX_TOKEN_CHARS || !tokens.Match(&cursor, &id) || cursor > p) {
      if (bad)
        bad->assign(start, length < MOTD_MAX_TOKEN_CHARS ? length : (size_t)MOTD_MAX_TOKEN_CHARS);
      return false;
    }
    *flags |= (uint32_t)id;
  }
}

uint32_t MotdActiveSeasons(int64_t now) {
  int64_t year = YearOf(now);
  uint32_t active = 0;
  for (uint32_t i = 0; i < MOTD_SEASONS; ++i) {
    const Season &s = SEASONS[i];
    int64_t start = Moment(year, s.startMonth, s.startDay, s.startHour);
    // On December 20, 2026 row 3 runs from December 12, 2026 to January 2, 2027. Both bounds are
    // exclusive.
    int64_t end = Moment(year + (s.endsNextYear ? 1 : 0), s.endMonth, s.endDay, s.endHour);
    if (start < now && now < end)
      active |= 1u << i;
  }
  return active;
}

void MotdCollect(HProfile profile, const MotdContext &context, std::vector<MotdEntry> *out) {
  out->clear();
  int32_t territory = context.territory < 0 ? 0 : context.territory;
  // The mask holds at most one language and one territory bit. Numbers of 16 and above give no
  // bit, since the shift would reach into the other half or past bit 31.
  uint32_t mask = (territory < 16 ? FLAG_TERRITORY_FIRST << territory : 0) |
                  (context.language < 16 ? FLAG_LANGUAGE_FIRST << context.language : 0);
  if (profile) {
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    uint32_t looked = 0;
    while (const char16_t *name = ProfileSectionEnumNext(sections)) {
      // Skipped sections count as well, so the bound limits the work done and not just the entries
      // found.
      if (++looked > MOTD_MAX_SECTIONS) {
        LogMsgA(2, "MotD file has more than %u sections", MOTD_MAX_SECTIONS);
        break;
      }
      std::u16string section = name;
      // The section named chatfilter, in any ASCII case, is not an announcement.
      bool filter = section.size() == 10;
      for (size_t i = 0; filter && i < 10; ++i) {
        char16_t ch = section[i];
        if (ch >= u'A' && ch <= u'Z')
          ch = (char16_t)(ch + 32);
        filter = ch == u"chatfilter"[i];
      }
      if (filter || (section.empty() && !HasKeys(profile, name)))
        continue;
      uint32_t exact = 0, partial = 0;
      std::u16string bad;
      // Stops at the first bad value, so the token that gets logged is the one that caused the
      // failure.
      bool ok =
          MotdParseFlags(ProfileGetString(profile, name, u"exact", u"", 0), &exact, &bad) &&
          MotdParseFlags(ProfileGetString(profile, name, u"partial", u"", 0), &partial, &bad);
      if (!ok) {
        std::string narrow;
        for (char16_t ch : bad)
          narrow += ch >= 32 && ch < 127 ? (char)ch : '?';
        LogMsgA(2, "Unknown flag token '%s' in MotD file", narrow.c_str());
        continue;
      }
      // For territory 2 and language 2 the mask is 0x40004. Every exact flag must be in it, so
      // naming two languages there can never match. Of the partial flags one is enough: LangFrench
      // with LangGerman is 0xC and matches through 0x4. A section with neither key is shown to
      // everyone.
      if ((exact & mask) != exact || (partial && !(partial & mask)))
        continue;
      MotdEntry entry = {
          Bounded(ProfileGetString(profile, name, u"header", u"", 0), MOTD_MAX_HEADER_CHARS),
          Bounded(ProfileGetString(profile, name, u"text", u"", 0), MOTD_MAX_BODY_CHARS),
          MOTD_TEXT_NONE, MOTD_TEXT_NONE};
      out->push_back(entry);
    }
    HandleClose(sections);
  }
  uint32_t seasons = MotdActiveSeasons(context.unixSeconds);
  for (uint32_t i = 0; i < MOTD_SEASONS; ++i) {
    if (seasons & (1u << i))
      out->push_back({u"", u"", SEASONS[i].header, SEASONS[i].body});
  }
  for (const Rotation &r : ROTATION_A) {
    if (r.value == context.rotationA)
      out->push_back({u"", u"", r.header, r.body});
  }
  for (const Rotation &r : ROTATION_B) {
    if (r.value == context.rotationB)
      out->push_back({u"", u"", r.header, r.body});
  }
}

// The panel is rebuilt on creation, on a change of the UI scale and when the client reports a new
// territory or message of the day.
int32_t ActMotdProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t panel = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      PanelCreate(panel);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        *(FrameRect *)extra = {INSET, INSET, INSET, INSET};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        PanelLayout(panel, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_UI_SCALE:
      MotdRebuild(panel);
      break;
    case FRAME_MSG_RAW_EVENT: {
      ActClientEvent event;
      // The event is filled in by the read, so its code may be looked at only after that
      // succeeded.
      if (ActReadClientEvent((const FrameRawEventRec *)param, &event) &&
          (event.code == GC_EVENT_TERRITORY || event.code == GC_EVENT_MOTD))
        MotdRebuild(panel);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
