// The account wizards of the pre-game shell, and the page mechanism they
// share: a table of child frames with, per child, the pages it is shown on,
// driven by a CInterfaceState.
//
// The account creation wizard "ActCreate-Base" lets a player without an
// account make one from the login screen: a start page, then the e-mail
// panel "ActCrEmail" whose four fields are checked before the request goes
// out. The shell creates it as its child 1:
//   FrameCreate(shell, 0, 1, ActWizCreateProc, nullptr, nullptr);
// It notifies its parent 6 when it ends (account made, or cancelled), after
// starting its fade; then it logs out. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frform.h"
#include "yv/ui/uiinterfacestate.h"

int32_t ActWizCreateProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t ActCrEmailProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The account screens' panel backdrop, added as a class: a band of art
// behind the frame's content, from its top 380 units down and from its
// left edge to 8 short of its right. Class flags: ACT_BACKDROP_SECOND_ART
// picks the other art; ACT_BACKDROP_PANEL (the e-mail panel) and
// ACT_BACKDROP_EXPLAIN (the edit wizard's explanation) recolour it, the
// panel's winning.
int32_t ActPanelBackdropProc(const FrameMsgHdr *hdr, void *param, void *extra);
enum : uint32_t {
  ACT_BACKDROP_SECOND_ART = 1,
  ACT_BACKDROP_PANEL = 4,
  ACT_BACKDROP_EXPLAIN = 8,
};

enum : uint32_t {
  ACT_WIZ_NOTIFY_END = 6,
  // To the e-mail panel; param: ActCrEmailFields *.
  ACT_CR_EMAIL_MSG_READ = 70,
  // From the e-mail panel after every change of a field.
  ACT_CR_EMAIL_NOTIFY_VALID = 6,
  ACT_CR_EMAIL_NOTIFY_INVALID = 7,
  // The marks of the panel's image list.
  ACT_CR_EMAIL_MARK_VALID = 1,
  ACT_CR_EMAIL_MARK_INVALID = 3,
  ACT_CR_EMAIL_CHARS = 64,
  ACT_CR_PASSWORD_CHARS = 101,
  // A password must be longer than this.
  ACT_CR_PASSWORD_MIN = 6,
};

// What ACT_CR_EMAIL_MSG_READ fills: the e-mail at byte 0, the password at
// byte 128.
struct ActCrEmailFields {
  char16_t email[ACT_CR_EMAIL_CHARS];
  char16_t password[ACT_CR_PASSWORD_CHARS];
};

enum : int32_t {
  ACT_CREATE_CHILD_BOTTOM_BAR = 0,
  ACT_CREATE_CHILD_EMAIL = 4,
  ACT_CREATE_CHILD_CANCEL = 6,
  ACT_CREATE_CHILD_CREATE = 7,
  ACT_CREATE_CHILD_LOGIN = 8,
  ACT_CREATE_CHILD_NEXT = 10,
  ACT_CREATE_CHILD_PREV = 12,
  ACT_CREATE_CHILD_TITLE = 13,
  ACT_CREATE_CHILD_NET_WAIT = 15,
  ACT_CREATE_CHILD_ERROR_BOX = 17,
  ACT_CREATE_CHILD_MESSAGE_BOX = 18,
};

// The start page's children.
enum : int32_t {
  ACT_CREATE_LOGIN_CHILD_HEADER = 0,
  ACT_CREATE_LOGIN_CHILD_BORDER = 1,
  ACT_CREATE_LOGIN_CHILD_CREATE = 2,
  ACT_CREATE_LOGIN_CHILD_BANNER = 3,
};

enum : int32_t {
  ACT_CR_EMAIL_CHILD_EDIT = 3,
  ACT_CR_EMAIL_CHILD_VERIFY_EDIT = 5,
  ACT_CR_EMAIL_CHILD_PASSWORD_EDIT = 7,
  ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT = 9,
  ACT_CR_EMAIL_CHILD_MARK_FIRST = 11,  // 11..14, one per edit box
  ACT_CR_EMAIL_CHILD_ERROR_FIRST = 16,  // 16..19, one per edit box
};

// ---------------------------------------------------------------------------
// Pages

enum : uint32_t {
  ACT_WIZ_ALL_STATES = 0xFFFFFFFFu,
  // Row flags.
  ACT_WIZ_FOCUS = 1,      // focus when shown, unless the focus is inside
  ACT_WIZ_BACK_ONLY = 2,  // shown only while the page has a back link
  ACT_WIZ_ENABLE = 4,     // enabled only while the page has a next link
};

// One child of a wizard. A button row has proc null: a skinned button with
// style and text; any other row creates its proc, then sets text (when not
// 0) as a text control's text.
struct ActWizRow {
  int32_t code;
  const char16_t *name;
  FrameProc proc;
  uint32_t style;
  uint32_t textId;
  uint32_t states;  // bit s: shown on page s
  int32_t zOrder;
  uint32_t flags;
  bool border;
};

struct ActWizPage {
  uint32_t state;
  uint32_t titleId;
  const char16_t *formName;
};

struct ActWizTable {
  const ActWizRow *rows;
  uint32_t rowCount;
  const ActWizPage *pages;
  uint32_t pageCount;
  int32_t titleCode;
  const FrameFormControl *form;  // the design when the data has none
  uint32_t formCount;
};

// Shows the current page: creates, shows, focuses and enables the rows of
// the state, hides the others, titles the page and applies its form.
void ActWizShowPage(uint32_t frame, const ActWizTable &table, const CInterfaceState &state);
void ActWizEnableAll(uint32_t frame, const ActWizTable &table, bool enable);
// The wizards' bottom bar.
int32_t ActWizBottomBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Ends a wizard: tells the parent and fades the wizard out; it is
// destroyed when the fade completes.
void ActWizEnd(uint32_t frame);
