// Guild transactions: every change the guild windows ask of the server is
// started here with a type and an operand. The manager numbers it (from 1,
// never reused while the manager lives), keeps a record of it, hands it to
// the guild client's request for its type and, when the guild client
// reports the result (UI message 0x100000dd {transaction id, code}), shows
// a success line in the chat or an error box and forgets it. The manager
// lives exactly as long as the guild window. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

struct GuildCliMember;

enum : uint32_t {
  GUILD_TX_NONE = 0,
  GUILD_TX_LEADER_REQUEST_1 = 1,    // operand: const GuildCliMember *
  GUILD_TX_LEADER_REQUEST_2 = 2,    // operand: const GuildCliMember *
  GUILD_TX_LEAVE_AS_LEADER = 3,     // no operand
  GUILD_TX_ACCEPT = 4,              // operand: invitation slot
  GUILD_TX_ACCEPT_MEMBER = 5,       // operand: invitation slot
  GUILD_TX_INVITE_GUILD = 6,        // operand: const char16_t * (typed name)
  GUILD_TX_DECLINE = 7,             // operand: invitation slot
  GUILD_TX_DECLINE_MEMBER = 8,      // operand: invitation slot
  GUILD_TX_INVITE_GUEST = 9,        // operand: const char16_t * (typed name)
  GUILD_TX_INVITE_MEMBER = 10,      // operand: const char16_t * (typed name)
  GUILD_TX_OFFICER_REQUEST_1 = 11,  // operand: const GuildCliMember *
  GUILD_TX_ALLIANCE_VALUE = 12,     // operand: guild id
  GUILD_TX_OFFICER_REQUEST_2 = 13,  // operand: const GuildCliMember *
  GUILD_TX_LEAVE_ALLIANCE = 14,     // no operand
  GUILD_TX_LEAVE = 15,              // no operand
  GUILD_TX_OFFICER_REQUEST_3 = 16,  // operand: const GuildCliMember *
  GUILD_TX_NAMED_GUILD = 17,        // operand: const char16_t * (guild name)
  GUILD_TX_NAMED_MEMBER = 18,       // operand: const GuildCliMember *
  GUILD_TX_TYPES = 19,

  GUILD_TX_NAME_CHARS = 32,
  GUILD_TX_COMM_TYPE = 10,
};

// What UI_MSG_GUILD_RESULT carries.
struct GuildTransactionResult {
  uint32_t transactionId;
  uint32_t code;  // 0 success
};

// Asserts that no manager exists.
void GuildTransactionMgrCreate();
// Forgets whatever is pending; no manager is fine.
void GuildTransactionMgrDestroy();
bool GuildTransactionMgrExists();
// Starts a transaction and returns its id, or 0 when the guild client
// completed it before returning (a refusal of its own: rank or missing
// invitation) or no manager exists. name (null: none) is cut to 32
// characters and shown in the texts.
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t *name);
// The result of a transaction; an id that matches no record is ignored.
void GuildTransactionMgrComplete(const GuildTransactionResult &result);
// Pending transactions, for the windows and tests.
uint32_t GuildTransactionPendingCount();
bool GuildTransactionIsPending(uint32_t transactionId);

// The texts shown for a type: the success text, the error text of a code
// (0 for the generic error) and the type's title.
uint32_t GuildTransactionSuccessText(uint32_t type);
uint32_t GuildTransactionErrorText(uint32_t type, uint32_t code);
uint32_t GuildTransactionTitleText(uint32_t type);

// ---- Seam ------------------------------------------------------------------------
// What the guild windows show and play; a null member keeps the default.
// The sound's handle is closed at once.
struct GuildUiServices {
  void (*displayCodedText)(uint32_t commType, const char16_t *coded);  // CommCliDisplayCodedText
  HHandle (*playSound)(const char16_t *path, const void *option);         // UiPlaySound
  uint32_t (*errorBox)(uint32_t parent, int32_t childCode, const char16_t *coded,
                       bool firstFlag, bool secondFlag);                 // UiErrorBoxCreate
  void (*whisper)(const char16_t *charName);          // GuildUiWhisper
  void (*travelGuildHall)(const uint8_t *guildGuid);  // GuildUiTravelGuildHall
  void (*leaveGuildHall)();                           // GuildUiLeaveGuildHall
};
// A text of the server's (a name, a tag, a note) made fit to go into a
// coded text as a literal: control words, which the text parser refuses
// there, become U+FFFD. Cut at GUILD_LITERAL_CHARS units.
enum : uint32_t { GUILD_LITERAL_CHARS = 256 };
struct GuildLiteral {
  char16_t str[GUILD_LITERAL_CHARS + 1];
  explicit GuildLiteral(const char16_t *text, uint32_t maxChars = GUILD_LITERAL_CHARS);
};

// Opens a whisper to the character in the chat window (the game view passes
// the name on).
void GuildUiWhisper(const char16_t *charName);
// Travel to a guild's hall (its GUID), and out of the hall the player
// stands in; the game frame starts the travel.
void GuildUiTravelGuildHall(const uint8_t *guildGuid);
void GuildUiLeaveGuildHall();
// Kept by pointer; null puts the defaults back. Returns the table given
// before (the defaults when none was).
const GuildUiServices *GuildUiSetServices(const GuildUiServices *services);
// The real entries, which null restores (start-up installs them).
const GuildUiServices *GuildUiDefaultServices();
const GuildUiServices &GuildUiSvc();
