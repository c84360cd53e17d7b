/*
 * Draws a performance overlay of line graphs with value labels, a legend and toggle boxes, the
 * text being rasterised through FreeType. The overlay is created when first shown and then fed
 * samples by graph id; a graph's first sample fetches its description from the core. Drawing lays
 * the shown graph out for the target's size, and that also sizes its point rings, so samples for a
 * graph that has not yet been drawn are dropped. One graph is shown at a time, and the toggle keys
 * act on that one.
 */
#include "engine/gr/dx9/dxperfhud.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/utf.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grint.h"

namespace {

// If the font cannot be opened the graphs are still drawn, only without text, and the next layout
// tries again.
constexpr const char *FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Both the texture width and the length at which a line is cut; AddQuad maps the full width, so
// quad and texture must agree.
constexpr uint32_t TEXT_WIDTH = 128;
constexpr uint32_t LINE_HEIGHT = 16;
constexpr uint32_t VALUE_LABELS = 10;
constexpr uint32_t LEGEND_WIDTH = 192;  // right of the plot: labels and legend
constexpr uint32_t GRID_COLOR = 0xFF7F7F7F;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t CLEAR_TOGGLE_COLOR = 0xFFC0C0C0;
// Only an initial reservation; IDxPerfSample grows the vector to whatever id it needs.
constexpr uint32_t GRAPH_GROWTH = 64;
constexpr uint32_t FVF_LINE = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t FVF_TEXT = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LineVertex {
  float x, y, z, rhw;
  uint32_t color;
};
struct TextVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
// The vertices are handed to Direct3D with sizeof as the stride, so padding or a changed field
// order would no longer match the FVF codes. Positions are already in pixels (XYZRHW).
static_assert(sizeof(LineVertex) == 20 && sizeof(TextVertex) == 28);

// Several lines of text in one texture, 16 rows each, with the quads that show them. Height is the
// texture's, rounded up to a power of two, and not the sum of the lines.
struct TextTexture {
  IDirect3DTexture9 *texture = nullptr;
  uint32_t lines = 0;
  uint32_t height = 0;
  std::vector<TextVertex> quads;
};

// Line numbers in the captions texture; they must match the order in which CreateGraph fills
// texts[0].
enum : uint32_t { CAPTION_TITLE = 0, CAPTION_LEGEND = 1, CAPTION_TOGGLES = 2 };

// The description is copied from the core once, Layout derives the geometry from it, and samples
// then move only the y of ring points.
struct Graph {
  uint32_t id = 0;
  uint32_t width = 0, height = 0;
  // Forces a layout at the next draw even if the size is the same, as after a toggle.
  uint32_t relayout = 1;
  float left = 0, bottom = 0, right = 0, top = 0;
  TextTexture captions, values, names, toggles;
  float minimum = 0, maximum = 0;
  uint32_t seriesCount = 0;
  std::vector<uint32_t> colors;
  std::vector<std::u16string> texts[3];  // captions, series names, toggle names
  uint32_t toggleCount = 0;
  uint32_t toggleMask = 0;
  // One ring per series, all of the same length and empty until the first layout. A point's x is
  // fixed by its index.
  std::vector<std::vector<LineVertex>> rings;
  // The point that the next sample overwrites, shared by all series.
  uint32_t cursor = 0;
  std::vector<LineVertex> lines;
};

}  // namespace

struct IDxPerfOverlay {
  uint32_t shown = 0;
  IDirect3DDevice9 *device = nullptr;
  // Indexed by graph id and owned by the overlay; null where an id has no graph.
  std::vector<Graph *> graphs;
  uint32_t visible = 1;
};

namespace {

// Shared by all overlays and kept when one is destroyed, so the font is loaded once.
FT_Library s_freetype;
FT_Face s_face;

bool LoadFont() {
  if (s_face)
    return true;
  // The library may already be up from an earlier call whose face failed to load; it is not
  // initialised twice.
  if (!s_freetype && FT_Init_FreeType(&s_freetype))
    return false;
  if (FT_New_Face(s_freetype, FONT_PATH, 0, &s_face)) {
    s_face = nullptr;
    return false;
  }
  // A cell height of 16, as the text lines are spaced.
  FT_Size_RequestRec req = {};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;
  // FreeType takes the size in 26.6 fixed point, so 16 pixels become 1024.
  req.height = (FT_Long)LINE_HEIGHT << 6;
  FT_Request_Size(s_face, &req);
  return true;
}

// Smallest power of two not below n: the ten value labels need 160 rows and get 256.
uint32_t PowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p < n)
    p <<= 1;
  return p;
}

// Copies byte by byte, which is right only for ASCII, as the number labels are.
std::u16string Widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The null texture is what makes a later layout build the text again.
void ReleaseText(TextTexture *text) {
  if (text->texture)
    text->texture->Release();
  text->texture = nullptr;
  text->quads.clear();
}

void FreeGraph(Graph *graph) {
  ReleaseText(&graph->captions);
  ReleaseText(&graph->values);
  ReleaseText(&graph->names);
  ReleaseText(&graph->toggles);
  delete graph;
}

// Renders the lines and uploads them as white texels with alpha. On failure it leaves text as it
// was, so a missing texture means there is nothing to draw.
bool BuildText(IDirect3DDevice9 *device, const std::vector<std::u16string> &lines,
               TextTexture *text) {
  std::vector<uint32_t> texels;
  uint32_t height = 0;
  if (lines.empty() || !IDxPerfRenderText(lines.data(), (uint32_t)lines.size(), &texels, &height))
    return false;
  IDirect3DTexture9 *texture = nullptr;
  // Managed textures survive a device reset, so they need not be rebuilt after one.
  if (FAILED(device->CreateTexture(TEXT_WIDTH, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                   &texture, nullptr)))
    return false;
  D3DLOCKED_RECT locked = {};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return false;
  }
  // Copied row by row because the locked pitch may be larger than the 512 bytes of a row.
  for (uint32_t y = 0; y < height; ++y)
    memcpy((uint8_t *)locked.pBits + (size_t)y * locked.Pitch, &texels[(size_t)y * TEXT_WIDTH],
           TEXT_WIDTH * 4);
  texture->UnlockRect(0);
  text->texture = texture;
  text->lines = (uint32_t)lines.size();
  text->height = height;
  return true;
}

// One 128 x 16 quad showing line `line` of the texture at (x, y).
void AddQuad(TextTexture *text, uint32_t line, float x, float y, uint32_t color) {
  float v0 = (float)(line * LINE_HEIGHT) / (float)text->height;
  float v1 = (float)((line + 1) * LINE_HEIGHT) / (float)text->height;
  float x1 = x + TEXT_WIDTH, y1 = y + LINE_HEIGHT;
  TextVertex a = {x, y, 0, 1, color, 0, v0}, b = {x1, y, 0, 1, color, 1, v0};
  TextVertex c = {x, y1, 0, 1, color, 0, v1}, d = {x1, y1, 0, 1, color, 1, v1};
  text->quads.insert(text->quads.end(), {a, b, c, b, d, c});
}

void AddLine(std::vector<LineVertex> *lines, float x0, float y0, float x1, float y1,
             uint32_t color) {
  lines->push_back({x0, y0, 0, 1, color});
  lines->push_back({x1, y1, 0, 1, color});
}

// Rebuilds lines and quads from the current size and toggles. A change of size also clears the
// plotted history, whereas a mere toggle keeps it.
void Layout(IDirect3DDevice9 *device, Graph *g, uint32_t w, uint32_t h) {
  bool resized = g->width != w || g->height != h;
  g->width = w;
  g->height = h;
  g->relayout = 0;
  // The plot takes 60 percent of the height, centred: for 600 rows it is 360 high, from 120 to
  // 480.
  uint32_t plotHeight = h * 60 / 100;
  g->left = 4;
  g->right = (float)w - LEGEND_WIDTH + 4;
  g->top = (float)((h - plotHeight) / 2);
  g->bottom = g->top + (float)plotHeight;
  if (resized) {
    // Points stand two pixels apart: a width of 800 gives 304, the last at x = 610, just inside
    // the right edge at 612. The comparison keeps the unsigned subtraction from wrapping on narrow
    // targets.
    uint32_t points = w > LEGEND_WIDTH ? (w - LEGEND_WIDTH) / 2 : 0;
    for (uint32_t s = 0; s < g->seriesCount; ++s) {
      g->rings[s].resize(points);
      for (uint32_t k = 0; k < points; ++k)
        g->rings[s][k] = {4.0f + 2.0f * (float)k, g->bottom, 0, 1, g->colors[s]};
    }
    // The old cursor could lie past the end of the shorter rings.
    g->cursor = 0;
  }
  g->lines.clear();
  AddLine(&g->lines, g->left, g->top, g->right, g->top, WHITE);
  AddLine(&g->lines, g->right, g->top, g->right, g->bottom, WHITE);
  AddLine(&g->lines, g->right, g->bottom, g->left, g->bottom, WHITE);
  AddLine(&g->lines, g->left, g->bottom, g->left, g->top, WHITE);
  for (uint32_t i = 1; i < 10; ++i) {
    float y = g->top + (g->bottom - g->top) * (float)i / 10.0f;
    AddLine(&g->lines, 5, y, g->right, y, GRID_COLOR);
  }

  // The textures are made once; the quads follow the size and the toggles.
  if (!g->captions.texture)
    BuildText(device, g->texts[0], &g->captions);
  if (!g->values.texture) {
    std::vector<std::u16string> labels;
    for (const std::string &label : IDxPerfValueLabels(g->minimum, g->maximum))
      labels.push_back(Widen(label));
    BuildText(device, labels, &g->values);
  }
  if (!g->names.texture)
    BuildText(device, g->texts[1], &g->names);
  if (g->toggleCount && !g->toggles.texture)
    BuildText(device, g->texts[2], &g->toggles);

  g->values.quads.clear();
  if (g->values.texture) {
    // Label k (lowest first) sits on grid line 10 - k, so that the top
    // shows the maximum.
    for (uint32_t k = 0; k < VALUE_LABELS; ++k) {
      // The 8 centres a 16-pixel label on its line. Label 0, a tenth of the span above the
      // minimum, lands on the lowest inner grid line, and label 9 on the top edge.
      float y = g->top + (g->bottom - g->top) * (float)(VALUE_LABELS - 1 - k) / 10.0f - 8;
      AddQuad(&g->values, k, g->right + 1, y, WHITE);
    }
  }
  float legendX = (float)w - 124;
  g->names.quads.clear();
  if (g->names.texture) {
    for (uint32_t s = 0; s < g->seriesCount; ++s)
      AddQuad(&g->names, s, legendX, g->top + LINE_HEIGHT * (float)s, g->colors[s]);
  }
  // Below the legend, one text line and a 4-pixel gap are left for the toggles caption.
  float togglesTop = g->top + LINE_HEIGHT * (float)g->seriesCount + LINE_HEIGHT + 4;
  g->toggles.quads.clear();
  for (uint32_t t = 0; t < g->toggleCount; ++t) {
    float y = togglesTop + 20.0f * (float)t;
    // CreateGraph refuses more than 32 toggles, so the shift stays within the mask.
    bool set = (g->toggleMask >> t) & 1;
    float x0 = legendX, x1 = legendX + 16, y1 = y + 16;
    AddLine(&g->lines, x0, y, x1, y, WHITE);
    AddLine(&g->lines, x1, y, x1, y1, WHITE);
    AddLine(&g->lines, x1, y1, x0, y1, WHITE);
    AddLine(&g->lines, x0, y1, x0, y, WHITE);
    if (set) {
      AddLine(&g->lines, x0 + 3, y + 8, x0 + 7, y + 12, WHITE);
      AddLine(&g->lines, x0 + 7, y + 12, x0 + 13, y + 3, WHITE);
    }
    if (g->toggles.texture)
      AddQuad(&g->toggles, t, legendX + 20, y, set ? WHITE : CLEAR_TOGGLE_COLOR);
  }
  g->captions.quads.clear();
  if (g->captions.texture) {
    AddQuad(&g->captions, CAPTION_TITLE, g->left, g->top - LINE_HEIGHT - 4, WHITE);
    AddQuad(&g->captions, CAPTION_LEGEND, legendX, g->top - LINE_HEIGHT - 4, WHITE);
    if (g->toggleCount)
      AddQuad(&g->captions, CAPTION_TOGGLES, legendX, togglesTop - LINE_HEIGHT - 4, WHITE);
  }
}

// Copies names, colours and range, so the core's pointers are not needed after the call. Returns
// null when the core has no usable description, with no series for example.
Graph *CreateGraph(uint32_t id) {
  const DdiCoreCallbacks *core = IDxCore();
  if (!core || !core->perfGraphGet)
    return nullptr;
  const char16_t *title = nullptr;
  uint32_t seriesCount = 0, toggleCount = 0, toggleState = 0;
  const char16_t *const *seriesNames = nullptr;
  const char16_t *const *toggleNames = nullptr;
  const uint32_t *colors = nullptr;
  float range[2] = {0, 0};
  core->perfGraphGet(id, &title, &seriesCount, &seriesNames, &colors, range, &toggleCount,
                     &toggleNames, &toggleState);
  if (!seriesCount || !seriesNames || !colors || seriesCount > 32 || toggleCount > 32 ||
      (toggleCount && !toggleNames))
    return nullptr;
  Graph *g = new Graph;
  g->id = id;
  g->seriesCount = seriesCount;
  g->colors.assign(colors, colors + seriesCount);
  g->minimum = range[0];
  g->maximum = range[1];
  g->toggleCount = toggleCount;
  g->toggleMask = toggleState;
  g->rings.resize(seriesCount);
  g->texts[0] = {title ? title : u"", u"Legend", u"Toggles"};
  // A missing name still takes up a line, or the later names would stand beside the wrong series.
  for (uint32_t s = 0; s < seriesCount; ++s)
    g->texts[1].push_back(seriesNames[s] ? seriesNames[s] : u"");
  for (uint32_t t = 0; t < toggleCount; ++t)
    g->texts[2].push_back(toggleNames[t] ? toggleNames[t] : u"");
  return g;
}

Graph *Shown(const IDxPerfOverlay *overlay) {
  if (!overlay || overlay->shown >= overlay->graphs.size())
    return nullptr;
  return overlay->graphs[overlay->shown];
}

// Moves to the nearest slot holding a graph, wrapping round the ends, and leaves shown alone if
// there is none. Adding n * 2 keeps the unsigned sum positive: backwards from 1 of 4, step 2 gives
// (1 + 8 - 2) % 4 = 3.
void Next(IDxPerfOverlay *overlay, bool backwards) {
  uint32_t n = (uint32_t)overlay->graphs.size();
  if (n < 2)
    return;
  uint32_t at = overlay->shown < n ? overlay->shown : 0;
  for (uint32_t step = 1; step <= n; ++step) {
    uint32_t i = backwards ? (at + n * 2 - step) % n : (at + step) % n;
    if (overlay->graphs[i]) {
      overlay->shown = i;
      return;
    }
  }
}

}  // namespace

std::vector<std::string> IDxPerfValueLabels(float minimum, float maximum) {
  double span = (double)maximum - (double)minimum;
  // Whole steps of a tenth print without decimals.
  double rest = std::fmod(std::fabs(span), 10.0);
  // The second test catches a span that rounding left just short, such as 19.999 with a remainder
  // of 9.999. A range of 0 to 100 prints 10 to 100; 0 to 1 prints 0.10 to 1.00.
  bool whole = rest < 0.01 || 10.0 - rest < 0.01;
  std::vector<std::string> labels;
  for (uint32_t i = 1; i <= VALUE_LABELS; ++i) {
    char text[64];
    snprintf(text, sizeof text, whole ? "%0.0f" : "%0.2f", minimum + (double)i / 10.0 * span);
    labels.push_back(text);
  }
  return labels;
}

// Draws into an 8-bit coverage map first and converts it at the end. Text beyond 128 pixels is cut
// off.
bool IDxPerfRenderText(const std::u16string *lines, uint32_t count, std::vector<uint32_t> *texels,
                       uint32_t *height) {
  if (!LoadFont())
    return false;
  *height = PowerOfTwo(count * LINE_HEIGHT);
  std::vector<uint8_t> coverage((size_t)TEXT_WIDTH * *height, 0);
  int32_t ascender = (int32_t)(s_face->size->metrics.ascender >> 6);
  for (uint32_t i = 0; i < count; ++i) {
    const std::u16string &line = lines[i];
    int32_t penX = 0;
    int32_t baseline = (int32_t)(i * LINE_HEIGHT) + ascender;
    size_t at = 0;
    while (at < line.size()) {
      char32_t ch = 0;
      size_t used = 1;
      UtfDecode16(line.data() + at, line.size() - at, &ch, &used);
      // Advances by at least one unit, so that the loop ends even if the decoder consumes nothing.
      at += used ? used : 1;
      if (FT_Load_Char(s_face, ch, FT_LOAD_RENDER))
        continue;
      const FT_GlyphSlot glyph = s_face->glyph;
      const FT_Bitmap &bm = glyph->bitmap;
      for (uint32_t r = 0; r < bm.rows; ++r) {
        // Each line keeps to its own 16 rows, as the text call clips.
        int32_t y = baseline - glyph->bitmap_top + (int32_t)r;
        if (y < (int32_t)(i * LINE_HEIGHT) || y >= (int32_t)((i + 1) * LINE_HEIGHT))
          continue;
        for (uint32_t c = 0; c < bm.width; ++c) {
          int32_t x = penX + glyph->bitmap_left + (int32_t)c;
          if (x < 0 || x >= (int32_t)TEXT_WIDTH)
            continue;
          uint8_t &dst = coverage[(size_t)y * TEXT_WIDTH + (size_t)x];
          uint8_t src = bm.buffer[(size_t)r * (size_t)bm.pitch + c];
          // Keeps the stronger coverage, so that a glyph overlapping its neighbour does not erase
          // it.
          if (src > dst)
            dst = src;
        }
      }
      penX += (int32_t)(glyph->advance.x >> 6);
    }
  }
  texels->resize(coverage.size());
  // Coverage goes into alpha over white, leaving the colour to the vertices.
  for (size_t i = 0; i < coverage.size(); ++i)
    (*texels)[i] = (uint32_t)coverage[i] << 24 | 0x00FFFFFF;
  return true;
}

// Hiding keeps the overlay with its graphs, and samples go on being recorded while it is hidden.
uint32_t IDxPerfShow(IDxContext *context, uint32_t show) {
  if (!context->device)
    return DDI_RESULT_NO_DEVICE;
  if (context->devLost)
    return DDI_RESULT_DEVICE_LOST;
  if (show) {
    if (!context->perfOverlay) {
      context->perfOverlay = new IDxPerfOverlay;
      context->perfOverlay->graphs.reserve(GRAPH_GROWTH);
      context->perfOverlay->graphs.push_back(nullptr);  // slot 0 is never used
    }
    context->perfOverlay->device = context->device;
    context->perfOverlay->visible = 1;
  } else if (context->perfOverlay) {
    context->perfOverlay->visible = 0;
  }
  return DDI_RESULT_OK;
}

uint32_t IDxPerfSample(IDxContext *context, uint32_t graphId, const uint8_t *record,
                       uint32_t recordBytes) {
  IDxPerfOverlay *overlay = context->perfOverlay;
  if (!overlay)
    return DDI_RESULT_OK;
  // Ids come from the core's id table; one far out of range is refused
  // rather than grown to.
  if (graphId == 0 || graphId >= 0x100000)
    return DDI_RESULT_ERROR;
  if (overlay->graphs.size() <= graphId)
    overlay->graphs.resize((size_t)graphId + 1, nullptr);
  Graph *g = overlay->graphs[graphId];
  if (!g) {
    // Where the core gives no usable description the sample is dropped without an error, and the
    // next one asks again.
    g = CreateGraph(graphId);
    if (!g)
      return DDI_RESULT_OK;
    overlay->graphs[graphId] = g;
    const DdiCoreCallbacks *core = IDxCore();
    // Told once per graph created, so that the core knows this device now uses the id.
    if (core->idAddDeviceRef)
      core->idAddDeviceRef(context->deviceIndex, DDI_ID_PERF_GRAPH, graphId);
  }
  // A 12-byte header is followed by one float per series, so three series need 24 bytes.
  if (recordBytes < 12 + 4 * (uint64_t)g->seriesCount)
    return DDI_RESULT_ERROR;
  uint32_t points = (uint32_t)g->rings[0].size();
  if (!points)
    return DDI_RESULT_OK;
  float span = g->maximum - g->minimum;
  for (uint32_t s = 0; s < g->seriesCount; ++s) {
    float value = 0;
    memcpy(&value, record + 12 + 4 * (size_t)s, 4);
    // An empty range would divide by zero; its samples are drawn at the bottom.
    float t = span != 0 ? (value - g->minimum) / span : 0;
    // NaN falls to the bottom rather than leaving the plot.
    t = t > 0 ? (t < 1 ? t : 1) : 0;
    // Screen y grows downwards, hence 1 - t. With the plot from 120 to 480, a value halfway
    // through the range lands at 300.
    g->rings[s][g->cursor].y = g->top + (1 - t) * (g->bottom - g->top);
  }
  if (++g->cursor >= points)
    g->cursor = 0;
  return DDI_RESULT_OK;
}

// The slot is emptied but not removed, since ids are indexes. If the graph was on show, the next
// existing one takes its place.
void IDxPerfRelease(IDxContext *context, uint32_t graphId) {
  IDxPerfOverlay *overlay = context->perfOverlay;
  if (!overlay || graphId >= overlay->graphs.size() || !overlay->graphs[graphId])
    return;
  FreeGraph(overlay->graphs[graphId]);
  overlay->graphs[graphId] = nullptr;
  if (overlay->shown == graphId)
    Next(overlay, false);
}

void IDxPerfDraw(IDxPerfOverlay *overlay, IDirect3DDevice9 *device, uint32_t width,
                 uint32_t height) {
  if (!overlay || !overlay->visible || !device)
    return;
  Graph *g = Shown(overlay);
  // Also the path of the first draw: shown starts at slot 0, which is empty, so the first existing
  // graph is picked.
  if (!g) {
    Next(overlay, false);
    g = Shown(overlay);
    if (!g)
      return;
  }
  if (g->relayout || g->width != width || g->height != height)
    Layout(device, g, width, height);

  // The call opens its own scene, so it must come outside any other. It sets only the vertex
  // format and texture stage 0; blending and the other states are the caller's.
  device->BeginScene();
  device->SetFVF(FVF_LINE);
  if (!g->lines.empty())
    device->DrawPrimitiveUP(D3DPT_LINELIST, (uint32_t)g->lines.size() / 2, g->lines.data(),
                            sizeof(LineVertex));
  for (const std::vector<LineVertex> &ring : g->rings) {
    if (ring.size() >= 2)
      device->DrawPrimitiveUP(D3DPT_LINESTRIP, (uint32_t)ring.size() - 1, ring.data(),
                              sizeof(LineVertex));
  }
  device->SetFVF(FVF_TEXT);
  // Text is drawn after the lines so that it lies over them.
  for (TextTexture *text : {&g->values, &g->captions, &g->names, &g->toggles}) {
    if (!text->texture || text->quads.empty())
      continue;
    device->SetTexture(0, text->texture);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)text->quads.size() / 3,
                            text->quads.data(), sizeof(TextVertex));
  }
  device->EndScene();
}

void IDxPerfCycle(IDxPerfOverlay *overlay, bool backwards) {
  if (overlay)
    Next(overlay, backwards);
}

// Flips one toggle of the shown graph and reports the whole mask to the core. Digits are bits 0 to
// 9 and a to v bits 10 to 31; w wraps round to bit 0, which keeps the shift below 32.
void IDxPerfToggleKey(IDxPerfOverlay *overlay, char16_t ch) {
  Graph *g = Shown(overlay);
  if (!g)
    return;
  uint32_t bit;
  if (ch >= u'0' && ch <= u'9')
    bit = ch - u'0';
  else if (ch >= u'a' && ch <= u'z')
    bit = (ch - u'a' + 10) % 32;
  else
    return;
  g->toggleMask ^= 1u << bit;
  g->relayout = 1;
  const DdiCoreCallbacks *core = IDxCore();
  if (core && core->perfGraphSetToggles)
    core->perfGraphSetToggles(g->id, g->toggleMask);
}

// Frees every graph with its textures; the caller must drop its own pointer to the overlay.
void IDxPerfDestroy(IDxPerfOverlay *overlay) {
  if (!overlay)
    return;
  for (Graph *g : overlay->graphs)
    if (g)
      FreeGraph(g);
  delete overlay;
}

bool IDxPerfVisible(const IDxPerfOverlay *overlay) { return overlay && overlay->visible; }

uint32_t IDxPerfShown(const IDxPerfOverlay *overlay) { return overlay ? overlay->shown : 0; }

// Gives the pixel position of a ring point and not the sample's value; false until a layout has
// given the ring points.
bool IDxPerfPointY(const IDxPerfOverlay *overlay, uint32_t graphId, uint32_t series,
                   uint32_t index, float *y) {
  if (!overlay || graphId >= overlay->graphs.size() || !overlay->graphs[graphId])
    return false;
  const Graph *g = overlay->graphs[graphId];
  if (series >= g->seriesCount || index >= g->rings[series].size())
    return false;
  *y = g->rings[series][index].y;
  return true;
}
