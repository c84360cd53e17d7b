// The guild window on its roster page with a member of every rank, some
// online and some last seen a while ago, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/guild/cli/guildfixture_test.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t Member(const std::u16string &name, uint32_t rank, uint32_t online, uint32_t minutes) {
  return GuildTest::Feed(GuildRecord(298).S(name, 20).S(name, 20).S(u"acct", 20).S(u"", 64)
                             .U(0).U(minutes).U(7).U(online).U(rank));
}

using GuildRender = UiRenderTest;

TEST_F(GuildRender, RosterOfEveryRankOnTheOpenGlDevice) {
  // The tabard's art cache reads the default archive: an empty one here,
  // where every cape part is missing.
  uint32_t error = 0;
  static HArchive archive;
  archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                        &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  AtEnd([] {
    HandleCloseSafe(archive);
  });
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{8, u"%str1%"},
               {510, u"%str1% [%str2%]"},
               {511, u"Travel to Hall"},
               {31242, u"Rating %num1%   Faction %num2%   Rank %num3%\nTerritory: %str1%   %str2%   %str3%"},
               {537, u"none"},
               {100298, u""},
               {535, u"Roster"},
               {536, u"Status"},
               {534, u"Invitations"},
               {533, u"Alliance"},
               {36697, u"Leader"},
               {36699, u"Officers"},
               {36696, u"Members"},
               {35881, u"Invited"},
               {36692, u"Guests"},
               {35880, u"%str1% (%num1% of %num2% online)"},
               {33692, u"%str1% (%num1%)"},
               {516, u"Invited characters join when they accept."},
               {515, u"Guests may visit the guild hall."},
               {494, u"Online"},
               {492, u"Away"},
               {491, u"Busy"},
               {493, u"Offline"},
               {1635, u"%num1% %str1% ago"},
               {1638, u"hours"},
               {1639, u"days"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  static const MissionCliHost HOST = {};
  MissionCliSetHost(&HOST);
  AtEnd([] { MissionCliSetHost(nullptr); });
  if (!StartGl(true, 480, 560))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  static GuildCliServices services;
  services = *GuildCliSetServices(nullptr);
  services.send = [](const MsgFieldValue *, uint32_t) {};
  services.broadcast = [](uint32_t message, const void *payload) {
    FrameBroadcastMessage(message, (void *)payload, nullptr);
  };
  services.characterName = [] { return (const char16_t *)u"Mira Fen"; };
  services.log = [](uint32_t, const char *) {};
  GuildCliSetServices(&services);
  AtEnd([] { GuildCliSetServices(nullptr); });
  GuildUiContextCreate();
  AtEnd([] { GuildUiContextDestroy(); });

  ASSERT_EQ(GuildTest::Feed(287), 1u);
  ASSERT_EQ(GuildTest::Feed(GuildRecord(291).U(7).G(0x11).S(u"Lantern Keepers", 32).S(u"LK", 6)
                                .U(30).Cape(100).U(4).U(0).U(0)), 1u);
  ASSERT_EQ(GuildTest::Feed(GuildRecord(283).U(7).G(0x11).U(5)), 1u);
  ASSERT_EQ(Member(u"Mira Fen", 5, 1, 0), 1u);
  ASSERT_EQ(Member(u"Osk Vale", 4, 2, 0), 1u);
  ASSERT_EQ(Member(u"Tavi Ren", 4, 0, 3 * 24 * 60), 1u);
  ASSERT_EQ(Member(u"Brin Holt", 3, 1, 0), 1u);
  ASSERT_EQ(Member(u"Ada Lane", 3, 3, 0), 1u);
  ASSERT_EQ(Member(u"Cole Marsh", 3, 0, 0), 1u);
  ASSERT_EQ(Member(u"Dara Quill", 3, 0, 5 * 60), 1u);
  ASSERT_EQ(Member(u"Edda Vey", 1, 0, 0), 1u);
  ASSERT_EQ(Member(u"Fen Arden", 2, 1, 0), 1u);

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 24, GuildWindowProc, nullptr, u"Guild");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, 89);
  FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/guild/guild_roster.png");
  FrameDestroy(view);
}

// The alliance page of a leading guild: the leader, two member guilds and an
// invited one, the invited category's note and invite editor, the request
// buttons for the selected guild.
TEST_F(GuildRender, AlliancePageOnTheOpenGlDevice) {
  uint32_t error = 0;
  static HArchive archive;
  archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                        &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  AtEnd([] {
    HandleCloseSafe(archive);
  });
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{8, u"%str1%"},
               {510, u"%str1% [%str2%]"},
               {511, u"Travel to Hall"},
               {31242, u"Rating %num1%   Faction %num2%   Rank %num3%\nTerritory: %str1%   %str2%   %str3%"},
               {537, u"none"},
               {100298, u""},
               {535, u"Roster"},
               {536, u"Status"},
               {534, u"Invitations"},
               {533, u"Alliance"},
               {504, u"Leader"},
               {505, u"Members"},
               {506, u"Invited"},
               {507, u"Remove guild"},
               {508, u"Travel to hall"},
               {509, u"Cancel invitation"},
               {565, u"Leave alliance"},
               {514, u"Invite a guild by name into the alliance."},
               {33692, u"%str1% (%num1%)"},
               {34456, u"%num1% faction"},
               {566, u"Joined %str1%"},
               {31678, u"Invited %str1%"},
               {1630, u"%num2%.%num3%.%num4%"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  static const MissionCliHost HOST = {};
  MissionCliSetHost(&HOST);
  AtEnd([] { MissionCliSetHost(nullptr); });
  if (!StartGl(true, 560, 480))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  static GuildCliServices services;
  services = *GuildCliSetServices(nullptr);
  services.send = [](const MsgFieldValue *, uint32_t) {};
  services.broadcast = [](uint32_t message, const void *payload) {
    FrameBroadcastMessage(message, (void *)payload, nullptr);
  };
  services.characterName = [] { return (const char16_t *)u"Mira Fen"; };
  services.log = [](uint32_t, const char *) {};
  GuildCliSetServices(&services);
  AtEnd([] { GuildCliSetServices(nullptr); });
  GuildUiContextCreate();
  AtEnd([] { GuildUiContextDestroy(); });
  GuildUiContextGet()->page = GUILD_NAV_PAGE_ALLIANCE;

  auto guild = [](uint32_t id, uint8_t fill, const std::u16string &name, const std::u16string &tag,
                  uint32_t points) {
    return GuildTest::Feed(GuildRecord(291).U(id).G(fill).S(name, 32).S(tag, 6).U(30).Cape(100)
                               .U(1).U(points).U(0));
  };
  auto ally = [](uint32_t id, uint8_t fill, uint32_t kind, uint32_t date) {
    return GuildTest::Feed(GuildRecord(281).U(id).G(fill).U(kind).U(date));
  };
  ASSERT_EQ(GuildTest::Feed(287), 1u);
  ASSERT_EQ(guild(7, 0x11, u"Lantern Keepers", u"LK", 5400), 1u);
  ASSERT_EQ(GuildTest::Feed(GuildRecord(283).U(7).G(0x11).U(5)), 1u);
  ASSERT_EQ(guild(9, 0x22, u"Owls of Dusk", u"OWL", 1200), 1u);
  ASSERT_EQ(guild(10, 0x23, u"Bright Anvil", u"BA", 830), 1u);
  ASSERT_EQ(guild(11, 0x24, u"Crow Court", u"CC", 40), 1u);
  ASSERT_EQ(ally(7, 0x11, 3, 0), 1u);
  ASSERT_EQ(ally(9, 0x22, 2, 0x2a41f), 1u);
  ASSERT_EQ(ally(10, 0x23, 2, 0x2a500), 1u);
  ASSERT_EQ(ally(11, 0x24, 1, 0x2a5a0), 1u);

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 24, GuildWindowProc, nullptr, u"Guild");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, 89);
  FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
  Steps(40, true, 20);
  ExpectPicture("yv/ui/game/guild/guild_alliance.png");
  FrameDestroy(view);
}

}  // namespace
