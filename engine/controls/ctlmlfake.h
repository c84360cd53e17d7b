// A fixed-pitch stand-in for the text layout behind CtlTextMl::Markup's
// snippet callback, for tests, the fuzz target and the benchmark: every
// character is `charWidth` wide and `height` high, lines break at the
// rectangle's right edge and at line feeds, and pieces are recorded with
// the state they were laid out in.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctlml.h"

struct CtlMlFakePiece {
  std::u16string text;
  FrameRect rect;
  CtlTextMl::TextState state;
};

struct CtlMlFakeImage {
  HGrMaterial material;
  FrameRect rect;
  uint32_t anchorId;
};

struct CtlMlFake {
  float charWidth = 6;
  float height = 10;
  bool record = true;
  std::vector<CtlMlFakePiece> pieces;
  std::vector<CtlMlFakeImage> images;

  static void Snippet(const CtlTextMl::TextState *state, const FrameRect &lineRect, FramePoint *pen,
                      FrameRect *bounds, uint32_t *charCount, const char16_t *text, void *user) {
    auto *self = (CtlMlFake *)user;
    float w = self->charWidth, h = self->height, pitch = h + 2;
    float top = lineRect.y1 + pen->y;
    float x = lineRect.x0 + pen->x;
    uint32_t taken = 0;
    bool any = false;
    // As the text layout: as many lines as round to fit, at least one.
    float room = std::max(0.0f, top - lineRect.y0);
    uint32_t maxLines = std::max((uint32_t)std::lround((room + 2) / pitch), 1u), lines = 1;
    FrameRect used = {0, 0, 0, 0};
    CtlMlFakePiece piece{u"", {x, top - h, x, top}, *state};
    auto flush = [&]() {
      if (!piece.text.empty() && self->record)
        self->pieces.push_back(piece);
      piece.text.clear();
    };
    while (taken < *charCount) {
      char16_t ch = text[taken];
      if (ch == u'\n') {
        // A line feed ends the line; a following line starts only when
        // text follows (the caller moves down after a trailing one).
        ++taken;
        flush();
        if (taken == *charCount || ++lines > maxLines)
          break;
        top -= pitch;
        x = lineRect.x0;
        piece.rect = {x, top - h, x, top};
        continue;
      }
      if (x + w > lineRect.x1) {
        if (x == lineRect.x0 || ++lines > maxLines)
          break;
        flush();
        top -= pitch;
        x = lineRect.x0;
        piece.rect = {x, top - h, x, top};
        continue;
      }
      FrameRect glyph = {x, top - h, x + w, top};
      if (!any) {
        used = glyph;
        any = true;
      } else {
        used.x0 = std::min(used.x0, glyph.x0);
        used.y0 = std::min(used.y0, glyph.y0);
        used.x1 = std::max(used.x1, glyph.x1);
        used.y1 = std::max(used.y1, glyph.y1);
      }
      piece.text += ch;
      piece.rect.x1 = x + w;
      x += w;
      ++taken;
    }
    flush();
    *charCount = taken;
    *bounds = used;
    pen->x = x - lineRect.x0;
    pen->y = top - lineRect.y1;
  }

  static void Image(const CtlTextMl::TextState *state, HGrMaterial material, const FramePoint &pos,
                    const FramePoint &size, const FramePoint &, const FramePoint &,
                    const FramePoint &, void *user) {
    auto *self = (CtlMlFake *)user;
    if (self->record)
      self->images.push_back(
          {material, {pos.x, pos.y, pos.x + size.x, pos.y + size.y}, state->anchorId});
  }
};
