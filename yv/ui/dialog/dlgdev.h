// The developers' tool dialogs the game view opens: the sound dialog tunes
// the sound engine's 3D distance model live and lists per-category
// attenuation sliders; the text-style dialog shows every text style with a
// sample and its description, and a sample of every colour tag. Their
// labels are literal, untranslated texts.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"

enum : uint32_t {
  DLG_DEV_SOUND_CATEGORIES = 23,
  DLG_DEV_TEXT_STYLES = 15,
  DLG_DEV_TEXT_TAGS = 15,
};

// Child codes of the sound dialog: label, slider, value of each setting.
enum : int32_t {
  DLG_DEV_SOUND_FALLOFF = 0,
  DLG_DEV_SOUND_MINDIST = 3,
  DLG_DEV_SOUND_MAXDIST = 6,
  DLG_DEV_SOUND_DEFDIST = 9,
  DLG_DEV_SOUND_DEF_MIN_TEXT = 12,
  DLG_DEV_SOUND_DEF_MAX_TEXT = 13,
  DLG_DEV_SOUND_CATEGORY_FIRST = 14,  // 3 codes per category
};

// Kept between openings of the dialog.
struct DlgDevSoundSettings {
  uint32_t fallOff;  // hundredths
  uint32_t minDist;  // per cent of the default distance
  uint32_t maxDist;
  uint32_t defDist;  // feet
};
const DlgDevSoundSettings &DlgDevSoundGetSettings();
// The category's attenuation as its slider last set it.
int32_t DlgDevSoundGetCategory(uint32_t category);
const char16_t *DlgDevSoundCategoryName(uint32_t category);

// At most one exists: a second asserts.
int32_t DlgDevSoundProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t DlgDevTextProc(const FrameMsgHdr *hdr, void *param, void *extra);

// What the text-style dialog shows of a style: name, font, effects, colour
// and line height, one "    * " line each.
struct ConstTxtStyle;
std::u16string DlgDevTextDescribe(uint32_t style, const ConstTxtStyle &record, float height);
