// Guild transactions: numbering, records, requests and their results.
#include "yv/ui/game/guild/guildtrans.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uigame.h"

namespace {

// The game view hands the name to the chat window.
constexpr uint32_t UI_MSG_CHAT_WHISPER_TO = 0x10000090;

// Text ids and the one result code with a fallback text of its own. GROWTH is passed to the record
// array's constructor.
enum : uint32_t {
  TEXT_EMPTY = 100298,
  TEXT_GENERIC = 617,
  TEXT_GENERIC_11 = 71292,
  CODE_GENERIC_11 = 11,
  GROWTH = 3,
};

// The sound a member invitation's acceptance plays: an archive reference
// given as its two path characters.
const char16_t SOUND_ACCEPT_MEMBER[] = {0x11EB, 0x0102, 0};

// A transaction still waiting for its result. The name is a copy, so the caller's string need not
// outlive GuildTransactionStart.
struct Record {
  uint32_t type;
  uint32_t transactionId;
  char16_t name[GUILD_TX_NAME_CHARS];
};

// Ids count up from 1, which leaves 0 free as GuildTransactionStart's "nothing pending" answer.
struct Manager {
  uint32_t nextId = 1;
  TArray<Record> records{GROWTH};
};

// Null outside Create and Destroy; the lookups, the count and Start all check for that.
Manager *s_transactionMgr;

// Indexed by transaction type, like TITLE_TEXTS and ERROR_ROWS, so the three must keep the order
// of the type values.
const uint32_t SUCCESS_TEXTS[GUILD_TX_TYPES] = {
    TEXT_EMPTY, 1836, 1837, 27934, 1846, 1845, 27935, 27932, 27933, 1840,
    1841,       1847, 1848, 1849,  27936, 27937, 1851, 27938, 27939,
};
const uint32_t TITLE_TEXTS[GUILD_TX_TYPES] = {
    TEXT_EMPTY, 595, 596, 605, 593, 592, 599, 594, 607, 598,
    600,        602, 603, 604, 610, 624, 606, 27532, 27533,
};

struct CodeText {
  uint32_t code;
  uint32_t text;
};
// The texts for one type's result codes. A code missing from the list takes the row's other text.
struct ErrorRow {
  const CodeText *codes;
  uint32_t count;
  uint32_t other;  // 0: the generic error
};

// The number in a table's name is the first type that uses it; types 7, 8, 10 and 13 share the
// tables of 4, 5, 9 and 11.
constexpr CodeText ERR_1[] = {{25, 619}, {26, 620}, {29, 621}};
constexpr CodeText ERR_2[] = {{25, 622}, {26, 623}};
constexpr CodeText ERR_3[] = {{10, 1852}, {19, 643}};
constexpr CodeText ERR_4[] = {{3, 34372}, {17, 642}};
constexpr CodeText ERR_5[] = {{17, 1835}};
constexpr CodeText ERR_6[] = {{3, 1842},   {4, 32230},  {5, 1843},  {6, 32926},  {7, 28236},
                              {13, 28234}, {15, 28235}, {22, 31698}, {23, 28237}, {25, 632}};
constexpr CodeText ERR_9[] = {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627},
                              {21, 630}, {23, 631}, {25, 632}, {26, 633}};
constexpr CodeText ERR_11[] = {{19, 643}, {25, 634}, {26, 635}};
constexpr CodeText ERR_12[] = {{13, 28239}, {25, 28238}};
constexpr CodeText ERR_14[] = {{20, 28240}};
constexpr CodeText ERR_15[] = {{19, 643}, {20, 28241}};
constexpr CodeText ERR_16[] = {{25, 637}, {26, 638}, {29, 639}};
constexpr CodeText ERR_17[] = {{17, 1838}, {25, 1839}};
constexpr CodeText ERR_18[] = {{17, 27928}, {25, 27929}};

#define ROW(table, other) {table, sizeof(table) / sizeof(table[0]), other}
// Only type 3 has a fallback of its own: code 10 gives 1852, code 19 gives 643 and any other code
// 641, so it never reaches the generic errors.
const ErrorRow ERROR_ROWS[GUILD_TX_TYPES] = {
    {nullptr, 0, 0}, ROW(ERR_1, 0),  ROW(ERR_2, 0),  ROW(ERR_3, 641), ROW(ERR_4, 0),
    ROW(ERR_5, 0),   ROW(ERR_6, 0),  ROW(ERR_4, 0),  ROW(ERR_5, 0),   ROW(ERR_9, 0),
    ROW(ERR_9, 0),   ROW(ERR_11, 0), ROW(ERR_12, 0), ROW(ERR_11, 0),  ROW(ERR_14, 0),
    ROW(ERR_15, 0),  ROW(ERR_16, 0), ROW(ERR_17, 0), ROW(ERR_18, 0),
};
#undef ROW

const char16_t *MemberName(uintptr_t operand) {
  auto *member = reinterpret_cast<const GuildCliMember *>(operand);
  ASSERT(member);
  return member->name;
}
// A null operand is sent as an empty string.
const char16_t *Text(uintptr_t operand) {
  return operand ? reinterpret_cast<const char16_t *>(operand) : u"";
}

// The guild client's request of each type. Its layout puts the transaction
// id first and sends member invitations with kind 1, guests with kind 2.
void Request(uint32_t type, uintptr_t operand, uint32_t tx) {
  // The type alone decides how the operand is read: a member pointer, a string pointer, a 32-bit
  // number, or nothing, when it must be 0. The casts hide a mismatch from the compiler, so callers
  // must pair them correctly.
  switch (type) {
    case GUILD_TX_LEADER_REQUEST_1: GuildCliLeaderNameRequest1(tx, MemberName(operand)); break;
    case GUILD_TX_LEADER_REQUEST_2: GuildCliLeaderNameRequest2(tx, MemberName(operand)); break;
    case GUILD_TX_LEAVE_AS_LEADER:
    case GUILD_TX_LEAVE:
      ASSERT(!operand);
      GuildCliLeaveGuild(tx);
      break;
    case GUILD_TX_ACCEPT:
    case GUILD_TX_ACCEPT_MEMBER: GuildCliAcceptInvitation(tx, (uint32_t)operand); break;
    case GUILD_TX_INVITE_GUILD: GuildCliInviteGuild(tx, Text(operand)); break;
    case GUILD_TX_DECLINE:
    case GUILD_TX_DECLINE_MEMBER: GuildCliDeclineInvitation(tx, (uint32_t)operand); break;
    case GUILD_TX_INVITE_GUEST: GuildCliInviteGuest(tx, Text(operand)); break;
    case GUILD_TX_INVITE_MEMBER: GuildCliInviteMember(tx, Text(operand)); break;
    case GUILD_TX_OFFICER_REQUEST_1: GuildCliOfficerNameRequest1(tx, MemberName(operand)); break;
    case GUILD_TX_ALLIANCE_VALUE: GuildCliLeaderValueRequest(tx, (uint32_t)operand); break;
    case GUILD_TX_OFFICER_REQUEST_2: GuildCliOfficerNameRequest2(tx, MemberName(operand)); break;
    case GUILD_TX_LEAVE_ALLIANCE:
      ASSERT(!operand);
      GuildCliLeaveAlliance(tx);
      break;
    case GUILD_TX_OFFICER_REQUEST_3: GuildCliOfficerNameRequest3(tx, MemberName(operand)); break;
    case GUILD_TX_NAMED_GUILD: GuildCliNamedRequestKind0(tx, Text(operand)); break;
    case GUILD_TX_NAMED_MEMBER: GuildCliNamedRequestKind2(tx, MemberName(operand)); break;
    // A new type needs a case here as well as an entry in each of the three tables.
    default: ErrAssert("No valid case for switch variable 'type'", __FILE__, __LINE__);
  }
}

// Returns -1 for an unknown id and also when there is no manager. The index holds only until the
// records next change.
int32_t FindRecord(uint32_t transactionId) {
  if (!s_transactionMgr)
    return -1;
  TArray<Record> &records = s_transactionMgr->records;
  for (uint32_t i = 0; i < records.Count(); ++i) {
    if (records[i].transactionId == transactionId)
      return (int32_t)i;
  }
  return -1;
}

// Positional, so the order must follow the fields of GuildUiServices.
const GuildUiServices DEFAULT_SERVICES = {CommCliDisplayCodedText, UiPlaySound, UiErrorBoxCreate,
                                          GuildUiWhisper,          GuildUiTravelGuildHall,
                                          GuildUiLeaveGuildHall};
// The caller's table is kept only to be returned by the next GuildUiSetServices; calls go through
// s_merged, so later edits to that table have no effect.
const GuildUiServices *s_services;
GuildUiServices s_merged = DEFAULT_SERVICES;

}  // namespace

// Null restores the defaults. Passing the returned table to a later call puts the earlier services
// back, provided that table still exists.
const GuildUiServices *GuildUiSetServices(const GuildUiServices *services) {
  const GuildUiServices *previous = s_services ? s_services : &DEFAULT_SERVICES;
  s_services = services;
  // Merging starts from the defaults, not from the last merge: if one table replaces playSound and
  // the next only errorBox, playSound is the default again.
  s_merged = DEFAULT_SERVICES;
  if (services) {
    if (services->displayCodedText)
      s_merged.displayCodedText = services->displayCodedText;
    if (services->playSound)
      s_merged.playSound = services->playSound;
    if (services->errorBox)
      s_merged.errorBox = services->errorBox;
    if (services->whisper)
      s_merged.whisper = services->whisper;
    if (services->travelGuildHall)
      s_merged.travelGuildHall = services->travelGuildHall;
    if (services->leaveGuildHall)
      s_merged.leaveGuildHall = services->leaveGuildHall;
  }
  return previous;
}

// Makes a name fit for a coded text's literal. Each word below STRING_CHAR_FIRST is replaced one
// for one, so the length stays; null text gives an empty string.
GuildLiteral::GuildLiteral(const char16_t *text, uint32_t maxChars) {
  uint32_t n = 0;
  for (; text && n < maxChars && n < GUILD_LITERAL_CHARS && text[n]; ++n)
    str[n] = text[n] < STRING_CHAR_FIRST ? u'\uFFFD' : text[n];
  // n can reach GUILD_LITERAL_CHARS, so str needs one element beyond that for the terminator.
  str[n] = 0;
}

void GuildUiWhisper(const char16_t *charName) {
  FrameBroadcastMessage(UI_MSG_CHAT_WHISPER_TO, (void *)charName, nullptr);
}

void GuildUiTravelGuildHall(const uint8_t *guildGuid) {
  FrameBroadcastMessage(UI_MSG_TRAVEL_KEY, (void *)guildGuid, nullptr);
}

void GuildUiLeaveGuildHall() {
  FrameBroadcastMessage(UI_MSG_TRAVEL_SIMPLE, nullptr, nullptr);
}

const GuildUiServices *GuildUiDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The reference is to the merged table itself, so a holder sees later GuildUiSetServices calls.
const GuildUiServices &GuildUiSvc() {
  return s_merged;
}

uint32_t GuildTransactionSuccessText(uint32_t type) {
  ASSERT(type < GUILD_TX_TYPES);
  return SUCCESS_TEXTS[type];
}

uint32_t GuildTransactionTitleText(uint32_t type) {
  ASSERT(type < GUILD_TX_TYPES);
  return TITLE_TEXTS[type];
}

// Returns 0 when the row has neither the code nor a fallback; for type 1, code 26 gives 620 and
// code 7 gives 0. GuildTransactionMgrComplete then picks a generic text.
uint32_t GuildTransactionErrorText(uint32_t type, uint32_t code) {
  ASSERT(type < GUILD_TX_TYPES);
  const ErrorRow &row = ERROR_ROWS[type];
  for (uint32_t i = 0; i < row.count; ++i) {
    if (row.codes[i].code == code)
      return row.codes[i].text;
  }
  return row.other;
}

void GuildTransactionMgrCreate() {
  ASSERT(!s_transactionMgr);
  s_transactionMgr = new Manager;
}

// Pending records go without a message, and a result that arrives while no manager exists is
// ignored.
void GuildTransactionMgrDestroy() {
  delete s_transactionMgr;
  s_transactionMgr = nullptr;
}

bool GuildTransactionMgrExists() {
  return s_transactionMgr != nullptr;
}

uint32_t GuildTransactionPendingCount() {
  return s_transactionMgr ? s_transactionMgr->records.Count() : 0;
}

bool GuildTransactionIsPending(uint32_t transactionId) {
  return FindRecord(transactionId) >= 0;
}

// Returns the id only while the transaction is still pending. 0 means there is no manager or the
// result has already been handled.
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t *name) {
  ASSERT(type > GUILD_TX_NONE && type < GUILD_TX_TYPES);
  if (!s_transactionMgr)
    return 0;
  uint32_t id = s_transactionMgr->nextId++;
  Record record = {type, id, {}};
  // Cleaned here because the name is later embedded as a literal. Without a name the record's
  // stays empty.
  if (name)
    StrCopy(record.name, GuildLiteral(name).str, GUILD_TX_NAME_CHARS);
  // Must come before Request: a result delivered inside that call is matched by id and would
  // otherwise be dropped.
  s_transactionMgr->records.Add(record);
  Request(type, operand, id);
  // A refusal of the guild client's own completes the transaction before
  // the request returns.
  return FindRecord(id) >= 0 ? id : 0;
}

// Finishes a transaction once: an unknown id, or a second result for the same one, does nothing.
void GuildTransactionMgrComplete(const GuildTransactionResult &result) {
  int32_t index = FindRecord(result.transactionId);
  if (index < 0)
    return;
  // Copied out: the texts' callbacks may start or complete others.
  Record record = s_transactionMgr->records[(uint32_t)index];
  // Removed before any service is called, so code run from there already sees the transaction as
  // no longer pending.
  s_transactionMgr->records.DeleteUnordered((uint32_t)index);

  const GuildUiServices &svc = GuildUiSvc();
  if (result.code == 0) {
    uint32_t text = SUCCESS_TEXTS[record.type];
    // The name argument is passed only if there is one; the trailing 0 ends the argument list.
    const char16_t *coded = record.name[0]
                                ? TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, record.name, 0u)
                                : TextEncodeId(text);
    svc.displayCodedText(GUILD_TX_COMM_TYPE, coded);
    // The sound's handle is closed at once, as nothing here controls the sound later.
    if (record.type == GUILD_TX_ACCEPT_MEMBER)
      HandleCloseSafe(svc.playSound(SOUND_ACCEPT_MEMBER, nullptr));
    return;
  }
  // The type's own text wins, then the special text for code 11, then the generic one. No table
  // lists code 11, so every type but 3 gets TEXT_GENERIC_11 for it.
  uint32_t text = GuildTransactionErrorText(record.type, result.code);
  const char16_t *coded;
  if (text) {
    coded = TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, record.name, 0u);
  } else if (result.code == CODE_GENERIC_11) {
    coded = TextEncodeIdArgs(TEXT_GENERIC_11, TEXT_PARAM_LITERAL_FIRST, record.name, 0u);
  } else {
    // The generic text takes the type's title as a nested coded text, then the name, then the
    // numeric code.
    coded = TextEncodeIdArgs(TEXT_GENERIC, TEXT_PARAM_CODED_FIRST,
                             TextEncodeId(TITLE_TEXTS[record.type]), TEXT_PARAM_LITERAL_FIRST,
                             record.name, TEXT_PARAM_NUM_FIRST, result.code, 0u);
  }
  svc.errorBox(0, -1, coded, false, false);
}
