// The book art table and what the tests read of the art and the marker.
#pragma once

#include <cstdint>

#include "yv/ui/game/book/book.h"

struct BookArtFile {
  uint32_t width, height;
  uint32_t types;  // bit n: book type n uses the file
  uint32_t fileId;
};
extern const BookArtFile BOOK_ART[ART_FILES];

enum : uint32_t {
  BOOK_MARKER_MSG_GET = 83,  // extra: uint32_t[2] {state, row}
};

bool BookArtIsLoaded(uint32_t file);
// The corner quad's rectangle: x runs backwards on a mirrored corner.
FrameRect BookArtCornerRect(bool mirrored, const FrameRect &rect);
void BookMarkerGet(uint32_t frame, uint32_t *state, uint32_t *row);
