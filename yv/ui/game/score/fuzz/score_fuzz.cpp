// Fuzzing entry of the score display: the input is a run of the mission
// client's score entries (any index, flags, texts, colours, icon kinds and
// team tokens) and removals, the character client's score summaries and
// score histories, and the chart window's scrolling and kind changes, on a
// container, a summary and a chart window of their own, with the icon art at
// hand. No input may crash or assert.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/text/text.h"
#include "testing/ui/uitext.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccscore.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/game/score/score.h"

namespace {

PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

struct World {
  FakeFiles files;  // the icon art, so that icons are made and tinted
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
  uint32_t timerMs = 0;
};
World *world;

const ScoreHost HOST = {[](uint32_t) { return world->timerMs; }, FrameDefProc};

void Step() {
  world->texts.Update(16);
  world->rig->Step(16);
  PropContextSet(s_props);
}

World *Start() {
  if (world)
    return world;
  world = new World;
  // The boxes' icon art: a plain picture of the art's size.
  std::vector<uint32_t> pixels(512 * 128, 0xFFC02020);
  void *level = pixels.data();
  TArray<uint8_t> dds;
  if (!ImgDdsWrite(&level, nullptr, GR_FORMAT_ARGB8888, Coord2u(512, 128), 1, &dds))
    abort();
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(332780, name);
  world->files.files[name].assign(dds.Ptr(), dds.Ptr() + dds.Count());
  world->files.Install();
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  ScoreSetHost(&HOST);
  for (uint32_t id : {1u, 8u, 53227u, 53228u, 53736u})
    world->texts.Set(0, id, u"%str1% %str2%");
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  atexit([] {
    PropContextSet(s_props);
    ScoreHistoryReset(0, 0);
    FrameDestroy(world->parent);
    world->rig.reset();
    ScoreSetHost(nullptr);
    world->files.Restore();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // An entry index or team token: mostly in range, sometimes at the edges.
  uint32_t Small(uint32_t range) {
    switch (Byte() % 8) {
      case 0: return 0xFFFFFFFF - (Byte() & 1);
      case 1: return Word();
      default: return Byte() % range;
    }
  }
  // A coded literal, a bare text id, raw words or nothing.
  std::u16string Text() {
    const uint32_t kind = Byte() % 4;
    const uint32_t length = Byte() % 16;
    std::u16string s;
    static const char16_t ALPHABET[] = u"0123 ab:<>{}";
    for (uint32_t i = 0; i < length; ++i)
      s += kind == 3 ? (char16_t)(Byte() | (Byte() << 8)) : ALPHABET[Byte() % 12];
    s.erase(std::find(s.begin(), s.end(), u'\0'), s.end());
    switch (kind) {
      case 0: return TextEncodeId(1 + Byte() % 8);
      case 1: return s.empty() ? u"" : TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, s.c_str(), 0u);
      case 2: return u"";
      default: return s;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  const uint32_t list = FrameCreate(w->parent, 0x300, 0, ScoreBoxListProc, nullptr, nullptr);
  FrameSetRect(list, {(float)(in.Byte() % 4) * 100, (float)(in.Byte() % 4) * 100},
               {(float)(100 + in.Byte() * 2), (float)(100 + in.Byte() * 2)});
  const uint32_t summary = FrameCreate(w->parent, SCORE_SUMMARY_STYLE, SCORE_SUMMARY_CODE,
                                       ScoreSummaryProc, nullptr, nullptr);
  FrameSetRect(summary, {200, 500}, {400, 60});
  const uint32_t window = FrameCreate(w->parent, 0, 9, ScoreChartProc, nullptr, nullptr);
  FrameSetRect(window, {100, 100}, {(float)(40 + in.Byte() * 2), (float)(40 + in.Byte())});
  for (int ops = 0; in.n && ops < 48; ++ops) {
    switch (in.Byte() % 8) {
      case 0:
      case 1: {
        const std::u16string value = in.Text(), name = in.Text();
        const uint32_t flags = in.Byte();
        MissionCliScoreNotice notice = {flags, 0, value.c_str(), in.Word(), name.c_str(),
                                        {in.Word(), in.Small(20), in.Small(12)}};
        if (in.Byte() & 1)
          notice.caption = nullptr;
        uintptr_t rec[2] = {in.Small(8), (uintptr_t)&notice};
        FrameBroadcastMessage(UI_MSG_MISSION_SCORE, rec, nullptr);
        break;
      }
      case 2: {
        uintptr_t rec[1] = {in.Small(8)};
        FrameBroadcastMessage(UI_MSG_MISSION_SCORE_REMOVED, rec, nullptr);
        break;
      }
      case 3: {
        const std::u16string a = in.Text(), b = in.Text();
        CharCliChatTwoTexts rec = {in.Small(12), a.c_str(), in.Small(12),
                                   in.Byte() & 1 ? nullptr : b.c_str(), 0};
        FrameSendMessage(summary, SCORE_MSG_SUMMARY, &rec, nullptr);
        break;
      }
      case 4: {
        // A whole history of a few series, or a slice, as the server sends it.
        const uint32_t mask = in.Word() & 0x3F;
        const uint32_t slices = in.Byte() % 64;
        uint32_t series = 0;
        for (uint32_t m = mask; m; m &= m - 1)
          ++series;
        std::vector<uint32_t> words(series * slices * CHAR_SCORE_COLUMNS);
        for (uint32_t &word : words)
          word = in.Byte() & 1 ? in.Byte() : in.Word();
        if (in.Byte() & 1)
          words.resize(words.size() / 2);
        ScoreDataAppend((uint32_t)words.size(), words.data());
        ScoreHistoryReset(slices, mask);
        FrameBroadcastMessage(UI_MSG_CHAR_SCORE_HISTORY, nullptr, nullptr);
        const uint32_t count = slices;
        FrameBroadcastMessage(UI_MSG_CHAR_SCORE_SLICE, (void *)&count, nullptr);
        break;
      }
      case 5:
        // The chart window's controls: the kind list, the bar, the chart.
        if (uint32_t child = FrameGetChild(window, (int32_t)(in.Byte() % 3)))
          FrameNotifyParent(child, 6 + in.Byte() % 5, (void *)(uintptr_t)(in.Word() & 0x7FFFFFFF),
                            nullptr);
        break;
      case 6:
        w->timerMs = in.Word();
        FrameSetRect(list, {(float)(in.Byte() * 3), (float)(in.Byte() * 2)},
                     {(float)(50 + in.Byte() * 2), (float)(50 + in.Byte() * 2)});
        break;
      default:
        break;
    }
    Step();
  }
  FrameDestroy(window);
  FrameDestroy(summary);
  FrameDestroy(list);
  ScoreHistoryReset(0, 0);
  Step();
  PropContextSet(s_outside);
  return 0;
}
