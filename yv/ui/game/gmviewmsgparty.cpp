// The switchboard's rows for the party, heroes, account and guild notices,
// and the game-master tools.
#include <cstdio>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/frame/frkey.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/cchero.h"
#include "yv/comm/commcli.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/friend/friend.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmperson.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg_internal.h"
#include "yv/ui/uiunlock.h"

namespace gmviewmsg {
namespace {

// The TEXT values are text ids, the CHAT values chat channels and the DLG values dialog numbers
// for the view. MISSION_FLAG values are single bits tested against missionFlags.
enum : uint32_t {
  DLG_MAP = 23,
  DLG_PARTY_BATTLE = 27,
  DLG_PARTY_SEARCH = 29,
  CHAT_NOTICE = 10,
  CHAT_HERO = 11,
  CHAT_SKILL_USE = 5,
  TEXT_UNKNOWN = 3,
  TEXT_LITERAL = 8,
  TEXT_SEARCH_FROM = 57793,
  TEXT_GUILD_INVITED = 32919,
  TEXT_GUILD_INVITED_BY = 1844,
  TEXT_GUILD_ALLIANCE = 32920,
  TEXT_UNLOCKS = 1728,
  TEXT_HERO_MODE = 1643,
  TEXT_HERO_MODE_FIRST = 56359,
  TEXT_HERO_KIND_NOTE = 82876,
  TEXT_HERO_KIND_NOTE_ARG = 82779,
  TEXT_CHALLENGE = 1735,
  HERO_AI_MODES = 3,
  HERO_KIND_NOTED = 16,
  MISSION_FLAG_HERO_NOTE = 0x40000,
  MISSION_FLAG_PARTY_ENTERING = 0x80000,
  MAP_OUTPOST = 0,
  FRIEND_CATEGORY_PARTY = 3,
  PREF_OBSERVER_PARTY = 36,
  PREF_WINDOW_PARTY_SEARCH = 73,
  ENTRY_KIND_LEADER = 8,
  ENTRY_CODE_FLAGGED = 80,
  PARTY_PLAYERS_MAX = 64,
  START_MENU_TYPES = 17,
  CHILD_PARTY_ENTERED = 6,
};

const GmViewMsgHost &Host() {
  return GmViewMsgGetHost();
}

// The activated hero of the agent as the view's heroes list has it.
bool FindHero(uint32_t agent, GmViewHero *hero) {
  // The entry is written into the caller's hero while searching, so after a false result it may
  // hold some other hero and must not be used.
  const GmViewServices &svc = GmViewSvc();
  for (uint32_t i = 0, n = svc.heroCount(); i < n; ++i)
    if (svc.heroGet(i, hero) && hero->agent == agent)
      return true;
  return false;
}

// The message itself is a notice from the mission client: {coded text}.
void BroadcastNotice(const char16_t *coded) {
  // The record lives on the stack and is gone when this returns, so receivers have to take the
  // text during the broadcast.
  const char16_t *record[1] = {coded};
  FrameBroadcastMessage(GM_MSG_NOTICE, record, nullptr);
}

}  // namespace

// ---- Party -------------------------------------------------------------------------

void OnPartyOwn(uint32_t, uint32_t, void *) {
  // Notes the other members of the party as recently met, then lets the commander windows catch up
  // with the party's heroes.
  const GmViewServices &svc = GmViewSvc();
  uint32_t players[PARTY_PLAYERS_MAX];
  // At most 64 ids are taken; the rest of a larger party would be left out. Players without an
  // agent are skipped below.
  uint32_t count = Host().partyPlayers(players, PARTY_PLAYERS_MAX);
  for (uint32_t i = 0; i < count; ++i)
    if (players[i] != svc.localPlayerId() && svc.playerAgent(players[i]))
      Host().friendAddRecent(players[i], FRIEND_CATEGORY_PARTY);
  GmViewDialogCommanderProcs().sync();
}

// {party, agent, value, owner}: a hero of the local player gives it up.
void OnPartyHeroRemoved(uint32_t, uint32_t, void *param) {
  // Heroes of other players also arrive here and are ignored, because only the local player's have
  // commander windows to update.
  if (param && Field(param, 3) == GmViewSvc().localPlayerId())
    GmViewDialogCommanderProcs().heroRemoved((uint32_t)Field(param, 1));
}

// Sets the party window from the observer's own preference and always brings up the map.
void OnPartyObserved(uint32_t view, uint32_t, void *) {
  bool shown = GmViewSvc().prefFlag(PREF_OBSERVER_PARTY) != 0;
  GmViewSetControlShown(view, CONTROL_PARTY_MAIN, shown, SHOW_TYPE_GAME_STATE);
  GmViewDialogShow(view, DLG_MAP, true, nullptr);
}

// {party, player record}
void OnPartyPlayerAdded(uint32_t, uint32_t, void *param) {
  if (!param || !Field(param, 1))
    return;
  const auto *player = (const PartyCliPlayer *)Field(param, 1);
  const GmViewServices &svc = GmViewSvc();
  uint32_t agent = svc.playerAgent(player->playerId);
  // The player just added is skipped if not present as an agent, or if it is the one being
  // controlled here.
  if (agent && agent != svc.controlledAgent())
    Host().friendAddRecent(player->playerId, FRIEND_CATEGORY_PARTY);
}

// A zero first field means the party is no longer active, which closes the battle window. Only the
// leader has that window to close.
void OnPartyActive(uint32_t view, uint32_t, void *param) {
  if (param && !Field(param, 0) && Host().partyIsLeader())
    GmViewDialogShow(view, DLG_PARTY_BATTLE, false, nullptr);
}

void OnPartyEntering(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  const GmViewServices &svc = GmViewSvc();
  bool entering = Field(param, 0) != 0;
  // The party window gives way while entering and comes back when that is called off. This applies
  // only in an outpost whose mission flags ask for it.
  if (svc.mapKind() == MAP_OUTPOST && (svc.missionFlags() & MISSION_FLAG_PARTY_ENTERING))
    GmViewSetControlShown(view, CONTROL_PARTY_MAIN, !entering, SHOW_TYPE_GAME_STATE);
  // When entering ends without success, the leader of an active party gets the battle window back,
  // unless the child of an entered party is already there.
  if (!entering && Host().partyIsActive() && Host().partyIsLeader() &&
      !FrameGetChild(view, CHILD_PARTY_ENTERED))
    GmViewDialogShow(view, DLG_PARTY_BATTLE, true, nullptr);
}

// Opens or closes the battle window by word 0, for the leader alone.
void OnPartyBattle(uint32_t view, uint32_t, void *param) {
  if (param && Host().partyIsLeader())
    GmViewDialogShow(view, DLG_PARTY_BATTLE, Word(param, 0) != 0, nullptr);
}

// Locking closes the party search. The stored visibility is cleared as well as the window, so the
// preference agrees with what is on screen. Unlocking does not reopen it.
void OnPartyLock(uint32_t view, uint32_t, void *param) {
  if (!param || !Field(param, 0))
    return;
  PrefSetWindowVisible(PREF_WINDOW_PARTY_SEARCH, false);
  GmViewDialogShow(view, DLG_PARTY_SEARCH, false, nullptr);
}

void OnPartySearchToggle(uint32_t view, uint32_t, void *) {
  GmViewDialogToggle(view, DLG_PARTY_SEARCH, nullptr);
}

// {code, kind, coded text}
void OnPartyEntryResult(uint32_t view, uint32_t, void *param) {
  // Only results of the leader's kind, 8, are shown, and only to the leader.
  if (!param || Field(param, 1) != ENTRY_KIND_LEADER || !Host().partyIsLeader())
    return;
  // The text may be absent, in which case no box appears. Code 80 sets the box's flagged argument.
  if (const auto *text = (const char16_t *)Field(param, 2))
    Host().errorBox(view, text, Field(param, 0) == ENTRY_CODE_FLAGGED);
}

// {search id}: a party search entry asks to join.
void OnPartySearchFrom(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t searchId = (uint32_t)Field(param, 0);
  // The entry may have left the list before the message arrived, so a missing name is logged and
  // nothing is printed.
  const char16_t *name = Host().partySearchName(searchId);
  if (!name) {
    LogMsgA(2, "game view: no party search %u in message 0x%08x", searchId, msgId);
    return;
  }
  // Declared outside the call so that the buffer given to Literal lasts until the text has been
  // printed.
  TArray<char16_t> literal;
  Print(CHAT_NOTICE, TextEncodeIdArgs(TEXT_SEARCH_FROM, TEXT_PARAM_LITERAL_FIRST,
                                      Literal(&literal, name), 0u));
}

// {invitation record}
void OnGuildInvitation(uint32_t, uint32_t msgId, void *param) {
  if (!param || !Field(param, 0))
    return;
  const auto *inv = (const GuildCliInvitation *)Field(param, 0);
  // Two buffers, because both names can appear in the same text; they stay alive until the final
  // Print.
  TArray<char16_t> guild, inviter;
  const char16_t *name = Literal(&guild, inv->guildName);
  const char16_t *second = Literal(&inviter, inv->inviterName);
  const char16_t *text;
  // The kind decides the text and which names it takes: 0 names only the guild, while 1 and 2 put
  // the inviter's name first and the guild's second.
  switch (inv->kind) {
    case 0:
      text = TextEncodeIdArgs(TEXT_GUILD_INVITED, TEXT_PARAM_LITERAL_FIRST, name, 0u);
      break;
    case 1:
    case 2:
      text = TextEncodeIdArgs(inv->kind == 1 ? TEXT_GUILD_INVITED_BY : TEXT_GUILD_ALLIANCE,
                              TEXT_PARAM_LITERAL_FIRST, second, TEXT_PARAM_LITERAL_FIRST + 1, name,
                              0u);
      break;
    // Returns here, since text has no value for an unknown kind.
    default:
      LogMsgA(2, "game view: guild invitation of kind %u in message 0x%08x", inv->kind, msgId);
      return;
  }
  Print(CHAT_NOTICE, text);
}

// A friend coming online or going offline. Only friends count, not ignored
// players or local entries; a friend whose status was never reported (4)
// does not go offline.
void OnFriendChanged(uint32_t, uint32_t, void *param) {
  const auto *notice = (const FriendNoticeChange *)param;
  if (!notice || !notice->entry)
    return;
  const FriendEntry &entry = *notice->entry;
  // An entry without a character name is skipped too, as the notice would have nobody to name.
  if (entry.category != FRIEND_CATEGORY_FRIEND || !entry.characterName[0])
    return;
  // Only a change to or from offline is told. Moving between two online states says nothing, and
  // neither does a first report that replaces the never-reported state.
  const uint32_t before = notice->statusBefore;
  if (before == FRIEND_STATUS_OFFLINE && entry.status != FRIEND_STATUS_OFFLINE)
    PersonNotifyFriendOnline(entry.friendName, entry.characterName);
  else if (before != FRIEND_STATUS_OFFLINE && before != FRIEND_STATUS_NONE &&
           entry.status == FRIEND_STATUS_OFFLINE)
    PersonNotifyFriendOffline(entry.friendName, entry.characterName);
}

// {member, old status time, old online state}: a guild member other than the
// player coming online or going offline.
void OnGuildMemberUpdated(uint32_t, uint32_t, void *param) {
  if (!param || !Field(param, 0))
    return;
  const auto *member = (const GuildCliMember *)Field(param, 0);
  // The state before the update comes with the message, while member already holds the new one.
  const uint32_t before = (uint32_t)Field(param, 2);
  // Both sides are reduced to yes or no before comparing, so an old state of 1 and a new one of 2
  // count as no change.
  if (!member->charName[0] || (before != 0) == (member->online != 0))
    return;
  // The player's name is compared with both the member's name and the character's. If it is not
  // known, this test is skipped and the notice is given.
  if (const char16_t *player = GmViewMsgGetHost().guildPlayerName())
    if (!StrCmpI(player, member->name) || !StrCmpI(player, member->charName))
      return;
  if (member->online)
    PersonNotifyGuildMemberOnline(member->name, member->charName);
  else
    PersonNotifyGuildMemberOffline(member->name, member->charName);
}

// ---- Account and heroes ------------------------------------------------------------

// {feature, total, used}
void OnFeature(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t feature = Word(param, 0);
  if (feature >= ACCOUNT_FEATURES) {
    LogMsgA(2, "game view: account feature %u in message 0x%08x", feature, msgId);
    return;
  }
  // A feature that unlocks nothing countable gives a type out of range, which is normal and not
  // logged, unlike an unknown feature.
  uint32_t type = Host().featureUnlockType(feature);
  if (type >= UI_ACCOUNT_UNLOCK_TYPES)
    return;
  // A count of zero prints nothing. The zero at the end of the arguments closes the list and must
  // stay last.
  if (uint32_t count = Host().unlockCount(type))
    Print(CHAT_NOTICE, TextEncodeIdArgs(TEXT_UNLOCKS, TEXT_PARAM_NUM_FIRST, count,
                                        TEXT_PARAM_CODED_FIRST,
                                        TextEncodeId(Host().unlockName(type)), 0u));
}

// Reports unspent points of a newly activated hero and, for one kind of hero, adds a note if the
// mission asks for it.
void OnHeroActivated(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  const auto *active = (const CharCliHero *)param;
  GmViewHero hero = {};
  // The message gives the agent; kind and the rest come from the view's list, so a hero not in it
  // is passed over.
  if (!FindHero(active->agent, &hero))
    return;
  GmViewReportUnspentPoints(hero);
  if (hero.kind == HERO_KIND_NOTED && (GmViewSvc().missionFlags() & MISSION_FLAG_HERO_NOTE))
    Print(CHAT_NOTICE, TextEncodeIdArgs(TEXT_HERO_KIND_NOTE, TEXT_PARAM_CODED_FIRST,
                                        TextEncodeId(TEXT_HERO_KIND_NOTE_ARG), 0u));
}

void OnHeroAiMode(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  const auto *active = (const CharCliHero *)param;
  // Mode 0 gives text 56359 and mode 2 gives 56361. A mode of 3 or more is logged and printed with
  // the unknown text, so the player still sees that something changed.
  uint32_t modeText = TEXT_UNKNOWN;
  if (active->aiMode < HERO_AI_MODES)
    modeText = TEXT_HERO_MODE_FIRST + active->aiMode;
  else
    LogMsgA(2, "game view: hero AI mode %u in message 0x%08x", active->aiMode, msgId);
  GmViewHero hero = {};
  // The name in the heroes list is preferred; the agent's name serves if the hero is not listed or
  // has none there.
  const char16_t *name = FindHero(active->agent, &hero) ? hero.name : nullptr;
  if (!name)
    name = Host().agentName(active->agent);
  TArray<char16_t> literal;
  Print(CHAT_HERO, TextEncodeIdArgs(TEXT_HERO_MODE, TEXT_PARAM_LITERAL_FIRST,
                                    Literal(&literal, name), TEXT_PARAM_CODED_FIRST,
                                    TextEncodeId(modeText), 0u));
}

void OnChallenge(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  // The message carries only an id, and a challenge without a name is not announced.
  const char16_t *name = Host().challengeName(((const CharCliChallengeNotice *)param)->id);
  if (!name || !*name)
    return;
  // The name is the server's coded text; a broken one is shown as it came.
  TArray<char16_t> literal;
  BroadcastNotice(TextValidateCoded(name)
                      ? TextEncodeIdArgs(TEXT_CHALLENGE, TEXT_PARAM_CODED_FIRST, name, 0u)
                      : TextEncodeIdArgs(TEXT_CHALLENGE, TEXT_PARAM_LITERAL_FIRST,
                                         Literal(&literal, name), 0u));
}

// ---- Game-master tools -------------------------------------------------------------

void OnExamineToggle(uint32_t, uint32_t, void *) {
  // The privilege is tested before the flag is touched, so other players can neither switch the
  // mode nor see its text.
  if (!Host().isGameMaster())
    return;
  // The new state is the reverse of the stored flag. While it is set, OnTargetsChanged examines
  // each new target.
  bool on = !(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
  GmViewSetFlags(GM_VIEW_FLAG_EXAMINE, on);
  Print(CHAT_NOTICE,
        TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST,
                         on ? u"Examine mode enabled." : u"Examine mode disabled.", 0u));
}

// {agent, skill}, while the skill-use display is on.
void OnSkillUse(uint32_t, uint32_t msgId, void *param) {
  // Ordered by message id from 0x10000023, so 0x10000025 picks " used ". The range test below
  // keeps the index within the table and must change along with it.
  static const char16_t *const WHAT[] = {u" canceled ", u" executed ", u" used ",
                                          u" was interrupted while using ", u" is warming up "};
  if (!param || msgId < 0x10000023 || msgId > 0x10000027)
    return;
  uint32_t agent = Word(param, 0), skill = Word(param, 1);
  // Checked before ConstSkillGet looks the skill up by its number.
  if (skill >= SKILLS) {
    LogMsgA(2, "game view: skill %u in message 0x%08x", skill, msgId);
    return;
  }
  // The line is built in three parts: who, what and which skill. The spaces around the words in
  // WHAT separate them.
  TextWordArray line;
  const char16_t *name = Host().agentValid(agent) ? Host().agentName(agent) : nullptr;
  TArray<char16_t> literal;
  // An agent that is gone or has no name is shown as unknown, so the skill use is still reported.
  if (name && *name)
    TextAppendIdArgs(&line, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, Literal(&literal, name), 0u);
  else
    TextAppendId(&line, TEXT_UNKNOWN);
  TextAppendIdArgs(&line, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, WHAT[msgId - 0x10000023], 0u);
  TextAppendId(&line, ConstSkillGet(skill)->name);
  // Refers to the text inside line, so the broadcast must happen before line goes out of scope.
  CommCliCodedText chat = {CHAT_SKILL_USE, line.Ptr()};
  FrameBroadcastMessage(GM_MSG_CHAT_LINE, &chat, nullptr);
}

// The player's privileges changed: the command keys and start-menu icons
// the player may use follow them.
void OnPrivileges(uint32_t view, uint32_t, void *) {
  // The whole command range is unregistered first, and GmViewInputAttach then registers anew;
  // otherwise keys of a lost privilege would stay active.
  for (uint32_t key = GM_KEY_COMMAND_FIRST; key <= GM_KEY_COMMAND_LAST; ++key)
    FrameUnregisterKey(view, key, KEY_FLAG_ANY_MODIFIERS);
  GmViewInputAttach(view);
  const GmViewServices &svc = GmViewSvc();
  // Only icons that are wanted and not yet there are created, so repeated messages make no
  // duplicates.
  for (uint32_t type = 0; type < START_MENU_TYPES; ++type)
    if (!FrameGetChild(view, CONTROL_START_MENU_ICON_FIRST + (int32_t)type) &&
        svc.startMenuWanted(type))
      svc.startMenuCreateIcon(view, type);
  // Without the game-master privilege the mode could no longer be switched off, since
  // OnExamineToggle refuses the player, so it is ended here.
  if (!Host().isGameMaster())
    GmViewSetFlags(GM_VIEW_FLAG_EXAMINE, false);
}

}  // namespace gmviewmsg
