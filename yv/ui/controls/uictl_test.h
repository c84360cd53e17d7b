// The rig the skin tests share: the UI kit's rig with the frame system up,
// the preferences started with their change messages broadcast to frames,
// and the texture loader on an in-memory file set whose opens show which
// art a skin asked for.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"

inline void UiCtlTestStartPrefs(const std::u16string &path) {
  PrefForget();
  static const PrefHooks HOOKS = {
      [](uint32_t msg, uint32_t pref, uintptr_t param) {
        uint32_t rec[2] = {pref, (uint32_t)param};
        FrameBroadcastMessage(msg, rec, nullptr);
      },
      [](uint32_t, const uint32_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [](uint32_t, const uint8_t[]) {},
      [] { return 0u; },
      [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
        *caps = 0;
        *mem = 0;
        *a = *b = 1;
      },
      [] { return false; },
      [](float, EventProc, uint32_t) {},
      [](EventProc, uint32_t) {},
  };
  PrefSetHooks(&HOOKS);
  PrefLocalSetPath(path.c_str());
  PrefInitialize();
}

inline void UiCtlTestStopPrefs() {
  PrefForget();
  PrefSetHooks(nullptr);
  PrefLocalSetPath(nullptr);
}

inline std::u16string UiCtlTestArtName(uint32_t fileId) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  return name;
}

// Every art file of the skin generator (tools/uiskingen.py), made into
// `folder` and put into the fake file set by archive name.
inline void UiCtlTestLoadSkinArt(FakeFiles *files, const std::string &folder) {
  PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
            "')\nimport uiskingen\nsys.exit(uiskingen.main(['uiskingen', '" + folder + "']))\n");
  for (const std::string &line : PythonRun("import sys\nsys.path.insert(0, '" +
                                           SourcePath("tools") +
                                           "')\nimport uiskingen\nuiskingen.main(['u', '--list'])\n")) {
    uint32_t id = (uint32_t)std::stoul(line);
    std::ifstream in(folder + "/" + std::to_string(id) + ".dds", std::ios::binary);
    files->files[UiCtlTestArtName(id)] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
}

class UiCtlTest : public testing::Test {
protected:
  void SetUp() override {
    m_files.readsComplete = true;
    m_files.Install();
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    Restart();
  }
  // A fresh frame system and device: art loaded before, and still retried
  // while it is missing, is gone.
  void Restart() {
    if (m_rig) {
      FrameDestroy(m_parent);
      m_rig.reset();
    }
    m_rig = std::make_unique<UiRig>(FrameRigOptions(FrameRigStartDecoding));
    m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {800, 600});
    m_files.opens.clear();
  }
  // A fresh rig whose event context's properties (the text module's
  // context among them) the test's own calls use too.
  void RestartWithEventProps() {
    FrameDestroy(m_parent);
    m_rig.reset();
    m_rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    }));
    if (!m_eventProps)
      m_savedProps = PropContextGet();
    m_eventProps = true;
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {800, 600});
  }
  void TearDown() override {
    FrameDestroy(m_parent);
    if (m_eventProps) {
      m_rig->Step(16);
      PropContextSet(m_savedProps);
    }
    m_rig.reset();
    UiCtlTestStopPrefs();
    m_files.Restore();
  }
  // Which of the art files were opened since the last call.
  std::set<uint32_t> Opened(std::initializer_list<uint32_t> among) {
    std::set<uint32_t> out;
    for (uint32_t id : among)
      if (m_files.opens.count(UiCtlTestArtName(id)))
        out.insert(id);
    m_files.opens.clear();
    return out;
  }
  void Steps(int n = 2) {
    for (int i = 0; i < n; ++i) {
      m_rig->Step(16);
      if (m_eventProps)
        PropContextSet(s_eventProps);
    }
  }

  ScratchFolder m_scratch;
  UiStringTable m_table;  // coded texts decode through it
  FakeFiles m_files;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
  bool m_eventProps = false;
  PropContext *m_savedProps = nullptr;
  static inline PropContext *s_eventProps = nullptr;
};
