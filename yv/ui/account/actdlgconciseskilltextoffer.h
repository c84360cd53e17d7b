// The one-time question after a login whether skill descriptions should use
// the concise form: one skill's description in both forms and a button for
// each. The answer is stored in the account's preferences and the offer is
// switched off. The game UI shell creates it as its child 7 while the
// offer is pending. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  CONCISE_OFFER_NOTIFY_CONCISE = 6,
  CONCISE_OFFER_NOTIFY_FULL = 7,
  CONCISE_OFFER_SKILL = 345,               // the example skill
  CONCISE_OFFER_PREF_FLAG_CONCISE = 50,    // use concise descriptions
  CONCISE_OFFER_PREF_FLAG_PENDING = 37,    // the offer is still to be made
};

enum : int32_t {
  CONCISE_OFFER_CHILD_CONCISE = 0,
  CONCISE_OFFER_CHILD_FULL = 1,
  CONCISE_OFFER_CHILD_EXPLAIN = 2,
  CONCISE_OFFER_CHILD_CONCISE_EXAMPLE = 3,
  CONCISE_OFFER_CHILD_FULL_EXAMPLE = 4,
};

// The game view's skill description (a scratch coded string), concise or
// full. The client's start-up installs the game view's; by default none.
typedef const char16_t *(*ActSkillTextProc)(uint32_t skill, bool concise);
ActSkillTextProc ActOfferSetSkillTextProc(ActSkillTextProc proc);
