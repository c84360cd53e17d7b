// Character animations: which model sequence plays an animation for a
// weapon class (with fallbacks when a model lacks the exact sequence), and
// which animation a character plays from its movement, stance and status.
// Also the small model utilities the character view uses for sequences.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"

struct AvAnimData;

//============================================================================
// Constants
//============================================================================

enum : uint32_t {
  CHAR_ANIMATIONS = 63,
  CHAR_ANIMATION_NONE = 63,
  CHAR_WEAPON_CLASSES = 12,
  SEQ_FALLBACKS = 2,
  SEQ_NONE = 0xFFFFFFFFu,  // no sequence id (a fallback column left empty)
};
constexpr int32_t SEQ_INDEX_UNDEFINED = -1;

// m_animFlags bits the animation table sets and clears.
enum : uint32_t {
  CHAR_ANIM_CASTING = 0x1,
  CHAR_ANIM_MUSIC = 0x2,
  CHAR_ANIM_LOOPING = 0x4,
  CHAR_ANIM_MOVEMENT = 0x8,
  CHAR_ANIM_KNOCKED_DOWN = 0x10,
  CHAR_ANIM_ATTACK_CHAIN = 0x20,
  CHAR_ANIM_PAUSED = 0x400,
};

struct CharAnimationInfo {
  uint32_t base;         // SEQ_NONE for a placeholder: the caller gives the sequence
  uint32_t alternate;    // SEQ_NONE for none
  uint32_t priority;     // compared unsigned; may replace a word at most as large
  bool ownClassOnly;     // the first attempt tries only the own weapon class
  uint32_t sets;         // m_animFlags bits held while it plays
  bool setsChain;        // sets CHAR_ANIM_ATTACK_CHAIN on entry
  bool keepsChain;       // CHAR_ANIM_ATTACK_CHAIN survives entry
  uint32_t playFlags;    // model play flags
};

struct CharWeaponClass {
  char letter;
  uint32_t digit;
  uint8_t preference[8];
};

// Sequence ids of the pose variants 1..5 of animation 16 (index 0 unused).
extern const uint32_t POSE_SEQUENCE[6];

//============================================================================
// Tables and ids
//============================================================================

const CharAnimationInfo &CharAnimationGet(uint32_t animation);  // asserts the bound
const CharWeaponClass &CharWeaponClassGet(uint32_t weaponClass);

// The digit a sequence letter contributes: 23 symbols over 26 letters.
uint32_t SequenceLetterDigit(char letter);
// (23 * base + digit + 0xE0000000) mod 2^32: the name code of the letter
// put in front of the base's name.
uint32_t SequenceIdMake(uint32_t base, char letter);
// Attempt 0 is the base itself; 1 and 2 the table's fallbacks (SEQ_NONE
// when the base has no row or the column is empty).
uint32_t SequenceFallback(uint32_t base, uint32_t attempt);
// The pairs {sequence id, model-level fallback} handed to the model layer.
void SequenceBuildModelFallbacks(TArray<ModelSequenceFallback> *pairs);
// Installs them in the model layer; later calls do nothing.
void SequenceRegisterModelFallbacks();

//============================================================================
// Finding sequences
//============================================================================

// Fills the data's answer slot of (animation, weapon class). False with
// id SEQ_NONE and index 0 when the model has no sequence for it.
bool FindAnimationSequence(AvAnimData *data, uint32_t weaponClass, uint32_t animation,
                           uint32_t *sequenceId, int32_t *sequenceIndex);
// variant 0 picks at random among the sequences of the id.
int32_t PickVariant(HModel model, uint32_t sequenceId, uint32_t variant);
// Time of the first event with the key; +infinity when there is none.
float SequenceEventTime(HModel model, int32_t sequenceIndex, uint32_t key);
// Seconds; 1.0 for SEQ_INDEX_UNDEFINED.
float SequenceLength(HModel model, int32_t sequenceIndex);

//============================================================================
// Animation rules
//============================================================================

// m_animFlags after changing from animation `from` to `to`.
uint32_t AnimFlagsChange(uint32_t animFlags, uint32_t from, uint32_t to);
// Direction sector 0..7 of a unit velocity against the unit facing.
uint32_t MovementSector(const float unitVelocity[2], const float facing[2]);

struct CharMoveState {
  float velocity[2];
  float facing[2];      // unit facing
  uint32_t turnFlags;   // base view flags 0x2000 / 0x4000
  uint32_t status;
  bool player;          // a player character
  bool combatStance;
};
// CHAR_ANIMATION_NONE when the character neither moves nor turns.
uint32_t MovementAnimation(const CharMoveState &state);

struct CharIdleState {
  bool dead;
  uint32_t status;
  bool combatStance;
  bool fidgetClass;  // class flag 0x8000
};
// random: the generator's next word (the rule reads its low bits twice).
uint32_t IdleAnimation(const CharIdleState &state, uint32_t random1, uint32_t random2);

// Angles above pi lose 2 pi, below -pi gain 2 pi.
float WrapAngle(float angle);

// A line of at most 256 characters at a severity; the character form puts
// the character's name in front.
void AvSeqLog(int32_t severity, const char16_t *format, ...);
void AvSeqCharLog(const char16_t *name, int32_t severity, const char16_t *format, ...);
