// Archive file ids of the character-creation pages' art.
// tools/charcreatepagegen.py writes the local data's pictures for them.
#pragma once

#include <cstdint>

enum : uint32_t {
  CR_ART_DOWNLOAD_ICONS = 318400,      // 128 x 64: eight 32 x 32 equipment icons
  CR_ART_CHAPTER_FIRST = 318401,       // + chapter - 1: the chapter cards (3)
  CR_ART_PROFESSION_FIRST = 318404,    // + profession - 1: the profession cards (10)
  CR_ART_SEX_FALLBACK_FIRST = 318414,  // + sex: the still pictures of the sex cards (2)
  CR_ART_DOLL_FRAME = 318416,          // 64 x 64: the appearance dolls' frame
  CR_ART_LABEL_BACKDROP = 318417,      // 256 x 64: behind the page labels
  CR_ART_SLIDER_THUMB = 318418,        // the height slider's thumb band
  CR_ART_SLIDER_MARKER = 318419,       // the height slider's marker strip
};
