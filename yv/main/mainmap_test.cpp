// The game UI's map services as start-up binds them: the shell's load, entry
// and leaving act on the map, the agents' world and the agent views, and a
// map left can be entered again.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_internal.h"
#include "engine/map/map.h"
#include "engine/map/mapfixture_test.h"
#include "testing/files.h"
#include "yv/agentview/avcomposite.h"
#include "yv/main/maincli_internal.h"
#include "yv/ui/uistate.h"

namespace {

class MainMapTest : public testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    MainCliInstallMapServices();
  }
  void TearDown() override {
    UiShell().mapLeave();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    UiShellResetServices();
    AvSetCompositeApi(nullptr);
  }

  PropContext *m_context = nullptr;
};

TEST_F(MainMapTest, ShellEntersAndLeavesTheLoadedMap) {
  // The flat map: a 3,072-unit square.
  std::vector<uint8_t> bytes = MapGen("m.make('flat', m.STAGE_BLOAT)");
  ASSERT_FALSE(bytes.empty());
  ScratchFolder folder;
  folder.Write("flat.map", bytes);
  const std::u16string path = folder.Path("flat.map");

  // No archive is open here: the agent views load no art.
  AvSetCompositeApi(nullptr);
  const UiShellServices &shell = UiShell();
  EXPECT_FALSE(shell.mapIsCreated());
  for (uint32_t id : {40u, 41u}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(shell.mapLoad(path.c_str()));
    EXPECT_TRUE(shell.mapIsCreated());
    AgentContextGet()->worldDims = {};
    shell.mapEnter(id, 1, 1536, 1536, 0);
    EXPECT_EQ(MapGetId(), (int32_t)id);
    // The agents' world is the map's, with its margin.
    const AgentWorldRect &dims = AgentContextGet()->worldDims;
    EXPECT_EQ(dims.x0, -1024.0f);
    EXPECT_EQ(dims.y0, -1024.0f);
    EXPECT_EQ(dims.x1, 4096.0f);
    EXPECT_EQ(dims.y1, 4096.0f);
    shell.mapLeave();
    EXPECT_FALSE(shell.mapIsCreated());
  }
  // Leaving without a map does nothing.
  shell.mapLeave();
  EXPECT_FALSE(shell.mapIsCreated());
}

// The agent views load their art (the shadow blob, selection markers) by
// archive file id.
TEST_F(MainMapTest, AgentViewsNameTheirArtByArchiveId) {
  const AvCompositeApi &art = AvComposite();
  for (uint32_t id : {1u, 9087u, 900001u}) {
    SCOPED_TRACE(id);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    const char16_t *name = art.archiveFileName(id);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::u16string(name), std::u16string(path));
    EXPECT_EQ(art.archiveFileId(name), id);
  }
  EXPECT_EQ(art.archiveFileName(0), nullptr);
  EXPECT_EQ(art.archiveFileName(FILE_ID_PATH_MAX + 1), nullptr);
  EXPECT_EQ(art.archiveFileId(u"plain.dds"), 0u);
}

}  // namespace
