// The rig the skin tests share: the UI kit's rig with the frame system up,
// the preferences started with their change messages broadcast to frames,
// and the texture loader on an in-memory file set whose opens show which
// art a skin asked for.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"
#include "yv/ui/uiicongen_test.h"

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

// The rig the render tests share: a generator's art in the fake file set,
// the preferences started, the frame system on the OpenGL device with the
// test's calls in the event context's properties, and the pictures kept in
// the source tree to compare with. Skips without Python or EGL. Whatever
// the test sets up, it puts back in AtEnd; the frames it made it destroys
// itself.
class UiRenderTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python to make the art";
  }
  // Makes the art of tools/<module>.py in the scratch folder, puts it into
  // the fake file set, installs that and starts the preferences. Gives the
  // art's folder.
  std::string StartArt(const char *module = "uiskingen", const char *folder = "art") {
    std::string path = m_scratch.Native(folder);
    UiArtGenLoad(&m_files, module, path);
    m_files.Install();
    m_installed = true;
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    m_prefs = true;
    return path;
  }
  // The string table coded texts decode through, made on first use.
  UiStringTable &Texts() {
    if (!m_table)
      m_table = std::make_unique<UiStringTable>();
    return *m_table;
  }
  // The frame system on the OpenGL device (width and height 0: the rig's
  // own), its event context's properties current; titles: the frames'
  // titles decode through the string table too. False when EGL cannot make
  // the context; the test then skips.
  bool StartGl(bool titles = true, int32_t width = 0, int32_t height = 0) {
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    if (width)
      options.width = width;
    if (height)
      options.height = height;
    m_rig = std::make_unique<UiRig>(options);
    if (!m_rig->Ok()) {
      m_rig.reset();
      return false;
    }
    if (titles) {
      static const FrameTextDecoderProcs TITLE_DECODER = {
          [](const char16_t *coded, TextResultFunc func, uint32_t param) {
            UiTextGetSeam()->decode(coded, func, param);
          },
          [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
      FrameNcSetDecoder(&TITLE_DECODER);
    }
    m_titles = titles;
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    return true;
  }
  UiRig &Rig() { return *m_rig; }
  // Passes of ms each; text: the text module's queue moves on before each.
  void Steps(int n, bool text = true, uint32_t ms = 16) {
    for (int i = 0; i < n; ++i) {
      if (text)
        UiTextGetSeam()->update(ms);
      m_rig->Step(ms);
      PropContextSet(s_eventProps);
    }
  }
  std::vector<uint32_t> Pixels(int32_t *width, int32_t *height) {
    return m_rig->ReadPixels(width, height);
  }
  // The back buffer against the picture kept at that path.
  void ExpectPicture(const std::string &picture) {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = m_rig->ReadPixels(&w, &h);
    UiExpectStoredPicture(picture, pixels, w, h);
  }
  // Runs once the device is gone, before the preferences stop; the last
  // added runs first.
  void AtEnd(std::function<void()> undo) { m_atEnd.push_back(std::move(undo)); }
  void TearDown() override {
    if (m_rig) {
      m_rig->Step(16);
      PropContextSet(m_savedProps);
      if (m_titles)
        FrameNcSetDecoder(nullptr);
      m_rig.reset();
    }
    for (auto undo = m_atEnd.rbegin(); undo != m_atEnd.rend(); ++undo)
      (*undo)();
    m_atEnd.clear();
    if (m_prefs)
      UiCtlTestStopPrefs();
    if (m_installed)
      m_files.Restore();
    m_table.reset();
  }

  ScratchFolder m_scratch;
  FakeFiles m_files;

private:
  std::unique_ptr<UiStringTable> m_table;
  std::unique_ptr<UiRig> m_rig;
  std::vector<std::function<void()>> m_atEnd;
  bool m_installed = false, m_prefs = false, m_titles = false;
  PropContext *m_savedProps = nullptr;
  static inline PropContext *s_eventProps = nullptr;
};
