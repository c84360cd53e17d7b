// Screenshots: prepared at the key, taken at the end of the next frame.
#include "yv/ui/uishot.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/frame/frcursor.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/param/param.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uistate.h"

namespace {

enum : uint32_t {
  PREF_REFLECTIONS = 1,
  PREF_TERRAIN_QUALITY = 2,
  // Passed to the agent view's shadow calls, which number their preferences apart from the map's.
  SHADOW_PREF = 0,
  SHOT_DETAIL = 3,  // reflections, terrain and shadows for the one frame
};

// True from the end of a prepare to the end of the take. While it is set, s_saved holds the
// player's own settings.
bool s_waitComplete;
// Set only when the prepare hid the UI, so that the take does not show a UI it never hid.
bool s_uiHidden;
struct {
  uint32_t reflections, terrain, shadows, textureDetail;
} s_saved;

// Set for both display modes, so the value holds whichever one the device is in.
void SetTextureDetail(uint32_t value) {
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL, value);
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL, value);
}

// The number of "yvNNN.ext": the leading digits of the three characters
// in front of the extension, so "yv12x" counts as 12.
bool ShotNumber(const char16_t *path, uint32_t *number) {
  const char16_t *name = PathFindFileName(path);
  const char16_t *dot = PathFindExtension(name);
  // The loop below starts three characters before the dot; with a shorter name, such as "ab.jpg",
  // it would start in front of the name.
  if (dot - name <= 2)
    return false;
  uint32_t value = 0;
  for (const char16_t *p = dot - 3; p < dot && *p >= u'0' && *p <= u'9'; ++p)
    value = value * 10 + (uint32_t)(*p - u'0');
  *number = value;
  // A name without digits there also succeeds, as 0. That number neither raises the largest one
  // nor blocks a free one, since the search starts at 1.
  return true;
}

}  // namespace

bool UiScreenshotIsWaiting() {
  return s_waitComplete;
}

void UiScreenshotPrepare(bool keepUi) {
  // A second prepare would save the raised settings over the player's own, and the take would then
  // restore the wrong ones.
  if (s_waitComplete)
    return;
  if (!keepUi) {
    s_uiHidden = true;
    UiShell().frameShowUi(false);
    UiShell().agentsShow(false);
  }
  FrameShowCursor(false);
  ModelDisableImpostors(1);
  // The settings are read before the first of them is changed.
  s_saved.reflections = MapGetPref(PREF_REFLECTIONS);
  s_saved.shadows = AvGetShadowPref(SHADOW_PREF);
  s_saved.textureDetail = GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_DETAIL);
  s_saved.terrain = MapGetPref(PREF_TERRAIN_QUALITY);
  MapSetPref(PREF_TERRAIN_QUALITY, SHOT_DETAIL);
  MapSetPref(PREF_REFLECTIONS, SHOT_DETAIL);
  // Shadows are only ever raised: 1 becomes 3, while 4 stays 4.
  AvSetShadowPref(SHADOW_PREF, s_saved.shadows > SHOT_DETAIL ? s_saved.shadows : SHOT_DETAIL);
  SetTextureDetail(0);
  // Applied once, after both map preferences are set.
  UiSvc().mapApplyTerrainPrefs();
  s_waitComplete = true;
}

void UiScreenshotTake() {
  ASSERT_MSG(s_waitComplete, "s_waitComplete");
  char16_t path[MAX_PATH];
  if (!UiScreenshotMakePath(MAX_PATH, path)) {
    UiShell().commDisplayCodedText(TextEncodeId(UI_SHOT_TEXT_FAILED), UI_SHOT_CHANNEL);
  } else if (UiScreenshotWrite(MAX_PATH, path)) {
    // The path is shown as plain text: markup in a folder name stays text.
    TArray<char16_t> shown;
    // Built after the write, which may have changed the extension in path to ".bmp", so the player
    // sees the real name.
    UiShell().commDisplayCodedText(
        TextEncodeIdArgs(UI_SHOT_TEXT_SAVED, TEXT_PARAM_LITERAL_FIRST,
                         TextEscapeMarkup(&shown, path), 0),
        UI_SHOT_CHANNEL);
  }
  // From here on everything is put back whatever became of the file, so a failed shot does not
  // leave the UI hidden.
  if (s_uiHidden) {
    s_uiHidden = false;
    UiShell().frameShowUi(true);
    UiShell().agentsShow(true);
  }
  FrameShowCursor(true);
  ModelDisableImpostors(0);
  MapSetPref(PREF_TERRAIN_QUALITY, s_saved.terrain);
  MapSetPref(PREF_REFLECTIONS, s_saved.reflections);
  AvSetShadowPref(SHADOW_PREF, s_saved.shadows);
  SetTextureDetail(s_saved.textureDetail);
  UiSvc().mapApplyTerrainPrefs();
  // Cleared last, so that the next prepare saves the restored settings.
  s_waitComplete = false;
}

bool UiScreenshotMakePath(uint32_t chars, char16_t *path) {
  char16_t base[MAX_PATH], folder[MAX_PATH];
  UiShell().userDataPath(base, MAX_PATH);
  PathCombine(folder, base, u"Screens", MAX_PATH);
  // A nonzero result means the folder could not be made.
  if (PathCreateDirectory(folder, PATH_CREATE_ALL))
    return false;
  char16_t pattern[MAX_PATH];
  // The wildcard extension lets JPEG and BMP files share one row of numbers: yv002.bmp takes 2 as
  // well.
  PathCombine(pattern, folder, u"yv???.???", MAX_PATH);
  TArray<PathFindFilesEntry> files;
  PathFindFiles(&files, pattern, PATH_FIND_FILES);
  bool used[UI_SHOT_NUMBERS] = {};
  uint32_t largest = 0;
  for (uint32_t i = 0; i < files.Count(); ++i) {
    uint32_t n;
    if (!ShotNumber(files[i].path, &n))
      continue;
    if (n > largest)
      largest = n;
    if (n < UI_SHOT_NUMBERS)
      used[n] = true;
  }
  // Gaps are ignored while there is room at the top: with 2 and 7 present the next number is 8.
  uint32_t next = largest + 1;
  // Once 999 is taken, the search runs up from 1 to the first gap, and it fails when it finds
  // none.
  if (next >= UI_SHOT_NUMBERS) {
    next = 1;
    while (next < UI_SHOT_NUMBERS && used[next])
      ++next;
    if (next >= UI_SHOT_NUMBERS)
      return false;
  }
  char16_t name[16];
  StrPrintf(name, 16, u"yv%03u.jpg", next);
  PathCombine(path, folder, name, chars);
  return true;
}

bool UiScreenshotWrite(uint32_t chars, char16_t *path) {
  Coord2u dims = {GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH),
                  GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT)};
  // A device without a width or height has nothing to capture, and path is left as it was.
  if (!dims.x || !dims.y)
    return false;
  void **src = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  ASSERT_MSG(src, "srcBits");
  ASSERT_MSG(src[0], "srcBits[0]");
  const uint32_t size[2] = {dims.x, dims.y};
  GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, size, src[0]);
  // The BMP flag skips the JPEG attempt altogether. That case and a failed JPEG both go on to the
  // BMP below with the pixels already captured.
  if (!ParamGetFlag(PARAM_FLAG_BMP) &&
      GrImageSaveFile(path, src, nullptr, GR_FORMAT_XRGB8888, dims, 1)) {
    GrImageFree(src);
    return true;
  }
  // Changes the caller's buffer, whose size chars gives.
  PathSetExtension(path, path, u".bmp", chars);
  void **dst = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
  ASSERT_MSG(dst, "dstBits");
  ASSERT_MSG(dst[0], "dstBits[0]");
  // The 24-bit file needs a buffer of its own: the capture has four bytes a pixel, the BMP three.
  GrImageBlt(dst, nullptr, GR_FORMAT_RGB888, src, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
  bool saved = GrImageSaveFile(path, dst, nullptr, GR_FORMAT_RGB888, dims, 1);
  GrImageFree(src);
  GrImageFree(dst);
  return saved;
}
