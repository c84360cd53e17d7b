/*
 * Checks the preview model's reference count, the controlled-model pointer, the fade and the
 * sequence slot limit. Models start with a count of 0, so each test adds a reference before the
 * release that destroys the model.
 */
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include "yv/ui/char/uichmodel.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

using UiCharModelTest = UiCtlTest;

TEST_F(UiCharModelTest, CountedLifetimeAndControlledModel) {
  UiCharModel *model = UiCharModelCreate();
  EXPECT_EQ(model->GetRefCount(), 0u);
  model->AddRef();
  model->AddRef();
  model->MakeControlled();
  EXPECT_EQ(UiCharModelGetControlled(), model);
  model->Release();
  EXPECT_EQ(UiCharModelGetControlled(), model) << "one holder left";
  model->Release();
  EXPECT_EQ(UiCharModelGetControlled(), nullptr) << "the last release lets go of it";
}

TEST_F(UiCharModelTest, WithoutModelsNothingIsMeasuredOrDrawn) {
  UiCharModel *model = UiCharModelCreate();
  model->AddRef();
  // Starting at 5 shows that Measure writes zeros even when it returns early.
  float extremes[2] = {5, 5}, current = 5;
  model->Measure(extremes, &current);
  EXPECT_EQ(extremes[0], 0.0f);
  EXPECT_EQ(extremes[1], 0.0f);
  EXPECT_EQ(current, 0.0f);
  EXPECT_EQ(model->GetScale(), 1.0f);
  TArray<HGrModel> drawn;
  model->Advance(0.1f, &drawn);
  EXPECT_EQ(drawn.Count(), 0u);
  model->Release();
}

TEST_F(UiCharModelTest, FadedOutModelIsNotDrawn) {
  UiCharModel *model = UiCharModelCreate();
  model->AddRef();
  model->SetAppearance(0);
  ASSERT_TRUE(model->GetComposite());
  ASSERT_TRUE(model->GetModel());
  HModel first = model->GetModel();
  // The same word again must be applied to the existing composite; a rebuild would replace the
  // model handle.
  model->SetAppearance(0);
  EXPECT_EQ(model->GetModel(), first) << "taken over in place";
  TArray<HGrModel> drawn;
  model->SetTargetOpacity(0.0f);
  model->Advance(0.1f, &drawn);
  // 1.0 less 4 * 0.1.
  EXPECT_NEAR(model->GetOpacity(), 0.6f, 1e-6) << "at most 4 a second";
  // A whole second allows a step of 4, which is cut off at the target.
  model->Advance(1.0f, &drawn);
  EXPECT_EQ(model->GetOpacity(), 0.0f);
  size_t before = drawn.Count();
  model->Advance(0.1f, &drawn);
  EXPECT_EQ(drawn.Count(), before) << "nothing is drawn at opacity 0";
  // Advance hands out duplicates, so the test has to close them.
  for (uint32_t i = 0; i < drawn.Count(); ++i)
    HandleClose(drawn[i]);
  model->Release();
}

TEST(UiCharModelDeath, SequenceSlotIsChecked) {
  UiCharModel *model = UiCharModelCreate();
  const uint32_t ids[1] = {7};
  // Slots run from 0 to 6: 7 is the first one refused, and 6 below is the last one accepted.
  EXPECT_DEATH(model->SetSequences(7, 1, ids), "");
  model->SetSequences(6, 1, ids);
  model->AddRef();
  model->Release();
}

}  // namespace
