// The vote window: the player votes about a member of the party for one of
// six reasons and sends it to the server. The reason chosen last is kept in
// value preference 29. The game view opens it as its floating dialog
// "Vote". UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_VOTE_PREF_REASON = 29,
  GM_VOTE_ART = 144535,  // 256 x 64: three 64 x 64 pictures
  // Children; the reason buttons are 0 to 5.
  GM_VOTE_CHILD_CANCEL = 6,
  GM_VOTE_CHILD_VOTE = 7,
  GM_VOTE_CHILD_IMAGE = 8,
  GM_VOTE_CHILD_DESCRIPTION = 9,
  GM_VOTE_CHILD_TITLE = 10,
};

// Create argument: const GmVoteCreate *.
struct GmVoteCreate {
  uint32_t leechAllowed;  // 0: the leech reason cannot be chosen
  const char16_t *name;   // the player voted about; required
};
int32_t GmVoteProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The reason a button stands for and the button of a reason.
uint32_t GmVoteReasonOfButton(int32_t button);
int32_t GmVoteButtonOfReason(uint32_t reason);

// ---- Seam -------------------------------------------------------------------------
// Sending the vote: the character client by default. Tests install fakes;
// null members keep the defaults.
struct GmVoteServices {
  void (*vote)(const char16_t *name, uint32_t reason);
};
// Returns the table installed before (the defaults when none was).
const GmVoteServices *GmVoteSetServices(const GmVoteServices *services);
// The real entries, which null restores (start-up installs them).
const GmVoteServices *GmVoteDefaultServices();
