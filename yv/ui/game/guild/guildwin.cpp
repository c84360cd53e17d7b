// The guild window and its navigation page.
#include "yv/ui/game/guild/guildwin.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frfont.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildroster.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows the guild window and the navigation page inside it. CGuildWindow keeps a single page
// child, chosen from the guild client's state, and builds it anew when membership or readiness
// changes. CGuildNavPage fills that place for a player in a guild, with a title, a travel button,
// a status text and tabs. Each frame procedure first acts on the guild messages its class
// registered in OnCreate, then passes every message on to the instance. Texts are read from the
// guild client at each refresh, and transaction results go to the manager, which lives from the
// window's OnCreate to its OnDestroy.
enum : uint32_t {
  TEXT_EMPTY = 100298,
  TEXT_TITLE = 510,
  TEXT_TRAVEL = 511,
  TEXT_LEAVE_HALL = 512,
  TEXT_STATUS = 31242,
  TEXT_NUMBER = 4,
  TEXT_NONE = 537,
  TITLE_STYLE = 0x84000,
  TRAVEL_STYLE = 0x20000,
  MISSION_GUILD_HALL = 4,
  WORLD_NO_HALL = 1,
  NOTIFY_CLICKED = 6,
};

// Indexed by GUILD_NAV_PAGE_*, so the order must stay that of procs in CGuildNavPage::OnCreate:
// roster 535, status 536, invitations 534, alliance 533.
const uint32_t PAGE_TEXTS[GUILD_NAV_PAGES] = {535, 536, 534, 533};

// All null until filled through GuildWindowPages. It is read when a page is built, so a later
// change does not reach a page that is already open.
GuildPageProcs s_pages;

// The value is unsigned but compared as signed, so 0xFFFFFFFE lands in case -2. A value outside
// the list, such as 7 or -1, gets the empty text.
uint32_t TerritoryText(uint32_t territory) {
  switch ((int32_t)territory) {
    case 0: return 2576;
    case 1: return 2580;
    case 2: return 2578;
    case 3: return 2581;
    case 4: return 2579;
    case 5:
    case 6: return 2577;
    case -2: return 2575;
    default: return TEXT_EMPTY;
  }
}

class CGuildNavPage : public CUiWindow {
public:
  uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, (int32_t)code); }

  // Name and tag are the server's, so they pass through GuildLiteral before they enter a coded
  // text. Both temporaries live until the whole statement ends, which keeps their str pointers
  // valid while the text is encoded and set.
  void SetTitle() {
    CtlTextMlSetCodedText(Child(GUILD_NAV_CHILD_TITLE),
                          TextEncodeIdArgs(TEXT_TITLE, TEXT_PARAM_LITERAL_FIRST,
                                           GuildLiteral(GuildCliGetGuildName(0), GUILD_NAME_CHARS).str,
                                           TEXT_PARAM_LITERAL_FIRST + 1,
                                           GuildLiteral(GuildCliGetGuildTag(0), GUILD_TAG_CHARS).str,
                                           0u));
  }

  // The level is a parameter so that a level message can hand in the value it carries. Only
  // visibility changes here: a button disabled by a click stays disabled when it is shown again.
  void SetTravel(uint32_t level) {
    const bool shown = MissionCliGetWorld() != WORLD_NO_HALL && level >= GUILD_LEVEL_HALL;
    FrameShow(Child(GUILD_NAV_CHILD_TRAVEL), shown);
  }

  void SetStatus() {
    // Both start with a defined value, so the lines below never read an unset one.
    uint32_t faction = GUILD_NO_FACTION, points = 0;
    GuildCliGetAllianceFaction(&faction, &points);
    const uint32_t standing = GuildCliGetGuildStanding(0);
    // A standing of 0 means there is none and shows TEXT_NONE; 12 is shown as the number 12.
    const char16_t *standingText =
        standing ? TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, standing, 0u)
                 : TextEncodeId(TEXT_NONE);
    // 4 is none; the server may send any value, and past the four is none too.
    const char16_t *factionText = TextEncodeId(
        faction >= CHAR_FACTIONS ? TEXT_NONE : ConstCharGetFactionName(faction));
    // The arguments are pairs of parameter number and value, closed by 0u. Parameters 1 to 3 are
    // plain numbers, 10 to 12 coded texts, and both must agree with what TEXT_STATUS expects.
    const char16_t *coded = TextEncodeIdArgs(
        TEXT_STATUS, 1u, GuildCliGetGuildScore1(0), 2u, points, 3u, GuildCliGetGuildScore2(0),
        10u, TextEncodeId(TerritoryText(GuildCliGetGuildTerritory(0))), 11u, standingText, 12u,
        factionText, 0u);
    CtlTextMlSetCodedText(Child(GUILD_NAV_CHILD_STATUS), coded);
  }

  // The children come first because the three setters at the end look them up by code.
  void OnCreate(void *) override {
    FrameCreate(m_frameId, TITLE_STYLE, GUILD_NAV_CHILD_TITLE, CtlTextMlProc, nullptr, u"TxtGuild");
    const uint32_t travel =
        FrameCreate(m_frameId, TRAVEL_STYLE, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, nullptr,
                    u"BtnTravel");
    // OnChildNotify tests the same condition in its negated form, so a change here has to be made
    // there too or label and action drift apart. The label is set only once, while the click tests
    // afresh.
    const bool inOtherHall =
        MissionCliGetMissionType() == MISSION_GUILD_HALL && !GuildCliIsGuildMarked(0);
    CtlBtnSetCodedText(travel, TextEncodeId(inOtherHall ? TEXT_LEAVE_HALL : TEXT_TRAVEL));
    FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextMlProc, nullptr, u"TxtStatus");
    const uint32_t pages =
        FrameCreate(m_frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, nullptr, u"Pages");
    const FrameProc procs[GUILD_NAV_PAGES] = {GuildRosterPageProc, s_pages.status,
                                              s_pages.invitations, s_pages.alliance};
    for (uint32_t page = 0; page < GUILD_NAV_PAGES; ++page) {
      // A missing page loses its tab but the others keep their numbers: without a status page the
      // tabs are 0, 2 and 3.
      if (!procs[page])
        continue;
      const CtlPageItem item = {TextEncodeId(PAGE_TEXTS[page]), 0, (int32_t)page, procs[page],
                                nullptr};
      FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, (void *)&item, nullptr);
    }
    // Sent after all pages are added, so that the remembered tab is there to be selected.
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT_PAGE, (void *)(uintptr_t)GuildUiContextGet()->page,
                     nullptr);
    // These are the messages GuildNavPageProc handles; a new case there needs its entry here.
    for (uint32_t message :
         {UI_MSG_GUILD_INFO, UI_MSG_GUILD_INFO_FULL, UI_MSG_GUILD_ALLIANCE_ADDED,
          UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_SCORE2, UI_MSG_GUILD_FACTION,
          UI_MSG_GUILD_LEVEL, UI_MSG_GUILD_STANDING, UI_MSG_GUILD_SCORE1, UI_MSG_GUILD_OWN})
      FrameRegisterMessage(m_frameId, message);
    // What the client learned before the registration sends no message here, so the page is filled
    // once from its present state.
    SetTravel(GuildCliGetGuildLevel(0));
    SetTitle();
    SetStatus();
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    if (n->childCode == (int32_t)GUILD_NAV_CHILD_TRAVEL && n->notifyId == NOTIFY_CLICKED) {
      const GuildUiServices &svc = GuildUiSvc();
      // Travels when the player is outside a guild hall or in a marked one, and otherwise leaves
      // the hall. A null service means nothing is started.
      if (MissionCliGetMissionType() != MISSION_GUILD_HALL || GuildCliIsGuildMarked(0)) {
        if (svc.travelGuildHall)
          svc.travelGuildHall(GuildCliGetPlayerGuildGuid());
      } else if (svc.leaveGuildHall) {
        svc.leaveGuildHall();
      }
      // Disabled whichever branch ran, so a second click cannot start another travel. Nothing in
      // this class enables it again; a rebuilt page brings a new button.
      FrameEnable(Child(GUILD_NAV_CHILD_TRAVEL), false);
    } else if (n->childCode == (int32_t)GUILD_NAV_CHILD_PAGES &&
               n->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
      // The page number travels in the pointer itself: (void *)2 stores 2. OnCreate selects it the
      // next time a page is built.
      GuildUiContextGet()->page = (uint32_t)(uintptr_t)n->a;
    }
  }

  // All heights follow the font. With a line of 16 in a 420 by 520 client area, the travel button
  // is 128 wide and the title 292, both 24 high at y 496; the status is 48 high at y 448 and the
  // tabs take the 448 below it.
  void OnLayout(const FrameLayoutRec *rec) override {
    const float w = rec->clientWidth, h = rec->clientHeight;
    const float line = FrameGetFontHeight(m_frameId);
    float y = 0;
    // Frames grow upwards: y counts down from the top.
    auto place = [&](uint32_t child, float x, float width, float height) {
      if (child)
        FrameSetRect(child, FramePoint{x, h - y - height}, FramePoint{width, height});
    };
    const float travelWidth = 8 * line;
    place(Child(GUILD_NAV_CHILD_TITLE), 0, w - travelWidth, line * 1.5f);
    place(Child(GUILD_NAV_CHILD_TRAVEL), w - travelWidth, travelWidth, line * 1.5f);
    y += line * 1.5f;
    place(Child(GUILD_NAV_CHILD_STATUS), 0, w, line * 3);
    y += line * 3;
    // In a window lower than the two bands above, the tabs get height 0 and not a negative one.
    place(Child(GUILD_NAV_CHILD_PAGES), 0, w, h > y ? h - y : 0);
  }
};

class CGuildWindow : public CUiWindow {
public:
  // The old page is destroyed first because the new one takes the same child code. While the
  // client is not ready the window stays empty, and UI_MSG_GUILD_READY brings it back here.
  void Build() {
    FrameDestroy(FrameGetChild(m_frameId, GUILD_WIN_CHILD_PAGE));
    if (!GuildCliIsReady())
      return;
    // A guild id of 0 means the player has no guild.
    const FrameProc page = GuildCliGetPlayerGuildId() ? GuildNavPageProc
                                                      : s_pages.unguildedInvitations;
    if (page)
      FrameCreate(m_frameId, GUILD_PAGE_STYLE, GUILD_WIN_CHILD_PAGE, page, nullptr, nullptr);
    // The new page has no rectangle of its own yet; OnLayout gives it the whole client area.
    FrameInvalidateLayout(m_frameId);
  }
  void OnCreate(void *) override {
    // Comes before the registration, so that the first result finds a manager. Creating asserts
    // that none exists, so two guild windows cannot be open together.
    GuildTransactionMgrCreate();
    // Must match the cases of GuildWindowProc.
    for (uint32_t message :
         {UI_MSG_GUILD_OWN, UI_MSG_GUILD_CLEARED, UI_MSG_GUILD_READY, UI_MSG_GUILD_RESULT})
      FrameRegisterMessage(m_frameId, message);
    Build();
  }
  // Pending transactions are forgotten with the window, and their results are ignored if they
  // still arrive.
  void OnDestroy() override { GuildTransactionMgrDestroy(); }
  void OnLayout(const FrameLayoutRec *rec) override {
    if (uint32_t page = FrameGetChild(m_frameId, GUILD_WIN_CHILD_PAGE))
      FrameSetRect(page, FramePoint{0, 0}, FramePoint{rec->clientWidth, rec->clientHeight});
  }
  void OnMeasure(FrameMeasureRec *rec) override {
    if (rec && rec->desired)
      *rec->desired = {420, 520};
  }
};

// Guild messages carry an array of message fields, which the callers narrow to 32 bits.
const MsgFieldValue *Words(const void *payload) {
  return (const MsgFieldValue *)payload;
}

}  // namespace

// Hands out the table itself, so callers can fill in or replace entries; they must do so before
// the window is built.
GuildPageProcs &GuildWindowPages() {
  return s_pages;
}

// Guild messages are acted on only once the frame has its instance. Every message then goes on to
// UiCtlInstanceProc, including those that create and destroy the instance.
int32_t GuildWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *window = UiCtlInstance<CGuildWindow>(hdr);
    switch (hdr->msgId) {
      case UI_MSG_GUILD_OWN:
      case UI_MSG_GUILD_CLEARED:
      case UI_MSG_GUILD_READY:
        window->Build();
        break;
      case UI_MSG_GUILD_RESULT:
        ASSERT_MSG(param, "msg.data");
        // Keeps a null payload from being read should the assertion above return.
        if (param)
          GuildTransactionMgrComplete({(uint32_t)Words(param)[0], (uint32_t)Words(param)[1]});
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildWindow>(hdr, param, extra);
}

int32_t GuildNavPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CGuildNavPage>(hdr);
    switch (hdr->msgId) {
      case UI_MSG_GUILD_LEVEL:
        // Word 0 is the guild and word 1 its new level. Levels of other guilds arrive too: with
        // guild 7 as the player's, {9, 40} is passed over and {7, 40} shows the button.
        if (param && (uint32_t)Words(param)[0] == GuildCliGetPlayerGuildId())
          page->SetTravel((uint32_t)Words(param)[1]);
        break;
      case UI_MSG_GUILD_OWN:
        page->SetTravel(GuildCliGetGuildLevel(0));
        page->SetTitle();
        page->SetStatus();
        break;
      // The payload is not looked at, since SetStatus reads all its values from the client again.
      case UI_MSG_GUILD_INFO:
      case UI_MSG_GUILD_INFO_FULL:
      case UI_MSG_GUILD_ALLIANCE_ADDED:
      case UI_MSG_GUILD_ALLIANCE_REMOVED:
      case UI_MSG_GUILD_SCORE1:
      case UI_MSG_GUILD_SCORE2:
      case UI_MSG_GUILD_FACTION:
      case UI_MSG_GUILD_STANDING:
        page->SetStatus();
        break;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CGuildNavPage>(hdr, param, extra);
}
