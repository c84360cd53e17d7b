// A list with a header, a selection and its scroll bar, and an open drop
// list beside it, drawn by the OpenGL device; the picture is saved beside
// the test's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlscroll.h"

namespace {

// The checks at the end find these colours in the picture and compare only the low 24 bits, so
// each must differ from the others in R, G or B, not only in its top byte.
constexpr uint32_t RENDER_BACKGROUND = 0xFFB0B0B0;
constexpr uint32_t RENDER_LIST_FILL = 0xFF283040;
constexpr uint32_t RENDER_HIGHLIGHT = 0xFF3060C0;

// Paints request kind 0 itself and returns 1, which keeps FrameDefProc from adding content for it;
// the other messages and kinds go on to the default.
int32_t RenderBackProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *request = (const FrameContentRequest *)param;
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST && request->kind == 0) {
    FrameContentAddRect(hdr->frameId, request->rect, RENDER_BACKGROUND, 0, request->layer,
                        request->model);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// A skin: borders and gaps, a filled background, a highlight, and the
// header's text in another colour.
int32_t RenderSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Returning here leaves the metrics in extra as written, since FrameDefProc does not get the
    // message.
    case CTL_LIST_MSG_GET_METRICS:
      *(CtlListMetrics *)extra = {nullptr, 4, 4, 4, 4, 2, 4};
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (const FrameContentRequest *)param;
      if (request->kind == 0 || request->kind == 1) {
        FrameContentAddRect(hdr->frameId, request->rect,
                            request->kind ? RENDER_HIGHLIGHT : RENDER_LIST_FILL, 0, request->layer,
                            request->model);
        return 1;
      }
      break;
    }
    // Only the colour in the record changes. The break, unlike the returns above, lets
    // FrameDefProc go on to draw the text with it.
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
      ((CtlListDrawTextRec *)param)->color = 0xFFFFD040;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Works in two stages: build both controls and step once so that their texts are decoded, then
// select, open and set one text anew. The picture is checked first by counting colours, then by
// probing two points in one row.
TEST(CtlListRender, AListAndADropListRenderOnTheOpenGlDevice) {
  UiStringTable table;
  const char *names[] = {"Name", "Value", "Sword", "Shield", "Helmet", "Boots", "Ring",
                         "Amulet", "Bow", "Arrows", "Potion", "Scroll", "Torch", "Rope",
                         "First", "Second", "Third"};
  // Names take ids 10 to 26: headers 10 and 11, row names 12 to 23, drop list items 24 to 26. The
  // ids used below depend on this order.
  for (uint32_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
    table.Set(0, 10 + i, std::u16string(names[i], names[i] + strlen(names[i])));
  // Ids 40 to 69 hold "+1" to "+9" in turn, so id 45 (i = 5) is "+6" and id 49 starts again at
  // "+1".
  for (uint32_t i = 0; i < 30; ++i)
    table.Set(0, 40 + i, u"+" + std::u16string(1, (char16_t)(u'1' + i % 9)));
  // A coded text is one unit carrying the id and an explicit zero that ends it.
  auto coded = [](uint32_t id) { return std::u16string{(char16_t)(UI_WORD_VALUE_BASE + id), 0}; };

  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.start = [](UiRig *rig) {
    EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
    FrameSystemInit(rig->Device());
    // Static, so that the address given to FrameTextSetDecoder stays valid after this hook
    // returns.
    static const FrameTextDecoderProcs decoder = {
        [](const char16_t *c, TextResultFunc func, uint32_t param) {
          UiTextGetSeam()->decode(c, func, param);
        },
        [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
    FrameTextSetDecoder(&decoder);
  };
  options.stop = [](UiRig *) {
    // The decoder goes before the frame system it was set on, the reverse of the start hook.
    FrameTextSetDecoder(nullptr);
    FrameSystemShutdown();
  };
  UiRig rig(options);
  // A machine without such a context skips the test instead of failing it.
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t back = FrameCreate(0, 0, 1, RenderBackProc, nullptr, nullptr);
  FrameSetRect(back, {0, 0}, screen);

  std::u16string header0 = coded(10), header1 = coded(11);
  CtlListItem headers[2] = {};
  headers[0].fieldMask = headers[1].fieldMask = CtlListItem::FIELD_TEXT;
  headers[0].text = header0.data();
  headers[1].text = header1.data();
  // One width for two columns: the first takes 0.6 of the list, and the probe at 0.7 further down
  // counts on landing in the second.
  const float widths[] = {0.6f};
  CtlListCreate create = {2, widths, headers};
  uint32_t list = FrameCreate(back, CTL_LIST_STYLE_HEADER, 2, CtlListProc, &create, nullptr);
  FrameAddClass(list, RenderSkinProc, 0);
  FrameSetRect(list, {screen.x * 0.05f, screen.y * 0.3f}, {screen.x * 0.45f, screen.y * 0.5f});
  // Thirty rows are meant to overflow half the screen's height, as the scroll bar must be shown
  // later. The names repeat after twelve rows.
  for (uint32_t i = 0; i < 30; ++i) {
    std::u16string name = coded(12 + i % 12), value = coded(40 + i);
    CtlListItem row[2] = {};
    row[0].fieldMask = row[1].fieldMask = CtlListItem::FIELD_TEXT;
    row[0].text = name.data();
    row[1].text = value.data();
    CtlListInsertRow(list, row);
  }

  uint32_t drop = FrameCreate(back, 0, 3, CtlDropListProc, nullptr, nullptr);
  FrameSetRect(drop, {screen.x * 0.6f, screen.y * 0.75f}, {screen.x * 0.25f, 20});
  for (uint32_t i = 0; i < 3; ++i) {
    std::u16string item = coded(24 + i);
    CtlDropListAddItem(drop, item.c_str(), i);
  }
  CtlDropListSetSelection(drop, 1);
  UiTextGetSeam()->update(16);
  rig.Step(16);
  CtlListSetSelection(list, 3);
  CtlDropListOpen(drop);
  // Row 1's value is decoding again: a thin line stands in for it.
  std::u16string pending = coded(45);
  CtlListItem set = {};
  set.fieldMask = CtlListItem::FIELD_TEXT;
  set.index = 1;
  set.column = 1;
  set.text = pending.data();
  UiTextGetSeam()->update(16);  // the open list's rows
  // Set after the last decoder update, so the new text is still pending when the picture is taken.
  // Before that update it could be decoded in time and the line would be missing.
  CtlListSetItem(list, &set);
  rig.Step(16);
  rig.Step(16);
  rig.Step(16);

  uint32_t bar = FrameGetChild(list, CTL_LIST_SCROLL_CODE);
  EXPECT_TRUE(FrameIsShown(bar));
  EXPECT_TRUE(CtlDropListIsOpen(drop));

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  ASSERT_EQ((size_t)w * h, pixels.size());
  ASSERT_TRUE(UiWritePng(testing::TempDir() + "list_control.png", pixels.data(), w, h));
  // Reads the pixel under a point of frame src. Frame y grows upwards and picture rows run
  // downwards, so y is flipped: with screen.y and h both 600, y = 0 reads row 599, and y = 600
  // gives -1, which the clamp turns into row 0.
  auto at = [&](uint32_t src, FramePoint p) {
    FramePoint s;
    FrameConvertPoint(&s, src, p, 0);
    int32_t x = std::clamp((int32_t)(s.x / screen.x * (float)w), 0, w - 1);
    int32_t y = std::clamp(h - 1 - (int32_t)(s.y / screen.y * (float)h), 0, h - 1);
    return pixels[(size_t)y * w + x] & 0xFFFFFF;
  };
  auto count = [&](uint32_t color) {
    return std::count_if(pixels.begin(), pixels.end(),
                         [&](uint32_t p) { return (p & 0xFFFFFF) == (color & 0xFFFFFF); });
  };
  // The counts are lower bounds, loose enough for text and borders to cover part of each area.
  EXPECT_GT(count(RENDER_LIST_FILL), 1000) << "the list's background";
  EXPECT_GT(count(RENDER_HIGHLIGHT), 200) << "the selection";
  EXPECT_GT(count(0xFFC8C8C8), 20) << "the scroll bar's track";
  EXPECT_GT(count(0xFF202020), 100) << "the drop list's field";
  EXPECT_GT(count(0xFF8080FF), 50) << "the open drop list's button";
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(),
                          [](uint32_t p) {
                            // A range, not an exact match, because glyph edges blend with the
                            // fill. The skin's 0xFFFFD040 (r FF, g D0, b 40) lies inside it.
                            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                            return r > 0xF0 && g > 0xC0 && g < 0xE0 && b < 0x60;
                          }),
            5)
      << "the header's text";

  // Find row 1's value by hit testing down the column: the line lies one
  // unit above the row's bottom edge.
  FramePoint size;
  FrameGetPlacement(list, nullptr, &size, nullptr, nullptr);
  float x = size.x * 0.7f, bottom = -1;
  // Walks down from the top edge and overwrites bottom at each hit, so it ends as the lowest hit,
  // within 0.25 of the row's edge. It stays -1 if the row was not hit.
  for (float y = size.y; y > 0; y -= 0.25f) {
    int32_t row = -1, column = -1;
    CtlListHitTest(list, x, y, &row, &column);
    if (row == 1 && column == 1)
      bottom = y;
  }
  ASSERT_GE(bottom, 0);
  // 1.5 units up falls in the middle of the one-unit line; 4.5 units up is clear of it and must
  // show the plain fill.
  EXPECT_EQ(at(list, {x, bottom + 1.5f}), 0u) << "the pending text's line";
  EXPECT_EQ(at(list, {x, bottom + 4.5f}), RENDER_LIST_FILL & 0xFFFFFF);
  FrameDestroy(back);
}

}  // namespace
