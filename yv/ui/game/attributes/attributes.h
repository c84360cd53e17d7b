// The character attributes window and the attribute list.
//
// The attribute list shows one character's attributes as rows (name,
// effective value, lower and raise buttons) and is where the player spends
// attribute points; the deck builder makes it. The attributes window
// ("Attributes" of the game view's floating dialogs) shows the player's
// doll, name, professions and experience, and three tab pages: faction
// standings, titles (where the player picks the one shown over the
// character) and the account page. Every number comes from the character
// client; the list sends raise and lower requests and the window sends the
// choice of displayed title.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct CharCliAcctNameData;
struct CharCliAttrib;
struct CharCliTitle;
struct CharCliTitleTier;
struct ConstMissionClientData;

// ---- Attribute list (attriblist.cpp, attribbtns.cpp) ------------------------------

enum : uint32_t {
  ATTRIB_LIST_STYLE_NO_PANEL = 0x1000,  // no panel art behind the rows
  ATTRIB_LIST_MSG_SET_AGENT = 70,       // param: agent id (0: none)
  ATTRIB_BTN_ART = 109042,              // 128 x 64: lower and raise, four states each
  ATTRIB_TEXT_NUMBER = 4,
  ATTRIB_COLOR_PENALTY = 0xFFE65046,
  ATTRIB_COLOR_BONUS = 0xFF4BB3F6,
  ATTRIB_COLOR_PLAIN = 0xFFF0F0F0,
  ATTRIB_COLOR_NAME = 0xFFFFEAB8,
};
enum : int32_t {
  ATTRIB_LIST_CHILD_VIEW = 0,
  ATTRIB_ROW_CHILD_LOWER = 0,
  ATTRIB_ROW_CHILD_RAISE = 1,
  ATTRIB_ROW_CHILD_LEVEL = 2,
  ATTRIB_ROW_CHILD_NAME = 3,
  ATTRIB_BTN_CHILD_BUTTON = 0,
  ATTRIB_LEVEL_CHILD_TEXT = 0,
};

// Create argument of a row, a button and a value display (required).
struct AttribRowCreate {
  uint32_t agent;
  uint32_t attrib;  // below CHAR_ATTRIBS
};

int32_t AttribListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribRowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribLowerButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribRaiseButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribLevelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The row frames of the list, in their order.
uint32_t AttribListRowCount(uint32_t list);
uint32_t AttribListRow(uint32_t list, uint32_t index);
// The image of a button: its group (0 lower, 1 raise) and state (0 idle,
// 1 hover or focus, 2 pushed, 3 disabled).
uint32_t AttribButtonImage(uint32_t group, bool enabled, bool pushed, bool hover);

// ---- Attributes window (attribframe.cpp, attribfactions.cpp, attribtitles.cpp) ---

enum : uint32_t {
  ATTRIB_FACTIONS = 4,
  ATTRIB_PAGE_ACCOUNT = 0,
  ATTRIB_PAGE_FACTIONS = 1,
  ATTRIB_PAGE_TITLES = 2,
  ATTRIB_STAT_EXPERIENCE = 0,
  ATTRIB_STAT_LEVEL = 9,
  ATTRIB_NO_TERM = 0xFFFFFFFF,
  ATTRIB_ROW_MSG_POSITION = 70,  // param: position flags (bit 0 first, bit 1 last shown)
  ATTRIB_ROW_FIRST = 0x1,
  ATTRIB_ROW_LAST = 0x2,
};
enum : int32_t {
  ATTRIB_CHILD_EXPERIENCE = 0,
  ATTRIB_CHILD_DOLL = 1,
  ATTRIB_CHILD_TABS = 2,
  ATTRIB_CHILD_NAME = 3,
  ATTRIB_CHILD_PROFESSIONS = 4,
  ATTRIB_XP_CHILD_BAR = 0,
  ATTRIB_XP_CHILD_LEVEL = 1,
  ATTRIB_XP_CHILD_SPENT = 2,
  ATTRIB_FACTION_CHILD_SEPARATOR = 0,
  ATTRIB_FACTION_CHILD_ICON = 1,
  ATTRIB_FACTION_CHILD_BAR = 2,
  ATTRIB_FACTION_CHILD_NAME = 3,
  ATTRIB_TITLE_CHILD_CHECK = 0,
  ATTRIB_TITLE_CHILD_SEPARATOR = 1,
  ATTRIB_TITLE_CHILD_BAR = 2,
  ATTRIB_TITLE_CHILD_NAME = 3,
  ATTRIB_ACCOUNT_CHILD_NAME = 1,
  ATTRIB_ACCOUNT_CHILD_TEXT = 2,
  ATTRIB_ACCOUNT_CHILD_COUNT = 4,
};
// Faction icons, 32 x 32, of factions 0 to 3.
extern const uint32_t ATTRIB_FACTION_ICONS[ATTRIB_FACTIONS];

int32_t AttribFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribExperienceProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribFactionPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribFactionRowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribTitlePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribTitleRowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AttribAccountPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The page the next window opens on (the last one closed on; 1 at start).
int32_t AttribSelectedTab();
void AttribSetSelectedTab(int32_t page);

// The experience bar's numbers: experience clamped into its bounds [start,
// term]; term ATTRIB_NO_TERM gives 1 of 1.
struct AttribExperience {
  uint32_t maximum;
  uint32_t value;
  uint32_t toNext;  // term - experience (0 past the last step)
};
AttribExperience AttribExperienceOf(uint32_t experience, uint32_t start, uint32_t term);
// The experience tooltip: how much is left to the next step (text 774, or
// 775 from level 20).
const char16_t *AttribExperienceTipText();
// Whether faction row 0, 1 or 3 is shown (row 2 always is).
bool AttribFactionShown(uint32_t faction);
// Sends every row of a frame list its position flags: bit 0 on the
// first shown row, bit 1 on the last.
void AttribMarkRowPositions(uint32_t rows);
// Whether title a comes after title b in the title panel.
bool AttribTitleAfter(uint32_t a, uint32_t b);
// A title's bar: maximum and value.
void AttribTitleBar(const CharCliTitle &title, uint32_t *maximum, uint32_t *value);

// ---- Seam ------------------------------------------------------------------------
// The character and mission clients and the agent view, as the list and
// the window read them. Tests install fakes; a null member keeps the
// default, which names the real call.
struct AttribServices {
  const CharCliAttrib *(*attrib)(uint32_t agent, uint32_t attrib);      // CharCliAttribGet
  const CharCliAttrib *(*attribEnum)(uint32_t agent, uint32_t *cursor);  // CharCliAttribEnum
  int32_t (*pointsAvail)(uint32_t agent);                // CharCliAttribGetPointsAvail
  void (*increase)(uint32_t agent, uint32_t attrib);     // CharCliAttribIncrease
  void (*decrease)(uint32_t agent, uint32_t attrib);     // CharCliAttribDecrease
  uint32_t (*mapKind)();                                 // MissionCliGetMap: 0 outpost
  bool (*maplessEntry)();                                // MissionCliIsMaplessEntry
  uint32_t (*missionFlags)();                            // MissionCliGetMissionFlags
  uint32_t (*missionId)();                               // MissionCliGetMissionId
  const ConstMissionClientData *(*missionData)(uint32_t mission);  // ConstMissionGetClientData
  uint32_t (*playerId)();                                // MissionCliGetPlayerId
  uint32_t (*controlledAgent)();                         // CharCliAgentGetControlled
  const char16_t *(*playerName)(uint32_t player);        // CharCliPlayerGetDisplayName
  uint32_t (*playerTitle)(uint32_t player);              // CharCliPlayerGetTitle
  void (*professions)(uint32_t agent, uint32_t *primary, uint32_t *secondary);  // AvGetCharProfessions
  uint32_t (*stat)(uint32_t stat);                       // CharCliGetStat
  uint32_t (*bounds)(uint32_t experience, uint32_t *start, uint32_t *term);
  uint32_t (*factionMax)(uint32_t faction);              // CharCliGetFactionMaxA to D
  uint32_t (*titleEnum)(uint32_t *cursor);               // CharCliTitleEnum: NONE at the end
  const CharCliTitle *(*title)(uint32_t id);             // CharCliTitleGet
  const char16_t *(*titleName)(uint32_t id);             // CharCliTitleGetName
  const char16_t *(*titleDescription)(uint32_t id);      // CharCliTitleGetDescription
  const CharCliTitleTier *(*tier)(uint32_t id);          // CharCliTitleTierGet
  const char16_t *(*tierFormat)(uint32_t id, uint32_t gender, bool withRank);
  const char16_t *(*formatRank)(uint32_t flags, uint32_t value);  // CharCliFormatRank
  uint32_t (*gender)();                                  // appearance slot 6 of the player
  void (*setDisplayedTitle)(uint32_t title);             // CharCliSetDisplayedTitle
  void (*hideTitle)();                                   // CharCliHideTitle
  const CharCliAcctNameData *(*accountName)();           // CharCliGetAccountNameData
};
const AttribServices &AttribSvc();
// Null puts the defaults back; returns the table installed before.
AttribServices AttribSetServices(const AttribServices *services);
// The real entries, which null restores (start-up installs them).
const AttribServices *AttribDefaultServices();
