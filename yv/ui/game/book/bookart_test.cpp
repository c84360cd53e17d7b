// The book art: what each book type loads, refusals of art it did not load,
// and the corner quads.
#include <gtest/gtest.h>

#include "yv/ui/game/book/book_test.h"
#include "yv/ui/game/book/bookart_internal.h"
#include "yv/ui/game/book/bookpage_internal.h"

namespace {

using BookArtTest = BookTest;

TEST_F(BookArtTest, EachTypeLoadsOnlyItsArtAndReleasesThePrevious) {
  // Opens made by the fixture's setup are dropped, so the letter file counted below must have been
  // opened by this test.
  m_files.opens.clear();
  BookArtLoad(BOOK_TYPE_FLIP);
  for (uint32_t file : {3u, 4u, 5u, 6u, 8u, 9u, 10u})
    EXPECT_TRUE(BookArtIsLoaded(file)) << file;
  // The caller owns the returned reference. It is held across the next load to show that loading
  // another type drops the table's own entry even while someone still uses the material.
  HGrMaterial kept = BookArtGetMaterial(BOOK_ART_CORNER);
  ASSERT_TRUE(kept);

  BookArtLoad(BOOK_TYPE_LETTER);
  for (uint32_t file = 0; file < ART_FILES; ++file)
    EXPECT_EQ(BookArtIsLoaded(file), file == BOOK_ART_LETTER) << file;
  HandleClose(kept);
  EXPECT_EQ(BookArtGetMaterial(BOOK_ART_CORNER), nullptr);
  // ART_FILES is one past the last index, so the getter must refuse it instead of reading beyond
  // the table.
  EXPECT_EQ(BookArtGetMaterial(ART_FILES), nullptr);
  EXPECT_TRUE(m_files.opens.count(UiCtlTestArtName(329768)));

  BookArtFree();
  EXPECT_EQ(BookArtGetMaterial(BOOK_ART_LETTER), nullptr);
}

TEST(BookArt, CornersAndBackgrounds) {
  // Both corners are 64 px squares whose bottom lies 2 px above the page's: 470 - 2 = 468 and 468
  // - 64 = 404.
  const FrameRect page = {10, 20, 266, 470};
  const FrameRect right = BookArtCornerRect(false, page), left = BookArtCornerRect(true, page);
  EXPECT_EQ((std::vector<float>{right.x0, right.y0, right.x1, right.y1}),
            (std::vector<float>{202, 404, 266, 468}));
  // The left corner is the right one mirrored, 4 px further out.
  EXPECT_EQ((std::vector<float>{left.x0, left.y0, left.x1, left.y1}),
            (std::vector<float>{70, 404, 6, 468}));

  EXPECT_EQ(BookPageBackgroundArt(BOOK_TYPE_FLIP, BOOK_SIDE_LEFT, false), BOOK_ART_LEFT_PICTURE);
  EXPECT_EQ(BookPageBackgroundArt(BOOK_TYPE_FLIP, BOOK_SIDE_LEFT, true), BOOK_ART_LEFT_BLANK);
  EXPECT_EQ(BookPageBackgroundArt(BOOK_TYPE_FLIP, BOOK_SIDE_RIGHT, true), BOOK_ART_RIGHT);
  EXPECT_EQ(BookPageBackgroundArt(BOOK_TYPE_CIPHER, BOOK_SIDE_LEFT, false), BOOK_ART_CIPHER_PAGE);
  // A page on no side gets ART_FILES, the index the getter answers with null.
  EXPECT_EQ(BookPageBackgroundArt(BOOK_TYPE_FLIP, BOOK_SIDE_NONE, false), (uint32_t)ART_FILES);
}

}  // namespace
