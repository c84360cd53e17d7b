// The account edit wizard: the shell opens it from the character-select
// screen as its child 2. It explains the account's type and sends the
// player to the account page of the web site for changes:
//   FrameCreate(shell, 0, 2, ActWizEditProc, nullptr, nullptr);
// Its cancel button ends it: it fades out and notifies its parent 6.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActWizEditProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  ACT_EDIT_CHILD_BOTTOM_BAR = 3,
  ACT_EDIT_CHILD_CANCEL = 6,
  ACT_EDIT_CHILD_NEXT = 10,
  ACT_EDIT_CHILD_TITLE = 13,
  ACT_EDIT_CHILD_EXPLAIN = 17,
  ACT_EDIT_CHILD_ACCOUNT_NAME = 18,
  ACT_EDIT_CHILD_PASSWORD = 20,
  ACT_EDIT_CHILD_ADDRESS = 21,
  ACT_EDIT_CHILD_ZELMOR_EXPLAIN = 23,
};

// The type pages.
enum : uint32_t {
  ACT_EDIT_PAGE_DEFAULT = 15,
  ACT_EDIT_PAGE_DEFAULT_B = 17,
  ACT_EDIT_PAGE_COIN_C = 18,
  ACT_EDIT_PAGE_COIN_A = 19,
  ACT_EDIT_PAGE_COIN_B = 20,
  ACT_EDIT_PAGE_ZELMOR = 21,
};

// The page an account of the type opens on.
uint32_t ActWizEditFirstPage(uint32_t accountType);
