// Links out of the game: a text link to one of the fixed web destinations,
// a link to a page of the game's reference site (about a quest, a guild, a
// map, a skill or a profession, or any page by id) that shows its address
// in a tooltip, and a compact button in the framed tooltip look. Addresses
// are opened through the root frame, which checks and confirms them.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// ---- Fixed destinations --------------------------------------------------------

enum : uint32_t {
  UI_URL_LINKS = 26,           // create argument: (void *)(uintptr_t) index below this
  UI_URL_MSG_SET_INDEX = 81,   // param: the index
};
int32_t UiCtlUrlProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The URL id and link text of a destination index; asserts on 26 or more.
void UiCtlUrlGetInfo(uint32_t index, uint32_t *urlId, uint32_t *textId);

// ---- Reference-site links -----------------------------------------------------

enum : uint32_t {
  UI_LINK_URL_ID = 0,
  UI_LINK_QUEST = 1,
  UI_LINK_GUILD = 2,
  UI_LINK_MAP = 3,
  UI_LINK_SKILL = 4,
  UI_LINK_PROFESSION = 5,
  UI_LINK_TYPES = 6,  // none
  UI_LINK_CHALLENGES = 1440,
};

// Control messages; every set (70 to 75) renews the tooltip.
enum : uint32_t {
  UI_LINK_MSG_SET_URL_ID = 70,       // param: the URL id, 1 to 51
  UI_LINK_MSG_SET_QUEST = 71,        // param: challenge id
  UI_LINK_MSG_SET_GUILD = 72,        // param: const char16_t * name, copied
  UI_LINK_MSG_SET_MAP = 73,          // param: const UiCtlWebLinkMap *
  UI_LINK_MSG_SET_SKILL = 74,        // param: skill id
  UI_LINK_MSG_SET_PROFESSION = 75,   // param: profession id
  UI_LINK_MSG_GET_TEXT = 76,         // param: TArray<char16_t> *, the decoded text
  UI_LINK_MSG_GET_AVAILABLE = 77,    // param: uint32_t *
  UI_LINK_MSG_SET_TEXT = 78,         // param: coded text
  UI_LINK_NOTIFY_DECODED = 7,        // to the parent, a: the text button's word
  UI_LINK_STYLE_TALL = 0x1000,       // 8 units taller
  UI_LINK_CHILD_BUTTON = 0,
};
struct UiCtlWebLinkMap {
  uint32_t missionId;
  uint32_t missionMap;  // 0 outpost, 1 the mission or explorable map
};

int32_t UiCtlWebLinkProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The link's address into out (chars with the terminator); the guild's page
// name is cut to 255 characters.
void UiCtlWebLinkGetUrl(uint32_t frame, char *out, uint32_t chars);
// What the tooltip shows of an address: without its scheme, and only the
// host for a reference-site address.
void UiCtlWebLinkTipText(const char *url, char16_t *out, uint32_t chars);

// ---- Framed button --------------------------------------------------------------

// Create argument: the coded button text. Control messages go to the button.
int32_t UiCtlFramedBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);
