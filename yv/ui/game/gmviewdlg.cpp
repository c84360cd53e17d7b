// The game view's floating dialogs.
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmvote.h"
#include "yv/ui/game/gmmercroster.h"
#include "yv/ui/game/gmstylist.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/const/programmer/programmer.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/autotourn/atnmodel.h"
#include "yv/ui/game/autotourn/atnwin.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmdye.h"
#include "yv/ui/game/gmfriends.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmmissionsel.h"
#include "yv/ui/game/gmnpcdlg.h"
#include "yv/ui/game/gmskchoice.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmtrade.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmxpbar.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildwin.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/score/score.h"

namespace {

// The *_NONE values mark a column of the dialog table as empty. Each must stay outside the values
// real rows use: the table's window preferences end at 101, so 102 is free for PREF_NONE.
enum : uint32_t {
  TITLE_NONE = TEXT_ID_NONE,
  KEY_NONE = CONST_KEY_TERM,
  MENU_NONE = GM_START_MENU_TYPES,
  PREF_NONE = 102,

  // Row flags.
  ROW_REMEMBER_OPEN = 0x1,
  // Needed next to ROW_REMEMBER_OPEN by a dialog without a start menu entry, or
  // GmViewDialogOnCreate passes it over. PartyMinions has both, hence its flags of 3.
  ROW_REOPEN = 0x2,

  STYLE_POPUP = FRAME_STYLE_POPUP,
  STYLE_MODAL = FRAME_STYLE_POPUP | FRAME_STYLE_MODAL,

  // The vendor and party windows take their place from these preferences directly. The vendor's
  // table row names none, and the party window has no row at all.
  PREF_VENDOR = 92,
  PREF_PARTY = 72,
  PREF_INV_AGGREGATE = 64,
  PREF_FLAG_OBSERVER_PARTY = 36,

  VENDOR_KIND_NPC = 6,
  VENDOR_KIND_BIG_A = 8,
  VENDOR_KIND_BIG_B = 9,

  SOUND_TRADE_ASKED = 134899,
  AGENT_TYPE_CHARACTER = 219,
  ALLEGIANCE_ENEMY = 3,
  MAP_OUTPOST = 0,

  TEXT_STOP_OBSERVING = 830,
  TEXT_YES = 25,
  TEXT_NO = 26,

  // Control messages.
  MSG_SET = 70,
  // What this and MSG_SET mean depends on the receiving window: the inventory takes the pair as
  // aggregate window created and destroyed, the compass takes this one as data from the map
  // window.
  MSG_SECOND = 71,
  MSG_PARTY_MISSION = 73,

  // Notifications of the dialogs (46 from their codes).
  NOTIFY_INV_CLOSE_AGGREGATE = 7,
  NOTIFY_INV_AGGREGATE_OPEN = 8,
  NOTIFY_INV_EQUIP_SET = 9,
  NOTIFY_INV_PVP_ITEM = 10,
  NOTIFY_MAP_COMPASS = 6,
  NOTIFY_MISSION_PARTY = 6,
  NOTIFY_TRADE_EVENT = 6,
  NOTIFY_TRADE_FULL = 7,
};

// Until their windows are in this build, each class below is the bare
// dialog; the rows name the class a window will bring.
int32_t AgentCommanderClass(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PetCommanderClass(const FrameMsgHdr *hdr, void *param, void *extra);
// The map window sits above this library: start-up installs its class as
// the view's child class of the dialog's code.
int32_t MapWindowClass(const FrameMsgHdr *hdr, void *param, void *extra);
// So are the attributes window, the feat board, the PvP equipment window and
// the inventory's storage and item-service windows: start-up installs each
// as the view's child class of its dialog's code.
template <uint32_t DIALOG>
int32_t InstalledClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The proc is looked up again for each message, not once at creation, so the table can hold a
  // constant function while the real class is installed at run time. The dialog has to be a
  // template argument because a frame proc receives nothing that names its table row.
  FrameProc proc = GmViewGetChildProc((int32_t)(GM_VIEW_DIALOG_CODE_FIRST + DIALOG));
  return (proc ? proc : GmViewDialogBareProc)(hdr, param, extra);
}
constexpr FrameProc AGENT_COMMANDER = AgentCommanderClass;
constexpr FrameProc PET_COMMANDER = PetCommanderClass;
int32_t PartyMinionsClass(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PartySearchClass(const FrameMsgHdr *hdr, void *param, void *extra);
// The template windows live above the view (yv/ui/game/templates): start-up
// installs each kind's class as the view's child class of its first
// dialog's code.
int32_t TemplateCodeClass(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplateLoadClass(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplateManageClass(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t TemplateSaveClass(const FrameMsgHdr *hdr, void *param, void *extra);
constexpr FrameProc TEMPLATE_CODE = TemplateCodeClass;
constexpr FrameProc TEMPLATE_LOAD = TemplateLoadClass;
constexpr FrameProc TEMPLATE_SAVE = TemplateSaveClass;
int32_t VendorClass(const FrameMsgHdr *hdr, void *param, void *extra);
constexpr FrameProc VENDOR = VendorClass;
int32_t InventoryClass(const FrameMsgHdr *hdr, void *param, void *extra);

// The guild window's context outlives the window with the game UI's.
struct GuildContextRegistration {
  // Runs during static initialisation, so the three functions are registered before main starts.
  // GmContextSetSibling must therefore work that early.
  GuildContextRegistration() {
    GmContextSetSibling(GM_SIBLING_GUILD,
                        {GuildUiContextCreate, GuildUiContextDestroy, GuildUiContextReset});
  }
} s_guildContextRegistration;

// So do the tournament window's remembered instances.
struct TournamentContextRegistration {
  TournamentContextRegistration() {
    GmContextSetSibling(GM_SIBLING_AUTO_TOURNAMENT,
                        {AtnContextCreate, AtnContextDestroy, AtnContextReset});
  }
} s_tournamentContextRegistration;

// One row describes one dialog, and its index in the table is the dialog's number.
// GmViewDialogShow turns the row into a window; the start menu, the key remap and the saving of
// placements read the same row.
struct Row {
  // Receives the createArg of GmViewDialogShow when the frame is created.
  FrameProc create;
  const char16_t *name;
  uint32_t dlgFlags;  // UiCtlDlgProc's
  uint32_t style;
  uint32_t flags;     // ROW_*
  // TITLE_NONE leaves the title to the window or its opener; OnVendor, for one, sets the agent's
  // name.
  uint32_t title;
  // A command of the key remap table, not an OS key. KeyName finds the key currently bound to it.
  uint32_t key;
  // GmViewDialogRunStartMenu opens the first row with the chosen type, so a type must stand in one
  // row only.
  uint32_t startMenuType;
  // Holds the placement and, with ROW_REMEMBER_OPEN, the open state too. A row with that flag must
  // name a real preference, because GmViewDialogShow writes the open state without testing for
  // PREF_NONE.
  uint32_t windowPref;
};

// The order is fixed: row n is the window with code GM_VIEW_DIALOG_CODE_FIRST + n. Inserting or
// moving a row shifts every later dialog, so the DLG_ constants, the numbers given to
// InstalledClass, the template numbers and templateToDialogMap must move with it. For example,
// InvEquipSet is row 21 and is created with InstalledClass<21>.
const Row s_floatingDialogs[GM_VIEW_DIALOGS] = {
    {AGENT_COMMANDER, u"AgentCommander0", 99, STYLE_POPUP, 1, TITLE_NONE, 220, MENU_NONE, 51},
    {AGENT_COMMANDER, u"AgentCommander1", 99, STYLE_POPUP, 1, TITLE_NONE, 221, MENU_NONE, 52},
    {AGENT_COMMANDER, u"AgentCommander2", 99, STYLE_POPUP, 1, TITLE_NONE, 222, MENU_NONE, 53},
    {AGENT_COMMANDER, u"AgentCommander3", 99, STYLE_POPUP, 1, TITLE_NONE, 294, MENU_NONE, 94},
    {AGENT_COMMANDER, u"AgentCommander4", 99, STYLE_POPUP, 1, TITLE_NONE, 295, MENU_NONE, 95},
    {AGENT_COMMANDER, u"AgentCommander5", 99, STYLE_POPUP, 1, TITLE_NONE, 296, MENU_NONE, 96},
    {AGENT_COMMANDER, u"AgentCommander6", 99, STYLE_POPUP, 1, TITLE_NONE, 297, MENU_NONE, 97},
    {GmAnnouncementProc, u"Announcement", 89, STYLE_POPUP, 0, 823, KEY_NONE, MENU_NONE, PREF_NONE},
    {InstalledClass<DLG_ATTRIBUTES>, u"Attributes", 89, STYLE_POPUP, 1, 706, 138, 1, 54},
    {AtnMainProc, u"AutoTourn", 89, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, 55},
    {GmDeckBuilderProc, u"DeckBuilder", 89, STYLE_POPUP, 1, TITLE_NONE, 143, 2, 56},
    {GmDyeProc, u"Dye", 89, STYLE_POPUP, 0, 56399, KEY_NONE, MENU_NONE, 57},
    {InstalledClass<DLG_FEAT_BOARD>, u"FeatBoard", 89, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
    {FriendsWindowProc, u"Friends", 89, STYLE_POPUP, 1, 1343, 185, 4, 58},
    {GuildWindowProc, u"Guild", 89, STYLE_POPUP, 1, 1344, 186, 5, 59},
    {GmStylistProc, u"HairStyle", 65, STYLE_POPUP, 0, 84433, KEY_NONE, MENU_NONE, 60},
    {GmHelpGuideProc, u"HelpGuide", 89, STYLE_POPUP, 1, 69097, 228, 6, 61},
    {InventoryClass, u"Inventory", 65, STYLE_POPUP, 1, TITLE_NONE, 139, 7, 62},
    {InstalledClass<DLG_INV_ACCOUNT>, u"InvAccount", 65, STYLE_POPUP, 0, 795, KEY_NONE, MENU_NONE, 63},
    {InstalledClass<DLG_INV_AGGREGATE>, u"InvAggregate", 89, STYLE_POPUP, 1, 843, 184, 0, 64},
    {InstalledClass<20>, u"InvAuxiliary", 65, 0, 32, 802, KEY_NONE, MENU_NONE, 65},
    {InstalledClass<21>, u"InvEquipSet", 65, STYLE_POPUP, 0, 1161, KEY_NONE, MENU_NONE, PREF_NONE},
    {InstalledClass<22>, u"InvUpgrade", 65, STYLE_MODAL, 0, 39909, KEY_NONE, MENU_NONE, 91},
    {MapWindowClass, u"MapWindow", 89, STYLE_POPUP, 1, TITLE_NONE, 182, 9, 66},
    {GmMercRosterProc, u"MercenaryRoster", 65, STYLE_POPUP, 0, 93655, KEY_NONE, MENU_NONE, PREF_NONE},
    {NPCInteractProc, u"NPCInteract", 1, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
    {InstalledClass<DLG_OBSERVE_SELECT>, u"ObserveSelect", 89, STYLE_POPUP, 1, 827, 194, 10, 68},
    {InstalledClass<27>, u"PartyBattle", 89, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, 71},
    {PartyMinionsClass, u"PartyMinions", 89, STYLE_POPUP, 3, 88052, 253, MENU_NONE, 93},
    {PartySearchClass, u"PartySearch", 89, STYLE_POPUP, 1, 52266, 191, 14, 73},
    {PET_COMMANDER, u"PetCommanderPlayer", 99, STYLE_POPUP, 0, TITLE_NONE, 223, MENU_NONE, 74},
    {PET_COMMANDER, u"PetCommanderHero0", 99, STYLE_POPUP, 0, TITLE_NONE, 224, MENU_NONE, 75},
    {PET_COMMANDER, u"PetCommanderHero1", 99, STYLE_POPUP, 0, TITLE_NONE, 225, MENU_NONE, 76},
    {PET_COMMANDER, u"PetCommanderHero2", 99, STYLE_POPUP, 0, TITLE_NONE, 226, MENU_NONE, 77},
    {PET_COMMANDER, u"PetCommanderHero3", 99, STYLE_POPUP, 0, TITLE_NONE, 254, MENU_NONE, 98},
    {PET_COMMANDER, u"PetCommanderHero4", 99, STYLE_POPUP, 0, TITLE_NONE, 255, MENU_NONE, 99},
    {PET_COMMANDER, u"PetCommanderHero5", 99, STYLE_POPUP, 0, TITLE_NONE, 256, MENU_NONE, 100},
    {PET_COMMANDER, u"PetCommanderHero6", 99, STYLE_POPUP, 0, TITLE_NONE, 257, MENU_NONE, 101},
    {InstalledClass<DLG_PVP_ITEM_CREATE>, u"PvpItemCreate", 89, STYLE_POPUP, 0, 50515, 218, MENU_NONE, 78},
    {QuestLogProc, u"Quest", 89, STYLE_POPUP, 1, 1116, 142, 15, 79},
    {InstalledClass<40>, u"Salvage", 65, STYLE_MODAL, 0, 38526, KEY_NONE, MENU_NONE, 80},
    {ScoreChartProc, u"ScoreChart", 89, STYLE_POPUP, 1, 1151, 189, 16, 81},
    {GmSelectMissionProc, u"SelectMission", 89, STYLE_POPUP, 0, 836, KEY_NONE, MENU_NONE, 83},
    {GmSkCaptureProc, u"DlgSkillCapture", 89, STYLE_POPUP, 0, 860, KEY_NONE, MENU_NONE, PREF_NONE},
    {GmSkPlaceProc, u"DlgSkillPlace", 1, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
    {GmSkTomeProc, u"SkillTome", 89, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, 84},
    {TEMPLATE_CODE, u"TempltCodeEquip", 65, STYLE_POPUP, 0, 50525, 209, MENU_NONE, PREF_NONE},
    {TEMPLATE_CODE, u"TempltCodeSkill", 65, STYLE_POPUP, 0, 50526, 210, MENU_NONE, PREF_NONE},
    {TEMPLATE_LOAD, u"TempltLoadEquip", 89, STYLE_POPUP, 0, 50525, 209, MENU_NONE, 85},
    {TEMPLATE_LOAD, u"TempltLoadSkill", 89, STYLE_POPUP, 0, 50526, 210, MENU_NONE, 85},
    {TemplateManageClass, u"TempltManage", 89, STYLE_POPUP, 0, 54203, 211, MENU_NONE, 87},
    {TEMPLATE_SAVE, u"TempltSaveEquip", 89, STYLE_POPUP, 0, 50530, 212, MENU_NONE, 88},
    {TEMPLATE_SAVE, u"TempltSaveSkill", 89, STYLE_POPUP, 0, 50531, 213, MENU_NONE, 89},
    {GmTradeProc, u"DlgTrade", 65, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, 90},
    {VENDOR, u"Vendor", 89, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
    {VENDOR, u"NPCInteract", 65, STYLE_POPUP, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
    {GmVoteProc, u"Vote", 0, STYLE_MODAL, 0, TITLE_NONE, KEY_NONE, MENU_NONE, PREF_NONE},
};

// Row numbers in the table above, from TempltCodeEquip at 46 to TempltSaveSkill at 52. The
// position in this list is the template index callers pass.
const uint32_t templateToDialogMap[GM_VIEW_TEMPLATE_DIALOGS] = {46, 47, 48, 49, 50, 51, 52};

// The NPC pair: closed together whenever the player turns to something else.
const uint32_t NPC_PAIR[] = {DLG_NPC_INTERACT, DLG_VENDOR_NPC};

// Messages subscribed at creation.
const uint32_t UI_MESSAGES[] = {
    UI_MSG_WINDOW_MOVED,         UI_MSG_CHAR_VENDOR,         UI_MSG_TRADE_OPENED,
    GM_MSG_HERO_COMMANDER_CLOSE, GM_MSG_HERO_COMMANDER_OPEN, GM_MSG_HERO_COMMANDER_TOGGLE,
    GM_MSG_PET_COMMANDER_CLOSE,  GM_MSG_PET_COMMANDER_OPEN,  GM_MSG_PET_COMMANDER_TOGGLE,
};

// ---- Services ----------------------------------------------------------------------

const GmViewDialogServices DEFAULT_SERVICES = {
    .startMenuCanRun = GmStartMenuItemCanRun,
    .hasParty = [] { return PartyCliGetPlayerPartyId() != 0; },
    .observedPartyExists = PartyCliIsObservedReady,
    .currentTarget = AvGetTarget,
    .agentPlayerId = AvGetCharPlayerId,
    .isPvpCharacter = CharCliIsPvpCharacter,
    .agentName = CharCliAgentGetName,
    .heroAgent =
        [](uint32_t hero) {
          // A hero without a pool entry answers 0, which OnHeroCommander takes as having no agent.
          const CharCliHeroPoolEntry *data = CharCliHeroGetData(hero);
          return data ? data->agent : 0u;
        },
    .heroOfAgent =
        [](uint32_t agent) {
          // Agents that are no active hero answer 0. OpenPetCommander depends on that to reject a
          // pet whose owner is neither the player nor a hero.
          const CharCliHero *hero = CharCliHeroGetActiveByAgent(agent);
          return hero ? hero->hero : 0u;
        },
    .petOwner =
        [](uint32_t pet) {
          // The record is filled only for a known pet; 0 tells OpenPetCommander to log the message
          // and drop it.
          CharCliPet record = {};
          return CharCliPetGet(pet, &record) ? record.owner : 0u;
        },
};
// The live set, replaced as a whole by GmViewDialogSetServices. Code in this file reaches it
// through Svc() at each use, so a replacement counts from the next call on.
GmViewDialogServices s_services = DEFAULT_SERVICES;

const GmViewDialogServices &Svc() {
  return s_services;
}

// ---- Commander classes -------------------------------------------------------------

const GmViewCommanders DEFAULT_COMMANDERS = {
    .agentCommander = GmViewDialogBareProc,
    .petCommander = GmViewDialogBareProc,
    .sync = [] {},
    .heroAdded = [](uint32_t) {},
    .heroRemoved = [](uint32_t) {},
};
// Starts with do-nothing members, so no caller has to test one for null before using it.
// GmViewDialogSetCommanderProcs keeps it that way.
GmViewCommanders s_commanders = DEFAULT_COMMANDERS;

// The rows name these; the installed classes answer.
int32_t AgentCommanderClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The indirection lets the constant table name a fixed function while the class behind it can be
  // exchanged. Windows already open get the new class with their next message.
  return s_commanders.agentCommander(hdr, param, extra);
}
int32_t PetCommanderClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return s_commanders.petCommander(hdr, param, extra);
}
int32_t MapWindowClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  FrameProc proc = GmViewGetChildProc((int32_t)(GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW));
  return (proc ? proc : GmViewDialogBareProc)(hdr, param, extra);
}


// The first dialog of each template window kind.
enum : uint32_t {
  // Row numbers of the dialog table, to be kept in step with it. Where a kind has an equipment and
  // a skill window, the first of the two stands for both.
  DLG_TEMPLATES_CODE_EQUIP = 46,
  DLG_TEMPLATES_LOAD_EQUIP = 48,
  DLG_TEMPLATES_MANAGE = 50,
  DLG_TEMPLATES_SAVE_EQUIP = 51,
};
int32_t TemplateClass(uint32_t dialog, const FrameMsgHdr *hdr, void *param, void *extra) {
  // Both windows of a kind resolve to the class installed under the first one's code.
  // TempltLoadSkill is row 49, for example, but is served by the class installed for row 48, so
  // nothing needs installing for 49.
  FrameProc proc = GmViewGetChildProc((int32_t)(GM_VIEW_DIALOG_CODE_FIRST + dialog));
  return (proc ? proc : GmViewDialogBareProc)(hdr, param, extra);
}
int32_t TemplateCodeClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TemplateClass(DLG_TEMPLATES_CODE_EQUIP, hdr, param, extra);
}
int32_t TemplateLoadClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TemplateClass(DLG_TEMPLATES_LOAD_EQUIP, hdr, param, extra);
}
int32_t TemplateManageClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TemplateClass(DLG_TEMPLATES_MANAGE, hdr, param, extra);
}
int32_t TemplateSaveClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TemplateClass(DLG_TEMPLATES_SAVE_EQUIP, hdr, param, extra);
}

// The vendor window lives above the view (yv/ui/game/vendor).
FrameProc s_vendorProc = GmViewDialogBareProc;
int32_t VendorClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return s_vendorProc(hdr, param, extra);
}

// The inventory window lives above the view (yv/ui/game/inventory).
FrameProc s_inventoryProc = GmViewDialogBareProc;
int32_t InventoryClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return s_inventoryProc(hdr, param, extra);
}

const GmViewPartyDialogs DEFAULT_PARTY_DIALOGS = {GmViewDialogBareProc, GmViewDialogBareProc};
// Members are replaced one by one and a missing one stays on the bare proc, so both can be called
// without a test.
GmViewPartyDialogs s_partyDialogs = DEFAULT_PARTY_DIALOGS;

int32_t PartyMinionsClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return s_partyDialogs.minions(hdr, param, extra);
}
int32_t PartySearchClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  return s_partyDialogs.search(hdr, param, extra);
}

// ---- Helpers -----------------------------------------------------------------------

int32_t CodeOf(uint32_t dialog) {
  // The inverse, code minus GM_VIEW_DIALOG_CODE_FIRST, is used where notifications and moved
  // windows come in; it is valid only after IsDialogCode has accepted the code.
  return (int32_t)(GM_VIEW_DIALOG_CODE_FIRST + dialog);
}

bool IsDialogCode(int32_t code) {
  // Both ends are included. This is the range check that makes it correct to index the dialog
  // table with a code taken from a frame.
  return code >= (int32_t)GM_VIEW_DIALOG_CODE_FIRST && code <= (int32_t)GM_VIEW_DIALOG_CODE_LAST;
}

// A window the player never placed sits centred in the view, at the size
// it asks for: its edges are held about the view's centre, half its size
// each way, with no size of its own, so that it keeps measuring itself.
bool IsCentredDefault(const FramePosition &p) {
  // Recognises exactly what CentreAt writes. A 200 by 100 window is stored as left 100, right
  // -100, bottom 50, top -50, so both sums are 0. Once a move makes the edges uneven a sum is no
  // longer 0, and CentredClass leaves the window alone.
  return p.anchorFlags == 0 && p.left + p.right == 0 && p.bottom + p.top == 0;
}

void CentreAt(uint32_t frame, const FramePoint &size) {
  // Anchor flags of 0 go with edges measured from the centre. Each pair of edges must be exact
  // opposites, or IsCentredDefault would no longer know the window as its own.
  FramePosition position = {0, size.x / 2, size.y / 2, -size.x / 2, -size.y / 2};
  FrameSetPosition(frame, &position);
}

// Stacked on such a window: its content often arrives after it opens, so
// each new size is centred again, until the player moves or sizes it.
int32_t CentredClass(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_PLACED && param) {
    const auto *placed = (const FramePlacedRec *)param;
    FramePosition position = {};
    FrameGetPosition(hdr->frameId, &position);
    // Twice the left edge is the width the window was last centred for. If it was 200 and the
    // window is now laid out 240 wide, the difference of 40 leads to a new centring at 120 and
    // -120. Differences up to half a unit are ignored, so a window already centred at its size
    // isn't positioned again.
    if (IsCentredDefault(position) && (std::fabs(position.left * 2 - placed->width) > 0.5f ||
                                       std::fabs(position.bottom * 2 - placed->height) > 0.5f))
      CentreAt(hdr->frameId, {placed->width, placed->height});
  }
  // Passed on in every case, since this class only adds to the window's handling and takes no
  // message away from it.
  return FrameDefProc(hdr, param, extra);
}

void PlaceFromPref(uint32_t frame, uint32_t pref) {
  PrefWindow window = {};
  // Read through the view's services, whereas StorePlacement writes to the preferences directly.
  GmViewSvc().prefGetWindow(pref, &window);
  PrefPlacement placement = {};
  PrefWindowToPlacement(&window, &placement);
  if (placement.flags & FRAME_ANCHOR_UNPLACED) {
    // Nothing remembered: the measured size now, corrected once laid out.
    FramePoint root = {0, 0}, size = {0, 0};
    // Frame 0 supplies the bounds for measuring. The size found here is only a first guess for a
    // window whose content comes later.
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    FrameMeasure(&size, frame, root);
    CentreAt(frame, size);
    // The test keeps the class from being stacked twice if the same window is placed again.
    if (!FrameHasClass(frame, CentredClass))
      FrameAddClass(frame, CentredClass, 0);
    // Nothing is written to the preference here: the window stays unplaced there until it is moved
    // and OnWindowMoved stores it.
    return;
  }
  // Field order matters: after the flags the four values are left, bottom, right and top, the
  // order in which StorePlacement wrote them.
  FramePosition position = {placement.flags, placement.q1, placement.q2, placement.q3,
                            placement.q4};
  FrameSetPosition(frame, &position);
}

void StorePlacement(uint32_t frame, uint32_t pref) {
  FramePosition position = {};
  FrameGetPosition(frame, &position);
  PrefPlacement placement = {position.anchorFlags, position.left, position.bottom, position.right,
                             position.top};
  // The window record is built from the preference number as well as the placement, so the same
  // number has to be given to both calls.
  PrefWindow window = {};
  PrefWindowFromPlacement(pref, &placement, &window);
  PrefSetWindow(pref, &window);
}

// The name of the first OS key the remap table binds to the command; null
// when none is.
const char16_t *KeyName(uint32_t command) {
  // Index 0 asks for the first binding. Further keys bound to the same command are not shown.
  uint32_t index = 0, osKey = 0;
  if (!FrameEnumKeyRemap(command, &index, &osKey))
    return nullptr;
  return ConstKeyGetName(osKey);
}

void SetTexts(uint32_t frame, const Row &row, bool remap) {
  // On a key remap this sets the title again as well, which changes nothing for rows with a title
  // of their own. Rows without one are skipped, so a title set by the opener, such as the vendor's
  // name, survives.
  if (row.title != TITLE_NONE)
    FrameSetTitle(frame, TextEncodeId(row.title));
  if (row.key == KEY_NONE)
    return;
  // At creation an unbound command needs no action. After a remap the window may still show the
  // old key, so there an empty name has to clear it.
  if (const char16_t *name = KeyName(row.key))
    FrameSetHotkey(frame, name);
  else if (remap)
    FrameSetHotkey(frame, u"");  // the key was unbound
}

void SendWord(uint32_t frame, uint32_t msgId, uint32_t word) {
  // Passes the address of a local copy, so the receiver must read the word while the message is
  // being sent and may not keep the pointer.
  FrameSendMessage(frame, msgId, &word, nullptr);
}

uint32_t Word(const void *param, uint32_t index) {
  uint32_t value;
  // Copying the bytes needs no alignment and no knowledge of the record's type. Index 1 reads
  // bytes 4 to 7. The caller must make sure that param is not null and is long enough.
  memcpy(&value, (const uint8_t *)param + 4 * index, sizeof value);
  return value;
}

// ---- Party window ------------------------------------------------------------------

void OpenParty(uint32_t view) {
  // The party window is no row of the dialog table, so the steps GmViewDialogShow does for a
  // dialog are done by hand here. Both callers have checked that no party window is open.
  FrameProc proc = GmViewGetChildProc(GM_VIEW_CODE_PARTY);
  uint32_t party = FrameCreate(view, STYLE_POPUP, GM_VIEW_CODE_PARTY,
                               proc ? proc : GmViewDialogBareProc, nullptr, u"Party");
  if (!party)
    return;
  FrameSetFormName(view, u"GmView-Party");
  // Placing comes after naming the form, in the same order as GmViewDialogShow. The height is then
  // set to 0, so that only the place and width of the preference are kept.
  PlaceFromPref(party, PREF_PARTY);
  FrameSetHeight(party, 0);
  // A show type may have hidden this code before the window existed; a new window has to take over
  // that state.
  if (GmViewGetControlHidden(GM_VIEW_CODE_PARTY))
    FrameShow(party, false);
  // A party window opened while the mission dialog is up has to be told so. OnNotify sends the
  // matching 0 when that dialog goes.
  if (GmViewDialogGetFrame(view, DLG_SELECT_MISSION))
    SendWord(party, MSG_PARTY_MISSION, 1);
}

// ---- Commanders --------------------------------------------------------------------

// The commander slot of a hero. The party's heroes come from the server: a
// hero without a commander, or one whose slot is out of range, is logged
// and the message ignored.
bool CommanderSlot(uint32_t hero, uint32_t msgId, uint32_t *slot) {
  // The first entry with the hero's id decides. slot is written only when true is returned, so
  // callers must not use it after false.
  GmContext *context = GmContextGet();
  for (uint32_t i = 0; i < context->heroCommanders.Count(); ++i) {
    const GmHeroCommander &commander = context->heroCommanders[i];
    if (commander.heroId != hero)
      continue;
    // The slot is added to a dialog number by both callers. One past the end would name some
    // unrelated dialog, which is why it is checked here and not left to the assertion in
    // GmViewDialogShow.
    if (commander.slot >= DLG_AGENT_COMMANDERS) {
      LogMsgA(2, "game view: hero %u has commander slot %u in message 0x%08x", hero,
              commander.slot, msgId);
      return false;
    }
    *slot = commander.slot;
    return true;
  }
  LogMsgA(2, "game view: hero %u has no commander in message 0x%08x", hero, msgId);
  return false;
}

void OnHeroCommander(uint32_t view, uint32_t msgId, uint32_t hero) {
  uint32_t slot = 0;
  if (!CommanderSlot(hero, msgId, &slot))
    return;
  // Slot 2, for example, is the row AgentCommander2.
  uint32_t dialog = DLG_AGENT_COMMANDER_FIRST + slot;
  bool open = GmViewDialogGetFrame(view, dialog) != 0;
  // Toggle closes only an open window and otherwise falls through to opening. An open message for
  // a window already open also goes on, which activates it and sends it the agent again.
  if (msgId == GM_MSG_HERO_COMMANDER_CLOSE ||
      (msgId == GM_MSG_HERO_COMMANDER_TOGGLE && open)) {
    GmViewDialogShow(view, dialog, false, nullptr);
    return;
  }
  // Looked up only after the closing branch, so a commander can still be closed when its hero has
  // no agent any more.
  uint32_t agent = Svc().heroAgent(hero);
  if (!agent) {
    LogMsgA(2, "game view: hero %u has no agent in message 0x%08x", hero, msgId);
    return;
  }
  // No createArg is given, so an open commander is kept and not built anew. The agent number
  // itself travels in the pointer argument; it is not the address of a word.
  if (uint32_t frame = GmViewDialogShow(view, dialog, true, nullptr))
    FrameSendMessage(frame, MSG_SET, (void *)(uintptr_t)agent, nullptr);
}

void ClosePetCommander(uint32_t view, uint32_t pet) {
  if (!pet)
    return;  // a commander still without its pet answers 0
  // The window that shows a pet is not recorded anywhere, so each commander that exists is asked:
  // MSG_SET with a null param returns its pet. The search ends at the first match.
  for (int32_t code = GM_VIEW_CODE_PET_COMMANDER_FIRST; code <= GM_VIEW_CODE_PET_COMMANDER_LAST;
       ++code) {
    uint32_t frame = FrameGetChild(view, code);
    if (frame && (uint32_t)FrameSendMessage(frame, MSG_SET, nullptr, nullptr) == pet) {
      GmViewDialogShow(view, (uint32_t)(code - (int32_t)GM_VIEW_DIALOG_CODE_FIRST), false,
                       nullptr);
      return;
    }
  }
}

void OpenPetCommander(uint32_t view, uint32_t msgId, uint32_t pet) {
  uint32_t owner = Svc().petOwner(pet);
  if (!owner) {
    LogMsgA(2, "game view: unknown pet %u in message 0x%08x", pet, msgId);
    return;
  }
  uint32_t dialog;
  // The player's own pet has a window of its own. Any other pet is shown under the commander slot
  // of the hero who owns it, so slot 0 leads to PetCommanderHero0.
  if (owner == GmViewSvc().controlledAgent()) {
    dialog = DLG_PET_COMMANDER_PLAYER;
  } else {
    uint32_t hero = Svc().heroOfAgent(owner);
    uint32_t slot = 0;
    if (!hero) {
      LogMsgA(2, "game view: pet %u of agent %u that is no hero in message 0x%08x", pet, owner,
              msgId);
      return;
    }
    if (!CommanderSlot(hero, msgId, &slot))
      return;
    dialog = DLG_PET_COMMANDER_HERO_FIRST + slot;
  }
  // A non-null createArg makes GmViewDialogShow replace a commander that is already open, so the
  // window always starts with this pet. The pointer is to a local variable, so the class has to
  // read it while being created.
  uint32_t createArg = pet;
  GmViewDialogShow(view, dialog, true, &createArg);
}

// ---- Vendor and trade --------------------------------------------------------------

void OnVendor(uint32_t view, void *param) {
  if (!param)
    return;
  const auto *rec = (const CharCliVendorRecord *)param;
  // One kind has its own dialog, and all others share DLG_VENDOR. The two big kinds differ only in
  // how that shared window is set up below.
  uint32_t dialog = rec->kind == VENDOR_KIND_NPC ? DLG_VENDOR_NPC : DLG_VENDOR;
  bool big = rec->kind == VENDOR_KIND_BIG_A || rec->kind == VENDOR_KIND_BIG_B;
  // A record that sets the agent starts a new encounter: the NPC windows and any open vendor
  // window go first, so that the lookup below doesn't carry on with the previous vendor's window.
  // Records without it update the window that is open.
  if (rec->agentSet) {
    GmViewSetVendorAgent(rec->agent);
    GmViewDialogCloseNpc(view);
    GmViewDialogShow(view, dialog, false, nullptr);
  }
  uint32_t frame = GmViewDialogGetFrame(view, dialog);
  // Noted before the window may be created, since only a new one gets the title below.
  bool created = !frame;
  if (dialog == DLG_VENDOR_NPC) {
    // If it is open this only activates it; the record reaches it through MSG_SET at the end
    // either way.
    frame = GmViewDialogShow(view, dialog, true, nullptr);
  } else if (!frame || !(FrameGetUserData(frame) || !big)) {
    // Reached when there is no window, or when an open small one (user data 0) gets a big kind. In
    // the second case the call only activates the window, which is then changed to big in place. A
    // big window that gets a small kind stays big.
    frame = GmViewDialogShow(view, dialog, true, nullptr);
    if (!frame)
      return;
    // Remembers the layout for the next record: 1 for big, 0 for small.
    FrameSetUserData(frame, big ? 1 : 0);
    if (big) {
      FrameSetFormName(view, u"GmView-Vendor-Big");
      FrameSetClassFlags(frame, UiCtlDlgProc, UI_DLG_NO_MOVE_NOTICE, 0);
    } else {
      FrameSetFormName(view, u"GmView-Vendor");
      // The vendor's row has no window preference, so GmViewDialogShow did not place it. Only the
      // small layout is given a remembered place.
      PlaceFromPref(frame, PREF_VENDOR);
    }
  }
  if (!frame)
    return;
  if (created)
    FrameSetTitle(frame, Svc().agentName(rec->agent));
  // Sent for a new window and an open one alike, because the window is created without an argument
  // and gets the vendor's record only here.
  FrameSendMessage(frame, MSG_SET, param, nullptr);
}

void OnTradeOpened(uint32_t view, void *param) {
  if (!param)
    return;
  // The trade client opens one trade at a time; a second start is the
  // server's fault.
  if (GmViewDialogGetFrame(view, DLG_TRADE)) {
    LogMsgA(2, "game view: trade started while trading");
    return;
  }
  // Word 0 tells a request the player still has to answer from a trade that starts at once; word 1
  // is the other side's agent.
  bool asked = Word(param, 0) != 0;
  // An agent that belongs to no player gives 0 and is not added to the recent list.
  if (uint32_t player = Svc().agentPlayerId(Word(param, 1)))
    GmFriendAddRecent(player, GM_FRIEND_CATEGORY_TRADE);
  if (asked) {
    GmViewSvc().playSound(SOUND_TRADE_ASKED, 0);
  } else {
    // A trade that starts at once needs the inventory beside it and no offer button. For a request
    // the same steps wait until the trade window sends NOTIFY_TRADE_FULL.
    GmViewDialogShow(view, DLG_INVENTORY, true, nullptr);
    GmViewSetControlShown(view, CONTROL_BTN_TRADE, false, SHOW_TYPE_GAME_STATE);
  }
  // The record goes along as createArg. As an open trade was ruled out above, this never replaces
  // a window.
  GmViewDialogShow(view, DLG_TRADE, true, param);
  // After the window exists, so that the form places it.
  FrameSetFormName(view, asked ? u"GmView-Trade-Prompt" : u"GmView-Trade");
}

// The trade button offers a trade with the current target when that is
// another player's character that is no enemy.
void UpdateTradeButton(uint32_t view) {
  const GmViewServices &viewSvc = GmViewSvc();
  uint32_t target = Svc().currentTarget();
  // A target that is no player's character gives 0, which alone is enough to hide the button. The
  // local player's own character is ruled out by comparing player ids.
  uint32_t player = target ? Svc().agentPlayerId(target) : 0;
  bool offer = player && player != viewSvc.localPlayerId() &&
               viewSvc.agentType(target) == AGENT_TYPE_CHARACTER &&
               viewSvc.agentAllegiance(target) != ALLEGIANCE_ENEMY;
  GmViewSetControlShown(view, CONTROL_BTN_TRADE, offer, SHOW_TYPE_GAME_STATE);
}

// ---- Notifications -----------------------------------------------------------------

// The dialog's notification; true when it is one the view answers.
bool OnNotify(uint32_t view, uint32_t dialog, const FrameNotifyRec *rec, int32_t *result) {
  *result = 0;
  uint32_t id = rec->notifyId;
  // Handled ahead of the switch because it means the same for every dialog. Going through
  // GmViewDialogShow also records the window as closed where its row remembers that.
  if (id == FRAME_NOTIFY_CLOSING) {
    GmViewDialogShow(view, dialog, false, nullptr);
    return true;
  }
  // The dialog has to be known before the id means anything: 6 comes from the map window, the
  // mission dialog and the trade window, each time with another meaning, and 7 from the inventory
  // and the trade window.
  switch (dialog) {
    case DLG_INVENTORY:
      switch (id) {
        case NOTIFY_INV_CLOSE_AGGREGATE:
          // Records and destroys directly, with the same effect as closing through
          // GmViewDialogShow, since this dialog's row remembers its open state.
          PrefSetWindowVisible(PREF_INV_AGGREGATE, false);
          GmViewDestroyChild(view, CodeOf(DLG_INV_AGGREGATE));
          return true;
        case NOTIFY_INV_AGGREGATE_OPEN:
          *result = GmViewDialogGetFrame(view, DLG_INV_AGGREGATE) != 0;
          return true;
        case NOTIFY_INV_EQUIP_SET:
          GmViewDialogToggle(view, DLG_INV_EQUIP_SET, nullptr);
          return true;
        case NOTIFY_INV_PVP_ITEM:
          // Opens only in an outpost and for a PvP character. Otherwise the notification still
          // counts as answered and nothing happens.
          if (GmViewSvc().mapKind() == MAP_OUTPOST && Svc().isPvpCharacter())
            GmViewDialogToggle(view, DLG_PVP_ITEM_CREATE, nullptr);
          return true;
      }
      return false;
    case DLG_INV_AGGREGATE:
      if (id != FRAME_NOTIFY_CHILD_CREATED && id != FRAME_NOTIFY_CHILD_DESTROYING)
        return false;
      // Keeps the inventory informed whether the aggregate window exists. An inventory opened
      // later has missed these messages and can ask with NOTIFY_INV_AGGREGATE_OPEN.
      if (uint32_t inventory = GmViewDialogGetFrame(view, DLG_INVENTORY))
        FrameSendMessage(inventory, id == FRAME_NOTIFY_CHILD_CREATED ? MSG_SET : MSG_SECOND,
                         nullptr, nullptr);
      return true;
    case DLG_MAP_WINDOW:
      if (id != NOTIFY_MAP_COMPASS)
        return false;
      if (uint32_t compass = FrameGetChild(view, CONTROL_COMPASS))
        FrameSendMessage(compass, MSG_SECOND, rec->a, nullptr);
      return true;
    case DLG_SELECT_MISSION: {
      if (id != FRAME_NOTIFY_CHILD_DESTROYING && id != NOTIFY_MISSION_PARTY)
        return false;
      // The party window may be absent. The notification is then dropped but still reported as
      // answered; OpenParty catches up by looking for the mission dialog itself.
      uint32_t party = FrameGetChild(view, GM_VIEW_CODE_PARTY);
      if (party && id == FRAME_NOTIFY_CHILD_DESTROYING)
        SendWord(party, MSG_PARTY_MISSION, 0);
      else if (party)
        FrameSendMessage(party, MSG_SECOND, rec->a, rec->b);
      return true;
    }
    case DLG_TRADE:
      switch (id) {
        case FRAME_NOTIFY_CHILD_DESTROYING:
          // The button was hidden when the trade began; whether it returns depends on the target
          // selected now.
          UpdateTradeButton(view);
          return true;
        case NOTIFY_TRADE_EVENT:
          GmViewSetLastTradeEvent(GmViewSvc().nowMs());
          return true;
        case NOTIFY_TRADE_FULL:
          // The request has turned into a full trade in the same window, so the steps
          // OnTradeOpened left out for a request are done now.
          GmViewDialogShow(view, DLG_INVENTORY, true, nullptr);
          FrameSetFormName(view, u"GmView-Trade");
          GmViewSetControlShown(view, CONTROL_BTN_TRADE, false, SHOW_TYPE_GAME_STATE);
          return true;
      }
      return false;
  }
  return false;
}

// A dialog moved or sized by the player keeps its place in its window
// preference; the vendor without one of its own and the party window
// have theirs.
void OnWindowMoved(uint32_t view, const void *param) {
  if (!param)
    return;
  uint32_t frame = Word(param, 0);
  // Only direct children of this view count. The codes below are unique to the view's children, so
  // a frame elsewhere with the same code must not overwrite a dialog's place.
  if (!frame || !FrameIsValid(frame) || FrameGetParent(frame) != view)
    return;
  int32_t code = FrameGetCode(frame);
  uint32_t pref = PREF_NONE;
  if (IsDialogCode(code)) {
    uint32_t dialog = (uint32_t)code - GM_VIEW_DIALOG_CODE_FIRST;
    pref = s_floatingDialogs[dialog].windowPref;
    // The vendor's row names no preference, so its place would be lost without this; OnVendor
    // reads it back from the same one.
    if (pref == PREF_NONE && dialog == DLG_VENDOR)
      pref = PREF_VENDOR;
  } else if (code == GM_VIEW_CODE_PARTY) {
    pref = PREF_PARTY;
  }
  if (pref != PREF_NONE)
    StorePlacement(frame, pref);
}

void OnKeyRemap(uint32_t view) {
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    if (uint32_t frame = GmViewDialogGetFrame(view, dialog))
      SetTexts(frame, s_floatingDialogs[dialog], true);
}

void AskStopObserving(uint32_t view) {
  // A second request while the question is still open must not stack another box.
  if (FrameGetChild(view, GM_VIEW_CODE_STOP_OBSERVING))
    return;
  uint32_t box =
      FrameCreate(view, DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO, GM_VIEW_CODE_STOP_OBSERVING,
                  DlgMsgProc, (void *)TextEncodeId(TEXT_STOP_OBSERVING), nullptr);
  if (!box)
    return;
  DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
}

}  // namespace

// ---- Opening and closing ---------------------------------------------------------

uint32_t GmViewDialogShow(uint32_t view, uint32_t dialog, bool show, const void *createArg) {
  ASSERT_MSG(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
  const Row &row = s_floatingDialogs[dialog];
  // Recorded before the window is touched, so the state follows the request even if the window was
  // already open, already gone or can't be created.
  if (row.flags & ROW_REMEMBER_OPEN)
    PrefSetWindowVisible(row.windowPref, show);
  int32_t code = CodeOf(dialog);
  uint32_t open = FrameGetChild(view, code);
  if (!show) {
    if (open)
      FrameDestroy(open);
    return 0;
  }
  // Without a createArg an open window is kept and brought forward. With one it is destroyed and
  // built again, since the argument is read only at creation. Callers that want to keep a window's
  // state must pass null and send a message instead.
  if (open && !createArg) {
    FrameActivate(open);
    return open;
  }
  if (open)
    FrameDestroy(open);
  uint32_t frame = FrameCreate(view, row.style, code, row.create, (void *)createArg, row.name);
  if (!frame)
    return 0;
  // Created while a show type hides its code, it waits hidden until the
  // view shows that code again.
  if (GmViewGetControlHidden(code))
    FrameShow(frame, false);
  // The common dialog class is stacked on the window's own class after creation, so the window's
  // class handles its creation without it. Titles, hotkey and placement follow once both are
  // there.
  FrameAddClass(frame, UiCtlDlgProc, row.dlgFlags);
  SetTexts(frame, row, false);
  FrameSetFormName(view, u"GmView-Dialog");
  if (row.windowPref != PREF_NONE) {
    PlaceFromPref(frame, row.windowPref);
    // The preference brings a full placement, size included. A dialog the player can't resize
    // along an axis must not take an old size from it, so that axis is set back to 0.
    if (!(row.dlgFlags & UI_DLG_SIZE_WIDTH))
      FrameSetWidth(frame, 0);
    if (!(row.dlgFlags & UI_DLG_SIZE_HEIGHT))
      FrameSetHeight(frame, 0);
  }
  return frame;
}

void GmViewDialogToggle(uint32_t view, uint32_t dialog, const void *createArg) {
  // When this closes the window createArg is not used; when it opens one there is no old window
  // for createArg to replace.
  GmViewDialogShow(view, dialog, !GmViewDialogGetFrame(view, dialog), createArg);
}

uint32_t GmViewDialogGetFrame(uint32_t view, uint32_t dialog) {
  ASSERT_MSG(dialog < GM_VIEW_DIALOGS, "dialog < arrsize(s_floatingDialogs)");
  return FrameGetChild(view, CodeOf(dialog));
}

void GmViewDialogCloseNpc(uint32_t view) {
  for (uint32_t dialog : NPC_PAIR) {
    const Row &row = s_floatingDialogs[dialog];
    if (row.flags & ROW_REMEMBER_OPEN)
      PrefSetWindowVisible(row.windowPref, false);
    // Destroying a dialog that isn't open must be harmless here, as usually at most one of the two
    // exists.
    GmViewDestroyChild(view, CodeOf(dialog));
  }
}

void GmViewDialogCloseAll(uint32_t view) {
  // The trade window is left out and stays open. The others are asked to close with FrameClose,
  // not destroyed here.
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    if (dialog != DLG_TRADE)
      if (uint32_t frame = GmViewDialogGetFrame(view, dialog))
        FrameClose(frame);
  if (uint32_t chat = FrameGetChild(view, CONTROL_CHAT))
    FrameSendMessage(chat, MSG_SET, nullptr, nullptr);
}

uint32_t GmViewDialogFromTemplate(uint32_t templateIndex) {
  ASSERT_MSG(templateIndex < GM_VIEW_TEMPLATE_DIALOGS,
             "templatesDialog < arrsize(templateToDialogMap)");
  // Index 4, for example, gives 50, the TempltManage row.
  return templateToDialogMap[templateIndex];
}

void GmViewDialogRunStartMenu(uint32_t view, uint32_t type) {
  ASSERT_MSG(type < GM_START_MENU_TYPES, "item < START_MENU_ITEMS");
  // Asked for every entry, including those without a dialog, so an entry that can't run does
  // nothing however it was chosen.
  if (!Svc().startMenuCanRun(type))
    return;
  // These five types stand in no row of the dialog table; without their cases the search below
  // would find nothing and the entry would do nothing.
  switch (type) {
    case 3:
      FrameBroadcastMessage(GM_MSG_START_MENU_QUIT, nullptr, nullptr);
      return;
    case 8:
      GmViewToggleWorldMap(view);
      return;
    case 11:
      AskStopObserving(view);
      return;
    case 12:
      FrameBroadcastMessage(GM_MSG_START_MENU_OPTIONS, nullptr, nullptr);
      return;
    case 13:
      if (GmViewSvc().isObserving())
        GmViewPartyObserverToggle(view);
      else
        GmViewPartyToggle(view);
      return;
  }
  // Every other entry opens the dialog whose row names it.
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog)
    if (s_floatingDialogs[dialog].startMenuType == type) {
      GmViewDialogToggle(view, dialog, nullptr);
      return;
    }
}

void GmViewPartyToggle(uint32_t view) {
  if (uint32_t party = FrameGetChild(view, GM_VIEW_CODE_PARTY)) {
    // Only in an outpost does the toggle close the window. Elsewhere an open party window is
    // merely activated.
    if (GmViewSvc().mapKind() == MAP_OUTPOST)
      FrameDestroy(party);
    else
      FrameActivate(party);
    return;
  }
  // While observing, the player's own party is not the one to show, so the test is whether the
  // observed one is ready. Without a party nothing opens.
  bool exists = GmViewSvc().isObserving() ? Svc().observedPartyExists() : Svc().hasParty();
  if (exists)
    OpenParty(view);
}

void GmViewPartyObserverToggle(uint32_t view) {
  // Only the game state's bit decides the direction: if it is set the window is hidden by this
  // toggle and is to be shown now. Bits of other show types may keep it hidden even so.
  bool shown = (GmViewGetControlHidden(GM_VIEW_CODE_PARTY) & (1u << SHOW_TYPE_GAME_STATE)) != 0;
  GmViewSetControlShown(view, GM_VIEW_CODE_PARTY, shown, SHOW_TYPE_GAME_STATE);
  PrefSetFlag(PREF_FLAG_OBSERVER_PARTY, shown);
  // Read again after the change. If the game state's bit was the only one, the mask is now 0 and
  // the parts are shown; with another bit left they stay hidden although the preference says
  // shown.
  bool visible = GmViewGetControlHidden(GM_VIEW_CODE_PARTY) == 0;
  // Walks all children because several can share this code, while FrameGetChild answers with a
  // single frame.
  for (uint32_t child = FrameGetRelative(view, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(view, FRAME_RELATION_NEXT_CHILD, child))
    if (FrameGetCode(child) == CONTROL_OBSERVER_PARTY)
      FrameShow(child, visible);
  // Hiding keeps the window, so it is created only if it never was. OpenParty hides it at once if
  // another show type still demands that.
  if (shown && !FrameGetChild(view, GM_VIEW_CODE_PARTY))
    OpenParty(view);
}

// ---- What the view hands over -----------------------------------------------------

void GmViewDialogOnCreate(uint32_t view) {
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(view, msg);
  for (uint32_t dialog = 0; dialog < GM_VIEW_DIALOGS; ++dialog) {
    const Row &row = s_floatingDialogs[dialog];
    if (!(row.flags & ROW_REMEMBER_OPEN))
      continue;
    // Commanders end here: their rows remember the open state but have neither a menu entry nor
    // ROW_REOPEN. Opened from here an agent commander would have no agent, as OnHeroCommander is
    // what sends it one.
    if (row.startMenuType == MENU_NONE && !(row.flags & ROW_REOPEN))
      continue;
    if (!PrefIsWindowVisible(row.windowPref))
      continue;
    // A dialog that can't run at the moment is skipped without calling GmViewDialogShow, so its
    // preference still says open and it can return with a later view.
    if (row.startMenuType == MENU_NONE || Svc().startMenuCanRun(row.startMenuType))
      GmViewDialogShow(view, dialog, true, nullptr);
  }
}

bool GmViewDialogOnFrameMessage(uint32_t view, uint32_t msgId, void *param, int32_t *result) {
  *result = 0;
  switch (msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *rec = (const FrameNotifyRec *)param;
      // Children going with the view tell it nothing it should act on.
      if (!rec || !IsDialogCode(rec->childCode) || FrameIsDestroying(view))
        return false;
      return OnNotify(view, (uint32_t)rec->childCode - GM_VIEW_DIALOG_CODE_FIRST, rec, result);
    }
    case FRAME_MSG_KEY_REMAP:
      OnKeyRemap(view);
      return false;  // others follow the key table too
    case UI_MSG_WINDOW_MOVED:
      // Subscribed together with the UI messages but answered here and not in
      // GmViewDialogOnUiMessage.
      OnWindowMoved(view, param);
      return true;
  }
  return false;
}

bool GmViewDialogOnUiMessage(uint32_t view, uint32_t msgId, void *param) {
  // Meaningful only for the commander messages, whose param is the hero or pet number itself. For
  // the vendor and trade messages param is a real pointer and this value goes unused.
  uint32_t value = (uint32_t)(uintptr_t)param;
  switch (msgId) {
    case UI_MSG_CHAR_VENDOR:
      OnVendor(view, param);
      return true;
    case UI_MSG_TRADE_OPENED:
      OnTradeOpened(view, param);
      return true;
    case GM_MSG_HERO_COMMANDER_CLOSE:
    case GM_MSG_HERO_COMMANDER_OPEN:
    case GM_MSG_HERO_COMMANDER_TOGGLE:
      OnHeroCommander(view, msgId, value);
      return true;
    case GM_MSG_PET_COMMANDER_CLOSE:
      ClosePetCommander(view, value);
      return true;
    case GM_MSG_PET_COMMANDER_OPEN:
      OpenPetCommander(view, msgId, value);
      return true;
    case GM_MSG_PET_COMMANDER_TOGGLE: {
      bool handled = false;
      // Asks all frames whether one already handles this pet. Whoever does sets the flag through
      // the extra pointer, so it has to start as false. A yes closes that commander, silence opens
      // one.
      FrameBroadcastMessage(GM_MSG_PET_HANDLED_QUERY, param, &handled);
      if (handled)
        ClosePetCommander(view, value);
      else
        OpenPetCommander(view, msgId, value);
      return true;
    }
  }
  return false;
}

int32_t GmViewDialogBareProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Adds nothing to the default handling. It stands in wherever no class is installed, so a dialog
  // can still be opened, placed and closed.
  return FrameDefProc(hdr, param, extra);
}

// ---- Seam --------------------------------------------------------------------------

const GmViewDialogServices &GmViewDialogSvc() {
  return s_services;
}

void GmViewDialogSetServices(const GmViewDialogServices *services) {
  // Every call starts from the defaults, so replacements from an earlier call don't add up and
  // passing null restores the whole set.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return;
  constexpr size_t MEMBERS = sizeof(GmViewDialogServices) / sizeof(void (*)());
  // The struct is walked as an array of function pointers, so it may hold nothing but plain
  // function pointers. The size check catches a member that breaks the even division.
  static_assert(sizeof(GmViewDialogServices) == MEMBERS * sizeof(void (*)()));
  auto *to = reinterpret_cast<void (**)()>(&s_services);
  auto *from = reinterpret_cast<void (*const *)()>(services);
  for (size_t i = 0; i < MEMBERS; ++i)
    if (from[i])
      to[i] = from[i];
}

const GmViewDialogServices *GmViewDialogDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GmViewPartyDialogs &GmViewDialogPartyProcs() {
  return s_partyDialogs;
}

void GmViewDialogSetPartyProcs(const GmViewPartyDialogs *dialogs) {
  // Reset first, so a null argument or a null member ends with the bare proc rather than a class
  // from an earlier call.
  s_partyDialogs = DEFAULT_PARTY_DIALOGS;
  if (dialogs && dialogs->minions)
    s_partyDialogs.minions = dialogs->minions;
  if (dialogs && dialogs->search)
    s_partyDialogs.search = dialogs->search;
}

const GmViewCommanders &GmViewDialogCommanderProcs() {
  return s_commanders;
}

void GmViewDialogSetCommanderProcs(const GmViewCommanders *commanders) {
  s_commanders = DEFAULT_COMMANDERS;
  if (!commanders)
    return;
  // Taken over one member at a time: what the caller leaves null keeps its do-nothing default, and
  // the set never holds a null.
  if (commanders->agentCommander)
    s_commanders.agentCommander = commanders->agentCommander;
  if (commanders->petCommander)
    s_commanders.petCommander = commanders->petCommander;
  if (commanders->sync)
    s_commanders.sync = commanders->sync;
  if (commanders->heroAdded)
    s_commanders.heroAdded = commanders->heroAdded;
  if (commanders->heroRemoved)
    s_commanders.heroRemoved = commanders->heroRemoved;
}

FrameProc GmViewDialogSetVendorProc(FrameProc proc) {
  // Returned so that the caller can put it back later. It is never null, as null is turned into
  // the bare proc on the way in.
  FrameProc previous = s_vendorProc;
  s_vendorProc = proc ? proc : GmViewDialogBareProc;
  return previous;
}

FrameProc GmViewDialogSetInventoryProc(FrameProc proc) {
  FrameProc previous = s_inventoryProc;
  s_inventoryProc = proc ? proc : GmViewDialogBareProc;
  return previous;
}
