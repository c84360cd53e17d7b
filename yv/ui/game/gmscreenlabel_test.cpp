/*
 * Runs screen labels on a simulated clock and checks when they fade, which maps show a name and
 * what the subtitle says. The fixture replaces the label's map and guild lookups with fakes that
 * read one World record, so a test sets up a map by changing that record before showing the label.
 * RunTo then moves the text table and the frame rig forward together, and the checks read opacity,
 * fading state and text from the real frames.
 */
#include "yv/ui/game/gmscreenlabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

constexpr uint32_t MAP = 100, NAME_TEXT = 5000, HOST = 12;

// The defaults describe an outpost map of kind 3, which shows its name but has no subtitle text.
struct World {
  uint32_t mapId = MAP, mapKind = 0, type = 3, hostGuild = HOST;
  ConstMissionClientData map = {};
  GuildCliMission owner = {};
  bool owned = false;
};
// The services are plain function pointers, so the fake lambdas cannot capture the fixture and
// reach its World through this global.
World *g_world;

// Setting null returns the services in force, and the second call puts them back, so this starts
// from a copy without a lasting change. The fakes then overwrite its entries.
GmLabelServices Fake() {
  GmLabelServices s = GmLabelSetServices(nullptr);
  GmLabelSetServices(&s);
  s.missionId = [] { return g_world->mapId; };
  s.mapKind = [] { return g_world->mapKind; };
  s.locationType = [](uint32_t) { return g_world->type; };
  s.mapData = [](uint32_t) -> const ConstMissionClientData * { return &g_world->map; };
  s.hostGuild = [] { return g_world->hostGuild; };
  s.guildName = [](uint32_t guild) -> const char16_t * {
    return guild == HOST ? u"Hosts" : nullptr;
  };
  s.guildTag = [](uint32_t guild) -> const char16_t * { return guild == HOST ? u"HST" : nullptr; };
  s.mapOwner = [](uint32_t) -> const GuildCliMission * {
    return g_world->owned ? &g_world->owner : nullptr;
  };
  return s;
}

class GmLabelTest : public UiCtlTest {
protected:
  // The services in force are saved before the fakes go in. The strings set here use the ids the
  // label code picks, such as 819 for kind 0 and 23681 for kind 2.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    g_world = &m_world;
    m_world.map.words[GM_LABEL_MISSION_WORD_NAME] = NAME_TEXT;
    m_saved = GmLabelSetServices(nullptr);
    const GmLabelServices fake = Fake();
    GmLabelSetServices(&fake);
    const uint32_t lang = m_table.Language();
    m_table.Set(lang, NAME_TEXT, u"Harbour");
    m_table.Set(lang, 510, u"%str1% [%str2%]");
    m_table.Set(lang, 33061, u"%str1% held by %str2%");
    m_table.Set(lang, 23681, u"Explorable");
    m_table.Set(lang, 819, u"Town");
  }
  // The saved services return before the world pointer is dropped, since the fakes dereference it.
  void TearDown() override {
    GmLabelClearAll();
    UiCtlTest::TearDown();
    GmLabelSetServices(&m_saved);
    g_world = nullptr;
  }
  // Runs the clock on to `ms` since the label was made, in 10 ms passes.
  void RunTo(uint32_t ms) {
    // The time carries over between calls: RunTo(3100) after RunTo(2950) makes 15 passes, not 310.
    // A test that starts a new label must reset m_now first.
    for (; m_now < ms; m_now += 10) {
      m_table.Update(10);
      m_rig->Step(10);
      PropContextSet(s_eventProps);
    }
  }
  uint32_t Label() { return FrameGetChild(m_parent, GM_LABEL_CHILD_CODE); }
  float Opacity(int32_t code) { return FrameGetOpacity(FrameGetChild(Label(), code)); }
  std::u16string Subtitle() {
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(Label(), GM_LABEL_CHILD_SUBTITLE), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }

  World m_world;
  GmLabelServices m_saved;
  uint32_t m_now = 0;
};

// Each edge is checked shortly before and after it: title at 3 s, subtitle at 4 s, fade out at 9
// s, and the frame gone after 11 s.
TEST_F(GmLabelTest, MapNameFadesInAfterThreeSecondsAndOutSixLater) {
  GmLabelShowMapName(m_parent);
  uint32_t label = Label();
  ASSERT_NE(label, 0u);
  EXPECT_EQ(GmLabelCount(), 1u);
  RunTo(2950);
  EXPECT_EQ(Opacity(GM_LABEL_CHILD_TITLE), 0.0f);
  RunTo(3100);
  EXPECT_GT(Opacity(GM_LABEL_CHILD_TITLE), 0.0f);
  EXPECT_EQ(Opacity(GM_LABEL_CHILD_SUBTITLE), 0.0f);
  RunTo(3950);
  EXPECT_EQ(Opacity(GM_LABEL_CHILD_SUBTITLE), 0.0f);
  RunTo(4100);
  // Kind 3 gives no subtitle text, but its child frame is made and faded all the same, so the
  // timing can be checked here.
  EXPECT_GT(Opacity(GM_LABEL_CHILD_SUBTITLE), 0.0f);
  RunTo(8950);
  // The title's fade in takes 2 s from 3 s on, so it has been fully opaque since about 5 s.
  EXPECT_EQ(Opacity(GM_LABEL_CHILD_TITLE), 1.0f);
  EXPECT_FALSE(FrameIsFading(label));
  RunTo(9100);
  EXPECT_TRUE(FrameIsFading(label));
  RunTo(11200);
  EXPECT_FALSE(FrameIsValid(label));
  EXPECT_EQ(GmLabelCount(), 0u);
}

// Each case changes the shared World, shows the name and compares the visible result; an empty
// label id means nothing was shown.
TEST_F(GmLabelTest, WhereTheMapNameShowsAndWithWhichSubtitle) {
  const struct {
    const char *name;
    uint32_t mapId, mapKind, type, hostGuild;
    bool guildFlag, owned;
    bool shown;
    std::u16string subtitle;
  } CASES[] = {
      {"town in an outpost", MAP, 0, 0, HOST, false, false, true, u"Town"},
      {"explorable game map", MAP, 1, 2, HOST, false, false, true, u"Explorable"},
      {"other game map", MAP, 1, 3, HOST, false, false, false, u""},
      {"map 646", 646, 0, 0, HOST, false, false, false, u""},
      {"a map past the table", 5000, 0, 0, HOST, false, false, false, u""},
      {"guild hall", MAP, 0, 4, HOST, false, false, true, u"Hosts [HST]"},
      // A host the guild client does not know: the hall still shows.
      {"guild hall, host unknown", MAP, 0, 4, 0, false, false, true, u" []"},
      {"held by a guild", MAP, 0, 0, HOST, true, true, true, u"Town held by Owners [OWN]"},
      {"guild map nobody holds", MAP, 0, 0, HOST, true, false, true, u"Town"},
  };
  // The sizes include the terminating null, so the names end properly in the record.
  std::memcpy(m_world.owner.name, u"Owners", sizeof u"Owners");
  std::memcpy(m_world.owner.tag, u"OWN", sizeof u"OWN");
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.mapId = c.mapId;
    m_world.mapKind = c.mapKind;
    m_world.type = c.type;
    m_world.hostGuild = c.hostGuild;
    m_world.map.words[GM_LABEL_MISSION_WORD_GUILD] = c.guildFlag;
    m_world.owned = c.owned;
    GmLabelShowMapName(m_parent);
    uint32_t label = Label();
    EXPECT_EQ(label != 0, c.shown);
    if (label) {
      m_now = 0;
      RunTo(100);
      EXPECT_EQ(Subtitle(), c.subtitle);
      // Destroyed at once rather than faded: a following case that shows nothing returns before
      // clearing, and Label() would then find this frame and fail it.
      FrameDestroy(label);
    }
  }
}

// Both labels use child code 7, so they are told apart by frame id. The first starts its
// one-second clearing fade as the second is made and is gone well before 3950 ms; the second has
// no delay and a hold of 0, which becomes 4 s, so it fades from 4000 ms.
TEST_F(GmLabelTest, ShowHoldsFourSecondsWithoutAHoldAndReplacesTheLastLabel) {
  GmLabelShowRec rec = {TextEncodeId(NAME_TEXT), nullptr, 1, 0, 0xffffffff};
  uint32_t first = GmLabelShow(m_parent, 7, rec);
  uint32_t second = GmLabelShow(m_parent, 7, rec);
  EXPECT_EQ(GmLabelCount(), 1u);
  EXPECT_TRUE(FrameIsFading(first));
  RunTo(3950);
  EXPECT_FALSE(FrameIsValid(first));
  EXPECT_FALSE(FrameIsFading(second));
  EXPECT_EQ(FrameGetOpacity(FrameGetChild(second, GM_LABEL_CHILD_TITLE)), 1.0f);
  RunTo(4100);
  EXPECT_TRUE(FrameIsFading(second));
}

}  // namespace
