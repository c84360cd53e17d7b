// The chat edit's state: unsent texts, the input history, the recent
// whisper partners and the packed set of names to complete.
#include <cstring>
#include <iterator>
#include <list>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "yv/chat/chat.h"
#include "yv/chat/chat_internal.h"
#include "yv/friend/friend.h"
#include "yv/friend/gcnotice.h"

namespace {

enum : uint32_t {
  TEXT_NAME = 8,
  NAME_CHARS = 64,  // a plain party name
};

// The count includes the terminator: an empty text counts 1, while 0 means that no text has been
// set since the reset.
struct Fragment {
  TArray<char16_t> text{16};
  uint32_t hadFocus = 0;
};

Fragment s_fragmentMessage;
Fragment s_fragmentWhisperName;

// The history, oldest first. While the player browses it a marker stands
// between two lines: markerNext is the line after it (end() at the tail).
std::list<std::u16string> s_history;
// Both iterators get their first value in ChatEditReset, which must therefore run before the
// history is browsed. Unlinking leaves markerNext as it was, so it must stay valid even then.
bool s_markerLinked;
std::list<std::u16string>::iterator s_markerNext;
std::list<std::u16string>::iterator s_cursor;  // end() for none

// Most recent first.
std::list<std::u16string> s_replyNames;
// Gates the name set and the reply names only; fragments and history work without it.
uint32_t s_enabled;
// Coded names one after another, each with its own terminator.
TArray<char16_t> s_packedEncodedTextSet(128);

const ChatGuildProcs DEFAULT_GUILD = {
    [] { return (const char16_t *)nullptr; },
    [](uint32_t *, uint32_t *) { return (const char16_t *)nullptr; },
};
const ChatGuildProcs *s_guild = &DEFAULT_GUILD;

void SetFragment(Fragment *fragment, const char16_t *text, uint32_t hadFocus) {
  fragment->text.SetCount(0);
  fragment->text.Append(text, StrLen(text) + 1);
  fragment->hadFocus = hadFocus;
}

uint32_t GetFragment(const Fragment &fragment, TArray<char16_t> *text) {
  text->SetCount(0);
  text->Append(fragment.text.Ptr(), fragment.text.Count());
  return fragment.hadFocus;
}

// ---- The name set ----------------------------------------------------------------

TArray<char16_t> *s_building;
// Set by BuildNameSet for the helpers below, since enumPartyNames takes a plain function without a
// context argument.
const char16_t *s_ownName;

// Names come from servers: units the coded text cannot carry become blanks.
void AppendCoded(const char16_t *name) {
  std::u16string literal = name;
  for (char16_t &c : literal)
    if (c < 0x20)
      c = u' ';
  // The terminator goes in with the name, as it is what separates the names in the set.
  const char16_t *coded = TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, literal.c_str(), 0);
  s_building->Append(coded, StrLen(coded) + 1);
}

// Leaves out the player's own name. When that is unknown, s_ownName is empty and only empty names
// are skipped.
void AppendName(const char16_t *name) {
  if (StrCmp(name, s_ownName))
    AppendCoded(name);
}

// The own character is left out of the party by its id, not by name.
void AppendPartyName(const char16_t *rawName) {
  char16_t plain[NAME_CHARS];
  ChatGetPlainName(plain, rawName, NAME_CHARS);
  AppendCoded(plain);
}

// Collects reply names, party, online friends and online guild members, in that order, into a
// local set that then replaces the shared one. A name found in two sources is held twice. While
// disabled it does nothing, and the previous set stays.
void BuildNameSet() {
  if (!s_enabled)
    return;
  const char16_t *own = s_guild->playerName();
  TArray<char16_t> set(128);
  s_building = &set;
  s_ownName = own ? own : u"";
  for (const std::u16string &name : s_replyNames)
    AppendName(name.c_str());
  ChatSvc().enumPartyNames(AppendPartyName);
  uint32_t cursor = 0;
  while (const FriendEntry *entry = FriendEnum(&cursor))
    if (entry->status != FRIEND_STATUS_OFFLINE)
      AppendName(entry->characterName);
  cursor = 0;
  uint32_t online = 0;
  while (const char16_t *name = s_guild->enumMembers(&cursor, &online))
    if (online)
      AppendName(name);
  s_building = nullptr;
  // Compared before Take replaces the old contents. Order counts too, so the same names in another
  // order are a change.
  bool same = set.Count() == s_packedEncodedTextSet.Count() &&
              (!set.Count() || !memcmp(set.Ptr(), s_packedEncodedTextSet.Ptr(), set.Bytes()));
  // Replaced before the broadcast, so that a listener that calls ChatEditGetPackedText already
  // gets the new set.
  s_packedEncodedTextSet.Take(&set);
  if (!same) {
    // The message carries a struct holding one pointer to the set, hence the address of this local
    // pointer. It is gone after the broadcast, so listeners must not keep that address.
    const TArray<char16_t> *payload = &s_packedEncodedTextSet;
    ChatSvc().broadcast(UI_MSG_CHAT_NAME_SET, &payload);
  }
}

bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

void ChatEditReset() {
  s_replyNames.clear();
  s_history.clear();
  s_markerLinked = false;
  // Clearing the list invalidates iterators to its lines, so both must be set anew.
  s_cursor = s_markerNext = s_history.end();
  // With count 0 the fragment getters assert until ChatEditStartFragments or a setter has run.
  s_fragmentMessage.text.SetCount(0);
  s_fragmentWhisperName.text.SetCount(0);
  BuildNameSet();
}

void ChatEditStartFragments() {
  SetFragment(&s_fragmentMessage, u"", 0);
  SetFragment(&s_fragmentWhisperName, u"", 0);
}

void ChatEditEnable() {
  s_enabled = 1;
  // Reply names offered while disabled were ignored and no set was built, so the set is brought up
  // to date now.
  BuildNameSet();
}

void ChatEditDisable() {
  s_enabled = 0;
}

void ChatEditSetMessageFragment(const char16_t *text, uint32_t hadFocus) {
  SetFragment(&s_fragmentMessage, text, hadFocus);
}

uint32_t ChatEditGetMessageFragment(TArray<char16_t> *text) {
  ASSERT_MSG(s_fragmentMessage.text.Count(), "s_fragmentMessage.Count()");
  return GetFragment(s_fragmentMessage, text);
}

void ChatEditSetWhisperFragment(const char16_t *text, uint32_t hadFocus) {
  SetFragment(&s_fragmentWhisperName, text, hadFocus);
}

uint32_t ChatEditGetWhisperFragment(TArray<char16_t> *text) {
  ASSERT_MSG(s_fragmentWhisperName.text.Count(), "s_fragmentWhisperName.Count()");
  return GetFragment(s_fragmentWhisperName, text);
}

// ---- History -------------------------------------------------------------------------

void ChatEditAddHistory(const char16_t *text) {
  ASSERT_MSG(text && text[0], "length");
  if (!text || !text[0])
    return;
  // While browsing, this is the line last shown. Sending it unchanged adds no copy but makes it
  // the cursor: with A, B, C and B shown, adding B keeps three lines, and after
  // ChatEditHistoryReset the next Prev gives B again and Next then gives C. Without browsing, a
  // repeated line is stored again.
  auto before = s_history.end();
  if (s_markerLinked && s_markerNext != s_history.begin())
    before = std::prev(s_markerNext);
  s_cursor = before;
  if (before != s_history.end() && *before == text)
    return;
  s_history.push_back(text);
  if (s_history.size() > CHAT_HISTORY_LINES) {
    // The marker never stands before a freed line.
    if (s_markerNext == s_history.begin())
      ++s_markerNext;
    s_history.pop_front();
  }
  // Also replaces a cursor that stood on the line just freed.
  s_cursor = std::prev(s_history.end());
}

namespace {

// Starts browsing just after the cursor's line, or at the tail without a cursor. A marker already
// linked keeps its place.
void PlaceMarker() {
  if (s_markerLinked)
    return;
  s_markerNext = s_cursor == s_history.end() ? s_history.end() : std::next(s_cursor);
  s_markerLinked = true;
}

}  // namespace

// The first call only places the marker and so returns the cursor's own line; later calls step
// back one line each. At the oldest line the marker stops, and that line is returned again. Null
// means that no line stands before the marker, as in an empty history. The text is valid until its
// line is freed.
const char16_t *ChatEditHistoryPrev() {
  if (!s_markerLinked) {
    PlaceMarker();
  } else if (s_markerNext != s_history.begin() && std::prev(s_markerNext) != s_history.begin()) {
    --s_markerNext;
  }
  return s_markerNext == s_history.begin() ? nullptr : std::prev(s_markerNext)->c_str();
}

const char16_t *ChatEditHistoryNext() {
  PlaceMarker();
  if (s_markerNext == s_history.end())
    return nullptr;
  // Returns the line after the marker and steps over it, so that a following Prev goes to the line
  // before the one returned.
  return (s_markerNext++)->c_str();
}

// Keeps the cursor, from which the next browsing starts.
void ChatEditHistoryReset() {
  s_markerLinked = false;
}

// ---- Reply names and the name set ------------------------------------------------------

const char16_t *ChatGetReplyName() {
  return s_replyNames.empty() ? nullptr : s_replyNames.front().c_str();
}

void ChatEditAddReplyName(const char16_t *name) {
  if (!s_enabled)
    return;
  for (auto it = s_replyNames.begin(); it != s_replyNames.end(); ++it) {
    if (!StrCmp(it->c_str(), name, CHAT_NAME_CHARS)) {
      // A known name moves to the front without a rebuild, as the set already holds it; its order
      // there changes with the next build.
      s_replyNames.splice(s_replyNames.begin(), s_replyNames, it);
      return;
    }
  }
  // With eight names kept, a ninth pushes out the one used longest ago.
  if (s_replyNames.size() >= CHAT_REPLY_NAMES)
    s_replyNames.pop_back();
  // At the head before the set is built, so that the set holds it.
  s_replyNames.push_front(name);
  BuildNameSet();
}

void ChatEditGetPackedText(TArray<char16_t> *packedEncodedTextSet) {
  packedEncodedTextSet->SetCount(0);
  packedEncodedTextSet->Append(s_packedEncodedTextSet.Ptr(), s_packedEncodedTextSet.Count());
}

void ChatEditRefreshNames() {
  BuildNameSet();
}

void ChatEditOnNotice(const EventRecord *event, const void *payload) {
  GcNoticeReader r;
  // Kind is read only once Open has accepted the event.
  if (r.Open(event, payload) &&
      (r.Kind() == FRIEND_NOTICE_RESULT || r.Kind() == FRIEND_NOTICE_STATUS))
    BuildNameSet();
}

// "Anna Bell (2)" gives "Anna Bell", and a name that starts with a bracket gives an empty one.
// Words after the bracketed one go too, but a bracket inside a word stays: "Anna(2)" is kept
// whole. Blanks before and between kept words are copied as they are.
void ChatGetPlainName(char16_t *dest, const char16_t *source, uint32_t destCharCount) {
  ASSERT_MSG(dest, "dest");
  ASSERT_MSG(source, "source");
  ASSERT_MSG(destCharCount, "destCharCount");
  if (!dest || !source || !destCharCount)
    return;
  // The end of the last word kept: words are kept until one begins with a
  // bracket.
  uint32_t end = 0, i = 0;
  for (;;) {
    while (source[i] && IsSpace(source[i]))
      ++i;
    if (!source[i] || source[i] == u'(' || source[i] == u'[')
      break;
    while (source[i] && !IsSpace(source[i]))
      ++i;
    end = i;
  }
  // Leaves room for the terminator: a buffer of 20 takes at most 19 units of the name.
  if (end > destCharCount - 1)
    end = destCharCount - 1;
  for (uint32_t k = 0; k < end; ++k)
    dest[k] = source[k];
  dest[end] = 0;
}

// Only the pointer is kept, so the procs must outlive their use. The set is not rebuilt here;
// ChatEditRefreshNames does that.
const ChatGuildProcs *ChatEditSetGuildProcs(const ChatGuildProcs *procs) {
  const ChatGuildProcs *old = s_guild;
  s_guild = procs ? procs : &DEFAULT_GUILD;
  return old;
}
