// The edit tests' rig: edits under the logging parent, typing and keys
// through the kit, the text read back as narrow strings.
#pragma once

#include <string>

#include "base/rtl/str.h"
#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frkey.h"
#include "platform/win/win.h"

inline std::string EditNarrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

class CtlEditTest : public CtlRigTest {
protected:
  uint32_t MakeEdit(uint32_t style, uint32_t maxChars = 0, FrameProc proc = CtlEditProc,
                    FramePoint size = {200, 40}) {
    uint32_t edit = Make(proc, style, 3, nullptr, {10, 10}, size);
    if (maxChars)
      FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)maxChars, nullptr);
    FrameSetFocus(edit);
    m_rig->Step(16);
    CtlHeard();
    return edit;
  }
  std::string Text(uint32_t edit) {
    char16_t buffer[1024];
    CtlEditGetText(edit, 1024, buffer);
    return EditNarrow(buffer);
  }
  // Characters reach the focus only while it holds the key that made them.
  void Type(const std::u16string &text) {
    for (char16_t c : text) {
      m_rig->Key('Q', true);
      m_rig->Type(std::u16string(1, c));
      m_rig->Key('Q', false);
      m_rig->Step(16);
    }
  }
  void Press(std::initializer_list<uint32_t> keys) {
    m_rig->Keys(keys);
    m_rig->Step(16);
  }
};

