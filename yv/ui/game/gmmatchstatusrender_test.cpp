// The match status with five cards on their circle, all shown, drawn by the
// OpenGL device over a dark backdrop and compared with the picture kept
// beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmmatchstatus.h"

namespace {

// Fills the frame with an opaque colour when layer bit 0 is dirty, then lets default handling go
// on, so the cards are drawn over a known background.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff202830, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

const char16_t *const NAMES[5] = {u"Iron Wolves", u"Amber Court", u"Salt Runners",
                                  u"The Quiet Oak", u"Blue Lanterns"};

// Here the team id equals the key, so the functions below work on 1 to 5 directly.
const GmMatchServices FIVE_TEAMS = {
    [] { return 1u; },
    [] { return 3u; },
    [](TArray<uint32_t> *keys) {
      for (uint32_t key = 1; key <= 5; ++key)
        keys->Add(key);
    },
    [](uint32_t key, uint32_t) { return key; },
    [](uint32_t team) {
      // Text 8 is set to a bare %str1% in the test, so the literal name comes out unchanged. Team
      // 1 takes entry 0.
      return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, NAMES[(team - 1) % 5], 0u);
    },
    [](uint32_t team) { return team; },
    [](uint32_t team) { return team == 4 ? 0u : team; },  // one unranked team
    [](uint32_t team) { return team == 2 ? 0u : 1200 + 35 * team; },
    [](uint32_t team) { return team % 3; },
};

using GmMatchRender = UiRenderTest;

TEST_F(GmMatchRender, FiveCardsOnTheOpenGlDevice) {
  StartArt("uiskingen", "skin");
  // The cards' texts are set here, so the picture does not depend on a string file. Text 531 joins
  // a coded rank and a number, as in Rank #3, rating 1305.
  UiStringTable &table = Texts();
  for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
           {8, u"%str1%"},
           {4, u"#%num1%"},
           {531, u"Rank %str1%, rating %num1%"},
           {537, u"unranked"},
           {2576, u"Northern Reach"},
           {2580, u"Sunken Coast"},
           {2578, u"High Plains"}})
    table.Set(0, id, text);
  const GmMatchServices *old = GmMatchSetServices(&FIVE_TEAMS);
  // Registered before the possible skip below, so the old services return on that path too.
  AtEnd([old] { GmMatchSetServices(old); });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  GmMatchShow(view);
  const uint32_t container = FrameGetChild(view, 0);
  ASSERT_TRUE(container);
  FrameSetRect(container, {0, 0}, screen);
  // All five shown: the last fades in from 2.8 s to 3.8 s.
  Steps(250, true, 16);
  // 250 steps of 16 ms reach 4.0 s, when the last card is fully opaque and the first is still far
  // from fading out.
  ExpectPicture("yv/ui/game/match_status.png");
  // The display is a child of the view and goes with it.
  FrameDestroy(view);
}

}  // namespace
