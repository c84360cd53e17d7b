// The chat window's log: a scrolling list of at most CHAT_LOG_SIZE chat
// lines, one line frame each, reused oldest first. Lines are coloured by
// their comm type, hidden by the channel filters, stamped with the local
// time while the time-stamp preference is set, and fade out while the chat
// window is passive. A line's decoded text is rewritten before it is shown:
// whatever a player wrote becomes quoted runs of exact length, and
// "[name;code]" groups of valid template codes become template links.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CHAT_LOG_CHILD_CODE = 4,
  // To the log: param the active flag (value).
  GM_CHAT_LOG_MSG_SET_ACTIVE = 70,
  // To a line.
  GM_CHAT_LINE_MSG_REFRESH = 70,     // re-decode the text
  GM_CHAT_LINE_MSG_GET_EXPIRED = 71, // extra: uint32_t *
  GM_CHAT_LINE_MSG_SET_EXPIRED = 72, // param: the flag (value)
  GM_CHAT_LINE_MSG_SET_CONTENT = 73, // param: const GmChatLogContent *
  GM_CHAT_LINE_MSG_HAS_TEXT = 74,    // extra: uint32_t *

  // From the log to the chat window: a: the clicked sender's name.
  GM_CHAT_LOG_NOTIFY_NAME = 6,
  // From a line to its parent.
  GM_CHAT_LINE_NOTIFY_DISCLAIMER = 46,  // a: template type; b: TArray<char16_t> * out
  GM_CHAT_LINE_NOTIFY_NAME = 47,        // a: const char16_t * name
  GM_CHAT_LINE_NOTIFY_HIDE = 48,        // a: line code

  // Broadcast when a template link is clicked: GmChatTemplateOpen.
  UI_MSG_TEMPLATE_OPEN = 0x100001b9,
  // The chat filter level changed.
  UI_MSG_CHAT_FILTER_LEVEL = 0x1000013d,

  GM_CHAT_PREF_TIME_STAMPS = 86,
  GM_CHAT_PREF_FILTER_FIRST = 4,
  GM_CHAT_PREF_FILTER_LAST = 10,
  GM_CHAT_TEMPLATE_TYPES = 2,  // 0 skills, 1 equipment
  GM_CHAT_LINK_SENDER = 1,     // the sender-name link of the line's template
  GM_CHAT_LINK_FIRST = 2,      // the first template link
};

// The content of a line (message 73).
struct GmChatLogContent {
  const char16_t *codedText;
  uint32_t commType;
  uint64_t time;  // FILETIME, UTC
};

// UI_MSG_TEMPLATE_OPEN's record.
struct GmChatTemplateOpen {
  uint32_t zero;
  uint32_t templateType;
  const char16_t *code;
  const char16_t *name;
};

// A fresh line stays this long, then fades over GM_CHAT_LOG_FADE_SECONDS
// while the log is passive.
constexpr float GM_CHAT_LOG_LINE_SECONDS = 18.5f;
constexpr float GM_CHAT_LOG_FADE_SECONDS = 2.5f;

int32_t GmChatLogProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmChatLogLineProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Text rewriting

struct GmChatLogLink {
  uint32_t linkId;
  std::u16string code;
  std::u16string name;
  uint32_t templateType;
};

// What the rewriting asks of its line.
struct GmChatRewriteHost {
  uint32_t commType;
  uint32_t textColor;
  // The template type of a code; above 1 when it is no template.
  uint32_t (*codeType)(const char16_t *code);
  // Filters a text in place with the chat filter level.
  void (*filter)(char16_t *text);
  // The decoded disclaimer of a template type; never null.
  const char16_t *(*disclaimer)(uint32_t templateType, void *user);
  void *user;
};

// The paragraph step (comm type 11) and then the template step; the link
// list is emptied first. Texts without "<quote>" stay as they are.
void GmChatLogRewrite(std::u16string *text, const GmChatRewriteHost &host,
                      std::vector<GmChatLogLink> *links);
// The paragraph step alone.
void GmChatLogRewriteParagraphs(std::u16string *text);

// ---------------------------------------------------------------------------
// Seams

// The chat window's colours and insets, the clients and the clock. A null
// table puts the defaults back.
struct GmChatLogServices {
  uint32_t (*commTextColor)(uint32_t commType);  // GmChatGetCommColor
  uint32_t (*commAltColor)(uint32_t commType);   // GmChatGetCommEmphasisColor
  float (*lineTopInset)();  // GmChatGetLogInset of the text's language
  uint32_t (*prefGetFlag)(uint32_t pref);        // PrefGetFlag
  uint32_t (*chatFilterLevel)();                 // PrefGetChatFilter
  void (*filterText)(char16_t *text, uint32_t level);  // ChatFilterText
  uint32_t (*templateCodeType)(const char16_t *code);  // AccountCliTemplateGetCodeType
  const char16_t *(*logEnum)(uint32_t *position, uint32_t *commType, uint64_t *time);
  uint64_t (*fileTime)();                        // TimeGetFileTime
  // The coded clock time of a FILETIME in the locale's style, local time.
  const char16_t *(*formatClock)(uint64_t time);
  const char16_t *(*playerDisplayName)(uint32_t playerId);
  bool (*isObserver)();                          // MissionCliIsObserver
  // The agent of the player of that plain name; 0 when none.
  uint32_t (*playerAgentByName)(const char16_t *name);
  bool (*agentValid)(uint32_t agent);            // AvValidate
  void (*setTarget)(uint32_t agent);             // AvSetTarget
};
const GmChatLogServices *GmChatLogSetServices(const GmChatLogServices *services);
// The real entries, which null restores (start-up installs them).
const GmChatLogServices *GmChatLogDefaultServices();
