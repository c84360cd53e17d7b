// Sound categories: every sound belongs to one, which gives it a volume, a
// reverb send, a default sound type and 3-D mode, and a limit on how many of
// its members sound at once. The limit moves between a minimum and a
// maximum with the share of free voices. Categories come from the
// categories file, read once at start-up; sounds name theirs by the 32-bit
// code packed from its name (SndNameToCode). Main thread only.
#pragma once

#include <cstdint>

class ISndCategory {
public:
  virtual ~ISndCategory() = default;
  virtual int32_t GetVolume() = 0;   // mB added to members' volume
  virtual int32_t GetEffects() = 0;  // mB reverb send with environmental reverb on
  virtual int32_t GetLimit() = 0;
  virtual int32_t GetNumPlaying() = 0;
  virtual void AddPlaying() = 0;
  virtual void RemovePlaying() = 0;
  virtual int32_t GetSoundType() = 0;  // for members that carry type 0
  virtual int32_t Get3dMode() = 0;     // 0 to 2
  virtual int32_t GetSolo() = 0;
  virtual int32_t GetMute() = 0;
  virtual const char *GetName() = 0;  // at most 7 characters
};

// Longest category name.
constexpr uint32_t SND_CATEGORY_NAME_MAX_CHARS = 7;

// The code of a name: its first seven characters as digits of mixed radix,
// lower-case letters base 23, anything else base 1 and digit 0. Names of
// sound variables and categories are packed alike.
uint32_t SndNameToCode(const char16_t *name);

// Reads the categories file (null or empty: none). Call once, before
// SndInit.
void SndLoadCategories(const char16_t *fileName);
// The category with that code, else the default category (created when
// missing). Never null.
ISndCategory *SndGetCategory(uint32_t code);
uint32_t SndGetDefaultCategoryCode();
uint32_t SndGetMusicCategoryCode();
// Every frame: moves every limit towards the share of free voices
// (headroom, 0.0 to 1.0).
void SndUpdateCategoryLimits(float headroom);
void SndDestroyCategories();
