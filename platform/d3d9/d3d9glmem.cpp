// The machine's video memory, for the back end's texture budget and its
// diagnostics.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9gl_internal.h"

namespace {

constexpr const char *DRM_ROOT = "/sys/class/drm";
constexpr GLenum DEDICATED_VIDMEM_NVX = 0x9047;  // in KiB

bool HasExtension(const char *name) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; i++) {
    const char *e = reinterpret_cast<const char *>(gl.GetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e && strcmp(e, name) == 0)
      return true;
  }
  return false;
}

// The card number of a name "card<n>"; false for the connectors
// ("card0-DP-1") and anything else in the folder.
bool CardNumber(const char *name, uint32_t *number) {
  if (strncmp(name, "card", 4) != 0 || !name[4])
    return false;
  uint64_t n = 0;
  for (const char *p = name + 4; *p; p++) {
    if (*p < '0' || *p > '9' || n > 0xFFFFFFF)
      return false;
    n = n * 10 + uint64_t(*p - '0');
  }
  *number = uint32_t(n);
  return true;
}

// A whole decimal figure with at most a line end after it; a file that says
// anything else (or 0) gives no figure.
bool ReadFigure(const std::string &path, uint64_t *value) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return false;
  char text[32];
  size_t n = fread(text, 1, sizeof text, f);
  fclose(f);
  if (n == sizeof text)
    return false;
  size_t end = n;
  if (end && text[end - 1] == '\n')
    end--;
  if (!end)
    return false;
  uint64_t v = 0;
  for (size_t i = 0; i < end; i++) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    uint32_t digit = uint32_t(text[i] - '0');
    if (v > (UINT64_MAX - digit) / 10)
      return false;
    v = v * 10 + digit;
  }
  if (!v)
    return false;
  *value = v;
  return true;
}

}  // namespace

uint64_t GlCurrentDedicatedVideoMemory() {
  if (!HasExtension("GL_NVX_gpu_memory_info"))
    return 0;
  GLint kib = 0;
  gl.GetIntegerv(DEDICATED_VIDMEM_NVX, &kib);
  return kib > 0 ? uint64_t(kib) << 10 : 0;
}

bool GlDrmVideoMemory(const char *drmRoot, uint64_t *bytes) {
  DIR *dir = opendir(drmRoot);
  if (!dir)
    return false;
  // The folder lists cards in no particular order; the first is the lowest.
  std::vector<std::pair<uint32_t, std::string>> cards;
  while (struct dirent *d = readdir(dir)) {
    uint32_t number;
    if (CardNumber(d->d_name, &number))
      cards.emplace_back(number, d->d_name);
  }
  closedir(dir);
  std::sort(cards.begin(), cards.end());
  for (const auto &card : cards) {
    std::string path = std::string(drmRoot) + "/" + card.second + "/device/mem_info_vram_total";
    if (ReadFigure(path, bytes))
      return true;
  }
  return false;
}

bool D3dGlDedicatedVideoMemory(uint64_t *bytes) {
  // Kept for the process: the answer does not change, and asking the
  // driver means making a context.
  static const uint64_t s_bytes = [] {
    char renderer[256];
    uint64_t figure = 0;
    if (GlProbe(renderer, sizeof renderer, &figure) && figure)
      return figure;
    return GlDrmVideoMemory(DRM_ROOT, &figure) ? figure : 0;
  }();
  if (!s_bytes)
    return false;
  *bytes = s_bytes;
  return true;
}
