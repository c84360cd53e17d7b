/*
 * Checks UI calls against fixed tables of inputs and expected results. The fixture's m_fakes holds
 * what the faked surroundings answer, preferences are written with the Pref setters, and the
 * frame-rate test reads back the calls recorded in TakeCalls. Table rows run one after another in
 * the same process state, so each row writes the inputs that it depends on before it makes the
 * call. The death tests match part of the assertion's text, so rewording such a condition breaks
 * them.
 */
#include "yv/ui/uiapi.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/byteorder.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "yv/main/maincli.h"
#include "yv/param/param.h"
#include "yv/ui/uiapi_fixture_test.h"

namespace {

using UiApi = UiTest;

// The rows fix the order in which the sources of the cap give way to each other. Option 50 beats a
// request of 60. Limit 2 stands for 60, yet a request of 10 pulls it down, and the floor then
// lifts the result to 15. With no option, limit or request the result is the ceiling of 400.
TEST_F(UiApi, FrameRateCapFollowsOptionPreferenceAndDisplay) {
  struct Case {
    const char *name;
    uint32_t option, fpsLimit, request;
    uint32_t refresh;  // 0: no device
    // Handed over only when refresh is non-zero; in a row without a device it has no effect.
    uint32_t vsync;
    // The number expected in the recorded call. It is 0 in the two rows where vsync is on and the
    // chosen rate equals the 75 Hz refresh; a request of 60 under the same vsync keeps its own
    // cap.
    uint32_t cap;
  };
  const Case CASES[] = {
      {"option 10 is raised to the floor", 10, 0, 0, 0, 0, 15},
      {"option 500 is cut to the ceiling", 500, 0, 0, 0, 0, 400},
      {"option below the request wins", 50, 2, 60, 0, 0, 50},
      {"limit 2 with no request", 0, 2, 0, 0, 0, 60},
      {"limit 2 below 60 is clamped", 0, 2, 10, 0, 0, 15},
      {"limit 1 with no request", 0, 1, 0, 0, 0, 30},
      {"limit 3 with no device uses 60 Hz", 0, 3, 0, 0, 1, 60},
      {"no limit and no request", 0, 0, 0, 0, 0, 400},
      {"no limit, inactive window", 0, 0, 60, 0, 0, 60},
      // Devices last for the process: the cases with one come last.
      {"limit 3 on a 75 Hz display with vsync", 0, 3, 0, 75, 1, 0},
      {"limit 3 on a 75 Hz display without vsync", 0, 3, 0, 75, 0, 75},
      {"vsync paces a request at the refresh", 0, 0, 75, 75, 1, 0},
      {"vsync leaves a lower request", 0, 0, 60, 75, 1, 60},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    // Declared outside the if so that it outlives the device, which is closed at the end of the
    // iteration before the recorder is destroyed.
    std::unique_ptr<GrRecorder> recorder;
    HGrDevice device = nullptr;
    if (c.refresh) {
      recorder = std::make_unique<GrRecorder>();
      device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
      ASSERT_TRUE(device);
      // UiSetFrameRateCap takes no device, so the one under test has to be the default.
      GrDeviceSetDefault(device);
      GrDeviceSetMode(device, GR_MODE_WINDOWED);
      GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_DESKTOP_REFRESH, c.refresh);
      GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_VSYNC, c.vsync);
    }
    m_fakes.values[PARAM_VALUE_FPS] = c.option;
    PrefSetEnum(UI_PREF_ENUM_FPS_LIMIT, c.fpsLimit);
    UiSetFrameRateCap(c.request);
    // Comparing the whole list also fails the row if a second call was recorded.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"EventSetFrameRateCap " + std::to_string(c.cap)});
    if (device)
      HandleClose(device);
  }
}

// The wiki warning is for addresses that lead to a wiki host, wherever
// else the letters stand.
TEST_F(UiApi, WikiAddressesAreKnownByTheirHost) {
  // The false rows put the word in a path, inside a longer host label, in a query and before an @,
  // where it is user information and the host comes after it. The true rows cover a missing
  // scheme, capitals and a user name in front of the host.
  const struct {
    const char *url;
    bool wiki;
  } CASES[] = {
      {"https://wiki.example.com/Page", true},
      {"http://en.wiki.example.com/", true},
      {"wiki.example.com", true},
      {"HTTPS://WIKI.EXAMPLE.COM", true},
      {"https://user@wiki.example.com/x", true},
      {"https://example.com/wiki.html", false},
      {"https://notwiki.example.com/", false},
      {"https://example.com/?next=wiki.example.com", false},
      {"https://wiki.example.com@evil.example.net/", false},
      {"https://example.com", false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UiUrlIsWiki(c.url), c.wiki);
  }
}

// The rows show the bits as 2 left, 4 bottom, 8 right and 16 top, with y growing upwards. "Top
// right" spans 880 to 980 of 1000 and 690 to 790 of 800, which leaves gaps of 20 and 10, hence 8 |
// 16. Equal gaps mean centred and set no bit, unless noCentre is given: then the tie goes to left
// and bottom.
TEST_F(UiApi, AnchorIsTheNearestEdgeUnlessCentred) {
  const FramePoint container = {1000, 800};
  const struct {
    const char *name;
    FramePoint pos, size;
    bool noCentre;
    uint32_t flags;
  } CASES[] = {
      {"exactly in the middle", {400, 300}, {200, 200}, false, 0},
      {"in the middle, no centring", {400, 300}, {200, 200}, true, 2 | 4},
      {"bottom left", {10, 20}, {100, 100}, false, 2 | 4},
      {"top right", {880, 690}, {100, 100}, false, 8 | 16},
      {"centred across, at the top", {450, 700}, {100, 100}, false, 16},
      {"left, centred vertically", {0, 350}, {100, 100}, false, 2},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiCalcAnchor(c.pos, c.size, container, c.noCentre), c.flags);
  }
}

// The two arrays pair up by index. Territories 5 and 6 share a name, and 7 and -1 both get text
// 100298.
TEST_F(UiApi, TerritoryNames) {
  const int32_t TERRITORIES[] = {0, 1, 2, 3, 4, 5, 6, -2, 7, -1};
  const uint32_t TEXTS[] = {2576, 2580, 2578, 2581, 2579, 2577, 2577, 2575, 100298, 100298};
  for (size_t i = 0; i < std::size(TERRITORIES); ++i)
    EXPECT_EQ(UiTerritoryGetNameTextId(TERRITORIES[i]), TEXTS[i]) << TERRITORIES[i];
}

TEST_F(UiApi, PreferredDistrictFallsBackToWhereThePlayerIs) {
  const struct {
    const char *name;
    // Territory 7 and language 11 are the preference values that make the function look at where
    // the player is.
    uint32_t prefTerritory, prefLanguage;
    // A current territory of 9 is passed over for the account's.
    uint32_t current, account, districtLanguage, mapType;
    int32_t territory, language;
  } CASES[] = {
      {"the last visited district", 2, 3, 0, 0, 0, 0, 2, 3},
      {"territory 7 takes the current one", 7, 0, 2, 1, 0, 0, 2, 0},
      {"then the account's", 7, 0, 9, 1, 0, 0, 1, 0},
      {"language 11 takes the district's", 2, 11, 0, 0, 4, 0, 2, 4},
      {"a language not of the territory", 2, 6, 0, 0, 6, 0, 2, 0},
      {"outside territory 2 every district is 0", 1, 3, 0, 1, 3, 0, 1, 0},
      {"map type 19 goes international", 2, 3, 0, 1, 0, 19, -2, 0},
      {"not for an account of territory 5", 2, 3, 0, 5, 0, 19, 2, 3},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    PrefSetValue(UI_PREF_VALUE_DISTRICT_TERRITORY, c.prefTerritory);
    PrefSetValue(UI_PREF_VALUE_DISTRICT_LANGUAGE, c.prefLanguage);
    m_fakes.territory = c.current;
    m_fakes.accountTerritory = c.account;
    m_fakes.districtLanguage = c.districtLanguage;
    m_fakes.mapType = c.mapType;
    // Starts at a value no row expects, so an output left unwritten fails the comparison.
    int32_t territory = -9, language = -9;
    UiGetPreferredDistrict(10, &territory, &language);
    EXPECT_EQ(territory, c.territory);
    EXPECT_EQ(language, c.language);
  }
}

TEST_F(UiApi, PreferredDistrictRefusesNoMapAndNullOutputs) {
  // May stay uninitialised: each call is expected to die, and a death test runs it in a child
  // process.
  int32_t territory, language;
  EXPECT_DEATH(UiGetPreferredDistrict(877, &territory, &language), "MISSIONS != mission");
  EXPECT_DEATH(UiGetPreferredDistrict(1, nullptr, &language), "preferredTerritory");
  EXPECT_DEATH(UiGetPreferredDistrict(1, &territory, nullptr), "preferredLanguage");
}

// 0 and 52 must be refused by the two range conditions, and an empty string by the check of its
// first character. The brackets are escaped because the expected text is a regular expression.
TEST_F(UiApi, UrlIdsOutsideTheTableAreCallerFaults) {
  EXPECT_DEATH(UiOpenUrl(0), "urlId != URL_ID_NONE");
  EXPECT_DEATH(UiOpenUrl(52), "urlId < URL_IDS");
  EXPECT_DEATH(UiOpenUrlA(""), "url\\[0\\]");
  EXPECT_DEATH(UiOpenUrlW(u""), "url\\[0\\]");
}

TEST_F(UiApi, UiStateIsNoneWhenNoFrameAnswers) {
  EXPECT_EQ(UiGetState(), UI_STATE_NONE);
}

TEST_F(UiApi, ValueListsComeFromTheGameView) {
  // Static, so the lambda can name it without a capture.
  static const uint32_t LIST[] = {4, 5, 6};
  UiServicesEdit()->gmPrefGetValueList = [](uint32_t kind, const uint32_t **values,
                                            uint32_t *count) {
    // Other kinds leave the outputs alone, so the null and 0 expected for kind 16 have to come
    // from UiPrefGetValueList itself.
    if (kind == 17) {
      *values = LIST;
      *count = 3;
    }
  };
  // Seeded with a non-null pointer and a count of 9 to make the clearing visible.
  const uint32_t *values = LIST + 1;
  uint32_t count = 9;
  UiPrefGetValueList(16, &values, &count);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0u);
  UiPrefGetValueList(17, &values, &count);
  EXPECT_EQ(values, LIST);
  EXPECT_EQ(count, 3u);
}

}  // namespace
