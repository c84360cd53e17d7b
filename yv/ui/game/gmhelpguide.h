// The help guide: the floating dialog "HelpGuide" that points the player to
// the game's wiki. A search line sends its text to the wiki's search page;
// a scrolling page lists links in groups (help topics, the player's quests,
// character and skills, recently met skills, recent missions and guilds).
// The unit also keeps the process-wide context of recent missions and
// skills that other parts of the HUD feed, created, reset and destroyed
// with the game UI's context.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  HELP_ENTRY_GROUP_TYPES = 6,
  HELP_GROUP_QUESTS = 0,
  HELP_GROUP_GUILDS = 1,
  HELP_GROUP_RECENT_MISSIONS = 2,
  HELP_GROUP_RECENT_SKILLS = 3,
  HELP_GROUP_MY_CHARACTER = 4,
  HELP_GROUP_HELP_TOPICS = 5,

  HELP_GUIDE_RECENT_MISSIONS = 5,
  HELP_GUIDE_RECENT_SKILLS = 18,
  HELP_GUIDE_SKILL_LINKS = 10,  // of the remembered skills, at most this many are listed

  // Broadcast when a list of the context changed (no record).
  HELP_GUIDE_MSG_RECENT_MISSIONS = 0x10000194,
  HELP_GUIDE_MSG_RECENT_SKILLS = 0x10000195,

  // To a group frame: extra: uint32_t *, whether any link has a page.
  HELP_GROUP_MSG_PAGES_AVAILABLE = 70,
  // A group frame to its list: a: 1 when its first link with a page came,
  // 0 when its last one went.
  HELP_GROUP_NOTIFY_AVAILABLE = 6,

  HELP_GUIDE_STYLE_GROUP_HEADER = 4096,
};

// Dialog children, the link page's and a group frame's.
enum : int32_t {
  HELP_GUIDE_CHILD_SEARCH_BUTTON = 0,
  HELP_GUIDE_CHILD_SEARCH_LINE = 1,
  HELP_GUIDE_CHILD_SEPARATOR = 2,
  HELP_GUIDE_CHILD_VIEW = 3,
  HELP_PAGE_CHILD_TOPICS = 0,
  HELP_PAGE_CHILD_GROUPS = 1,
  HELP_PAGE_CHILD_TOPICS_HEADING = 2,
  HELP_PAGE_CHILD_GROUPS_HEADING = 3,
  HELP_GROUP_CHILD_HEADER = 0,
  HELP_GROUP_CHILD_LINKS = 1,
};

struct HelpGuideMission {
  uint32_t missionId;
  uint32_t missionMap;  // 0 outpost, 1 game map
};

// ---- Context --------------------------------------------------------------------------

// Only one (asserts "!HelpGuide::s_context"); the other calls assert
// "HelpGuide::s_context", but for destroy and reset, which do nothing
// without one.
void HelpGuideCreate();
void HelpGuideDestroy();
void HelpGuideReset();
// Moves the mission or skill to the front of its list (newest first), the
// oldest falling off a full list, and broadcasts the list's message. Ids
// and map kinds come from the server: one past the tables is logged and
// ignored.
void HelpGuideAddRecentMission(uint32_t missionId, uint32_t missionMap);
void HelpGuideAddRecentSkill(uint32_t skillId);
// Newest first; the number copied (none without a context).
uint32_t HelpGuideGetRecentMissions(HelpGuideMission *out, uint32_t max);
uint32_t HelpGuideGetRecentSkills(uint32_t *out, uint32_t max);

// ---- Dialog ---------------------------------------------------------------------------

int32_t GmHelpGuideProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The link page (inside the dialog's scrolling view).
int32_t GmHelpGuidePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A group of links; create argument: the group type as a value.
int32_t GmHelpGuideGroupProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The type text of a mission link: by the mission's type column and the map
// kind (0 or 1), text 3 (logged) where no text is given.
uint32_t HelpGuideMissionTypeText(uint32_t missionId, uint32_t missionType, uint32_t missionMap);

// ---- Seam -----------------------------------------------------------------------------
// What the groups list. A null member keeps the default: the character,
// guild and mission clients, the agent view and the constant tables.
struct GmHelpGuideServices {
  // Challenges and quest records: the next id from *cursor on,
  // CHAR_CHALLENGE_NONE when none is left.
  uint32_t (*challengeEnum)(uint32_t *cursor);
  const char16_t *(*challengeName)(uint32_t challenge);  // coded
  uint32_t (*questInfoEnum)(uint32_t *cursor);
  uint32_t (*missionId)();
  uint32_t (*mapKind)();
  // The guild names of the alliance, then of the guild name table, into
  // names; the number written.
  uint32_t (*allianceGuildNames)(const char16_t **names, uint32_t max);
  uint32_t (*tableGuildNames)(const char16_t **names, uint32_t max);
  uint32_t (*controlledAgent)();
  uint32_t (*skillBarSkill)(uint32_t agent, uint32_t slot);  // SKILLS: empty
  uint32_t (*primaryProfession)(uint32_t agent);
  uint32_t (*secondaryProfession)(uint32_t agent);
  uint32_t (*missionWord)(uint32_t missionId, uint32_t word);
  uint32_t (*skillNameText)(uint32_t skill);
  uint32_t (*professionNameText)(uint32_t profession);
};
const GmHelpGuideServices &GmHelpGuideSvc();
// null puts the defaults back.
void GmHelpGuideSetServices(const GmHelpGuideServices *services);
// The real entries, which null restores (start-up installs them).
const GmHelpGuideServices *GmHelpGuideDefaultServices();
