// Components and their painting: which atlas rectangles a component's
// texture lands in at each resolution, the tint through a mask, stand-in
// textures replaced when their files arrive, and the tabard.
#include "yv/composite/cpscomponent.h"

#include <gtest/gtest.h>

#include "yv/composite/cpsfixture_test.h"
#include "yv/composite/cpstex.h"
#include "yv/const/programmer/programmer.h"

namespace {

using cpstest::Pixels;
using cpstest::ReadBack;
using cpstest::Texture;

// Packed as ARGB, with alpha in the top byte.
constexpr uint32_t GREEN = 0xff00ff00, BLUE = 0xff0000ff, WHITE = 0xffffffff;
const float ORIGIN[3] = {0, 0, 0};

class CompositeComponentTest : public cpstest::Fixture {
protected:
  HModel PlayerModel(uint32_t resolution, uint32_t flags = 0) {
    return Keep(CompositeCreatePlayerModel(90000, resolution, ORIGIN, flags));
  }
  // The pixels are copied out before the handle is closed, so the result does not depend on the
  // model afterwards.
  std::vector<uint32_t> Target(HModel model, uint32_t blitId, Coord2u *dims) {
    HGrTexture t = nullptr;
    ModelGetTexture(model, blitId, &t, nullptr);
    EXPECT_TRUE(t);
    std::vector<uint32_t> pixels = ReadBack(t, dims);
    HandleClose(t);
    return pixels;
  }
};

TEST_F(CompositeComponentTest, PlainPaintingPutsTheBoundingBoxIntoEachRectangle) {
  // Component 3 owns (256, 128)-(512, 256) and (384, 0)-(512, 128) of the
  // skin target; its texture holds the pixels laid out like its bounding
  // box (256, 0)-(512, 256): left half green, right half blue.
  for (uint32_t resolution : {0u, 1u}) {
    SCOPED_TRACE(resolution);
    // Matches the divisors of the resolutions, 1 and 2.
    uint32_t d = resolution + 1;
    HModel model = PlayerModel(resolution);
    // Drops what creating the model logged, so that the check at the end of the loop sees only the
    // blit's messages.
    Logged();
    Coord2u box(256 / d, 256 / d);
    HGrTexture source =
        Keep(Texture(box, Pixels(box, [&](uint32_t x, uint32_t) { return x < box.x / 2 ? GREEN : BLUE; })));
    Composite::ITextureBlit(model, source, 1, 0, 0, 3, resolution, 0, nullptr, nullptr);
    Coord2u dims;
    std::vector<uint32_t> p = Target(model, 0, &dims);
    ASSERT_EQ(dims.x, 512 / d);
    ASSERT_EQ(dims.y, 256 / d);
    // Takes full-resolution coordinates for both passes. Alpha is forced to opaque, since only the
    // colours are compared.
    auto at = [&](uint32_t x, uint32_t y) { return p[(y / d) * dims.x + x / d] | 0xff000000; };
    // x = 300 is 44 pixels into the box, in its green half; x = 480 is 224 pixels in, past the
    // middle at 128.
    EXPECT_EQ(at(300, 200), GREEN);  // lower rectangle, left of the box
    EXPECT_EQ(at(480, 200), BLUE);
    EXPECT_EQ(at(450, 50), BLUE);   // upper rectangle is the box's right half
    // This point lies inside the bounding box but in neither rectangle: it belongs to component 4.
    // Copying the whole box at once would fail here.
    EXPECT_NE(at(300, 50), GREEN);  // not the component's
    EXPECT_NE(at(300, 50), BLUE);
    EXPECT_TRUE(Logged().empty());
  }
}

TEST_F(CompositeComponentTest, MaskedPaintingTintsOnlyUnderTheMask) {
  HModel model = PlayerModel(0);
  // Component 4 of the armour target: (256, 0)-(384, 256).
  Coord2u box(128, 256);
  HGrTexture source = Keep(Texture(box, Pixels(box, [](uint32_t, uint32_t) { return WHITE; })));
  // The two halves of the mask differ in alpha alone, so it must be the alpha that selects where
  // the tint shows.
  HGrTexture mask = Keep(Texture(box, Pixels(box, [](uint32_t x, uint32_t) {
                                   return x < 64 ? 0xffffffffu : 0x00ffffffu;
                                 })));
  // All neutral but the last float: a value of 0 turns white dark.
  CompositeColor dark = {{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}};
  Composite::ITextureBlit(model, source, 1, 0, 1, 4, 0, 0, &dark, mask);
  Coord2u dims;
  std::vector<uint32_t> p = Target(model, 1, &dims);
  ASSERT_EQ(dims.x, 512u);
  // Columns 280 and 360 of the target are columns 24 and 104 of the source, on either side of the
  // mask's edge at 64.
  uint32_t tinted = p[100 * dims.x + 280] & 0xffffff, plain = p[100 * dims.x + 360] & 0xffffff;
  EXPECT_EQ(plain, 0xffffffu);
  // A bound rather than exact black, because the tint passes through a DXT5 texture, which is
  // lossy.
  EXPECT_LT(tinted & 0xff, 0x40u) << std::hex << tinted;
  // The shared source itself stays untinted.
  std::vector<uint32_t> s = ReadBack(source, &dims);
  // Pixel 10 lies under the opaque part of the mask, so a tint leaking into the source would show
  // here.
  EXPECT_EQ(s[10] & 0xffffff, 0xffffffu);
}

// An armour-only model has no blit texture 0. The call returns before it looks at the source, so
// the size of 4 x 4 does not matter.
TEST_F(CompositeComponentTest, MissingTargetIsLoggedAndSkipped) {
  HModel model = PlayerModel(0, COMPOSITE_MODEL_ARMOR_ONLY);
  HGrTexture source = Keep(Texture({4, 4}, Pixels({4, 4}, [](uint32_t, uint32_t) { return WHITE; })));
  Composite::ITextureBlit(model, source, 1, 0, 0, 3, 0, 0, nullptr, nullptr);
  EXPECT_TRUE(LoggedHas("Composite::ITextureBlit(): ModelGetTexture() with blit id 0 failed"));
}

TEST_F(CompositeComponentTest, LoadSetsFlagsAndRefreshReplacesStandIns) {
  // Id 1: a body part (type 3) with geometry and textures for sex 1; id 2:
  // an overlay item whose texture 2 is masked by its data word.
  Data("c.build(1, [(0, {}), (c.word(3, 1), {5: 500, 6: 510, 7: 520}),"
       " (c.word(14, 1, 0x4800), {0: 600, 1: 610, 3: 620})])");
  Store(511, cpstest::Dds({4, 4}, GREEN));  // companion of the missing 510
  Store(520, cpstest::Dds({8, 8}, BLUE));
  Store(610, cpstest::Dds({8, 8}, BLUE));
  Store(620, cpstest::Dds({8, 8}, BLUE));

  // Zeroed, because ComponentLoad first clears the record and would close stray handles.
  CompositeComponent body = {};
  bool allReal = true;
  ComponentLoad(&body, 1, 1, 0, &allReal);
  EXPECT_FALSE(allReal);
  // Both mask flags come from the type being a body part. The substitute bit is the one of texture
  // 0, unshifted: file 510 is missing and 511 was scaled up for it.
  EXPECT_EQ(body.m_flags, COMPONENT_FLAG_MASK_A | COMPONENT_FLAG_MASK_B | COMPONENT_FLAG_SUBSTITUTE);
  EXPECT_EQ(body.m_fileOffset, 5u);
  bool overlay = true;
  EXPECT_EQ(ComponentGetGeometry(&body, &overlay), 500u);
  EXPECT_FALSE(overlay);
  // Slots 6 and 7 fill textures 0 and 1; slot 8 is empty, which leaves texture 2 null.
  EXPECT_TRUE(body.m_texture[0] && body.m_texture[1] && !body.m_texture[2]);

  bool done = true;
  ComponentRefresh(&body, &done);
  EXPECT_FALSE(done);
  Store(510, cpstest::Dds({8, 8}, BLUE));
  ComponentRefresh(&body, &done);
  EXPECT_TRUE(done);
  EXPECT_EQ(body.m_flags & (0xf * COMPONENT_FLAG_SUBSTITUTE), 0u);

  CompositeComponent item = {};
  ComponentLoad(&item, 2, 0, 1, &allReal);
  EXPECT_TRUE(allReal);
  // No texture 1 (file slot 2): no mask for texture 0.
  EXPECT_EQ(item.m_flags, COMPONENT_FLAG_MASK_B | COMPONENT_FLAG_OVERLAY | COMPONENT_FLAG_HALF);
  EXPECT_EQ(ComponentGetGeometry(&item, &overlay), 600u);
  EXPECT_TRUE(overlay);

  uint8_t packed[5] = {1, 2, 3, 4, 5};
  // Creates only colour A; ComponentSetColor then overwrites it and creates colour B.
  ComponentSetColorA(&item, packed);
  const float adjust[5] = {0.5f, 1, 0, 1, 1};
  ComponentSetColor(&item, adjust);
  ASSERT_TRUE(item.m_colorA && item.m_colorB);
  // Separate allocations, or ComponentClear would free one twice.
  EXPECT_NE(item.m_colorA, item.m_colorB);
  EXPECT_EQ(item.m_colorB->adjust[0], 0.5f);
  ComponentClear(&body);
  ComponentClear(&item);
  EXPECT_EQ(item.m_id, 0u);
  EXPECT_FALSE(item.m_colorA);
}

TEST_F(CompositeComponentTest, TabardPaintsFilesOfAnyFormatAndRefusesUnknownPatterns) {
  // Cape, pattern, trim and emblem files in a plain format.
  const uint32_t *shape = ConstGuildGetCapeShape(1);
  Store(shape[0], cpstest::Dds({256, 128}, 0xff808080));
  Store(shape[1], cpstest::Dds({256, 128}, 0x80ffffff));
  Store(ConstGuildGetCapeTrim(1), cpstest::Dds({256, 128}, 0x40ffffff));
  Store(ConstGuildGetEmblemFile(1), cpstest::Dds({64, 64}, 0xffff0000));
  HGrTexture target = Keep(CompositeGetTeamTexture(0));
  CompositePaintTabard(target, 0, 3, nullptr);
  CompositeTabard tabard = {{0x10, 0x20, 0x30}, 1, 1, 1, 14};
  CompositePaintTabard(target, 0, 0, &tabard);
  EXPECT_TRUE(LoggedHas("unknown pattern 14"));
  // 13 is accepted and 14 is refused, which pins the limit from both sides.
  tabard.pattern = 13;
  CompositeBlitTexture(target, 0, 0, &tabard);
  // Holds only because the earlier LoggedHas has taken the message about pattern 14 out of the
  // log.
  EXPECT_FALSE(LoggedHas("unknown pattern"));
  // The emblem's position halves with the resolution, from 104 to 52.
  EXPECT_EQ(CompositeTabardEmblemPoint(0).x, 104u);
  EXPECT_EQ(CompositeTabardEmblemPoint(1).x, 52u);
}

TEST(CompositeAtlasTest, LayoutAndCallerFaults) {
  uint32_t count = 0;
  const Rect2u *r = ConstCompositeGetBlits(0, 0, 0, 3, &count);
  ASSERT_EQ(count, 2u);
  // The order is that of the table: the lower, wider rectangle comes first.
  EXPECT_EQ(r[0].x0, 256u);
  EXPECT_EQ(r[1].x0, 384u);
  // Profession 10 is the last valid one, as the death test with 11 shows. Component 7 has equal
  // start offsets in the skin list, so it gets null and a count of 0.
  EXPECT_FALSE(ConstCompositeGetBlits(10, 1, 0, 7, &count));
  EXPECT_EQ(count, 0u);
  // A second copy of the mapping on purpose: a change to s_components has to be made here too.
  const uint32_t components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
  for (uint32_t type = 0; type < 20; ++type)
    EXPECT_EQ(ConstCompositeGetComponent(type), components[type]) << type;
  // The calls that must die pass the first value out of range: type 20, profession 11, sex 2 and
  // component 8. The expected text is a regular expression, hence the escaped brackets.
  EXPECT_DEATH(ConstCompositeGetComponent(20), "type < arrsize\\(s_components\\)");
  EXPECT_DEATH(ConstCompositeGetBlits(11, 0, 0, 0, &count), "profession < CHAR_PROFESSIONS");
  EXPECT_DEATH(ConstCompositeGetBlits(0, 2, 0, 0, &count), "sex < CHAR_APPEARANCE_SEXES");
  EXPECT_DEATH(ConstCompositeGetBlits(0, 0, 0, 8, &count), "component < COMPOSITE_COMPONENTS");
}

}  // namespace
