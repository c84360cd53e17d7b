// The markup language of UI strings and its layout engine. Decoded texts
// may carry tags for links (<a>), colours (<c>), text styles (<font>), bold,
// underline and strike-through (<b>, <u>, <s>), line ends (<br>, <brx>, <p>),
// lists and indents (<li>, <indent>), literal runs (<quote>) and inline
// images (<img>) that text may flow around. CtlTextMl::Markup walks a text
// once and hands each plain snippet and each image to callbacks; the markup
// text control (CtlTextMlProc) draws, creates children and measures with
// it. Faults in a text are logged (severity 2) and skipped, never fatal.
// UI thread only: the engine keeps its current state in process-wide
// storage and is not re-entered from its callbacks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"

namespace CtlTextMl {

constexpr uint32_t TEXT_CHARS = 128;  // text values, anchor texts, terminator included
constexpr uint32_t COLOR_NAME_CHARS = 80;
constexpr uint32_t TAG_PARAMS = 12;

// Bit i of ParamRecord::specified: parameter i was given.
enum : uint32_t {
  PARAM_HALIGN = 0,
  PARAM_ART_SIZE,
  PARAM_CONSUME_V,
  PARAM_FILE_ID,
  PARAM_COLOR,
  PARAM_SIZE,
  PARAM_HOVER_COLOR,
  PARAM_TEXT_FLOW,
  PARAM_VIEW_POS,
  PARAM_VIEW_SIZE,
  PARAM_VALUE,
  PARAM_TEXT,
};

enum : uint32_t { HALIGN_CENTER = 1, HALIGN_LEFT = 2, HALIGN_RIGHT = 3 };

// One parsed tag's parameters; a field whose bit is clear is undefined.
struct ParamRecord {
  uint32_t specified;
  float artSize[2];
  uint32_t halign;
  uint32_t consumeV;
  uint32_t fileId;
  uint32_t textFlow;
  uint32_t color;
  float size[2];
  uint32_t hoverColor;
  float viewPos[2];
  float viewSize[2];
  uint32_t value;
  char16_t text[TEXT_CHARS];
};

// The state text is laid out in: a control's default, and the engine's
// current one with the open tags applied.
struct TextState {
  uint32_t anchorId;  // (uint32_t)-1: none
  uint32_t linkColor;
  uint32_t linkTextFlags;
  uint32_t linkHoverColor;
  uint32_t textColor;  // 0: the text style's own
  uint32_t textFlags;  // extra flags of the text layout
  int32_t textStyle;   // -1: the frame's own
  uint32_t indentLevel;
  uint32_t inAnchor;
  char16_t anchorText[TEXT_CHARS];
};

// Called for each image and list bullet; pos is the lower-left corner.
typedef void (*ImageProc)(const TextState *state, HGrMaterial material, const FramePoint &pos,
                          const FramePoint &size, const FramePoint &artSize,
                          const FramePoint &viewPos, const FramePoint &viewSize, void *user);
// Lays out up to *charCount characters of text in lineRect, continuing at
// *pen (x from the left edge, y below the rect's top, 0 or negative).
// Writes back the characters taken, the pen after them and the rectangle
// used.
typedef void (*SnippetProc)(const TextState *state, const FrameRect &lineRect, FramePoint *pen,
                            FrameRect *bounds, uint32_t *charCount, const char16_t *text,
                            void *user);

// Lays text out inside area; outBounds (may be null) receives the union of
// everything placed (an empty rectangle {0, 0, 0, 0} when nothing was).
// images[i] is the material of <img=i>. Without an image callback images
// and bullets are skipped.
void Markup(const TextState &defaultState, float fontHeight, const FrameRect &area,
            FrameRect *outBounds, const char16_t *text, const HGrMaterial *images,
            uint32_t imageCount, ImageProc imageCallback, SnippetProc snippetCallback, void *user);

// The parser's steps; each returns the advanced cursor, or null on error.
const char16_t *ConvertParamSeries(const char16_t *cursor, ParamRecord *record);
const char16_t *ConvertParamUnsigned(const char16_t *cursor, uint32_t *out, bool warnOnSeparator);
const char16_t *ConvertParamCoordinateFloat(const char16_t *cursor, uint32_t dims, float *out);

// Loads an archive entry as a one-layer image material, or null when the
// id is 0 or not in the archive.
HGrMaterial LoadFileIdMaterial(uint32_t fileId);

}  // namespace CtlTextMl

// The list bullet, set once by the UI's start-up; the previous material is
// released. artSize, viewPos, size and offset are in UI units.
void CtlTextMlSetBullet(const char16_t *fileName, const FramePoint &artSize,
                        const FramePoint &viewPos, const FramePoint &size,
                        const FramePoint &offset);
// Releases the bullet (shutdown and tests).
void CtlTextMlClearBullet();

// ---------------------------------------------------------------------------
// The markup text control

enum : uint32_t {
  CTLML_STYLE_SINGLE_LINE = 0x2000,   // text laid out with align flag 16
  CTLML_STYLE_REPORT_LINKS = 0x4000,  // links are reported to the parent, not shown
  CTLML_STYLE_LINK_PRESS = 0x8000,    // link buttons click on press
};

enum : uint32_t {
  CTLML_MSG_REFRESH_TEXT = 70,      // re-decode, when the re-decode flag is set
  CTLML_MSG_GET_LINK_TEXT = 71,     // param: const CtlTextMlAnchorQuery *; extra: char16_t *
  CTLML_MSG_GET_LINK_PARAM = 72,    // param: const CtlTextMlAnchorQuery *; extra: char16_t *
  CTLML_MSG_GET_TEXT = 73,          // extra: TArray<char16_t> *
  CTLML_MSG_GET_CODED_TEXT = 74,    // extra: TArray<char16_t> *
  CTLML_MSG_SET_LINK_COLOR = 75,    // param: const uint32_t *
  CTLML_MSG_SET_LINK_FLAGS = 76,    // param: the value
  CTLML_MSG_SET_ALT_COLOR = 77,     // param: const uint32_t *; the links' hover colour
  CTLML_MSG_SET_COLOR = 78,         // param: const uint32_t *
  CTLML_MSG_SET_REDECODE = 79,      // param: the value
  CTLML_MSG_SET_FORMAT = 80,        // param: the text flags
  CTLML_MSG_SET_CODED_TEXT = 82,    // param: coded string
  CTLML_MSG_SET_CODED_TEXT_IMAGES = 83,  // param: const CtlTextMlImagesMsg *
};

// Notifications.
enum : uint32_t {
  CTLML_NOTIFY_LINKS = 6,      // a: const CtlTextMlLinkList *; style CTLML_STYLE_REPORT_LINKS
  CTLML_NOTIFY_LINK = 7,       // a: the anchor id; b: the child's b
  CTLML_NOTIFY_EDIT_TEXT = 8,  // b: TArray<char16_t> *, a copy the parent may change
  CTLML_NOTIFY_DECODED = 9,    // a: the decode's key
};

struct CtlTextMlAnchorQuery {
  uint32_t anchorId;
  uint32_t maxChars;  // of the out buffer, terminator included
};

struct CtlTextMlLink {
  uint32_t anchorId;
  char16_t *text;  // owned by the control
};

struct CtlTextMlLinkList {
  const CtlTextMlLink *links;  // null when there are none
  uint32_t count;
};

struct CtlTextMlImagesMsg {
  const char16_t *codedText;
  uint32_t imageCount;
  const char16_t *const *imageFilenames;
};

namespace CtlTextMl {
// A link button's user data refers to one of these.
struct AnchorParam {
  uint32_t anchorId;
  char16_t anchorText[TEXT_CHARS];
};
// Loads a texture file as a one-layer image material.
HGrMaterial LoadImageMaterial(const char16_t *fileName);
}  // namespace CtlTextMl

// Create param: a coded string, or null.
int32_t CtlTextMlProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlTextMlRefreshText(uint32_t frameId);
void CtlTextMlGetText(uint32_t frameId, TArray<char16_t> *decodedText);
void CtlTextMlSetAltColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetColor(uint32_t frameId, uint32_t color);
void CtlTextMlSetRedecode(uint32_t frameId, bool redecode);
void CtlTextMlSetFormat(uint32_t frameId, uint32_t textFlags);
void CtlTextMlSetCodedText(uint32_t frameId, const char16_t *codedText);
