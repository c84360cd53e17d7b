// The link controls.
#include "yv/ui/controls/uilink.h"

#include <strings.h>

#include <cstring>

#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/uiapi.h"

namespace {

// Ties a destination's URL id to the id of the text its link shows.
struct UrlInfo {
  uint32_t urlId;
  uint32_t textId;
};
// The position in this table is the index callers pass, so moving an entry changes what their
// links open. Index 12, for example, is {8, 31412}: URL id 8 under text 31412. Some texts serve
// several entries, so a text id does not identify a destination.
const UrlInfo s_urlInfo[UI_URL_LINKS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// Falls back to entry 0 on a bad index, so the read stays inside the table even if execution goes
// on past the assert.
const UrlInfo &Info(uint32_t index) {
  ASSERT_MSG(index < UI_URL_LINKS, "url < arrsize(s_urlInfo)");
  return s_urlInfo[index < UI_URL_LINKS ? index : 0];
}

}  // namespace

// Writes through both pointers unconditionally, so neither may be null.
void UiCtlUrlGetInfo(uint32_t index, uint32_t *urlId, uint32_t *textId) {
  const UrlInfo &info = Info(index);
  *urlId = info.urlId;
  *textId = info.textId;
}

// This control is itself a text button: the class query names CtlTextBtnProc as its base, and this
// layer adds only the destination index. Apart from the class query, every message also goes on to
// FrameDefProc.
int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      // The create argument is the index itself cast to a pointer, not a pointer to an index.
      uint32_t index = (uint32_t)(uintptr_t)query->createParam;
      *query->baseProc = CtlTextBtnProc;
      *query->baseParam = (void *)TextEncodeId(Info(index).textId);
      return 1;
    }
    // Here param points to the create argument, hence one more dereference than in the class
    // query. A null param stores index 0.
    case FRAME_MSG_CREATE:
      // The index lives in the class's slot itself.
      if (hdr->param)
        *hdr->param = param ? *(void **)param : nullptr;
      break;
    // The slot holds a number rather than an allocation, so there is nothing to free.
    case FRAME_MSG_DESTROY:
      if (hdr->param)
        *hdr->param = nullptr;
      break;
    case FRAME_MSG_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
        UiOpenUrl(Info(UiCtlSlotWord(hdr)).urlId);
      break;
    }
    // Label and slot must change together, because the user sees the label but a click opens what
    // the slot says.
    case UI_URL_MSG_SET_INDEX: {
      uint32_t index = (uint32_t)(uintptr_t)param;
      CtlTextBtnSetCodedText(hdr->frameId, TextEncodeId(Info(index).textId));
      if (hdr->param)
        *hdr->param = (void *)(uintptr_t)index;
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Reference-site links -----------------------------------------------------

namespace {

enum : uint32_t {
  TEXT_LINK_DEFAULT = 3,
  TEXT_WRAP = 8,
  DEFAULT_URL_ID = 4,
  BUTTON_STYLE = 0x300,
  TIP_STYLE = 0x2000,
  PLACE_BUTTON = 0xc4,  // left, full height, its own width
  // Continues the public message numbers (70 to 78) but stays private to this file;
  // UiCtlWebLinkGetUrl is the way in from outside.
  MSG_GET_URL = 79,     // param: UrlRequest *
  PAGE_CHARS = 256,     // page names keep 255 characters
  // Index into a mission record's words; the value 2 found there selects the Explorable page.
  MISSION_WORD_TYPE = 3,
  MISSION_TYPE_EXPLORABLE = 2,
};

// State of one web link frame. m_linkType says how to read the rest: first is the id for every
// type but the guild, second matters only for maps, and guildName is filled only for guilds.
// UI_LINK_TYPES means that no target is set yet.
struct WebLink {
  uint32_t frameId = 0;
  uint32_t m_pageIsAvailable = 1;
  uint32_t m_linkType = UI_LINK_TYPES;
  TArray<char16_t> guildName{128};
  uint32_t first = 0;
  uint32_t second = 0;
};

// Packs the output buffer and its size into the single param a message carries.
struct UrlRequest {
  char *out;
  uint32_t chars;
};

// Blanks become underscores before the escaping, since afterwards they would no longer be blanks.
// "My Guild" gives "Guild:My_Guild", and a letter outside ASCII becomes one escape for each of its
// UTF-8 bytes, so U+00DC turns into %C3%9C.
void GuildPage(const WebLink *link, char page[PAGE_CHARS]) {
  TArray<char16_t> name(128);
  const char16_t *src = link->guildName.Count() ? link->guildName.Ptr() : u"";
  for (; *src; ++src)
    name.Add(*src == u' ' ? u'_' : *src);
  name.Add(0);
  uint32_t bytes = StrUtf8Bytes(name.Ptr());
  TArray<char> utf8;
  utf8.SetCount(bytes);
  StrToUtf8(utf8.Ptr(), name.Ptr(), bytes);
  TArray<char> escaped;
  escaped.SetCount(UrlEncodeSize(utf8.Ptr()));
  UrlEncode(escaped.Ptr(), utf8.Ptr(), escaped.Count());
  // A long name is cut with the page name, inside its buffer.
  StrPrintfA(page, PAGE_CHARS, "Guild:%s", escaped.Ptr());
}

// A URL id is looked up directly; every other type is first turned into a page name, which
// UrlGetPage then makes into an address.
void GetUrl(const WebLink *link, char *out, uint32_t chars) {
  ASSERT_MSG(out, "urlText");
  ASSERT_MSG(chars, "charCount");
  ASSERT_MSG(link->m_linkType != UI_LINK_TYPES, "LINK_TYPES != m_linkType");
  if (!out || !chars)
    return;
  // Cleared first, so a path that leaves without writing yields an empty string, which the click
  // handler checks for before opening anything.
  out[0] = 0;
  if (link->m_linkType == UI_LINK_URL_ID) {
    UrlGet(link->first, chars, out);
  } else {
    char page[PAGE_CHARS] = {};
    switch (link->m_linkType) {
      case UI_LINK_QUEST:
        StrPrintfA(page, PAGE_CHARS, "Game_link:Quest_%u", link->first);
        break;
      case UI_LINK_GUILD:
        GuildPage(link, page);
        break;
      // A second of 0 means the outpost, whatever the mission record says; the record's type is
      // read only for 1. Id 7 thus gives Outpost_7 with 0, and with 1 either Explorable_7 or
      // Mission_7.
      case UI_LINK_MAP:
        if (link->second == 0)
          StrPrintfA(page, PAGE_CHARS, "Game_link:Outpost_%u", link->first);
        else if (ConstMissionGetClientData(link->first)->words[MISSION_WORD_TYPE] ==
                 MISSION_TYPE_EXPLORABLE)
          StrPrintfA(page, PAGE_CHARS, "Game_link:Explorable_%u", link->first);
        else
          StrPrintfA(page, PAGE_CHARS, "Game_link:Mission_%u", link->first);
        break;
      case UI_LINK_SKILL:
        StrPrintfA(page, PAGE_CHARS, "Game_link:Skill_%u", link->first);
        break;
      case UI_LINK_PROFESSION:
        StrPrintfA(page, PAGE_CHARS, "Game_link:Skills_for_profession_%u", link->first);
        break;
      default:
        ASSERT_ALWAYS("No valid case for switch variable 'linkType'");
        return;
    }
    UrlGetPage(URL_ID_SEARCH, page, chars, out);
  }
  ASSERT_MSG(out[0], "urlText[0]");
}

// Looks the child up on each call instead of keeping its id; the result is 0 if there is no such
// child.
uint32_t Button(const WebLink *link) {
  return FrameGetChild(link->frameId, UI_LINK_CHILD_BUTTON);
}

// Must run after every change of target, since the tooltip holds finished text and does not follow
// the record by itself.
void UpdateTooltip(WebLink *link) {
  uint32_t button = Button(link);
  if (!button || link->m_linkType == UI_LINK_TYPES)
    return;
  char url[URL_CHARS];
  GetUrl(link, url, URL_CHARS);
  char16_t shown[URL_CHARS];
  UiCtlWebLinkTipText(url, shown, URL_CHARS);
  const char16_t *coded = TextEncodeIdArgs(TEXT_WRAP, 7, shown, 0);
  // The size is in bytes and includes the terminator: 20 coded units give (20 + 1) * 2 = 42.
  FrameSetTooltip(button, TIP_STYLE, UiTipTextProc, (void *)coded,
                  (StrLen(coded) + 1) * sizeof(char16_t));
}

// Replaces the whole target at once, so no id or guild name survives from the previous one. A
// guild name must therefore be added after this call, not before.
void SetType(WebLink *link, uint32_t type, uint32_t first, uint32_t second) {
  link->guildName.Clear();
  link->m_linkType = type;
  link->first = first;
  link->second = second;
}

// Returns true if the message was handled. Messages that change the target break out of the switch
// to renew the tooltip; the others return at once, as the address stays the same.
bool WebLinkMessage(const FrameMsgHdr *hdr, WebLink *link, void *param) {
  uint32_t value = (uint32_t)(uintptr_t)param;
  switch (hdr->msgId) {
    case UI_LINK_MSG_SET_URL_ID:
      ASSERT_MSG(value != URL_ID_NONE, "urlId != URL_ID_NONE");
      ASSERT_MSG(value < URL_IDS, "urlId < URL_IDS");
      SetType(link, UI_LINK_URL_ID, value, 0);
      break;
    case UI_LINK_MSG_SET_QUEST:
      ASSERT_MSG(value < UI_LINK_CHALLENGES, "challengeId < CHALLENGES");
      SetType(link, UI_LINK_QUEST, value, 0);
      break;
    // The name is stored with its terminator, so "My Guild" takes 9 elements. GuildPage relies on
    // that terminator to stop.
    case UI_LINK_MSG_SET_GUILD: {
      auto *name = (const char16_t *)param;
      ASSERT_MSG(name, "guildName");
      ASSERT_MSG(name && name[0], "guildName[0]");
      SetType(link, UI_LINK_GUILD, 0, 0);
      for (const char16_t *c = name; c && *c; ++c)
        link->guildName.Add(*c);
      link->guildName.Add(0);
      break;
    }
    case UI_LINK_MSG_SET_MAP: {
      auto *map = (const UiCtlWebLinkMap *)param;
      ASSERT_MSG(map && map->missionId < MISSIONS, "msg.missionId < MISSIONS");
      ASSERT_MSG(map && map->missionMap < 2, "msg.missionMap < MISSION_MAPS");
      SetType(link, UI_LINK_MAP, map->missionId, map->missionMap);
      break;
    }
    case UI_LINK_MSG_SET_SKILL:
      ASSERT_MSG(value < SKILLS, "skillId < SKILLS");
      SetType(link, UI_LINK_SKILL, value, 0);
      break;
    case UI_LINK_MSG_SET_PROFESSION:
      ASSERT_MSG(value < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
      SetType(link, UI_LINK_PROFESSION, value, 0);
      break;
    case UI_LINK_MSG_GET_TEXT: {
      auto *out = (TArray<char16_t> *)param;
      ASSERT_MSG(out, "decodedText");
      out->Clear();
      // The length excludes the terminator, so 5 characters need 6 elements. An empty label still
      // yields one element, the 0.
      uint32_t length = CtlTextBtnGetTextLength(Button(link));
      out->SetCount(length + 1);
      if (length)
        CtlTextBtnGetText(Button(link), out->Ptr(), length + 1);
      (*out)[length] = 0;
      return true;
    }
    case UI_LINK_MSG_GET_AVAILABLE:
      ASSERT_MSG(param, "pageIsAvailable");
      *(uint32_t *)param = link->m_pageIsAvailable;
      return true;
    // Changes only the label; the target and its tooltip stay as they are.
    case UI_LINK_MSG_SET_TEXT:
      CtlTextBtnSetCodedText(Button(link), (const char16_t *)param);
      return true;
    case MSG_GET_URL: {
      auto *request = (UrlRequest *)param;
      GetUrl(link, request->out, request->chars);
      return true;
    }
    default:
      return false;
  }
  UpdateTooltip(link);
  return true;
}

}  // namespace

void UiCtlWebLinkTipText(const char *url, char16_t *out, uint32_t chars) {
  // Both schemes are dropped: every address of the site is https.
  if (strncasecmp(url, "http://", 7) == 0)
    url += 7;
  else if (strncasecmp(url, "https://", 8) == 0)
    url += 8;
  // Works on a copy, because the cut below writes into the string and url is const.
  char shown[URL_CHARS];
  StrCopyA(shown, url, URL_CHARS);
  // With the scheme gone, the first slash is the one that ends the host, so cutting there leaves
  // the host alone.
  if (UiUrlIsWiki(shown))
    if (char *slash = strchr(shown, '/'))
      *slash = 0;
  StrFromUtf8(out, shown, chars);
}

// The record can be reached only through the frame's own procedure, so the request travels as a
// message. It lives on this stack, which means it has to be answered before the send returns.
void UiCtlWebLinkGetUrl(uint32_t frame, char *out, uint32_t chars) {
  UrlRequest request = {out, chars};
  FrameSendMessage(frame, MSG_GET_URL, &request, nullptr);
}

// Unlike UiCtlUrlProc, this control is a plain frame that holds the text button as a child. Clicks
// therefore arrive as child notices, and size and placement have to be passed along.
int32_t UiCtlWebLinkProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      WebLink *link = CtlRecordCreate<WebLink>(hdr);
      if (!link)
        return 0;
      // UpdateTooltip finds the button through frameId, so the id, the child and a target must all
      // be in place before it is called below.
      link->frameId = frame;
      FrameCreate(frame, BUTTON_STYLE, UI_LINK_CHILD_BUTTON, CtlTextBtnProc,
                  (void *)TextEncodeId(TEXT_LINK_DEFAULT), nullptr);
      SetType(link, UI_LINK_URL_ID, DEFAULT_URL_ID, 0);
      UpdateTooltip(link);
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      return 1;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<WebLink>(hdr);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      WebLink *link = CtlRecordGet<WebLink>(hdr);
      auto *rec = (const FrameNotifyRec *)param;
      if (!link || !rec || rec->childCode != UI_LINK_CHILD_BUTTON)
        break;
      if (rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
        ASSERT_MSG(link->m_pageIsAvailable, "m_pageIsAvailable");
        // The address is built afresh at each click rather than taken from the tooltip, whose text
        // is shortened.
        char url[URL_CHARS];
        GetUrl(link, url, URL_CHARS);
        if (url[0])
          UiOpenUrlA(url);
      } else if (rec->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
        // Sent on under the link's own notice number, so the parent hears from the link and not
        // from the button inside it.
        FrameNotifyParent(frame, UI_LINK_NOTIFY_DECODED, rec->a, nullptr);
      }
      // Other notices of the button end here and do not reach the parent.
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      uint32_t button = FrameGetChild(frame, UI_LINK_CHILD_BUTTON);
      if (!rec || !button)
        break;
      FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
      FrameMarginsPlace(button, PLACE_BUTTON, &margins, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      uint32_t button = FrameGetChild(frame, UI_LINK_CHILD_BUTTON);
      if (!rec || !rec->desired || !button)
        break;
      // The link is as large as its button; the tall style adds 8 to the height, so a button 20
      // high makes a link of 28.
      FrameMeasure(rec->desired, button, {rec->availWidth, rec->availHeight});
      if (hdr->style & UI_LINK_STYLE_TALL)
        rec->desired->y += 8;
      return 1;
    }
    case FRAME_MSG_UI_SCALE:
      // The text language changed: the address may have too.
      if (WebLink *link = CtlRecordGet<WebLink>(hdr))
        UpdateTooltip(link);
      break;
    default:
      // Numbers from FRAME_MSG_EX up are control messages; those WebLinkMessage does not know fall
      // through to the default handling.
      if (hdr->msgId >= FRAME_MSG_EX)
        if (WebLink *link = CtlRecordGet<WebLink>(hdr); link && WebLinkMessage(hdr, link, param))
          return 1;
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Framed button --------------------------------------------------------------

namespace {

enum : uint32_t {
  FRAMED_BUTTON_CHILD = 0,
  FRAMED_BUTTON_STYLE = 0x280,
};
constexpr uint32_t MOUSE_FLAGS_ENABLED = 17;

}  // namespace

// The frame takes its look from UiCtlTipProc, while the working button is a child that fills the
// role of the control. Enabling, measuring, notices and control messages are relayed between the
// two.
int32_t UiCtlFramedBtnProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // Still 0 while the frame is being created, so the cases below test it before use.
  uint32_t button = frame ? FrameGetChild(frame, FRAMED_BUTTON_CHILD) : 0;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE: {
      void *text = param ? *(void **)param : nullptr;
      // Only the style bits above the low twelve are inherited: a frame style of 0x1005 gives the
      // button 0x1280.
      uint32_t id = FrameCreate(frame, (hdr->style & ~0xfffu) | FRAMED_BUTTON_STYLE,
                                FRAMED_BUTTON_CHILD, UiCtlBtnProc, text, nullptr);
      FrameSetClassFlags(id, UiCtlBtnProc, UI_BTN_COMPACT, 0);
      return 1;
    }
    // Frame and button must switch together; a mask of ~0 replaces all mouse flags, leaving 17
    // when enabled and 0 when disabled.
    case FRAME_MSG_ENABLE: {
      bool enable = param != nullptr;
      if (button)
        FrameEnable(button, enable);
      FrameSetMouseFlags(frame, enable ? MOUSE_FLAGS_ENABLED : 0, ~0u);
      if (button)
        FrameSetMouseFlags(button, enable ? MOUSE_FLAGS_ENABLED : 0, ~0u);
      return 1;
    }
    case FRAME_MSG_GET_INSETS: {
      // The base class has to fill in the insets first, as they are then reduced by 2 on each
      // side: 6 becomes 4.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (auto *insets = (FrameRect *)extra)
        *insets = {insets->x0 - 2, insets->y0 - 2, insets->x1 - 2, insets->y1 - 2};
      return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Notices numbered 5 or less stop here; higher ones are repeated to the parent with their
      // number and both words unchanged.
      if (rec && rec->notifyId > 5)
        FrameNotifyParent(frame, rec->notifyId, rec->a, rec->b);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired && button)
        FrameMeasure(rec->desired, button, {rec->availWidth, rec->availHeight});
      return 1;
    }
    default:
      // Callers can treat the frame as if it were the button: the message is handed over as it is
      // and the button's result is returned.
      if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < 0x10000000 && button)
        return FrameSendMessage(button, hdr->msgId, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
