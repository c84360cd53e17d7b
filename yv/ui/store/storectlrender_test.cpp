// The store's shared controls drawn by the OpenGL device with the
// generator's art, compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/store/store.h"

namespace {

using StoreCtlRender = UiRenderTest;

TEST_F(StoreCtlRender, TabsBadgesNoticesAndTotalsRender) {
  StartArt("uiskingen", "skin");
  UiArtGenLoad(&m_files, "storebackdropgen", m_scratch.Native("store"));
  // The words, as the local run has them.
  const std::pair<uint32_t, const char16_t *> texts[] = {
      {33141, u"Store"}, {88096, u"New"}, {80522, u"Sale"}, {41250, u"Please wait..."},
      {34893, u"Items"}, {34885, u"Discount"}, {34880, u"Tax"}, {34883, u"Credit"},
      {34881, u"Total"}, {34889, u"%str1% EUR"}, {34891, u"%str1% GBP"}, {33142, u"$%str1%"},
  };
  for (const auto &[id, text] : texts)
    Texts().Set(0, id, text);
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t page = FrameCreate(0, 0, 7, FrameDefProc, nullptr, nullptr);
  FrameSetRect(page, {0, 0}, screen);

  // The five skins; the second button of each row is selected, the third
  // disabled. Only skins 0 and 4 show the selected image.
  const uint32_t skinStyles[5] = {0x1000, 0x2000, 0x4000, 0x8000, 0x10000};
  for (uint32_t skin = 0; skin < 5; ++skin) {
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t tab = FrameCreate(page, skinStyles[skin], (int32_t)(10 * skin + k),
                                       StoreTabButtonProc, (void *)TextEncodeId(33141), nullptr);
      FrameSetRect(tab, {40 + 170.0f * k, screen.y - 90 - 70.0f * skin}, {150, 60});
      if (k == 1)
        FrameSendMessage(tab, STORE_TAB_MSG_SET_SELECTED, (void *)1, nullptr);
      if (k == 2)
        FrameEnable(tab, false);
    }
  }
  for (uint32_t kind = 0; kind < 2; ++kind) {
    const uint32_t badge = FrameCreate(page, 0, 60 + (int32_t)kind, StoreBadgeProc,
                                       (void *)(uintptr_t)kind, nullptr);
    FrameSetRect(badge, {600 + 150.0f * kind, screen.y - 170}, {128, 128});
  }
  for (uint32_t error = 0; error < 2; ++error) {
    const uint32_t notice = FrameCreate(page, 0, 70 + (int32_t)error, StoreErrorNoticeProc,
                                        (void *)(uintptr_t)41250, nullptr);
    FrameSetRect(notice, {600, 300 - 50.0f * error}, {300, 40});
    FrameSendMessage(notice, STORE_NOTICE_MSG_SET_ERROR, (void *)(uintptr_t)error, nullptr);
  }
  const uint32_t totals = FrameCreate(page, 0, 80, StoreTotalsProc, nullptr, nullptr);
  FrameSetRect(totals, {600, 40}, {300, 160});
  uint32_t words[STORE_TOTALS_WORDS] = {};
  words[STORE_TOTALS_WORD_CURRENCY] = 2;
  const float amounts[5] = {19.96f, 0, 2.5f, 0, 22.46f};
  memcpy(&words[4], amounts, sizeof(amounts));
  FrameSendMessage(totals, STORE_CTL_MSG_TOTALS, words, nullptr);
  Steps(8);
  ExpectPicture("yv/ui/store/storectl_controls.png");
  FrameDestroy(page);
}

}  // namespace
