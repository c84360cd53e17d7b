/*
 * Builds the link controls and the framed button under a test parent, drives them with messages
 * and simulated clicks, and compares the addresses and notices that come out. Expected addresses
 * are made with the same URL services the controls use, so the tests pin down which id or page
 * name is chosen, not how the site's address is spelled. Requests to open an address are recorded
 * by a spy frame in g_opened, and a second spy, used as a parent, records notice numbers in
 * g_notices. Both lists are globals and have to be emptied before the step they are meant to
 * observe.
 */
#include "yv/ui/controls/uilink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiapi.h"

namespace {

// Addresses in the order they were requested; emptied by SetUp for each test.
std::vector<std::string> g_opened;

// Hears what the root frame would be asked to open.
int32_t OpenSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Only takes a note; the message still goes on to the default handling.
  if (hdr->msgId == UI_MSG_OPEN_URL && param)
    g_opened.push_back((const char *)param);
  return FrameDefProc(hdr, param, extra);
}

// The first map whose record has the type (or not).
uint32_t MapOfType(bool explorable) {
  // Applies the same test as GetUrl, word 3 equal to 2. The search starts at 1, so map 0 is not
  // returned, and MISSIONS means that no map matched.
  for (uint32_t id = 1; id < MISSIONS; ++id)
    if ((ConstMissionGetClientData(id)->words[3] == 2) == explorable)
      return id;
  return MISSIONS;
}

class UiLinkTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    UrlSetLanguage(LANGUAGE_ENGLISH);
    g_opened.clear();
    // Child code 90 keeps clear of the codes 1 to 3 the tests give their own frames. The spy hears
    // the message only because it is registered for it.
    m_spy = FrameCreate(m_parent, 0, 90, OpenSpyProc, nullptr, nullptr);
    FrameRegisterMessage(m_spy, UI_MSG_OPEN_URL);
  }
  // Asks through the public function, so the result reflects the link's target at that moment. The
  // buffer starts zeroed, so an unanswered request reads as an empty string.
  static std::string Url(uint32_t link) {
    char url[URL_CHARS] = {};
    UiCtlWebLinkGetUrl(link, url, URL_CHARS);
    return url;
  }
  // The lookup GetUrl itself uses for pages, so a mismatch points to the page name.
  static std::string Wiki(const char *page) {
    char url[URL_CHARS];
    UrlGetPage(URL_ID_SEARCH, page, URL_CHARS, url);
    return url;
  }
  uint32_t m_spy = 0;
};

TEST_F(UiLinkTest, PagesOfEachLinkType) {
  // The game data may hold no explorable map: then map 0 stands in and its
  // cases check the outpost and mission pages only.
  uint32_t explorable = MapOfType(true), mission = MapOfType(false);
  ASSERT_LT(mission, (uint32_t)MISSIONS);
  bool haveExplorable = explorable < MISSIONS;
  if (!haveExplorable)
    explorable = mission;
  const std::string E = std::to_string(explorable), M = std::to_string(mission);
  uint32_t link = FrameCreate(m_parent, 0, 1, UiCtlWebLinkProc, nullptr, nullptr);
  // A new link goes to URL id 4.
  char four[URL_CHARS];
  UrlGet(4, URL_CHARS, four);
  EXPECT_EQ(Url(link), four);

  // The first two use the same map id and differ only in missionMap, which shows that 0 leads to
  // the outpost even for an explorable map.
  UiCtlWebLinkMap outpostOfExplorable = {explorable, 0}, explorableMap = {explorable, 1},
                  missionMap = {mission, 1};
  // One link runs through all of these in turn, so the order counts: the skill case follows the
  // guilds to show that an earlier guild name leaves no trace. Quest 1439 is the highest id the
  // control accepts.
  const struct {
    const char *what;
    uint32_t msg;
    void *param;
    std::string page;
  } CASES[] = {
      {"guild", UI_LINK_MSG_SET_GUILD, (void *)u"My Guild", "Guild:My_Guild"},
      // Escaped after the blanks became underscores, as UTF-8.
      {"guild with marks", UI_LINK_MSG_SET_GUILD, (void *)u"\u00dcber Alles & Co",
       "Guild:%C3%9Cber_Alles_%26_Co"},
      {"skill after a guild", UI_LINK_MSG_SET_SKILL, (void *)42, "Game_link:Skill_42"},
      {"quest", UI_LINK_MSG_SET_QUEST, (void *)1439, "Game_link:Quest_1439"},
      {"outpost whatever the map", UI_LINK_MSG_SET_MAP, &outpostOfExplorable,
       "Game_link:Outpost_" + E},
      {"explorable", UI_LINK_MSG_SET_MAP, &explorableMap,
       (haveExplorable ? "Game_link:Explorable_" : "Game_link:Mission_") + E},
      {"mission", UI_LINK_MSG_SET_MAP, &missionMap, "Game_link:Mission_" + M},
      {"profession", UI_LINK_MSG_SET_PROFESSION, (void *)3, "Game_link:Skills_for_profession_3"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    FrameSendMessage(link, c.msg, c.param, nullptr);
    EXPECT_EQ(Url(link), Wiki(c.page.c_str()));
  }
  // 51 is the highest URL id. Coming after the page cases, it also shows that a link can go back
  // from a page to a plain id.
  FrameSendMessage(link, UI_LINK_MSG_SET_URL_ID, (void *)51, nullptr);
  char last[URL_CHARS];
  UrlGet(51, URL_CHARS, last);
  EXPECT_EQ(Url(link), last);
  // Starts at 0, so the 1 expected below must have been written by the control.
  uint32_t available = 0;
  FrameSendMessage(link, UI_LINK_MSG_GET_AVAILABLE, &available, nullptr);
  EXPECT_EQ(available, 1u);
  FrameDestroy(link);
}

TEST_F(UiLinkTest, LongGuildNameIsCutInsideThePageName) {
  // 300 two-byte letters escape to 1,800 characters.
  std::u16string name(300, u'\u00e9');
  // The link stores the name in full; shortening happens only when the page name is formatted into
  // its 256-character buffer.
  uint32_t link = FrameCreate(m_parent, 0, 1, UiCtlWebLinkProc, nullptr, nullptr);
  FrameSendMessage(link, UI_LINK_MSG_SET_GUILD, (void *)name.c_str(), nullptr);
  std::string url = Url(link);
  std::string page = "Guild:";
  while (page.size() + 6 <= 255)
    page += "%C3%A9";
  page.resize(255);
  EXPECT_EQ(url, Wiki(page.c_str()));
  EXPECT_LT(url.size(), (size_t)URL_CHARS);
  FrameDestroy(link);
}

TEST_F(UiLinkTest, TooltipShowsTheAddressWithoutSchemeAndOnlyTheWikiHost) {
  // The scheme is matched without regard to case, while the host keeps its capitals. An address
  // outside the wiki keeps its path and query. The ftp scheme is not removed, so there the cut at
  // the first slash leaves just "ftp:".
  const struct {
    const char *url;
    std::u16string shown;
  } CASES[] = {
      {"https://wiki.game.example.net/wiki/Guild:My_Guild", u"wiki.game.example.net"},
      {"HTTP://Wiki.Example.Net/wiki/x", u"Wiki.Example.Net"},
      {"http://www.example.net/a/b", u"www.example.net/a/b"},
      {"https://store.example.net/buy?x=1", u"store.example.net/buy?x=1"},
      {"ftp://wiki.example.net/x", u"ftp:"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.url);
    char16_t out[URL_CHARS];
    UiCtlWebLinkTipText(c.url, out, URL_CHARS);
    EXPECT_EQ(std::u16string(out), c.shown);
  }
  uint32_t link = FrameCreate(m_parent, 0, 1, UiCtlWebLinkProc, nullptr, nullptr);
  // A new link has a tooltip at once, because creation already gives it a target.
  EXPECT_TRUE(FrameHasTooltip(FrameGetChild(link, UI_LINK_CHILD_BUTTON)));
  FrameDestroy(link);
}

TEST_F(UiLinkTest, ClicksOpenTheAddressThroughTheRootFrame) {
  uint32_t link = FrameCreate(m_parent, 0, 1, UiCtlWebLinkProc, nullptr, nullptr);
  FrameSendMessage(link, UI_LINK_MSG_SET_SKILL, (void *)42, nullptr);
  CtlTextBtnClick(FrameGetChild(link, UI_LINK_CHILD_BUTTON));
  // Index 12 stands for URL id 8 and index 25, the last one, for id 51.
  uint32_t fixed = FrameCreate(m_parent, 0, 2, UiCtlUrlProc, (void *)(uintptr_t)12, nullptr);
  CtlTextBtnClick(fixed);
  // Clicking the same control again proves that the stored index changed and not just the label.
  FrameSendMessage(fixed, UI_URL_MSG_SET_INDEX, (void *)(uintptr_t)25, nullptr);
  CtlTextBtnClick(fixed);
  uint32_t urlId = 0, textId = 0;
  UiCtlUrlGetInfo(12, &urlId, &textId);
  EXPECT_EQ(urlId, 8u);
  char first[URL_CHARS], second[URL_CHARS];
  UrlGet(8, URL_CHARS, first);
  UrlGet(51, URL_CHARS, second);
  // Compares the whole list, so an extra, missing or reordered request fails as well.
  EXPECT_EQ(g_opened,
            (std::vector<std::string>{Wiki("Game_link:Skill_42"), first, second}));
  FrameDestroy(fixed);
  FrameDestroy(link);
}

// Numbers of the child notices NoticeSpyProc has heard.
std::vector<uint32_t> g_notices;

int32_t NoticeSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
    g_notices.push_back(((const FrameNotifyRec *)param)->notifyId);
  return FrameDefProc(hdr, param, extra);
}

TEST_F(UiLinkTest, FramedButtonPassesControlMessagesAndClicksThrough) {
  // The spy has to be the direct parent, since the framed button sends its notices one level up.
  uint32_t parent = FrameCreate(m_parent, 0, 3, NoticeSpyProc, nullptr, nullptr);
  uint32_t framed = FrameCreate(parent, 0x1000, 1, UiCtlFramedBtnProc, nullptr, nullptr);
  uint32_t button = FrameGetChild(framed, 0);
  ASSERT_NE(button, 0u);
  // Of the style, the low twelve bits are the framed button's own 0x280, not those of the frame.
  EXPECT_EQ(FrameTestStyles(button, ~0u) & 0xfff, 0x280u);
  // Control messages reach the button.
  FrameSendMessage(framed, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
  EXPECT_TRUE(CtlBtnIsChecked(button));
  // Drops whatever creation and the check change sent, so that only the click is judged.
  g_notices.clear();
  CtlBtnClick(button);
  // The button's own notices (above 5) reach the parent.
  EXPECT_FALSE(g_notices.empty());
  for (uint32_t id : g_notices)
    EXPECT_GT(id, 5u);
  // Sent to the outer frame only; the checks that follow show that the state and the mouse flags
  // reach both frames.
  FrameEnable(framed, false);
  EXPECT_FALSE(FrameIsEnabled(button));
  EXPECT_EQ(FrameGetMouseFlags(framed), 0u);
  FrameEnable(framed, true);
  EXPECT_EQ(FrameGetMouseFlags(button), 17u);
  FrameDestroy(parent);
}

using UiLinkDeathTest = UiLinkTest;

TEST_F(UiLinkDeathTest, CallerFaultsAssert) {
  uint32_t link = FrameCreate(m_parent, 0, 1, UiCtlWebLinkProc, nullptr, nullptr);
  // 26 is the first index past the table. The assert already fires while the frame is being
  // created.
  EXPECT_DEATH(FrameCreate(m_parent, 0, 2, UiCtlUrlProc, (void *)(uintptr_t)26, nullptr),
               "url < arrsize\\(s_urlInfo\\)");
  // 52 is the first id past the valid range. EXPECT_DEATH runs its statement in a child process,
  // so the link here stays usable for the next check.
  EXPECT_DEATH(FrameSendMessage(link, UI_LINK_MSG_SET_URL_ID, (void *)52, nullptr),
               "urlId < URL_IDS");
  // An empty name is not null, so it passes the first assert and is caught by the one on its first
  // character.
  EXPECT_DEATH(FrameSendMessage(link, UI_LINK_MSG_SET_GUILD, (void *)u"", nullptr),
               "guildName\\[0\\]");
  FrameDestroy(link);
}

}  // namespace
