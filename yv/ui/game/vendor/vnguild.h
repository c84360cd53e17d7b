// The vendor pages of guilds and the account name: guild registration,
// guild services, faction contribution, the tabard designer with its three
// pickers, and the account name.
//
// Results arrive as the other pages' do: 0x100000b4 {kind, code} refused,
// 0x100000b9 {kind} done. Every amount from the server (fee, price,
// points) is compared with the player's as unsigned 64-bit; names travel
// within their fixed sizes and a longer one is refused, never cut.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/char/cli/charmsg.h"
#include "yv/ui/game/vendor/vendor.h"

struct CharCliAcctNameData;
struct GcCharacterSummary;

// The guild cape: seven words, the guild client's layout.
struct TabardRecord {
  uint32_t background;    // packed guild colour, colour target 0
  uint32_t patternColor;  // target 2
  uint32_t emblemColor;   // target 1
  uint32_t shape;         // 0 to 8
  uint32_t trim;          // 0 to 31
  uint32_t emblem;        // 0 to 171
  uint32_t flags;         // carried over from the guild's cape
};
static_assert(sizeof(TabardRecord) == 28, "a cape is seven words");

enum : uint32_t {
  VN_TABARD_SHAPES = 9,
  VN_TABARD_TRIMS = 32,
  VN_TABARD_COLORS = 16,
  VN_TABARD_BRIGHTNESS = 16,
  // Name sizes, terminator included.
  VN_GUILD_NAME_CHARS = 32,
  VN_GUILD_TAG_CHARS = 5,
  VN_ACCT_NAME_CHARS = 20,
  VN_GUILD_SERVICES = 15,  // also "none"
  VN_FACTION_CONTRIBUTION = 5000,
  VN_GUILD_RANK_LEADER = 5,
  VN_CHAT_CHANNEL_NOTICE = 10,

  // Picker protocol.
  VN_PICKER_MSG_RANDOMIZE = 70,
  VN_PICKER_MSG_WRITE = 71,  // extra: TabardRecord *
  VN_PICKER_MSG_READ = 72,   // param: const TabardRecord *
  VN_PICKER_NOTIFY_CHANGED = 6,

  // Arrow-button drawing flags (the image pair they choose).
  VN_ARROW_LEFT_LARGE = 1,
  VN_ARROW_LEFT = 0,
  VN_ARROW_RIGHT = 2,
  VN_ARROW_RIGHT_LARGE = 4,
  VN_ARROW_ZOOM = 8,

  // Art from the data generator: the arrow sheet (10 images of 21 by 21 on
  // 128 by 64), the emblem cell sheet (3 images of 64 by 64 on 256 by 64)
  // and the service icons (14 of 64 by 64 on 256 by 256).
  VN_ART_TABARD_ARROWS = 266330,
  VN_ART_EMBLEM_CELL = 266331,
  VN_ART_GUILD_SERVICES = 266332,
};

// Child codes.
enum : int32_t {
  VN_ACCT_CHILD_INTRO = 0,
  VN_ACCT_CHILD_LIST = 1,
  VN_ACCT_CHILD_CANCEL = 2,
  VN_ACCT_CHILD_SET = 3,
  VN_ACCT_CHILD_CONFIRM = 4,
  VN_ACCT_CHILD_ERROR = 5,
  VN_ACCT_ROW_HIGHLIGHT = 0,
  VN_ACCT_ROW_NAME = 1,
  VN_ACCT_ROW_CURRENT = 2,
  VN_ACCT_CONFIRM_TEXT = 0,
  VN_ACCT_CONFIRM_EDIT = 1,
  VN_ACCT_CONFIRM_OK = 2,
  VN_ACCT_CONFIRM_CANCEL = 3,

  VN_COLOR_CHILD_BACKGROUND = 0,
  VN_COLOR_CHILD_EMBLEM = 1,
  VN_COLOR_CHILD_PATTERN = 2,
  VN_COLOR_CHILD_BRIGHTNESS = 3,
  VN_COLOR_CHILD_GRID = 4,
  VN_EMBLEM_CHILD_VIEW = 0,
  VN_PATTERN_CHILD_TEXT = 1,
  VN_PATTERN_CHILD_LEFT_LARGE = 2,
  VN_PATTERN_CHILD_LEFT = 3,
  VN_PATTERN_CHILD_RIGHT = 4,
  VN_PATTERN_CHILD_RIGHT_LARGE = 5,

  VN_TABARD_CHILD_HELP = 0,
  VN_TABARD_CHILD_DOLL = 1,
  VN_TABARD_CHILD_COLOR = 2,
  VN_TABARD_CHILD_EMBLEM = 3,
  VN_TABARD_CHILD_PATTERN = 4,
  VN_TABARD_CHILD_ZOOM = 5,
  VN_TABARD_CHILD_ACCEPT = 6,
  VN_TABARD_CHILD_RANDOM = 7,
  VN_TABARD_CHILD_CANCEL = 8,
  VN_TABARD_CHILD_GOLD = 9,

  VN_REG_CHILD_ACCEPT = 0,
  VN_REG_CHILD_CANCEL = 1,
  VN_REG_CHILD_ENTRY = 2,
  VN_REG_CHILD_NOTICE = 3,
  VN_REG_CHILD_GOLD = 4,
  VN_REG_CHILD_ERROR = 5,
  VN_REG_ENTRY_NAME = 0,
  VN_REG_ENTRY_TAG = 1,
  VN_REG_ENTRY_NAME_LABEL = 2,
  VN_REG_ENTRY_TAG_LABEL = 3,

  VN_SVC_CHILD_HEADING = 0,
  VN_SVC_CHILD_BUY = 1,
  VN_SVC_CHILD_CANCEL = 2,
  VN_SVC_CHILD_LIST = 3,
  VN_SVC_CHILD_DETAIL = 4,
  VN_SVC_CHILD_ERROR = 5,
  VN_SVC_ROW_ICON = 0,
  VN_SVC_ROW_OWNED = 1,
  VN_SVC_ROW_NAME = 2,
  VN_SVC_ROW_DESC = 3,
  VN_SVC_ROW_GOLD = 4,
  VN_SVC_ROW_HIGHLIGHT = 5,

  VN_FACTION_CHILD_SITUATION = 0,
  VN_FACTION_CHILD_OFFER = 1,
  VN_FACTION_CHILD_CONTRIBUTE = 2,
  VN_FACTION_CHILD_CANCEL = 3,
  VN_FACTION_CHILD_CONFIRM = 4,
  VN_FACTION_CHILD_ERROR = 5,
  VN_FACTION_CONFIRM_HEADING = 0,
  VN_FACTION_CONFIRM_PROMPT = 1,
  VN_FACTION_CONFIRM_EDIT = 2,
};

enum : uint32_t {
  // The services page's Buy tooltip, coded or null (extra: const char16_t **).
  VN_SVC_MSG_GET_BUY_TIP = 0x7ffffff0,
};

// ---- Pages ------------------------------------------------------------------------
// Create param of every page: const VendorServiceRecord *const * (as the
// page control hands it on).

int32_t VnAcctNameProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnGuildRegisterProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnGuildServiceProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnGuildFactionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnGuildTabardProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The pickers; create param: const TabardRecord * (the guild's cape) or
// null.
int32_t VnTabardColorProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnTabardEmblemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnTabardPatternProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The drawing class of the arrow buttons; added with its flags word.
int32_t VnTabardArrowButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The arrow image of a flags word in a state.
uint32_t VnTabardArrowImage(uint32_t flags, bool pushed);

// A cape from the server made safe for the pickers: shape, trim and emblem
// within their tables, colours within their packed byte.
TabardRecord VnTabardClamp(const TabardRecord &cape);
// The cape as message 55 carries it.
CharGuildTabard VnTabardWire(const TabardRecord &t);
// The pattern picker's steps: -1/+1 trims across shapes, or whole shapes.
void VnTabardStep(uint32_t *shape, uint32_t *trim, int32_t step, bool largeStep);

// The price of a guild service, 0 past the table; its name text.
uint32_t VnGuildServicePrice(uint32_t service);
uint32_t VnGuildServiceGetName(uint32_t service);
uint32_t VnGuildServiceGetDescription(uint32_t service);

// ---- Seam -------------------------------------------------------------------------
// The guild, character, login, mission and chat clients the pages ask and
// the requests they send. A null member keeps the default.
struct VnGuildServices {
  uint32_t (*guildId)();                          // GuildCliGetPlayerGuildId
  uint32_t (*rank)();                             // GuildCliGetPlayerRank
  const char16_t *(*guildName)(uint32_t guild);   // GuildCliGetGuildName
  const uint32_t *(*guildCape)(uint32_t guild);   // GuildCliGetGuildCape, 7 words or null
  uint32_t (*allianceLeader)();                   // GuildCliGetAllianceLeaderGuildId
  void (*allianceFaction)(uint32_t *faction, uint32_t *points);
  uint32_t (*stat)(uint32_t stat);                // CharCliGetStat
  uint32_t (*allegiance)();                       // CharCliGetFactionAllegiance
  uint32_t (*playerId)();                         // MissionCliGetPlayerId
  const char16_t *(*playerName)(uint32_t player); // CharCliPlayerGetName
  const char16_t *(*playerDisplayName)(uint32_t player);  // coded
  uint32_t (*controlledAgent)();
  const CharCliAcctNameData *(*accountName)();
  bool (*summary)(uint32_t index, GcCharacterSummary *out);
  void (*registerGuild)(uint32_t fee, const char16_t *name, const char16_t *tag);
  // Message 51: the price its word, the service its byte.
  void (*buyService)(uint32_t service, uint32_t price, uint32_t count, const uint32_t *items);
  void (*contribute)(uint32_t value, uint32_t faction, uint32_t points);
  void (*buyTabard)(uint32_t cost, const CharGuildTabard &tabard);
  void (*setAccountName)(uint32_t kind, const char16_t *name);
  void (*displayText)(uint32_t channel, const char16_t *coded);  // CommCliDisplayCodedText
  uint32_t (*random)();                                          // RandomUnsigned
  const char16_t *(*formatGold)(uint32_t amount, uint32_t flag); // ItemCliFormatGold, coded
  FrameProc agentDollProc;  // GmAgentDollProc
};
const VnGuildServices &VnGuildSvc();
// Null puts the defaults back; returns the table installed before.
VnGuildServices VnGuildSetServices(const VnGuildServices *services);
const VnGuildServices *VnGuildDefaultServices();
