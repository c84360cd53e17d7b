// The chat log, its dumps and the whisper intake.
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall.h"
#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/sound/sound.h"
#include "yv/char/cli/ccquery.h"
#include "yv/chat/chat.h"
#include "yv/chat/chat_internal.h"
#include "yv/chat/chatfilter.h"
#include "yv/comm/commcli.h"
#include "yv/friend/friend.h"
#include "yv/friend/gcnotice.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"

namespace {

enum : uint32_t {
  TEXT_LINE_END = 2,
  TEXT_WHISPER = 1645,
  TEXT_STATUS_OK = 1890,
  TEXT_MESSAGE_FROM = 1891,
  TEXT_MESSAGE_COUNT = 1892,
  TEXT_WHISPER_BLOCKED = 1917,
  TEXT_FLAG = 1925,
  TEXT_MESSAGES_MANY = 1926,
  TEXT_DUMP_WRITTEN = 37650,
  TEXT_DUMP_FULL = 37651,

  STATUS_CODE_REPLY = 2,
  STATUS_CODE_BLOCKED = 118,
  STATUS_CODE_RELOGIN = 123,
  STATUS_CODE_EVENT = 231,

  MESSAGE_COUNT_MANY = 30,
  STATUS_TEXT_CHARS = 512,
  DUMP_START_CHARS = 1000,
};

// One logged line. The text stays coded and is decoded only when the log is dumped.
struct LogLine {
  uint32_t commType;
  uint64_t time;
  std::u16string text;
};

struct Whisper {
  uint32_t word;
  char16_t sender[CHAT_NAME_CHARS];
  std::u16string message;
};

// The name repeats the table's key, so that dropping the oldest list entry can also find and erase
// its table entry.
struct Sender {
  std::u16string name;
  uint32_t lastMs;
};

// A ring of lines: nextSlot is the slot written next, which holds the oldest line once the ring is
// full. Slots not yet written are null.
struct Log {
  uint32_t nextSlot = 0;
  uint32_t deliveryEnabled = 0;
  LogLine *ring[CHAT_LOG_SIZE] = {};
  // Least recently heard first; the table points into it.
  std::list<Sender> senderAge;
  // List iterators stay valid while other nodes are erased or moved, so the table can hold them.
  std::unordered_map<std::u16string, std::list<Sender>::iterator> senders;
  ~Log() {
    for (LogLine *&line : ring)
      delete line;
  }
};

// Null while the chat is not running; the entry points below test it before use.
Log *s_log;
// Whispers that came while delivery was off, oldest first. ChatLogEnable delivers them and
// ChatClear drops them.
std::list<Whisper> s_pending;

void SndPlayFile(uint32_t fileId, uint32_t flags) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  if (HSound sound = SndPlay(name, flags))
    HandleClose(sound);
}

bool InOwnParty(const char16_t *name) {
  uint32_t playerId = CharCliPlayerFindByName(name);
  return playerId && PartyCliFindPlayer(0, playerId, nullptr);
}

// Walks the party by index until there is no member, passing on raw names. The own player, members
// without flag bit 0 and members with no name are skipped.
void EnumPartyNames(void (*add)(const char16_t *rawName)) {
  uint32_t own = MissionCliGetPlayerId();
  for (uint32_t i = 0;; ++i) {
    const PartyCliPlayer *member = PartyCliGetPlayer(0, i);
    if (!member)
      return;
    if (!(member->flags & 1) || member->playerId == own)
      continue;
    if (const char16_t *raw = CharCliPlayerGetNameRaw(member->playerId))
      add(raw);
  }
}

const ChatServices DEFAULT_SERVICES = {
    [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    },
    // Below the friend list's key: the name set is rebuilt after the friend
    // notice has changed the list.
    [](EventProc handler) { EventHandlerRegister(EVENT_NETWORK, handler, -1); },
    [](EventProc handler) { EventHandlerUnregister(EVENT_NETWORK, handler); },
    PrefGetFlag,
    PrefGetChatFilter,
    SndPlayFile,
    InOwnParty,
    TradeCliIsPartner,
    EnumPartyNames,
    InstallGetUserDataPath,
    TextDecode,
    [] { GcLogin(nullptr, nullptr, nullptr, nullptr); },
};
const ChatServices *s_services = &DEFAULT_SERVICES;

// Shows a text id with its arguments on a comm type.
template <typename... Args>
void Show(uint32_t commType, uint32_t textId, Args... args) {
  // Arguments come in pairs of parameter code and value. The closing 0 is added here, so callers
  // must not pass one.
  CommCliDisplayCodedText(commType, TextEncodeIdArgs(textId, args..., 0));
}

// ---- Dumps ------------------------------------------------------------------

// The number in "yvNNN.txt": the three characters before the extension.
bool DumpNumber(const char16_t *path, uint32_t *number) {
  const char16_t *name = PathFindFileName(path);
  const char16_t *dot = nullptr;
  for (const char16_t *p = name; *p; ++p)
    if (*p == u'.')
      dot = p;
  // At least three characters must stand before the last dot, or the digits would be read from
  // before the name.
  if (!dot || dot - name <= 2)
    return false;
  uint32_t value = 0;
  for (const char16_t *p = dot - 3; p < dot; ++p) {
    if (*p < u'0' || *p > u'9')
      return false;
    // For "yv012.txt" the value goes 0, 1, 12.
    value = value * 10 + (uint32_t)(*p - u'0');
  }
  *number = value;
  return true;
}

}  // namespace

// Has three outcomes: false when the folder cannot be created, true with an empty path when every
// number is taken, and true with the path to write. Both buffers must hold the given number of
// units.
bool ChatChooseDumpFile(char16_t *folder, char16_t *path, uint32_t chars) {
  char16_t base[MAX_PATH];
  s_services->userDataPath(base, MAX_PATH);
  PathCombine(folder, base, u"ChatDumps", chars);
  path[0] = 0;
  if (PathCreateDirectory(folder, PATH_CREATE_ALL))
    return false;
  // Number 0 counts as used, so the search for a gap never yields it.
  bool used[CHAT_DUMP_NUMBERS] = {true};
  uint32_t highest = 0;
  char16_t pattern[MAX_PATH];
  PathCombine(pattern, folder, u"yv???.txt", MAX_PATH);
  TArray<PathFindFilesEntry> files;
  PathFindFiles(&files, pattern, PATH_FIND_FILES);
  for (uint32_t i = 0; i < files.Count(); ++i) {
    uint32_t number;
    if (!DumpNumber(files[i].path, &number) || number >= CHAT_DUMP_NUMBERS)
      continue;
    used[number] = true;
    if (number > highest)
      highest = number;
  }
  // The number after the highest is preferred, even when lower ones are free: files 3 and 7 give
  // yv008.txt, an empty folder yv001.txt. Only when that passes the limit is the lowest gap taken.
  uint32_t number = highest + 1;
  if (number >= CHAT_DUMP_NUMBERS) {
    number = 1;
    while (number < CHAT_DUMP_NUMBERS && used[number])
      ++number;
    if (number >= CHAT_DUMP_NUMBERS)
      return true;
  }
  char16_t name[16];
  StrPrintf(name, 16, u"yv%03u.txt", number);
  PathCombine(path, folder, name, chars);
  return true;
}

namespace {

// Receives the decoded log text. The file is chosen here, so a dump that yields no text takes no
// number.
void WriteDump(uint32_t, const char16_t *text) {
  ASSERT_MSG(text, "string");
  if (!text)
    return;
  char16_t folder[MAX_PATH], path[MAX_PATH];
  if (!ChatChooseDumpFile(folder, path, MAX_PATH))
    return;
  if (!path[0]) {
    // The array owns the escaped text and must live until Show has encoded it.
    TArray<char16_t> shown;
    Show(CHAT_COMM_STATUS, TEXT_DUMP_FULL, TEXT_PARAM_LITERAL_FIRST,
         TextEscapeMarkup(&shown, folder));
    return;
  }
  // Line feeds become CRLF; the file ends with the text's terminating 0
  // unit, written as UTF-16LE with no byte-order mark.
  TArray<uint8_t> bytes(2 * DUMP_START_CHARS);
  auto put = [&bytes](char16_t c) { BytePutLe16(bytes.Grow(2), c); };
  // Each unit takes two bytes: "a" and a line feed become 61 00 0D 00 0A 00, then 00 00 for the
  // end.
  for (const char16_t *p = text; *p; ++p) {
    if (*p == u'\n')
      put(u'\r');
    put(*p);
  }
  put(0);
  HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
  if (!file)
    return;
  FileWrite(file, bytes.Ptr(), bytes.Count());
  HandleClose(file);
  TArray<char16_t> shown;
  Show(CHAT_COMM_STATUS, TEXT_DUMP_WRITTEN, TEXT_PARAM_LITERAL_FIRST,
       TextEscapeMarkup(&shown, path));
}

// ---- Whispers ----------------------------------------------------------------

bool MayWhisper(const char16_t *sender) {
  // With the preference off anyone may whisper. With it on, the sender must be in the own party or
  // on the friend list in a fitting category; FRIEND_CATEGORY_LOCAL_2 counts only for the current
  // trade partner.
  if (!s_services->prefGetFlag(CHAT_PREF_NON_FRIEND_WHISPERS))
    return true;
  if (s_services->inOwnParty(sender))
    return true;
  const FriendEntry *entry = FriendFindByCharacterName(sender);
  if (!entry)
    return false;
  return entry->category == FRIEND_CATEGORY_FRIEND || entry->category == FRIEND_CATEGORY_LOCAL ||
         (entry->category == FRIEND_CATEGORY_LOCAL_2 && s_services->isTradePartner(sender));
}

// The permission is checked at delivery, not on arrival, so a whisper that waited is judged by the
// preference, party and friend list of that later moment.
void DeliverWhisper(const Whisper &whisper) {
  if (!s_log || !MayWhisper(whisper.sender))
    return;
  // The front of the list is the sender heard longest ago, so expiry can stop at the first recent
  // one. The signed difference keeps working when the millisecond clock wraps.
  uint32_t now = TimeGetMs();
  // A flood of new names must not grow the table without end.
  while (!s_log->senderAge.empty() &&
         ((int32_t)(now - s_log->senderAge.front().lastMs) > (int32_t)CHAT_WHISPER_QUIET_MS ||
          s_log->senderAge.size() >= CHAT_WHISPER_SENDERS_MAX)) {
    // The table entry goes first, as its key is read from the list node that the next line
    // destroys.
    s_log->senders.erase(s_log->senderAge.front().name);
    s_log->senderAge.pop_front();
  }
  auto found = s_log->senders.find(whisper.sender);
  // Only a sender not in the table plays the sound. Each whisper renews the entry, so a steady
  // conversation stays silent until a pause longer than CHAT_WHISPER_QUIET_MS or an eviction.
  if (found == s_log->senders.end()) {
    s_log->senderAge.push_back({whisper.sender, now});
    found = s_log->senders.emplace(whisper.sender, std::prev(s_log->senderAge.end())).first;
    s_services->playSound(CHAT_WHISPER_SOUND_FILE, CHAT_WHISPER_SOUND_FLAGS);
  }
  found->second->lastMs = now;
  // Moving the node to the end keeps the list ordered by lastMs and leaves the table's iterator
  // valid.
  s_log->senderAge.splice(s_log->senderAge.end(), s_log->senderAge, found->second);
  ChatEditAddReplyName(whisper.sender);
  TArray<char16_t> sender, message;
  Show(CHAT_COMM_WHISPER, TEXT_WHISPER, TEXT_PARAM_LITERAL_FIRST,
       TextEscapeMarkup(&sender, whisper.sender), TEXT_PARAM_LITERAL_FIRST + 1,
       TextEscapeMarkup(&message, whisper.message.c_str()));
}

// The notice holds a word, a sender field of fixed size and the message. With 20 units for the
// name, the message starts at byte 4 + 40 = 44.
void OnWhisper(const GcNoticeReader &r) {
  Whisper whisper;
  whisper.word = r.Word(0);
  uint32_t units = r.TextUnits(4 + 2 * CHAT_NAME_CHARS);
  if (!r.Text(4, whisper.sender, CHAT_NAME_CHARS) || !units)
    return;
  std::u16string message(units, 0);
  // Reading byte pairs as little-endian makes the result independent of the payload's alignment.
  for (uint32_t i = 0; i < units; ++i) {
    uint8_t unit[2];
    r.Bytes(4 + 2 * CHAT_NAME_CHARS + 2 * i, unit, 2);
    message[i] = (char16_t)ByteGetLe16(unit);
  }
  // Both are filtered; a suppressed name or message drops the whisper, and
  // only the message is shown censored.
  char16_t name[CHAT_NAME_CHARS];
  // A copy is filtered, because the reply names and the party and friend lookups need the sender's
  // name unchanged.
  StrCopy(name, whisper.sender, CHAT_NAME_CHARS);
  uint32_t level = s_services->chatFilterLevel();
  ChatFilterText(name, level);
  ChatFilterText(message.data(), level);
  if (!name[0] || !message[0])
    return;
  // Going through c_str cuts the string at its first 0 and so drops any units behind it.
  whisper.message = message.c_str();
  if (!s_log->deliveryEnabled) {
    if (s_pending.size() < CHAT_PENDING_WHISPERS_MAX)
      s_pending.push_back(std::move(whisper));
    else
      LogMsgA(1, "Whisper dropped: %u whispers wait already", CHAT_PENDING_WHISPERS_MAX);
    return;
  }
  DeliverWhisper(whisper);
}

void OnStatusText(const GcNoticeReader &r) {
  uint32_t code = r.Word(0), number = r.Word(4);
  char16_t first[STATUS_TEXT_CHARS], second[STATUS_TEXT_CHARS];
  // Both texts have fixed fields of 512 units, so the second starts at byte 8 + 1024 = 1032.
  if (!r.Text(8, first, STATUS_TEXT_CHARS) ||
      !r.Text(8 + 2 * STATUS_TEXT_CHARS, second, STATUS_TEXT_CHARS))
    return;
  // A code without a text ends here, before the switch, so it has no side effects either.
  uint32_t textId = CommCliGetCodeTextId(code);
  if (!textId)
    return;
  TArray<char16_t> firstShown, secondShown;
  // The escaped copies are for display only; the reply names get the raw text.
  TextEscapeMarkup(&firstShown, first);
  TextEscapeMarkup(&secondShown, second);
  switch (code) {
    case STATUS_CODE_BLOCKED:
      Show(CHAT_COMM_STATUS, TEXT_WHISPER_BLOCKED, TEXT_PARAM_LITERAL_FIRST, firstShown.Ptr());
      // A blocked whisper also keeps the name for a reply, and then shows the code's own text as a
      // second line.
      [[fallthrough]];
    case STATUS_CODE_REPLY:
      ChatEditAddReplyName(first);
      break;
    case STATUS_CODE_RELOGIN:
      s_services->loginRenew();
      // Leaves the function rather than the switch, so renewing the login shows no status text.
      return;
    case STATUS_CODE_EVENT: {
      const uint32_t words[3] = {0, 0, 1};
      s_services->broadcast(UI_MSG_CHAT_SERVER_EVENT, words);
      break;
    }
    default:
      break;
  }
  Show(CHAT_COMM_STATUS, textId, TEXT_PARAM_NUM_FIRST, number, TEXT_PARAM_LITERAL_FIRST,
       firstShown.Ptr(), TEXT_PARAM_LITERAL_FIRST + 1, secondShown.Ptr());
}

// The notice carries only a 16-byte character id. An id that GcGetCharacterInfo does not resolve
// shows nothing.
void OnMessage(const GcNoticeReader &r) {
  uint8_t id[16];
  GcCharacterInfo info;
  if (!r.Bytes(0, id, 16) || !GcGetCharacterInfo(id, &info))
    return;
  char16_t name[GC_CHARACTER_CHARS];
  StrCopy(name, info.name, GC_CHARACTER_CHARS);
  TArray<char16_t> shown;
  Show(CHAT_COMM_STATUS, TEXT_MESSAGE_FROM, TEXT_PARAM_LITERAL_FIRST,
       TextEscapeMarkup(&shown, name));
}

void OnResult(const GcNoticeReader &r) {
  const uint32_t TEXT_AT = 4 + 2 * CHAT_NAME_CHARS;
  uint32_t units = r.TextUnits(TEXT_AT);
  if (!units)
    return;
  std::u16string text(units, 0);
  for (uint32_t i = 0; i < units; ++i) {
    uint8_t unit[2];
    r.Bytes(TEXT_AT + 2 * i, unit, 2);
    text[i] = (char16_t)ByteGetLe16(unit);
  }
  uint32_t code = r.Word(0);
  // Code 0 has its own text here and is not looked up; another code without a text shows nothing.
  uint32_t textId = code ? CommCliGetCodeTextId(code) : TEXT_STATUS_OK;
  if (!textId)
    return;
  TArray<char16_t> shown;
  Show(CHAT_COMM_STATUS, textId, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&shown, text.c_str()));
}

void OnMessageCount(const GcNoticeReader &r) {
  // Tells a missing word from a count of 0, which is shown.
  if (!r.Has(0, 4))
    return;
  uint32_t count = r.Word(0);
  Show(CHAT_COMM_STATUS, TEXT_MESSAGE_COUNT, TEXT_PARAM_NUM_FIRST, count);
  // A count of 29 gives one line, 30 gives two.
  if (count >= MESSAGE_COUNT_MANY)
    Show(CHAT_COMM_STATUS, TEXT_MESSAGES_MANY);
}

}  // namespace

// ---- Log --------------------------------------------------------------------

void ChatStart() {
  // A running log is kept with its lines and its handler, so starting again neither loses history
  // nor registers twice.
  if (!s_log) {
    s_log = new Log;
    s_services->eventRegister(ChatLogOnNotice);
  }
  ChatEditReset();
  // Unregistering first leaves exactly one registration, however often the chat starts.
  s_services->eventUnregister(ChatEditOnNotice);
  s_services->eventRegister(ChatEditOnNotice);
  ChatEditStartFragments();
}

void ChatClear() {
  s_pending.clear();
  if (s_log) {
    // The handler goes before the log it works on is freed.
    s_services->eventUnregister(ChatLogOnNotice);
    delete s_log;
    s_log = nullptr;
  }
  ChatEditReset();
  s_services->eventUnregister(ChatEditOnNotice);
}

void ChatLogEnable() {
  ASSERT_MSG(s_log, "s_log");
  if (!s_log)
    return;
  // The flag is set before the queue is drained, so a whisper arriving from now on is delivered at
  // once.
  s_log->deliveryEnabled = 1;
  while (!s_pending.empty()) {
    // Each whisper leaves the queue before its delivery, so the calls made there find the queue
    // consistent.
    Whisper whisper = std::move(s_pending.front());
    s_pending.pop_front();
    DeliverWhisper(whisper);
  }
}

// Whispers that arrive from now on wait in the queue until the next enable.
void ChatLogDisable() {
  if (s_log)
    s_log->deliveryEnabled = 0;
}

void ChatLogAdd(const char16_t *codedText, uint32_t commType) {
  ASSERT_MSG(codedText, "text");
  if (!s_log || !codedText || commType == CHAT_COMM_UNLOGGED)
    return;
  // The reference lets the new line replace the old one in the ring itself. Deleting a null slot
  // does nothing.
  LogLine *&slot = s_log->ring[s_log->nextSlot];
  delete slot;
  slot = new LogLine{commType, TimeGetFileTime(), codedText};
  s_log->nextSlot = (s_log->nextSlot + 1) % CHAT_LOG_SIZE;
}

// Start with position 0 and call until null; lines come oldest first. After three lines in a new
// log nextSlot is 3, so the walk passes the empty slots from 3 up, wraps, and gives slots 0, 1 and
// 2. The returned text belongs to the log and is valid until its line is overwritten or the log is
// cleared.
const char16_t *ChatLogEnum(uint32_t *position, uint32_t *commType, uint64_t *time) {
  *commType = CHAT_COMM_TYPES;
  *time = 0;
  if (!s_log)
    return nullptr;
  while (*position < CHAT_LOG_SIZE) {
    const LogLine *line = s_log->ring[(s_log->nextSlot + *position) % CHAT_LOG_SIZE];
    ++*position;
    if (line) {
      *commType = line->commType;
      *time = line->time;
      return line->text.c_str();
    }
  }
  return nullptr;
}

// Joins the lines that are not filtered into one coded text, oldest first, and has it decoded into
// WriteDump. If no line remains, nothing is decoded or written.
void ChatLogDump() {
  if (!s_log)
    return;
  TextWordArray buffer;
  for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i) {
    const LogLine *line = s_log->ring[(s_log->nextSlot + i) % CHAT_LOG_SIZE];
    // Lines may hold what a server sent: one the text module would refuse
    // is left out rather than ending the program.
    if (!line || ChatIsCommFiltered(line->commType) || !TextValidateCoded(line->text.c_str()))
      continue;
    TextAppendCoded(&buffer, line->text.c_str());
    // Two line ends leave a blank line between entries.
    TextAppendId(&buffer, TEXT_LINE_END);
    TextAppendId(&buffer, TEXT_LINE_END);
  }
  if (buffer.Count())
    s_services->decode(buffer.Ptr(), WriteDump, 0);
}

// Maps a comm type to the preference that hides it. Types 1 and 11 share one, and types without a
// case cannot be hidden.
uint32_t ChatGetCommFilterPref(uint32_t commType) {
  ASSERT(commType < CHAT_COMM_TYPES);
  switch (commType) {
    case 0:
      return 4;
    case 1:
    case 11:
      return 9;
    case 3:
      return 8;
    case 6:
      return 6;
    case 9:
      return 7;
    case 12:
      return 10;
    default:
      return CHAT_PREF_NONE;
  }
}

uint32_t ChatIsCommFiltered(uint32_t commType) {
  uint32_t pref = ChatGetCommFilterPref(commType);
  return pref == CHAT_PREF_NONE ? 0 : s_services->prefGetFlag(pref);
}

// Entry point for network events. Without a log, or when the reader cannot open the event as a
// notice, nothing happens.
void ChatLogOnNotice(const EventRecord *event, const void *payload) {
  GcNoticeReader r;
  if (!s_log || !r.Open(event, payload))
    return;
  switch (r.Kind()) {
    case CHAT_NOTICE_WHISPER:
      OnWhisper(r);
      break;
    case CHAT_NOTICE_STATUS:
      OnStatusText(r);
      break;
    case CHAT_NOTICE_FLAG:
      if (r.Word(0))
        Show(CHAT_COMM_NOTICE, TEXT_FLAG);
      break;
    case CHAT_NOTICE_MESSAGE:
      OnMessage(r);
      break;
    case CHAT_NOTICE_RESULT:
      OnResult(r);
      break;
    case CHAT_NOTICE_MESSAGE_COUNT:
      OnMessageCount(r);
      break;
    default:
      break;
  }
}

// Null selects the defaults. The table is not copied, so it must live until it is replaced.
const ChatServices *ChatSetServices(const ChatServices *services) {
  const ChatServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const ChatServices *ChatDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Gives the table in force at the call; a reference held across ChatSetServices still names the
// old one.
const ChatServices &ChatSvc() {
  return *s_services;
}
