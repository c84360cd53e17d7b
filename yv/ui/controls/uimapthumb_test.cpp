/*
 * Checks which file a map thumbnail requests and opens, what picture it ends up showing, and how
 * it measures and builds its children. A replaced download service records requests in g_requests,
 * and a spy class on the picture child boils each image it is given down to one number in
 * g_pictures. The map-to-file lookup is swapped where a test needs known file ids. The lookup and
 * the services are global, so TearDown restores both.
 */
#include "yv/ui/controls/uimapthumb.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/controls/ctlimg.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/frame/frplace.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// File id and flags of each request, in order.
std::vector<std::pair<uint32_t, uint32_t>> g_requests;

// What the picture child was given: the first texel of its material's
// texture (0 for no material).
std::vector<uint32_t> g_pictures;

// Follows the material to its first texture and reads back the top-left texel; a null material is
// recorded as 0.
int32_t PictureSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTLIMG_MSG_SET_IMAGE) {
    auto *image = (const CtlImgImage *)param;
    uint32_t texel = 0;
    if (image->material) {
      GrMaterialDrawInfo info;
      IGrMaterialGetDrawInfo(IGrMaterialFromHandle(image->material), &info);
      const uint32_t *ids = nullptr;
      if (DdiCollageGetTextures((uint32_t)info.collageId, &ids)) {
        uint32_t dims[2], levels, flags;
        DdiTextureDescribe(ids[0], dims, &levels, &flags);
        std::vector<uint32_t> texels(dims[0] * dims[1]);
        // The pitch is in bytes: four for each ARGB8888 texel of a row.
        DdiTextureBlt(ids[0], texels.data(), GR_FORMAT_ARGB8888, 4 * dims[0], 0);
        texel = texels[0];
      }
      // Setting the lowest bit keeps a material whose texel is 0 apart from no material. The
      // magenta 0xFFFF00FF has that bit set already, so it can still be compared exactly.
      texel |= 1;  // a material, whatever its texel
    }
    g_pictures.push_back(texel);
  }
  return FrameDefProc(hdr, param, extra);
}

class UiMapThumbTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_requests.clear();
    g_pictures.clear();
    UiServicesEdit()->dnRequestFile = [](uint32_t fileId, uint32_t flags) {
      g_requests.push_back({fileId, flags});
    };
  }
  // The base class's TearDown runs last, after the global hooks have been put back.
  void TearDown() override {
    UiMapThumbnailSetFileProc(nullptr);
    UiResetServices();
    UiCtlTest::TearDown();
  }
  uint32_t Make(uint32_t mapId, uint32_t style = 0) {
    // The create argument is the address of the parameter, so it is valid only during this call.
    uint32_t frame = FrameCreate(m_parent, style, 3, UiMapThumbnailProc, &mapId, nullptr);
    // The spy joins after creation, so a picture set while the window is created is not recorded.
    FrameAddClass(FrameGetChild(frame, 0), PictureSpyProc, 0);
    return frame;
  }
};

TEST_F(UiMapThumbTest, PictureComesFromTheMapsFileOrIsMagenta) {
  // Map 12 names picture file 4242, map 13 none; the others their records'.
  UiMapThumbnailSetFileProc([](uint32_t mapId) { return mapId == 12 ? 4242u : 0u; });
  const uint32_t withFile = 12, fileId = 4242;
  const struct {
    const char *what;
    uint32_t mapId;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    std::set<uint32_t> opened;
    bool magenta;
  } CASES[] = {
      {"map 0", 0, {{UI_MAP_THUMB_ART_DEFAULT, 0x10}}, {UI_MAP_THUMB_ART_DEFAULT}, false},
      {"a map with a picture", withFile, {{fileId, 0x10}}, {fileId}, false},
      {"a map without one", 13, {}, {}, true},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    // Starts without a map, so the message sent below accounts for the single picture expected.
    uint32_t thumb = Make(MISSIONS);
    Steps();
    Opened({UI_MAP_THUMB_ART_DEFAULT, fileId});
    FrameSendMessage(thumb, UI_MAP_THUMB_MSG_SET_MAP, (void *)(uintptr_t)c.mapId, nullptr);
    Steps();
    EXPECT_EQ(g_requests, c.requests);
    EXPECT_EQ(Opened({UI_MAP_THUMB_ART_DEFAULT, fileId}), c.opened);
    ASSERT_EQ(g_pictures.size(), 1u);
    if (c.magenta)
      EXPECT_EQ(g_pictures[0], UI_MAP_THUMB_NO_PICTURE);
    else
      EXPECT_NE(g_pictures[0], UI_MAP_THUMB_NO_PICTURE);
    // Even a map without a file gets a material, in contrast to an id past the table.
    EXPECT_NE(g_pictures[0], 0u);
    FrameDestroy(thumb);
    g_requests.clear();
    g_pictures.clear();
  }
}

TEST_F(UiMapThumbTest, NoMapShowsNothingUntilOneIsSet) {
  uint32_t thumb = Make(MISSIONS);
  Steps();
  EXPECT_TRUE(g_requests.empty());
  EXPECT_TRUE(Opened({UI_MAP_THUMB_ART_DEFAULT}).empty());
  // Ids past the table show nothing rather than read beyond it.
  for (uint32_t mapId : {(uint32_t)MISSIONS, 5000u, 0xFFFFFFFFu})
    FrameSendMessage(thumb, UI_MAP_THUMB_MSG_SET_MAP, (void *)(uintptr_t)mapId, nullptr);
  // Each bad id still sends an image to the picture child, one with a null material, which clears
  // whatever was shown.
  EXPECT_EQ(g_pictures, std::vector<uint32_t>(3, 0u));
  EXPECT_TRUE(g_requests.empty());
  // Map 0 is a valid id although it arrives as a null param, so it does request its picture.
  FrameSendMessage(thumb, UI_MAP_THUMB_MSG_SET_MAP, (void *)0, nullptr);
  EXPECT_EQ(g_requests.size(), 1u);
  EXPECT_NE(g_pictures.back(), 0u);
}

TEST_F(UiMapThumbTest, CreatedWithAMapShowsItAndMeasuresSquare) {
  uint32_t thumb = Make(0);
  Steps();
  // Creation is checked through the requests, since the picture spy is attached too late to see
  // it.
  EXPECT_EQ(g_requests, (std::vector<std::pair<uint32_t, uint32_t>>{{UI_MAP_THUMB_ART_DEFAULT, 0x10}}));
  EXPECT_EQ(Opened({UI_MAP_THUMB_ART_DEFAULT}), std::set<uint32_t>{UI_MAP_THUMB_ART_DEFAULT});
  // Covers a wide, a tall and an already square offer; the shorter side wins each time.
  const struct {
    FramePoint offered, want;
  } CASES[] = {{{300, 120}, {120, 120}}, {{80, 200}, {80, 80}}, {{64, 64}, {64, 64}}};
  for (const auto &c : CASES) {
    FramePoint size = {};
    FrameMeasure(&size, thumb, c.offered);
    EXPECT_EQ(size.x, c.want.x);
    EXPECT_EQ(size.y, c.want.y);
  }
}

TEST_F(UiMapThumbTest, StyleDecidesCaptionAndPanel) {
  const struct {
    uint32_t style;
    bool caption, panel;
  } CASES[] = {
      {0, true, true},
      {UI_MAP_THUMB_STYLE_NO_CAPTION, false, true},
      {UI_MAP_THUMB_STYLE_NO_PANEL, true, false},
      {UI_MAP_THUMB_STYLE_NO_CAPTION | UI_MAP_THUMB_STYLE_NO_PANEL, false, false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.style);
    // No map is needed here, as the children and the panel class depend on the style alone.
    uint32_t thumb = Make(MISSIONS, c.style);
    EXPECT_EQ(FrameGetChild(thumb, 1) != 0, c.caption);
    // The panel class sits on the picture child and not on the window.
    EXPECT_EQ(FrameHasClass(FrameGetChild(thumb, 0), UiCtlPanelProc), c.panel);
    FrameDestroy(thumb);
  }
}

}  // namespace
