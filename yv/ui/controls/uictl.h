// The game's skins over the toolkit's windows and controls. Each skin is a
// class procedure that names a toolkit control as its base (message 4),
// adds the game's art from the archive, and answers the size, inset and hit
// questions the toolkit asks its topmost class; everything else it passes
// on with FrameDefProc.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// Skinned dialog

// Class flags of the dialog's entry (FrameAddClass, FrameSetClassFlags, or
// the flags a window class gives its base).
enum : uint32_t {
  UI_DLG_CLOSE = 0x01,         // close button; Escape closes
  UI_DLG_NO_ESCAPE = 0x02,     // Escape is not bound
  UI_DLG_NO_MOVE_NOTICE = 0x04,
  UI_DLG_SIZE_WIDTH = 0x08,    // grip in the bottom right corner
  UI_DLG_SIZE_HEIGHT = 0x10,
  UI_DLG_NO_BORDER = 0x20,     // no outer border insets
  UI_DLG_TITLE = 0x40,         // caption band; implied by either size flag
  UI_DLG_TINT_FRAME = 0x80,    // without a title bar, a faded frame
};

enum : uint32_t {
  // To a dialog or a tooltip frame; param: const uint32_t * ARGB tint.
  UI_CTL_MSG_SET_TINT = 0x7fffffff,
  // Broadcast after a dialog was moved or resized: {frame id}.
  UI_MSG_WINDOW_MOVED = 0x10000083,
};

// The preference flag that keeps Escape from closing dialogs.
constexpr uint32_t UI_PREF_FLAG_NO_ESCAPE_CLOSE = 69;

int32_t UiCtlDlgProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Binds Escape to the frame when both flags are set and the preference
// does not forbid it; otherwise removes that binding.
void UiCtlDlgUpdateEscapeKey(uint32_t frame, bool closeFlag, bool escapeAllowed);

// ---------------------------------------------------------------------------
// Basic controls

// Class flags of the button skin's entry.
enum : uint32_t {
  UI_BTN_COMPACT = 0x01,
  UI_BTN_MIN_100 = 0x02,
  UI_BTN_MIN_120 = 0x04,
};
// Frame style that gives a button its background and insets.
constexpr uint32_t UI_BTN_STYLE_SKINNED = 0x20000;

int32_t UiCtlBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlTitleProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlViewProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlScrollProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlSliderProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Panels, tooltip frames and drop lists

// Class flags of the tooltip frame's entry.
constexpr uint32_t UI_TIP_CLOSE = 0x01;
// Class flags of the panel's entry: the first of WIDE, DARK, LIGHT, PLAIN
// that is set picks the art; OVERLAY draws over the children instead.
enum : uint32_t {
  UI_PANEL_OVERLAY = 0x01,
  UI_PANEL_DARK = 0x02,
  UI_PANEL_LIGHT = 0x04,
  UI_PANEL_WIDE = 0x08,
  UI_PANEL_PLAIN = 0x10,
  UI_PANEL_FADED = 0x20,
};

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropListPopupProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Drop menus

// The menu frame's create argument (required): its button.
struct UiCtlDropMenuCreate {
  FrameProc buttonProc;  // null: UiCtlDropMenuButtonProc
  void *buttonParam;
};
// What an entry frame is created with.
struct UiCtlDropMenuEntryCreate {
  FrameProc entryProc;         // null: UiCtlDropMenuEntryProc
  FrameProc iconProc;          // null: no icon
  void *iconParam;
  const char16_t *codedText;   // null: no text
};
// An entry: userData is reported back when it is chosen.
struct UiCtlDropMenuEntry {
  uint32_t userData;
  UiCtlDropMenuEntryCreate create;
};

// To the menu. Entries and items may be added only while the list is open.
enum : uint32_t {
  UI_DROPMENU_MSG_ADD_ENTRY = 70,           // param: const UiCtlDropMenuEntry *
  UI_DROPMENU_MSG_ADD_DISABLED_ENTRY = 71,  // param: const UiCtlDropMenuEntry *
  UI_DROPMENU_MSG_ADD_ITEM = 72,            // param: FrameProc or null (a divider); extra: uint32_t * frame
  UI_DROPMENU_MSG_GET_BUTTON = 73,          // extra: uint32_t *
  UI_DROPMENU_MSG_REFILL = 74,              // while open: clear and ask the owner again
  UI_DROPMENU_MSG_SET_VALUE = 75,           // param: the button's value
};
// To the owner: fill the list now (messages 70 to 72); an entry was chosen
// (a: its user data).
enum : uint32_t {
  UI_DROPMENU_NOTIFY_FILL = 6,
  UI_DROPMENU_NOTIFY_CHOSEN = 7,
};
// To the default button; each redraws only on a change.
enum : uint32_t {
  UI_DROPMENU_BUTTON_MSG_SET_HIGHLIGHT = 70,  // param: boolean
  UI_DROPMENU_BUTTON_MSG_SET_VALUE = 71,      // param: the value
  UI_DROPMENU_BUTTON_MSG_SET_OPEN = 72,       // param: boolean
};
// From a button to the menu; from an entry to its list.
enum : uint32_t {
  UI_DROPMENU_BUTTON_NOTIFY_CLOSED = 6,
  UI_DROPMENU_BUTTON_NOTIFY_OPENED = 7,
  UI_DROPMENU_ENTRY_NOTIFY_ACTIVATED = 6,
};
// Content request kinds the default button asks its classes for; a skin
// added to the button answers them with art.
enum : uint32_t {
  UI_DROPMENU_ART_FIELD_OPEN = 1,  // layer 0
  UI_DROPMENU_ART_FIELD = 2,       // layer 0
  UI_DROPMENU_ART_HOVER = 3,       // layer 2, while closed
  UI_DROPMENU_ART_VALUE_OPEN = 4,  // layer 1, request value: the button's value
  UI_DROPMENU_ART_VALUE = 5,
};

int32_t UiCtlDropMenuProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropMenuButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlDropMenuEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Lists, pages and small controls

int32_t UiCtlListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageBodyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlPageTabProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlTextItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlListBackProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlBulletProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A toggle button: while checked, ten seconds without key or mouse input
// hide the UI and the cursor until the next input. One exists at most; a
// new one destroys the old.
int32_t UiCtlHideUiProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Edits and input-method windows

// Added as a further class to an edit frame: background, caret, selection,
// input-method indicator, Caps Lock warning and input-method windows.
int32_t UiCtlEditBoxProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlImeCandProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlImeReadingProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The game's edit control: the toolkit edit with the edit box skin.
int32_t UiCtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra);

// An edit with a markup-text label in front of it. Messages 70 to 81 go
// to the edit; 82 answers the label's size (extra: 2 floats); 83 sets the
// label's text colour (param: the colour word).
struct UiCtlLabelEditCreate {
  uint32_t editStyle;
  const char16_t *codedLabel;
};
enum : uint32_t {
  UI_LABEL_EDIT_MSG_GET_LABEL_SIZE = 82,
  UI_LABEL_EDIT_MSG_SET_LABEL_COLOR = 83,
};
int32_t UiCtlLabelEditProc(const FrameMsgHdr *hdr, void *param, void *extra);
FramePoint UiCtlLabelEditGetLabelSize(uint32_t frame);

// The input method's state as the indicator reads it: its language
// (2 traditional, 3 simplified Chinese; 0 and 5 none) and its mode word
// (low 16 bits on/off, high 16 bits the Chinese sub-mode). Until the OS
// layer reports it the state is "no input method".
typedef void (*UiCtlImeStateProc)(uint32_t *language, uint32_t *mode);
// Returns the previous one.
UiCtlImeStateProc UiCtlSetImeStateProc(UiCtlImeStateProc proc);
// The real entry, which null restores (start-up installs it).
UiCtlImeStateProc UiCtlDefaultImeStateProc();
// The indicator image for a state; -1 draws nothing.
int32_t UiCtlImeIndicatorImage(bool focus, uint32_t language, uint32_t mode);
int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A class added to a panel: the panel stands at 0.7 opacity and fades to
// full while the mouse is over it or its children; its children are laid
// out and measured by its layout, which the caller builds.
namespace Ui {
class CLayout;
}
int32_t UiCtlFadePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
Ui::CLayout *UiCtlFadePanelGetLayout(uint32_t frame);
