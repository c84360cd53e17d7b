// A composed player's painted textures reach the draw: the component's
// texture is painted into the model's blit target, the parts are merged on
// the skeleton, and the merged material binds that target when the model
// is drawn by the Direct3D back end on the recording device.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmerge.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/ui/uikit.h"
#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"

namespace {

HModel s_model = nullptr;

// An archive file's path as a JSON string.
std::string IdJson(uint32_t id) {
  std::u16string path = cpstest::IdPath(id);
  char text[32];
  snprintf(text, sizeof(text), "\"\\u%04x\\u%04x\"", path[0], path[1]);
  return text;
}

void Draw(const EventRecord *, const void *) {
  if (!s_model)
    return;
  const float eye[3] = {0.0f, -250.0f, -60.0f}, target[3] = {0.0f, 0.0f, -60.0f};
  const float up[3] = {0.0f, 0.0f, -1.0f};
  const float look[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  ModelViewSet(eye, look);
  ModelRenderList list;
  ModelRender(s_model, 0.0f, &list, 0);
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 4000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  const uint32_t clear = 0xFF203040;
  GrDeviceClear(nullptr, 3, &clear);
  if (list.Count()) {
    GrModelsSetView(list.Count(), list.Ptr());
    GrDeviceDrawModels(nullptr, list.Count(), list.Ptr(), 0);
  }
}

void Start(UiRig *) {
  EventHandlerRegister(EVENT_DRAW, Draw, 0);
}

class CompositePaint : public cpstest::Fixture {
protected:
  void SetUp() override {
    Fixture::SetUp();
    if (!m_archive)
      return;
    MdlCombineInstall();
  }
  void TearDown() override {
    if (!m_archive)
      return;
    m_rig.reset();
    CompositeReleaseAll();
    Fixture::TearDown();
  }
  void Model(uint32_t id, const std::string &json) {
    std::vector<uint8_t> bytes = mdltest::Bloated(json);
    ASSERT_FALSE(bytes.empty()) << json;
    HFile file = FileOpenArchiveId(nullptr, id, 2, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  // A body part: one upright triangle over x0..x1 with one stage; its
  // stage and texture names as JSON members of the geometry and the file.
  void Part(uint32_t id, float x0, float x1, float h, const std::string &stage,
            const std::string &textures) {
    char json[800];
    snprintf(json, sizeof(json),
             R"({"skeleton": null, "textures": [%s], "geometry": {"signature": [171, 205], %s,)"
             R"( "geosets": [{"fvf": 23, "two_sided": true,)"
             R"( "positions": [[%g, 0, 0], [%g, 0, 0], [%g, 0, %g]]}]}})",
             textures.c_str(), stage.c_str(), x0, x1, (x0 + x1) / 2, -h);
    Model(id, json);
  }
  // Skeleton, face, hair and the four body parts, each with the stage;
  // the first body part (component 3) has a texture 0, which paints into
  // blit target 1. Composes the player and draws it once on the recording
  // device; false when it did not load.
  bool Compose(const std::string &stage, const std::string &textures, HModel *model) {
    Data(R"(c.build([{(1, 1): [1], (1, 11): [2], (1, 13): [3],
        (1, 3): [4], (1, 4): [5], (1, 5): [6], (1, 6): [7]}, {}, {}],
      [(0, {})] + [(c.word(t, 1), {0: 0x900 + i}) for i, t in [(1, 1), (2, 11), (3, 13)]] +
      [(c.word(3, 1), {0: 0x904, 1: 0x910})] +
      [(c.word(t, 1), {0: 0x900 + i}) for i, t in [(5, 4), (6, 5), (7, 6)]]))");
    Model(0x901, R"({"geometry": null, "skeleton": {"flags": 1, "cylinders": [[0, 40, 120, 0]]}})");
    const float parts[6][3] = {{-15, 15, 130}, {-20, 20, 120}, {-60, -25, 90},
                               {25, 60, 90},   {-25, 0, 50},   {0, 25, 50}};
    for (uint32_t i = 0; i < 6; ++i)
      Part(0x902 + i, parts[i][0], parts[i][1], parts[i][2], stage, textures);
    // The component's texture, laid out like its rectangles' bounding box.
    Store(0x910, cpstest::Dds(Coord2u(256, 512), 0xFFFF0000u));

    UiRigOptions options;
    options.backEnd = UI_BACK_END_DX9;
    options.width = 128;
    options.height = 128;
    options.start = Start;
    s_model = nullptr;
    m_rig = std::make_unique<UiRig>(options);
    EXPECT_TRUE(m_rig->Ok());
    const float origin[3] = {0, 0, 0};
    uint32_t appearance = CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, 1);
    m_composite = CompositeCreatePlayer(0, 0, appearance, origin, model, nullptr);
    CompositeUpdatePending();
    if (!m_rig->Ok() || !ModelIsLoaded(*model))
      return false;
    D3dRecClearCalls();
    s_model = *model;
    m_rig->Step(16);
    s_model = nullptr;
    return true;
  }
  // The texture that CreateTexture made with these leading arguments, and
  // the texture stage 0 held at each draw.
  static std::string Created(const std::string &prefix, const std::string &format) {
    std::string id;
    for (const std::string &call : D3dRecCalls())
      if (call.rfind(prefix, 0) == 0 && call.find(format) != std::string::npos) {
        EXPECT_TRUE(id.empty()) << call;
        id = call.substr(call.find(" = ") + 3);
      }
    return id;
  }
  static std::vector<std::string> BoundAtDraws() {
    std::vector<std::string> out;
    std::string bound;
    for (const std::string &call : D3dRecCalls()) {
      if (call.rfind("SetTexture(0, ", 0) == 0)
        bound = call.substr(14, call.size() - 15);
      if (call.rfind("DrawIndexedPrimitive(", 0) == 0)
        out.push_back(bound);
    }
    return out;
  }

  std::unique_ptr<UiRig> m_rig;
  HComposite m_composite = nullptr;
};

TEST_F(CompositePaint, PaintedTextureIsBoundWhenTheMergedModelDraws) {
  // Every part's stage takes blit id 1 (address mode 2).
  HModel model = nullptr;
  ASSERT_TRUE(Compose(R"("option": 1, "stages": [[0, 0, 0, 0, 0, 2]])", R"("part.dds")", &model));

  // The component's texture is in its rectangles of the armour target.
  HGrTexture painted = nullptr;
  ModelGetTexture(model, 1, &painted, nullptr);
  ASSERT_TRUE(painted);
  Coord2u dims;
  std::vector<uint32_t> texels = cpstest::ReadBack(painted, &dims);
  HandleClose(painted);
  ASSERT_EQ(dims.x, 512u);
  ASSERT_EQ(dims.y, 512u);
  auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) < 0x20; };
  EXPECT_TRUE(red(texels[300 * 512 + 300]));
  EXPECT_TRUE(red(texels[100 * 512 + 400]));
  EXPECT_FALSE(red(texels[100 * 512 + 100]));

  // The armour target is the one 512 x 512 DXT5 texture of the device, and
  // the one draw of the merged parts binds it.
  std::string target = Created("CreateTexture(512, 512, ", ", 894720068, ");
  EXPECT_FALSE(target.empty());
  EXPECT_EQ(BoundAtDraws(), std::vector<std::string>{target});
  HandleClose(model);
  HandleClose(m_composite);
}

TEST_F(CompositePaint, PartsNamingTheirOwnTextureDrawWithIt) {
  // No address modes: the stage names the part's own file texture, an
  // archive file as the game's parts name theirs.
  Store(0x911, cpstest::Dds(Coord2u(8, 8), 0xFF00FF00u));
  HModel model = nullptr;
  ASSERT_TRUE(Compose(R"("stages": [[0, 0, 0, 0, 0]])", IdJson(0x911), &model));
  std::string own = Created("CreateTexture(8, 8, ", ", 21, ");
  EXPECT_FALSE(own.empty());
  EXPECT_EQ(BoundAtDraws(), std::vector<std::string>{own});
  HandleClose(model);
  HandleClose(m_composite);
}

}  // namespace
