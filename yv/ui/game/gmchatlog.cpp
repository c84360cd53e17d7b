// The chat log control and its line frames.
#include "yv/ui/game/gmchatlog.h"

#include <cmath>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/array.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/account/cli/accttmpl.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/chat/chat.h"
#include "yv/chat/chatfilter.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/game/gmchatwin.h"

namespace {

enum : uint32_t {
  TEXT_EMPTY = 1,
  TEXT_SPACE = 8,
  TEXT_LINE = 1643,
  TEXT_LINE_OBSERVED = 1644,
  TEXT_SENDER_PAIR = 2067,
  TEXT_LINE_GUILD = 36304,
  TEXT_NOTICE = 57736,
  TEXT_DISCLAIMER_EQUIPMENT = 75647,
  TEXT_DISCLAIMER_SKILL = 75648,
  TEXT_TIME_STAMP = 100270,

  TIME_STAMP_COLOR = 0xc8ffffff,
  VIEW_STYLE = 0x92080,
  TEXT_STYLE = 0x8200,
  TEXT_FORMAT = 24,
  TEXT_HOVER_COLOR = 0xffff0000,
  COMM_GUILD = 1,
  COMM_TEAM = 11,
  COMM_NOTICE = 13,
  // Counts the terminator, so a clicked name keeps at most 255 characters.
  NAME_CHARS = 256,
};

uint32_t PlayerAgentByName(const char16_t *name) {
  uint32_t player = CharCliPlayerFindByName(name);
  return player ? CharCliPlayerGetAgent(player) : 0;
}

const char16_t *FormatClock(uint64_t time) {
  return ConstTimeFormatClock(time, UiCtlClockFormatFlags(TimeGetLocaleTimeFormat()));
}

float LineTopInset() {
  return GmChatGetLogInset(TextGetLanguage());
}

const GmChatLogServices DEFAULT_SERVICES = {
    GmChatGetCommColor, GmChatGetCommEmphasisColor, LineTopInset,
    PrefGetFlag, PrefGetChatFilter, ChatFilterText, AccountCliTemplateGetCodeType, ChatLogEnum,
    TimeGetFileTime, FormatClock, CharCliPlayerGetDisplayName, MissionCliIsObserver,
    PlayerAgentByName, AvValidate, AvSetTarget,
};
// The table in use, never null because GmChatLogSetServices replaces null with the defaults, so
// callers don't check it.
const GmChatLogServices *s_svc = &DEFAULT_SERVICES;

// ---------------------------------------------------------------------------
// Lines

struct GmChatLogLine {
  uint32_t frame = 0;
  // Created by the line itself; its edit-text notification brings the decoded text to LineRewrite
  // before display.
  uint32_t text = 0;  // the markup text control, child 0
  uint32_t commType = 3;
  // Set by the log's timer, or at once for restored history. It hides the line when the log turns
  // passive, not while it is active.
  uint32_t expired = 0;
  // Set when rewriting leaves no text; the log then keeps the line hidden whatever its filter
  // says.
  uint32_t empty = 0;
  // The links found by the last rewrite, looked up by id when one is clicked.
  std::vector<GmChatLogLink> links;
};

// A set preference flag means hidden. Comm types that map to CHAT_PREF_NONE have no filter and
// always pass.
bool IsFiltered(uint32_t commType) {
  uint32_t pref = ChatGetCommFilterPref(commType);
  return pref != CHAT_PREF_NONE && s_svc->prefGetFlag(pref) != 0;
}

// Builds the coded text in order: time stamp and space (or the empty text), notice prefix, then
// the message. The empty flag is cleared before the text is set, so a rewrite caused by the new
// text has the last word on it.
void LineSetContent(GmChatLogLine *line, const GmChatLogContent &content) {
  line->empty = 0;
  TextWordArray coded;
  if (s_svc->prefGetFlag(GM_CHAT_PREF_TIME_STAMPS)) {
    char ascii[16];
    // The colour is passed as decimal text. Any 32-bit value needs at most 10 digits plus the
    // terminator, so 16 places are enough.
    snprintf(ascii, sizeof(ascii), "%u", (uint32_t)TIME_STAMP_COLOR);
    char16_t color[16] = {};
    // Digits are ASCII, so widening each one is a valid conversion; the zero-filled array supplies
    // the terminator.
    for (uint32_t i = 0; ascii[i]; ++i)
      color[i] = (char16_t)ascii[i];
    TextAppendIdArgs(&coded, TEXT_TIME_STAMP, 7u, color, 11u, s_svc->formatClock(content.time),
                     0u);
    TextAppendIdArgs(&coded, TEXT_SPACE, 7u, u" ", 0u);
  } else {
    TextAppendId(&coded, TEXT_EMPTY);
  }
  if (content.commType == COMM_NOTICE)
    TextAppendId(&coded, TEXT_NOTICE);
  if (content.codedText && *content.codedText)
    TextAppendCoded(&coded, content.codedText);
  // Stored before the text is set, since LineRewrite reads it for the host's comm type and colour.
  line->commType = content.commType;
  CtlTextMlSetColor(line->text, s_svc->commTextColor(content.commType));
  uint32_t alt = s_svc->commAltColor(content.commType);
  FrameSendMessage(line->text, CTLML_MSG_SET_LINK_COLOR, &alt, nullptr);
  CtlTextMlSetCodedText(line->text, coded.Ptr());
}

// Asks the log for the decoded disclaimer; user points at the line's frame id. The buffer is
// static and shared by all lines, so the result holds until the next call.
const char16_t *LineDisclaimer(uint32_t type, void *user) {
  static TArray<char16_t> s_out(128);
  s_out.Clear();
  FrameNotifyParent(*(uint32_t *)user, GM_CHAT_LINE_NOTIFY_DISCLAIMER, (void *)(uintptr_t)type,
                    &s_out);
  // With no answer the array is empty, and the count is tested first so the index can't wrap.
  // Either way the caller gets a terminated string, possibly an empty one.
  if (!s_out.Count() || s_out[s_out.Count() - 1] != 0)
    s_out.Add(0);
  return s_out.Ptr();
}

// The level is read on each call, so decoding a line again is enough to apply a changed filter
// level.
void LineFilter(char16_t *text) { s_svc->filterText(text, s_svc->chatFilterLevel()); }

void LineRewrite(GmChatLogLine *line, TArray<char16_t> *decoded) {
  std::u16string text;
  if (decoded->Count())
    text.assign(decoded->Ptr(), decoded->Count());
  // Cuts at the first null, because the array may count its terminator. A decoded "abc" with 4
  // elements becomes a string of size 3, and the append below adds the null back to make 4 again.
  text = text.c_str();
  GmChatRewriteHost host = {line->commType, s_svc->commTextColor(line->commType),
                            s_svc->templateCodeType, LineFilter, LineDisclaimer, &line->frame};
  GmChatLogRewrite(&text, host, &line->links);
  decoded->Clear();
  decoded->Append(text.c_str(), (uint32_t)text.size() + 1);
  // An empty result asks the log to hide this line by its code. Text that is not empty just clears
  // the flag; showing the line is left to LogAddLine and LogRefreshLines.
  if (text.empty()) {
    line->empty = 1;
    FrameNotifyParent(line->frame, GM_CHAT_LINE_NOTIFY_HIDE,
                      (void *)(uintptr_t)(uint32_t)FrameGetCode(line->frame), nullptr);
  } else {
    line->empty = 0;
  }
}

// Handles a click by link id. The sender link either hands the name to the chat window or, with a
// qualifier, targets that player; other ids are searched among the line's template links.
void LineLinkClicked(GmChatLogLine *line, uint32_t linkId, uint32_t qualifier) {
  if (linkId == GM_CHAT_LINK_SENDER) {
    char16_t name[NAME_CHARS] = {};
    CtlTextMlAnchorQuery query = {linkId, NAME_CHARS};
    FrameSendMessage(line->text, CTLML_MSG_GET_LINK_TEXT, &query, name);
    name[NAME_CHARS - 1] = 0;
    if (!qualifier) {
      FrameNotifyParent(line->frame, GM_CHAT_LINE_NOTIFY_NAME, name, nullptr);
      return;
    }
    char16_t plain[CHAT_NAME_CHARS + 1];
    // The link shows the name as displayed, while the agent lookup goes by the plain name.
    ChatGetPlainName(plain, name, CHAT_NAME_CHARS + 1);
    uint32_t agent = s_svc->playerAgentByName(plain);
    // No player of that name gives agent 0, and an agent can be gone by now, so both cases leave
    // the focus and target alone.
    if (agent && s_svc->agentValid(agent)) {
      FrameSetFocus(0);
      s_svc->setTarget(agent);
    }
    return;
  }
  for (const GmChatLogLink &link : line->links) {
    if (link.linkId != linkId)
      continue;
    ASSERT_MSG(link.templateType < GM_CHAT_TEMPLATE_TYPES,
               "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
    // The record borrows its strings from the line's link list, which the next rewrite empties, so
    // a receiver that needs them later must copy them.
    GmChatTemplateOpen open = {0, link.templateType, link.code.c_str(), link.name.c_str()};
    FrameBroadcastMessage(UI_MSG_TEMPLATE_OPEN, &open, nullptr);
  }
}

// ---------------------------------------------------------------------------
// The log

struct GmChatLog {
  uint32_t frame = 0;
  uint32_t view = 0;
  // Grows to CHAT_LOG_SIZE and then stays there. Line codes run from 0 to itemCount - 1 and double
  // as the timer ids.
  uint32_t itemCount = 0;
  uint32_t active = 0;
  // Decoded disclaimers indexed by template type. They stay empty until FRAME_MSG_DECODED_TEXT
  // delivers them.
  std::u16string disclaimers[GM_CHAT_TEMPLATE_TYPES];
};

uint32_t LogList(const GmChatLog *log) { return CtlViewGetPage(log->view); }

uint32_t LineSend(uint32_t lineFrame, uint32_t msg, uintptr_t param) {
  // Starts at 0 so that a line that doesn't answer counts as "no".
  uint32_t out = 0;
  FrameSendMessage(lineFrame, msg, (void *)param, &out);
  return out;
}

// Shows each line by its text, filter and (when wanted) expiry; full
// opacity at once when asked.
void LogRefreshLines(GmChatLog *log, bool opaque, bool hideExpired) {
  uint32_t list = LogList(log);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    if (opaque)
      FrameSetOpacity(item, 1.0f);
    // The user data is the comm type LogAddLine stored on the item, so the filter can be checked
    // without asking the line.
    bool show = LineSend(item, GM_CHAT_LINE_MSG_HAS_TEXT, 0) &&
                !IsFiltered(FrameGetUserData(item)) &&
                !(hideExpired && LineSend(item, GM_CHAT_LINE_MSG_GET_EXPIRED, 0));
    CtlFrameListShowItem(list, code, show);
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

void LogBroadcastToLines(GmChatLog *log, uint32_t msg) {
  uint32_t list = LogList(log);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    FrameSendMessage(item, msg, nullptr, nullptr);
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

// Adds the newest line at the bottom. Until the log is full each line gets a new frame; after that
// the oldest frame moves to the end and takes the new content. A restored line comes from the
// saved log and starts expired and transparent.
void LogAddLine(GmChatLog *log, uint32_t commType, const char16_t *codedText, uint64_t time,
                bool restored) {
  ASSERT_MSG(log->itemCount <= CHAT_LOG_SIZE, "m_itemCount <= CHAT_LOG_SIZE");
  uint32_t list = LogList(log);
  uint32_t code = 0, item = 0;
  if (log->itemCount < CHAT_LOG_SIZE) {
    code = log->itemCount;
    item = CtlFrameListAddItem(list, 0, code, GmChatLogLineProc, nullptr);
    FrameSetMouseFlags(item, 0, 0xffffffff);
    ++log->itemCount;
  } else {
    // The first item is the oldest. With codes in order 0, 1, 2, ... code 0 is reused and moves
    // last, so the order stays a rotation of the codes; LogFlagChanged relies on that.
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    ASSERT_MSG(item, "itemFrameId");
    if (!item)
      return;
    if (log->active && CtlFrameListIsItemShown(list, code)) {
      CtlViewScrollData data = {};
      CtlViewGetVScrollData(log->view, &data);
      // True when the view is scrolled up from the bottom. With rangeMax 1000 and size 200 the
      // bottom is 801, so position 500 is shifted and 801 is not. The 64-bit sums let the bottom
      // go negative when the page is larger than the range.
      if ((int64_t)data.pos < (int64_t)data.rangeMax - (int64_t)data.size + 1) {
        FrameRect rect = {};
        CtlFrameListGetItemRect(list, code, &rect);
        // Taking the oldest line away moves the rest up by its height, so the position drops by as
        // much to keep the same text in view: 500 becomes 480 for a height of 20. It must be
        // measured while the frame still holds its old text.
        int32_t height = (int32_t)std::lround(rect.y1 - rect.y0);
        CtlViewSetVScrollPos(log->view, (int32_t)data.pos - height);
      }
    }
    CtlFrameListMoveItem(list, code, CTL_FRAMELIST_LAST, 0);
  }
  // Done before the content is sent, so that a hide request raised by rewriting to empty text is
  // not undone here.
  CtlFrameListShowItem(list, code, !IsFiltered(commType));
  GmChatLogContent content = {codedText, commType, time};
  FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_CONTENT, &content, nullptr);
  FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_EXPIRED, (void *)(uintptr_t)restored, nullptr);
  // A restored line stays transparent until the log becomes active, which sets every line to full
  // opacity.
  FrameSetOpacity(item, restored ? 0.0f : 1.0f);
  // A passive log has no scroll bars, so it always jumps to the newest line. An active one is left
  // where the reader put it.
  if (!log->active) {
    CtlViewScrollData data = {};
    CtlViewGetVScrollData(log->view, &data);
    CtlViewSetVScrollPos(log->view, data.rangeMax);
  }
  FrameSetUserData(item, commType);
  // The timer id is the line code. A reused line may still have its old timer running, which would
  // expire the new text early.
  FrameKillTimer(log->frame, code);
  FrameSetTimer(log->frame, code, GM_CHAT_LOG_LINE_SECONDS);
}

void LogRequestDisclaimers(GmChatLog *log) {
  // The last argument is the key that comes back with the decoded text; it must equal the template
  // type, since it indexes disclaimers.
  FrameSetCodedText(log->frame, TextEncodeId(TEXT_DISCLAIMER_EQUIPMENT), 1);
  FrameSetCodedText(log->frame, TextEncodeId(TEXT_DISCLAIMER_SKILL), 0);
}

void LogSetActive(GmChatLog *log, uint32_t active) {
  log->active = active;
  uint32_t list = LogList(log);
  if (active) {
    FrameSetMouseFlags(log->view, 0x11, 0x28);
    FrameSetMouseFlags(list, 0x11, 0x28);
  } else {
    FrameSetMouseFlags(log->view, 0, 0xffffffff);
    FrameSetMouseFlags(list, 0, 0xffffffff);
  }
  CtlViewShowScrollBars(log->view, active != 0);
  // Turning active makes each line opaque and brings expired ones back. Turning passive hides the
  // expired ones and leaves the opacity of the rest, so their timers can still fade them.
  LogRefreshLines(log, active != 0, active == 0);
}

void LogFlagChanged(GmChatLog *log, uint32_t flag) {
  // A filter change needs no new text, just a new decision on which lines show.
  if (flag >= GM_CHAT_PREF_FILTER_FIRST && flag <= GM_CHAT_PREF_FILTER_LAST) {
    LogRefreshLines(log, true, false);
    return;
  }
  if (flag != GM_CHAT_PREF_TIME_STAMPS)
    return;
  // The stamp is part of a line's coded text, so switching it means sending each line its content
  // again. Expiry, timers and opacity are not touched.
  uint32_t list = LogList(log);
  uint32_t first = 0, firstCode = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
  if (!first)
    return;
  uint32_t position = 0, commType = 0, ordinal = 0;
  uint64_t time = 0;
  while (const char16_t *text = s_svc->logEnum(&position, &commType, &time)) {
    // Pairs the log's entries, taken oldest first, with the rotated line codes. If the first code
    // is 5, entries 0, 1 and 2 go to codes 5, 6 and 7, and past CHAT_LOG_SIZE - 1 the count wraps
    // to 0. Before the log is full the first code is 0 and entries match codes directly.
    uint32_t item = CtlFrameListGetItemFrameId(list, (firstCode + ordinal++) % CHAT_LOG_SIZE);
    if (!item)
      continue;
    GmChatLogContent content = {text, commType, time};
    FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_CONTENT, &content, nullptr);
  }
}

void LogChildNotify(GmChatLog *log, const FrameNotifyRec *rec) {
  if (rec->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
    auto *size = (const CtlViewPageSizeNotify *)rec->a;
    if (!size)
      return;
    const CtlViewScrollData &o = size->oldVScroll;
    // Keeps a view that was at the bottom at the bottom, and treats one without a size so far the
    // same way. If position 801 was the end of range 1000 with size 200, a new range of 1040 moves
    // it to 841; a view scrolled up is left alone.
    if (!o.size || (int64_t)o.pos >= (int64_t)o.rangeMax - (int64_t)o.size + 1) {
      const CtlViewScrollData &n = size->newVScroll;
      CtlViewSetVScrollPos(log->view, n.rangeMax - (int32_t)n.size + 1);
    }
    return;
  }
  if (rec->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !rec->a)
    return;
  // The list wraps a line's notification in its own, so the line's record is found one level down.
  auto *line = (const FrameNotifyRec *)rec->a;
  switch (line->notifyId) {
    case GM_CHAT_LINE_NOTIFY_DISCLAIMER: {
      uint32_t type = (uint32_t)(uintptr_t)line->a;
      ASSERT_MSG(type < GM_CHAT_TEMPLATE_TYPES,
                 "templateType < arrsize(m_decodedTemplateDisclaimers)");
      auto *out = (TArray<char16_t> *)line->b;
      ASSERT_MSG(out, "decodedDisclaimerText");
      if (!out || type >= GM_CHAT_TEMPLATE_TYPES)
        return;
      out->Clear();
      const std::u16string &text = log->disclaimers[type];
      // The terminator is copied too, which is what LineDisclaimer looks for at the end.
      out->Append(text.c_str(), (uint32_t)text.size() + 1);
      return;
    }
    case GM_CHAT_LINE_NOTIFY_NAME:
      // Passed up under the log's own notify id, as the chat window is the parent of the log and
      // not of its lines.
      FrameNotifyParent(log->frame, GM_CHAT_LOG_NOTIFY_NAME, line->a, nullptr);
      return;
    case GM_CHAT_LINE_NOTIFY_HIDE:
      CtlFrameListShowItem(LogList(log), (uint32_t)(uintptr_t)line->a, false);
      return;
    default:
      return;
  }
}

bool CommShown(uint32_t commType) { return commType != CHAT_COMM_UNLOGGED; }

void LogOnUiMessage(GmChatLog *log, uint32_t msg, const void *param) {
  // The channel is read before the message type is looked at, so each of the four chat records
  // must begin with its uint32_t channel.
  if (!param || !CommShown(*(const uint32_t *)param))
    return;
  // Live lines are stamped on arrival, while restored ones carry the time kept in the log.
  uint64_t now = s_svc->fileTime();
  switch (msg) {
    case UI_MSG_CHAT_LINE: {
      auto *r = (const CharCliChatLine *)param;
      LogAddLine(log, r->channel, r->text, now, false);
      break;
    }
    case UI_MSG_CHAT_AGENT_LINE: {
      auto *r = (const CharCliChatAgentLine *)param;
      LogAddLine(log, r->channel,
                 TextEncodeIdArgs(TEXT_LINE, 10u, r->shortName, 11u, r->text, 0u), now, false);
      break;
    }
    case UI_MSG_CHAT_NAMED_LINE: {
      auto *r = (const CharCliChatNamedLine *)param;
      const char16_t *name = r->senderName ? r->senderName : u"";
      const char16_t *line;
      // A tagged sender is first encoded together with the tag and then passed as coded text under
      // key 10; a bare name goes in as plain text under key 7.
      if (r->tag && *r->tag) {
        TextWordArray sender;
        TextEncodeIdArgsInto(&sender, TEXT_SENDER_PAIR, 7u, name, 8u, r->tag, 0u);
        line = TextEncodeIdArgs(TEXT_LINE, 10u, sender.Ptr(), 11u, r->text, 0u);
      } else {
        line = TextEncodeIdArgs(TEXT_LINE, 7u, name, 11u, r->text, 0u);
      }
      LogAddLine(log, r->channel, line, now, false);
      break;
    }
    case UI_MSG_CHAT_PLAYER_LINE: {
      auto *r = (const CharCliChatPlayerLine *)param;
      // The observer form applies to team chat alone, and the observer state is asked at the time
      // the line arrives.
      uint32_t textId = r->channel == COMM_TEAM && s_svc->isObserver() ? TEXT_LINE_OBSERVED
                        : r->channel == COMM_GUILD                     ? TEXT_LINE_GUILD
                                                                       : TEXT_LINE;
      // A player without a display name gets the coded empty text, so the argument is never null.
      const char16_t *sender = s_svc->playerDisplayName(r->sender);
      LogAddLine(log, r->channel,
                 TextEncodeIdArgs(textId, 10u, sender ? sender : TextEncodeId(TEXT_EMPTY), 11u,
                                  r->text, 0u),
                 now, false);
      break;
    }
    default:
      break;
  }
}

// The view must exist before LogSetActive uses it, and the passive state is set before the history
// is added so that each line scrolls to the end. Registering for messages comes last, once the log
// is filled.
void LogCreate(GmChatLog *log) {
  FrameSetMouseFlags(log->frame, 0, 0xffffffff);
  CtlViewPage page = {0, CtlFrameListProc, nullptr};
  log->view = FrameCreate(log->frame, VIEW_STYLE, 0, UiCtlViewProc,
                          &page, nullptr);
  uint32_t list = CtlViewGetPage(log->view);
  // Added on top of the list's own proc to answer the insets query alone; everything else passes
  // through.
  FrameAddClass(list, [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
      if (extra)
        *(FrameRect *)extra = {12, 0, 0, 0};
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }, 0);
  LogSetActive(log, 0);
  uint32_t position = 0, commType = 0;
  uint64_t time = 0;
  while (const char16_t *text = s_svc->logEnum(&position, &commType, &time))
    LogAddLine(log, commType, text, time, true);
  LogRequestDisclaimers(log);
  for (uint32_t msg : {(uint32_t)FRAME_MSG_UI_SCALE, (uint32_t)UI_MSG_CHAT_LINE,
                       (uint32_t)UI_MSG_CHAT_AGENT_LINE, (uint32_t)UI_MSG_CHAT_NAMED_LINE,
                       (uint32_t)UI_MSG_CHAT_PLAYER_LINE, (uint32_t)UI_MSG_CHAT_FILTER_LEVEL,
                       (uint32_t)PREF_MSG_FLAG})
    FrameRegisterMessage(log->frame, msg);
}

}  // namespace

const GmChatLogServices *GmChatLogSetServices(const GmChatLogServices *services) {
  const GmChatLogServices *previous = s_svc;
  // The table is kept by pointer, so it must outlive its use here. The returned previous table
  // lets a caller put it back.
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmChatLogServices *GmChatLogDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t GmChatLogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *log = new GmChatLog;
    // The slot is filled before LogCreate runs, because lines notify the log while history is
    // added and those messages need to find it.
    log->frame = hdr->frameId;
    *hdr->param = log;
    LogCreate(log);
    return FrameDefProc(hdr, param, extra);
  }
  auto *log = hdr->param ? (GmChatLog *)*hdr->param : nullptr;
  if (!log)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      delete log;
      *hdr->param = nullptr;
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        LogChildNotify(log, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      // Keys outside the template types are dropped, which keeps the index below within the array.
      if (!decoded || decoded->key >= GM_CHAT_TEMPLATE_TYPES)
        return 1;
      log->disclaimers[decoded->key] = decoded->text ? decoded->text : u"";
      // Lines decoded earlier may hold an old or still empty disclaimer, so all of them are
      // decoded again.
      LogBroadcastToLines(log, GM_CHAT_LINE_MSG_REFRESH);
      return 1;
    }
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      // The timer id is the line's code, which leads back to its frame.
      uint32_t item = timer ? CtlFrameListGetItemFrameId(LogList(log), timer->timerId) : 0;
      if (!item)
        return 1;
      FrameSendMessage(item, GM_CHAT_LINE_MSG_SET_EXPIRED, (void *)1, nullptr);
      // While the log is active the line is just marked expired and stays visible; LogSetActive
      // hides it when the log turns passive.
      if (!log->active)
        FrameFadeOpacity(item, 1.0f, 0.0f, GM_CHAT_LOG_FADE_SECONDS, 0);
      return 1;
    }
    case FRAME_MSG_UI_SCALE:
      LogRequestDisclaimers(log);
      break;
    case GM_CHAT_LOG_MSG_SET_ACTIVE:
      LogSetActive(log, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_CHAT_LINE:
    case UI_MSG_CHAT_AGENT_LINE:
    case UI_MSG_CHAT_NAMED_LINE:
    case UI_MSG_CHAT_PLAYER_LINE:
      LogOnUiMessage(log, hdr->msgId, param);
      return 1;
    case UI_MSG_CHAT_FILTER_LEVEL:
      // Decoding again runs LineFilter, which picks up the new level.
      LogBroadcastToLines(log, GM_CHAT_LINE_MSG_REFRESH);
      return 1;
    case PREF_MSG_FLAG:
      if (param)
        LogFlagChanged(log, *(const uint32_t *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmChatLogLineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *line = new GmChatLogLine;
    line->frame = hdr->frameId;
    *hdr->param = line;
    line->text = FrameCreate(hdr->frameId, TEXT_STYLE, 0, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(line->text, 0, 0xffffffff);
    CtlTextMlSetRedecode(line->text, true);
    CtlTextMlSetFormat(line->text, TEXT_FORMAT);
    FrameSendMessage(line->text, CTLML_MSG_SET_LINK_FLAGS, (void *)(uintptr_t)TEXT_FORMAT,
                     nullptr);
    uint32_t hover = TEXT_HOVER_COLOR;
    FrameSendMessage(line->text, CTLML_MSG_SET_ALT_COLOR, &hover, nullptr);
    FrameRegisterMessage(hdr->frameId, FRAME_MSG_UI_SCALE);
    return FrameDefProc(hdr, param, extra);
  }
  auto *line = hdr->param ? (GmChatLogLine *)*hdr->param : nullptr;
  if (!line)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      delete line;
      *hdr->param = nullptr;
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, s_svc->lineTopInset()};
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Just the markup text, child 0, is handled here; notifications from other children go to
      // FrameDefProc.
      if (!rec || rec->childCode != 0)
        break;
      if (rec->notifyId == CTLML_NOTIFY_LINK)
        LineLinkClicked(line, (uint32_t)(uintptr_t)rec->a, (uint32_t)(uintptr_t)rec->b);
      else if (rec->notifyId == CTLML_NOTIFY_EDIT_TEXT && rec->b)
        LineRewrite(line, (TArray<char16_t> *)rec->b);
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (layout)
        FrameSetRect(line->text, {0, 0}, {layout->clientWidth, layout->clientHeight});
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      // The default measuring runs first, then the text's own size replaces it, so a line is as
      // tall as its wrapped text.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *measure = (const FrameMeasureRec *)param;
      if (measure && measure->desired)
        FrameMeasure(measure->desired, line->text, {measure->availWidth, measure->availHeight});
      return result;
    }
    case FRAME_MSG_UI_SCALE:
      // The text's size depends on the UI scale, so the old layout is dropped and worked out again
      // at once.
      FrameInvalidateLayout(hdr->frameId);
      FrameRecalcLayout(hdr->frameId);
      break;
    case GM_CHAT_LINE_MSG_REFRESH:
      CtlTextMlRefreshText(line->text);
      return 1;
    case GM_CHAT_LINE_MSG_GET_EXPIRED:
      if (extra)
        *(uint32_t *)extra = line->expired;
      return 1;
    case GM_CHAT_LINE_MSG_SET_EXPIRED:
      line->expired = (uint32_t)(uintptr_t)param;
      return 1;
    case GM_CHAT_LINE_MSG_SET_CONTENT:
      if (param)
        LineSetContent(line, *(const GmChatLogContent *)param);
      return 1;
    case GM_CHAT_LINE_MSG_HAS_TEXT:
      if (extra)
        *(uint32_t *)extra = line->empty ? 0 : 1;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
