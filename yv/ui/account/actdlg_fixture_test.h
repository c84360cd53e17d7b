// A fixture for the account dialogs: the frame system on the UI kit's rig,
// a scratch archive as the default one, the account services replaced by
// fakes that record their calls, and a parent frame that records what its
// children notify.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"
#include "yv/ui/account/actsvc.h"

// Makes text comparable in call strings: null gives an empty string, and each UTF-16 unit outside
// ASCII becomes '?'.
inline std::string ActNarrow(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += *text < 128 ? (char)*text : '?';
  return out;
}

struct ActNote {
  int32_t childCode;
  uint32_t id;
  void *a;
  std::u16string text;  // a read as a string, for notifications that carry one
};

struct ActFakeWorld {
  std::vector<std::string> calls;
  std::vector<ActNote> notes;
  // Read with operator[], so a flag that no test has set counts as 0.
  std::map<uint32_t, uint32_t> flags;
  std::u16string accountName = u"tester@north";
  std::u16string character;
  int32_t territory = 0;
  uint32_t textLanguage = 0;
  bool noteTexts = false;  // read each notification's a as a string
};

// Returns a reference so that SetUp can assign through it. The fakes capture nothing and find the
// running test's world here; outside a test it is null, and ActCall must not be used then.
inline ActFakeWorld *&ActWorld() {
  static ActFakeWorld *world = nullptr;
  return world;
}

inline void ActCall(const std::string &text) {
  ActWorld()->calls.push_back(text);
}

inline int32_t ActQuietProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// Starts from the default services and replaces some of them, so a service not assigned here keeps
// its default behaviour unless a test overrides it.
inline ActServices ActFakeServices() {
  ActServices s = *ActDefaultServices();
  s.gcLogout = [] { ActCall("logout"); };
  s.gcCancel = [](uint32_t type) { ActCall("cancel " + std::to_string(type)); };
  s.gcSelectGameAccount = [](const char16_t *name) { ActCall("select " + ActNarrow(name)); };
  s.gcSendMatrixCardAnswer = [](const char16_t *a) { ActCall("answer " + ActNarrow(a)); };
  s.gcQueryTerritory = [] { return ActWorld()->territory; };
  s.gcGetAccountTerritory = [] { return ActWorld()->territory; };
  s.gcGetAccountName = [](char16_t *buffer, uint32_t chars) {
    std::u16string &name = ActWorld()->accountName;
    // Copies at most chars - 1 characters and then terminates: with chars 8, "tester@north"
    // arrives as "tester@". The subtraction is unsigned, so chars must be at least 1.
    size_t n = name.size() < chars - 1 ? name.size() : chars - 1;
    std::memcpy(buffer, name.data(), n * 2);
    buffer[n] = 0;
  };
  s.currentCharacter = [](char16_t *buffer, uint32_t chars) {
    std::u16string &name = ActWorld()->character;
    size_t n = name.size() < chars - 1 ? name.size() : chars - 1;
    std::memcpy(buffer, name.data(), n * 2);
    buffer[n] = 0;
  };
  s.prefGetFlag = [](uint32_t pref) { return ActWorld()->flags[pref]; };
  s.prefSetFlag = [](uint32_t pref, uint32_t v) {
    ActWorld()->flags[pref] = v;
    ActCall("flag " + std::to_string(pref) + "=" + std::to_string(v));
  };
  s.textLanguage = [] { return ActWorld()->textLanguage; };
  s.openUrl = [](uint32_t id) { ActCall("url " + std::to_string(id)); };
  // The first four bytes of the block are the result code; memcpy reads them without needing
  // alignment. The box is a real child frame under the given code, so a dialog or test can find it
  // with FrameGetChild.
  s.errorBoxForLogin = [](uint32_t parent, int32_t code, uint32_t kind, const uint8_t *block) {
    uint32_t result;
    std::memcpy(&result, block, 4);
    ActCall("error box " + std::to_string(code) + " kind " + std::to_string(kind) + " code " +
            std::to_string(result));
    return FrameCreate(parent, 0, code, ActQuietProc, nullptr, nullptr);
  };
  s.errorBoxText = [](uint32_t parent, int32_t code, const char16_t *, bool) {
    ActCall("text box " + std::to_string(code));
    return FrameCreate(parent, 0, code, ActQuietProc, nullptr, nullptr);
  };
  s.messageBox = [](uint32_t parent, int32_t code, const char16_t *) {
    ActCall("message box " + std::to_string(code));
    return FrameCreate(parent, 0, code, ActQuietProc, nullptr, nullptr);
  };
  s.netWaitProc = ActQuietProc;
  s.hideUiProc = ActQuietProc;
  return s;
}

// Notes only ids from FRAME_NOTIFY_EX upwards, then lets FrameDefProc handle the message as usual.
inline int32_t ActParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && ActWorld()) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId >= FRAME_NOTIFY_EX) {
      ActNote note = {rec->childCode, rec->notifyId, rec->a, {}};
      // The text is copied at once, while the pointer itself is kept as it came. A test may set
      // noteTexts only if every noted non-null argument is a terminated string.
      if (ActWorld()->noteTexts && rec->a)
        note.text = (const char16_t *)rec->a;
      ActWorld()->notes.push_back(note);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

class ActDlgTest : public testing::Test {
protected:
  // The services and the archive are in place before the rig starts. The rig's property context is
  // caught in its start callback and made current before the parent is created, so the frames of a
  // test are created under it.
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    ActWorld() = &m_world;
    m_services = ActFakeServices();
    ActSetServices(&m_services);
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // Kept so that TearDown can give the test thread back the context it had before.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, ActParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
  }
  void TearDown() override {
    // The rig is missing if SetUp stopped at the failed archive open. Otherwise the parent is
    // destroyed while the rig still runs, and the saved context is restored after Step, because
    // Step makes the rig's context current again.
    if (m_rig) {
      FrameDestroy(m_parent);
      Step();
      PropContextSet(m_savedProps);
      m_rig.reset();
    }
    ActSetServices(nullptr);
    ActWorld() = nullptr;
    HandleClose(m_archive);
  }
  // Advances the string table before the frames, then selects the event context again so that test
  // code between steps keeps working in it.
  void Step(uint32_t ms = 16) {
    m_table.Update(ms);
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  // A dialog under the parent, laid out at the size.
  uint32_t Open(FrameProc proc, void *createParam, FramePoint size, int32_t code = 2) {
    uint32_t dlg = FrameCreate(m_parent, 0, code, proc, createParam, nullptr);
    FrameSetRect(dlg, {100, 100}, size);
    Step();
    return dlg;
  }
  // As the login client posts its results into the UI's context.
  void Event(uint32_t code, const void *data, uint32_t bytes) {
    // Posting only queues the event; the Step below lets the dialogs handle it before the caller
    // checks anything.
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, code, data, bytes));
    Step();
  }
  void Word(uint32_t code, uint32_t value) { Event(code, &value, 4); }
  static void Click(uint32_t button) {
    ASSERT_TRUE(button);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }
  static std::u16string EditText(uint32_t edit) {
    char16_t buffer[256] = {};
    CtlEditGetText(edit, 256, buffer);
    return buffer;
  }
  // Puts bytes into the scratch archive as a file arrived from the server.
  static void Store(uint32_t fileId, const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file) << fileId;
    // An empty vector still leaves an opened file, just without a write.
    if (!bytes.empty())
      FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  FramePoint Placement(uint32_t frame) {
    FramePoint pos = {}, size = {};
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    return pos;
  }

  // Static because the rig's start callback captures nothing and could not reach a member of the
  // test.
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  ScratchFolder m_folder;
  UiStringTable m_table;  // coded texts decode through it
  HArchive m_archive = nullptr;
  ActFakeWorld m_world;
  ActServices m_services = {};
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
};
