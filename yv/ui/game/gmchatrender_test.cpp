// A chat window of ten coloured lines under its tabs and state button, with
// the art of the chat art generator, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/rtl/prop.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/char/cli/ccchat.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmchatbtn.h"
#include "yv/ui/game/gmchatlog.h"

namespace {

void LoadChatArt(FakeFiles *files, const std::string &folder) {
  const std::string path = "import sys\nsys.path.insert(0, '" + SourcePath("tools") + "')\n";
  PythonRun(path + "import uichatgen\nsys.exit(uichatgen.main(['uichatgen', '" + folder + "']))\n");
  for (const std::string &line :
       PythonRun(path + "import uichatgen\nuichatgen.main(['u', '--list'])\n")) {
    uint32_t id = (uint32_t)std::stoul(line);
    std::ifstream in(folder + "/" + std::to_string(id) + ".dds", std::ios::binary);
    files->files[UiCtlTestArtName(id)] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
}

// The chat window's place: a dark backdrop.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xc0101418, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

TEST(GmChatRender, TenColouredLinesOnTheOpenGlDevice) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  ScratchFolder scratch;
  FakeFiles files;
  LoadChatArt(&files, scratch.Native("art"));
  files.Install();
  UiCtlTestStartPrefs(scratch.Path("prefs.ini"));
  UiStringTable table;
  table.Set(0, 1, u"");
  table.Set(0, 900, u"%str1%");
  table.Set(0, 901, u"Local");
  table.Set(0, 902, u"Trade");
  table.Set(0, 1643, u"<a=1>%str1%</a>: <quote>%str2%");
  table.Set(0, 75647, u"Equipment: ");
  table.Set(0, 75648, u"Skills: ");
  GmChatLogServices svc = *GmChatLogSetServices(nullptr);
  svc.logEnum = [](uint32_t *, uint32_t *comm, uint64_t *time) -> const char16_t * {
    *comm = 15;
    *time = 0;
    return nullptr;
  };
  svc.prefGetFlag = [](uint32_t) { return 0u; };
  svc.filterText = [](char16_t *, uint32_t) {};
  svc.templateCodeType = [](const char16_t *code) { return std::u16string(code) == u"OQ" ? 0u : 2u; };
  svc.fileTime = []() -> uint64_t { return 0; };
  const GmChatLogServices *previous = GmChatLogSetServices(&svc);
  {
    static PropContext *s_eventProps;
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    options.width = 480;
    options.height = 320;
    UiRig rig(options);
    if (!rig.Ok()) {
      GmChatLogSetServices(previous);
      UiCtlTestStopPrefs();
      files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    uint32_t chat = FrameCreate(0, 0, 12, BackdropProc, nullptr, nullptr);
    FrameSetRect(chat, {20, 20}, {screen.x - 40, screen.y - 40});
    uint32_t btn = FrameCreate(chat, 0, GM_CHAT_BTN_CHILD_CODE, GmChatBtnProc, nullptr, nullptr);
    FrameSetRect(btn, {4, screen.y - 40 - 36}, {40, 32});
    FrameSendMessage(btn, GM_CHAT_BTN_MSG_SET_STATE, (void *)1, nullptr);
    uint32_t tabs = FrameCreate(chat, 0, GM_CHAT_PAGE_CHILD_CODE, GmChatPageProc, nullptr,
                                nullptr);
    FrameSetRect(tabs, {48, screen.y - 40 - 34}, {220, 30});
    const char16_t local[] = {(char16_t)(UI_WORD_VALUE_BASE + 901), 0};
    const char16_t trade[] = {(char16_t)(UI_WORD_VALUE_BASE + 902), 0};
    CtlPageItem pages[] = {{local, 0, 0, FrameDefProc, nullptr},
                           {trade, 0, 1, FrameDefProc, nullptr}};
    for (const CtlPageItem &page : pages)
      CtlPageAddPage(tabs, &page);
    uint32_t log = FrameCreate(chat, 0, GM_CHAT_LOG_CHILD_CODE, GmChatLogProc, nullptr, nullptr);
    FrameSetRect(log, {4, 4}, {screen.x - 48, screen.y - 40 - 44});
    const struct {
      uint32_t comm;
      const char16_t *name, *text;
    } LINES[] = {
        {0, u"Rowan", u"Anyone for the north gate?"},
        {1, u"Aspen", u"Guild hall at eight."},
        {2, u"Birch", u"Selling wool, cheap."},
        {3, u"Cedar", u"Hello <a=1>everyone</a>!"},
        {4, u"Maple", u"Fetched the lantern."},
        {5, u"Willow", u"Meet me at the well."},
        {6, u"Hazel", u"Ready."},
        {8, u"Alder", u"Following."},
        {9, u"Elm", u"Try this: [Fire Build;OQ] now"},
        {10, u"Yew", u"Logged in."},
    };
    for (const auto &l : LINES) {
      CharCliChatNamedLine line = {l.comm, TextEncodeIdArgs(900, 7u, l.text, 0u), l.name, nullptr};
      FrameBroadcastMessage(0x10000080, &line, nullptr);
    }
    for (int i = 0; i < 8; ++i) {
      UiTextGetSeam()->update(16);
      rig.Step(16);
      PropContextSet(s_eventProps);
    }
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    UiExpectStoredPicture("yv/ui/game/chat_log.png", pixels, w, h);
    FrameDestroy(chat);
    rig.Step(16);
    PropContextSet(savedProps);
  }
  GmChatLogSetServices(previous);
  UiCtlTestStopPrefs();
  files.Restore();
}

}  // namespace
