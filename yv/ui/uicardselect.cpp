/*
 * Shows a row of 3D cards on an arc in front of a camera and lets the user pick one by mouse or
 * key. CardSelectProc passes the control's own messages to Control, and the frame's events reach
 * the CCardSelect handlers. OnRender steps the springs, places the cards and tests them against
 * the last mouse position; OnCustomDraw draws the models with the transforms set there. A card's
 * index becomes a t along the arc, and t from 0 to 1 becomes a scene point through the spline.
 * m_cards and m_fadeIn share their indices and must grow and empty together.
 */
#include "yv/ui/uicardselect.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uilang.h"
#include "yv/ui/uiwindow.h"

// ---------------------------------------------------------------------------
// Geometry

void CardSelectSpringStep(CardSelectSpring *spring, float dt) {
  // One step of a critically damped spring, which closes in on the target without swinging around
  // it. smoothTime is a divisor and must not be 0.
  float omega = 2.0f / spring->smoothTime;
  float x = omega * dt;
  // The reciprocal of the first four terms of the series for e^x stands in for e^-x. It stays
  // between 0 and 1 for a dt of 0 or more, so a long frame cannot blow the spring up. With
  // smoothTime 0.5 and dt 0.1, omega is 4, x is 0.4 and k is about 0.671.
  float k = 1.0f / (1.0f + x + x * x * 0.5f + x * x * x / 6.0f);
  float change = spring->value - spring->target;
  // Worked out from the old velocity, before the next line replaces it. From value 0, target 1 and
  // no velocity, the step above gives temp -0.4 and a new value of 1 - 1.4 * 0.671, about 0.06.
  float temp = (spring->velocity + omega * change) * dt;
  spring->velocity = (spring->velocity - omega * temp) * k;
  spring->value = spring->target + (change + temp) * k;
}

// Neighbours lie one step apart and the row is centred on 0.5. With 5 visible cards the step is
// 0.25, so 3 cards sit at 0.25, 0.5 and 0.75, and 5 fill the arc from 0 to 1. Results outside 0 to
// 1 are normal and mean that the card is off the arc. visibleCards must be at least 2.
float CardSelectArcT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll) {
  float step = 1.0f / (float)(visibleCards - 1);
  return 0.5f - (float)(count - 1) * 0.5f * step + (float)i * step + scroll;
}

// How far the row may scroll either way. For 9 cards and 5 visible it is (4 - 0.5) / 4 = 0.875,
// which brings the first card from t = -0.5 to 0.375. The result can be negative for a short row,
// and Animate then allows no scrolling.
float CardSelectScrollLimit(uint32_t count, uint32_t visibleCards) {
  return ((float)(count - 1) * 0.5f - (0.5f * (float)visibleCards - 2.0f)) /
         (float)(visibleCards - 1);
}

void CardSelectBuildArc(const CardSelectParams &params, float viewWidth, float *points) {
  // The points run along half an ellipse from left to right at height 0, one fewer than the
  // visible cards.
  uint32_t n = params.visibleCards - 1;
  // The ends lie half a card beyond the view's edges, so a card at t = 0 or 1 has its centre
  // outside the picture.
  float e = params.cardWidth * 0.5f + viewWidth * 0.5f;
  for (uint32_t i = 0; i < n; ++i) {
    // Two visible cards give a single point, for which the division by n - 1 has to be avoided.
    float g = n > 1 ? (float)i / (float)(n - 1) * (float)M_PI : 0.0f;
    points[3 * i + 0] = -e * cosf(g);
    points[3 * i + 1] = 0.0f;
    points[3 * i + 2] = params.endDepth + e * (params.middleDepth - params.endDepth) * sinf(g);
  }
}

void CardSelectSpline(const float *points, uint32_t count, float t, float position[3],
                      float tangent[3]) {
  // Callers test t first, because cards off the arc have values outside this range.
  ASSERT_MSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
  // A Catmull-Rom curve through the points. With 4 points, t = 0.5 gives s = 1.5: halfway between
  // points 1 and 2, with points 0 and 3 shaping the bend.
  float s = t * (float)(count - 1);
  uint32_t i0 = (uint32_t)floorf(s);
  // Rounding up instead of adding 1 keeps i1 inside the array at t = 1. On a whole s both ends are
  // the same point and u is 0, so the position is exact. At t = 0 the tangent then comes out as
  // zero, which PlaceCard has to handle.
  uint32_t i1 = (uint32_t)ceilf(s);
  ASSERT_MSG(i0 < count, "i0 < count");
  ASSERT_MSG(i1 < count, "i1 < count");
  // At either end of the row the missing neighbour is replaced by the end point itself.
  const float *p0 = points + 3 * (i0 ? i0 - 1 : 0);
  const float *p1 = points + 3 * i0;
  const float *p2 = points + 3 * i1;
  const float *p3 = points + 3 * (i1 + 1 < count ? i1 + 1 : i1);
  float u = s - (float)i0;
  for (int k = 0; k < 3; ++k) {
    float a = (3.0f * p1[k] + p3[k] - p0[k] - 3.0f * p2[k]) * 0.5f;
    float b = (2.0f * p2[k] + p0[k]) - (5.0f * p1[k] + p3[k]) * 0.5f;
    float c = (p2[k] - p0[k]) * 0.5f;
    float d = p1[k];
    position[k] = ((a * u + b) * u + c) * u + d;
    // The derivative by u within the segment. Its length varies, so users must normalise it.
    tangent[k] = (3.0f * a * u + 2.0f * b) * u + c;
  }
}

void CardSelectSizeView(float aspect, float cardHeight, float *viewWidth, float *fov) {
  // Both branches choose the field of view so that viewWidth just fills the frame at
  // CAMERA_DISTANCE from the eye. A width of 2 is kept while it shows more than 1.2 card heights:
  // aspect 4/3 shows 1.5, enough for a card of height 1. At aspect 2 it would show 1.0, so the
  // width grows to 2.4 and the height is again 1.2.
  if (2.0f / aspect > 1.2f * cardHeight) {
    *viewWidth = 2.0f;
    *fov = 1.308997f;
  } else {
    *viewWidth = aspect * 1.2f * cardHeight;
    *fov = 2.0f * atanf(*viewWidth * 0.3836635f);
  }
}

void CardSelectMakeSpot(uint32_t pixels[CARDSELECT_SPOT_SIZE * CARDSELECT_SPOT_SIZE]) {
  for (uint32_t y = 0; y < CARDSELECT_SPOT_SIZE; ++y) {
    for (uint32_t x = 0; x < CARDSELECT_SPOT_SIZE; ++x) {
      // Runs from -1 at x = 0 through 0 at x = 16, so the bright centre lies on pixel 16.
      float dx = ((float)x / 32.0f - 0.5f) * 2.0f;
      float dy = ((float)y / 32.0f - 0.5f) * 2.0f;
      float r = 1.0f - sqrtf(dx * dx + dy * dy);
      // Beyond the circle r is negative, and squaring it would make the corners bright again.
      if (r < 0)
        r = 0;
      // Falls off with the square: 200 at the centre, and 50 halfway out, where r is 0.5. The same
      // level goes into red, green and blue under full alpha.
      uint32_t l = (uint32_t)floorf(200.0f * r * r);
      pixels[y * CARDSELECT_SPOT_SIZE + x] = 0xff000000u | l << 16 | l << 8 | l;
    }
  }
}

// ---------------------------------------------------------------------------
// Control

namespace {

// The eye stands this far in front of z = 0. At this distance a field of view of 1.308997 is 2
// units wide, which matches the constants in CardSelectSizeView.
constexpr float CAMERA_DISTANCE = 1.3032253f;
// In scene units on the card's own plane, added on each side of the picture.
constexpr float RAY_TOLERANCE = 0.01f;
// APPEARED marks that the card's sound was played in this fade-in; HOT covers the pointer and the
// selection; PICKED is set by Choose and gives the larger scale; ON_ARC lets the card be drawn and
// clicked.
constexpr uint32_t CARD_APPEARED = 0x1, CARD_ENABLED = 0x2, CARD_HOT = 0x4, CARD_PICKED = 0x8,
                   CARD_VERTICAL = 0x10, CARD_ON_ARC = 0x20;
// The state query behind CardSelectGetCardState.
constexpr uint32_t CARDSELECT_MSG_STATE = 80;
constexpr uint32_t CLEAR_DEPTH = 2;
// Down (28) and left (29) step back, right (30) and up (31) forward.
constexpr uint32_t KEY_DOWN = 28, KEY_RIGHT = 30, KEY_UP = 31;
constexpr uint32_t CARD_KEY_FLAGS = 4;
constexpr uint32_t LABEL_COLOR = 0xFFFFFFFF, LABEL_COLOR_DISABLED = 0xFFA0A0A0;
// Labels start 1/32 of the picture inside its edge.
constexpr float LABEL_INSET = 0.46875f;
// Between the picture (-0.005) and the highlight (-0.015).
constexpr float LABEL_DEPTH = -0.01f;
// The language whose vertical labels stack their glyphs upright.
constexpr int32_t LANGUAGE_STACKED_GLYPHS = 7;

// Shared by all controls of this class; null means silence.
void (*s_soundProc)(uint32_t sound);

void PlaySound(uint32_t sound) {
  if (s_soundProc)
    s_soundProc(sound);
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// Cards are appended at the end and removed only all together, so an index given to the parent
// keeps its meaning until the cards are cleared.
class CCardSelect : public CUiWindow {
public:
  struct Card {
    // Not closed with the card: ClearCards closes the models and leaves this handle to whoever
    // passed it in.
    HGrMaterial material;
    // uMin, vMin, uMax, vMax.
    float texRect[4];
    uint32_t flags;
    // Left, bottom, right and top of the picture around the card's centre, copied from
    // m_innerRect.
    float rect[4];
    CardSelectSpring scale;
    float phase;
    std::u16string text;
    // Where the decoded part of text begins, or -1 before a decode has arrived.
    int32_t textStart;
    // The coded string, kept so that a language change can have it decoded again.
    std::u16string coded;
    // The card's frame in the scene this frame: centre and axes.
    float origin[3], axisX[3], axisY[3];
    HGrModel pictureModel;
    // The label: one model a glyph run, each run's box in text pixels, and
    // where the runs' origin sits on the card; turned when rotated.
    std::vector<HGrModel> textModels;
    // Holds one entry for each entry of textModels; BuildLabel evens out the lengths at its end.
    std::vector<FrameRect> glyphRects;
    float textOffset[3];
    bool textRotated;
  };

  void OnCreate(void *createParam) override;
  void OnDestroy() override;
  void OnKeyDown(const FrameKeyRec *key) override;
  void OnLanguageChange(const void *change) override;
  void OnMouseDown(const FrameMouseMsg *mouse) override;
  void OnMouseMove(const FrameMouseMsg *mouse) override;
  void OnRender(const float *seconds) override;
  void OnLayout(const FrameLayoutRec *layout) override;
  void OnDecodedText(const FrameDecodedText *text) override;
  void OnCustomDraw(const FrameRenderRec *render) override;

  int32_t Control(uint32_t msgId, void *param, void *extra);

private:
  void SizeView();
  float ArcT(uint32_t i) const {
    return CardSelectArcT(i, (uint32_t)m_cards.size(), m_params.visibleCards, m_scroll.value);
  }
  void Animate(float dt);
  void PlaceCard(Card *card, uint32_t index);
  bool HitCard(const Card &card, float mx, float my) const;
  void Choose(int32_t index, uint32_t doubleClick);
  void ScrollIntoView();
  int32_t NextEnabled(int32_t from, int32_t step) const;
  void ToView(const FrameMouseMsg *mouse, float *mx, float *my) const;
  void ClearCards();
  void BuildLabel(Card *card);
  void ReleaseLabel(Card *card);
  void LabelTransform(const Card &card) const;
  void LabelBounds(const Card &card, CardSelectCardState *out) const;

  CardSelectParams m_params = {};
  float m_innerRect[4] = {};
  std::vector<Card> m_cards;
  std::vector<CardSelectSpring> m_fadeIn;
  // Starts at 1 by 1 because OnCreate already divides by the height, before a layout has come in.
  float m_frameSize[2] = {1, 1};
  float m_fov = 0, m_viewWidth = 0;
  // Three floats a point, visibleCards - 1 points. Depends on the frame's aspect, so SizeView
  // rebuilds it.
  std::vector<float> m_arc;
  // Counts 0, 1, 2 over the frames after a restart; the fade clock runs once it has reached 2.
  uint32_t m_fadeState = 0;
  float m_fadeClock = 0;
  CardSelectSpring m_scroll = {0.5f, 0, 0, 0};
  // The last pointer position, from -1 to 1 across the client area. It is kept because cards also
  // move under a pointer that stands still.
  float m_mouse[2] = {0, 0};
  // The index of the selected card, or -1 for none.
  int32_t m_selected = -1;
  // Text pixels that span innerRect, and scene units per text pixel.
  float m_textScaleX = 0, m_textScaleY = 0;
  // Zero until the first layout with a size, and BuildLabel makes no label before then.
  float m_labelScale[3] = {0, 0, 1};
};

void CCardSelect::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "createParam");
  m_params = *(const CardSelectParams *)createParam;
  // The arc has visibleCards - 1 points and the spacing divides by that number, so 1 would divide
  // by zero.
  ASSERT_MSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
  // The picture takes 7/8 of the card, which leaves a border of 1/16 on each side.
  float w = m_params.cardWidth * 0.875f, h = m_params.cardHeight * 0.875f;
  m_innerRect[0] = -w / 2;
  m_innerRect[1] = -h / 2;
  m_innerRect[2] = w / 2;
  m_innerRect[3] = h / 2;
  // Gives the control a valid arc even if it is rendered before its first layout.
  SizeView();
  FrameRegisterMessage(m_frameId, FRAME_MSG_UI_SCALE);
  FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
  FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER_CUSTOM);
  // Relies on the four key codes being consecutive, as does the range test in OnKeyDown.
  for (uint32_t key = KEY_DOWN; key <= KEY_UP; ++key)
    FrameRegisterKey(m_frameId, key, CARD_KEY_FLAGS);
}

void CCardSelect::OnDestroy() {
  ClearCards();
}

void CCardSelect::ClearCards() {
  for (Card &card : m_cards) {
    HandleCloseSafe(card.pictureModel);
    ReleaseLabel(&card);
  }
  m_cards.clear();
  m_fadeIn.clear();
}

// The picture quad over innerRect, just in front of the frame.
static HGrModel MakePicture(const float rect[4], HGrMaterial material, const float texRect[4]) {
  // The quad has its lower left corner at (0, 0). PlaceCard moves it to the rectangle's corner, so
  // the rectangle's position plays no part here.
  FramePoint size = {rect[2] - rect[0], rect[3] - rect[1]};
  FramePoint extent = {texRect[2] - texRect[0], texRect[3] - texRect[1]};
  FramePoint origin = {texRect[0], texRect[1]};
  HGrGeoset geoset = UiArtBuildQuad(size, 1, &extent, &origin);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // The model has been created from the geoset, so the local handle is given up; the caller owns
  // the returned model.
  HandleCloseSafe(geoset);
  return model;
}

void CCardSelect::SizeView() {
  float aspect = m_frameSize[0] / m_frameSize[1];
  CardSelectSizeView(aspect, m_params.cardHeight, &m_viewWidth, &m_fov);
  // Sizes the buffer that CardSelectBuildArc fills through a raw pointer.
  m_arc.assign(3 * (m_params.visibleCards - 1), 0.0f);
  CardSelectBuildArc(m_params, m_viewWidth, m_arc.data());
}

void CCardSelect::OnLayout(const FrameLayoutRec *layout) {
  // Labels wait for a size.
  bool sized = layout->clientWidth > 0 && layout->clientHeight > 0;
  // A layout without a size keeps the last good one, so the aspect never divides by zero.
  if (sized) {
    m_frameSize[0] = layout->clientWidth;
    m_frameSize[1] = layout->clientHeight;
  }
  SizeView();
  if (!sized)
    return;
  // innerRect at the arc's middle depth, projected into the frame, gives
  // the text box; the label scale turns its pixels back into scene units.
  float distance = m_params.middleDepth + CAMERA_DISTANCE;
  // With the arc's middle at or behind the camera there is no projection to measure, and the old
  // text size stays.
  if (distance > 0) {
    // Pixels per scene unit at that distance. A frame 800 wide with the 1.308997 field of view at
    // distance 1.3032 gives 400; a picture 0.5 wide then gets 200 text pixels at textScale 1, and
    // a label scale of 0.0025.
    float pixels = m_frameSize[0] * 0.5f / (distance * tanf(m_fov * 0.5f));
    // Pixels are square: the vertical field of view follows the aspect.
    float w = m_innerRect[2] - m_innerRect[0], h = m_innerRect[3] - m_innerRect[1];
    m_textScaleX = w * pixels / m_params.textScale;
    m_textScaleY = h * pixels / m_params.textScale;
    m_labelScale[0] = w / m_textScaleX;
    m_labelScale[1] = h / m_textScaleY;
  }
  for (Card &card : m_cards)
    if (!card.text.empty())
      BuildLabel(&card);
}

void CCardSelect::ReleaseLabel(Card *card) {
  for (HGrModel model : card->textModels)
    HandleCloseSafe(model);
  card->textModels.clear();
  card->glyphRects.clear();
}

// Lays the decoded label out as text models: a horizontal label centred
// with its top just above the picture's lower edge, a vertical one turned
// to run down the picture's left edge, or, in the language that writes
// upright, its glyphs stacked down the card's middle.
void CCardSelect::BuildLabel(Card *card) {
  // Comes before the early return, so a card whose text has become empty also loses its old label.
  ReleaseLabel(card);
  if (card->text.empty() || m_textScaleX <= 0 || m_textScaleY <= 0 ||
      !(m_labelScale[0] > 0) || !(m_labelScale[1] > 0))
    return;
  // The colour goes into the models, which is why enabling or disabling a card rebuilds its label.
  const uint32_t color = (card->flags & CARD_ENABLED) ? LABEL_COLOR : LABEL_COLOR_DISABLED;
  const float w = card->rect[2] - card->rect[0], h = card->rect[3] - card->rect[1];
  const bool vertical = (card->flags & CARD_VERTICAL) != 0;
  const char16_t *text = card->text.c_str();
  const uint32_t length = (uint32_t)card->text.size();
  TArray<HGrModel> models(8);
  card->textRotated = false;

  if (vertical && UiLanguageGet(LANGUAGE_USE_TEXT) == LANGUAGE_STACKED_GLYPHS) {
    // Each glyph centred on x = 0, the first one's top at the origin.
    float top = 0;
    for (uint32_t i = 0, n; i < length; i += n) {
      // A surrogate pair is one glyph.
      n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < length) ? 2 : 1;
      // One text box directly below the previous glyph; y grows upwards, so top becomes more
      // negative with each glyph.
      FrameRect box = {-m_textScaleX * 0.5f, top - m_textScaleY, m_textScaleX * 0.5f, top};
      FrameRect bounds = {0, 0, 0, 0};
      FrameTextLayoutParams params = {FRAME_TEXT_REPORT_BOUNDS, &bounds, nullptr, nullptr,
                                      nullptr};
      // A glyph may add no model or several. Counting from here gives its bounds to just the
      // models it added, which keeps glyphRects in step.
      uint32_t before = models.Count();
      FrameLayoutText(m_frameId, text + i, n, &box,
                      FRAME_TEXT_ALIGN_HCENTER | FRAME_TEXT_SINGLE_LINE,
                      FRAME_TEXT_STYLE_DEFAULT, 0, color, &params, &models);
      for (uint32_t k = before; k < models.Count(); ++k)
        card->glyphRects.push_back(bounds);
      // Moves on by the glyph's measured height, not by the height of the box.
      top -= bounds.y1 - bounds.y0;
    }
    card->textOffset[0] = 0;
    card->textOffset[1] = h * LABEL_INSET;
  } else {
    // Vertical labels are laid out in the box turned on its side.
    FrameRect box = {0, 0, vertical ? m_textScaleY : m_textScaleX,
                     vertical ? m_textScaleX : m_textScaleY};
    FrameRect bounds = {0, 0, 0, 0};
    TArray<FrameTextLine> lines(4);
    FrameTextLayoutParams params = {FRAME_TEXT_REPORT_BOUNDS | FRAME_TEXT_REPORT_LINES, &bounds,
                                    nullptr, &lines, nullptr};
    // A vertical label starts at the left of its box, because its first line's start is what gets
    // pinned to the card's corner below.
    const uint32_t align = vertical ? 0u : (uint32_t)FRAME_TEXT_ALIGN_HCENTER;
    FrameLayoutText(m_frameId, text, length, &box, align, FRAME_TEXT_STYLE_DEFAULT, 0, color,
                    &params, &models);
    for (uint32_t i = 0; i < lines.Count(); ++i) {
      // A line with a count of 0 gets no rectangle, to stay in step with the models.
      if (lines[i].count)
        card->glyphRects.push_back({lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1});
    }
    if (vertical && lines.Count()) {
      // The first line's start, turned by -90 degrees (x down, y right),
      // lands 1/32 inside the picture's upper left corner.
      const FrameTextLine &first = lines[0];
      card->textRotated = true;
      // The turn maps (x, y) to (y, -x), so the line's y0 becomes a horizontal shift and its x0 a
      // downward one. Both are cancelled here, which puts the line's start exactly on the inset
      // corner.
      card->textOffset[0] = -w * LABEL_INSET - first.y0 * m_labelScale[0];
      card->textOffset[1] = h * LABEL_INSET + first.x0 * m_labelScale[1];
    } else {
      // Moves the middle of the text to x = 0 and its top to 1/32 of the height above the
      // picture's lower edge: for a height of 0.8 that is -0.375, with the edge at -0.4.
      card->textOffset[0] = -(bounds.x0 + bounds.x1) * 0.5f * m_labelScale[0];
      card->textOffset[1] = -h * LABEL_INSET - bounds.y1 * m_labelScale[1];
    }
  }
  card->textOffset[2] = LABEL_DEPTH;
  for (uint32_t i = 0; i < models.Count(); ++i)
    card->textModels.push_back(models[i]);
  // A model without a rectangle (an empty run) is not expected, but keep
  // the two lists the same length.
  card->glyphRects.resize(card->textModels.size(), FrameRect{0, 0, 0, 0});
}

// The label's extent on the card in scene units, for the state query.
void CCardSelect::LabelBounds(const Card &card, CardSelectCardState *out) const {
  out->labelModels = (uint32_t)card.textModels.size();
  // A card without a label reports an empty box at 0.
  out->label[0] = out->label[1] = out->label[2] = out->label[3] = 0;
  for (size_t i = 0; i < card.glyphRects.size(); ++i) {
    const FrameRect &r = card.glyphRects[i];
    const float corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    for (int k = 0; k < 4; ++k) {
      float x = corners[k][0], y = corners[k][1];
      // The same quarter turn that LabelTransform applies to the models; the two have to change
      // together.
      if (card.textRotated) {
        float turned = y;
        y = -x;
        x = turned;
      }
      x = card.textOffset[0] + x * m_labelScale[0];
      y = card.textOffset[1] + y * m_labelScale[1];
      // The first corner sets all four limits. Growing the box from the zeros above would stretch
      // it to the card's centre.
      if ((i == 0 && k == 0) || x < out->label[0])
        out->label[0] = x;
      if ((i == 0 && k == 0) || y < out->label[1])
        out->label[1] = y;
      if ((i == 0 && k == 0) || x > out->label[2])
        out->label[2] = x;
      if ((i == 0 && k == 0) || y > out->label[3])
        out->label[3] = y;
    }
  }
}

// Card space from the label's text pixels: scaled into scene units, turned
// for a vertical label, moved by the label's offset.
void CCardSelect::LabelTransform(const Card &card) const {
  // The outermost step is written first: a text point is turned, then scaled, then moved, the
  // order LabelBounds follows by hand.
  GrTransformTranslate(GR_TRANSFORM_WORLD, card.textOffset);
  GrTransformScale(GR_TRANSFORM_WORLD, m_labelScale);
  if (card.textRotated) {
    // About the axis towards the camera: the text runs down the card.
    static const float VIEW_AXIS[3] = {0, 0, -1};
    GrTransformRotate(GR_TRANSFORM_WORLD, -(float)M_PI_2, VIEW_AXIS);
  }
}

// A frame with the render message gets its positions as -1..1 of its
// client area already.
void CCardSelect::ToView(const FrameMouseMsg *mouse, float *mx, float *my) const {
  *mx = mouse->x;
  *my = mouse->y;
}

void CCardSelect::OnMouseMove(const FrameMouseMsg *mouse) {
  // Only noted here. Animate does the hit test each frame, when the cards have their new places.
  ToView(mouse, &m_mouse[0], &m_mouse[1]);
}

void CCardSelect::PlaceCard(Card *card, uint32_t index) {
  float pos[3], tan[3];
  // The caller has checked that t lies within 0 to 1, which the spline asserts.
  CardSelectSpline(m_arc.data(), (uint32_t)(m_arc.size() / 3), ArcT(index), pos, tan);
  float len2 = Dot(tan, tan);
  // Used when the curve gives no direction, as at t = 0, where normalising would divide by zero.
  float axisX[3] = {1, 0, 0};
  if (len2 >= 1e-8f) {
    float len = sqrtf(len2);
    for (int k = 0; k < 3; ++k)
      axisX[k] = tan[k] / len;
  }
  // The arc lies at one height, so the tangent has no y and swapping x and z gives a
  // perpendicular. For a card along x it is (0, 0, 1), pointing away from the camera.
  float normal[3] = {-axisX[2], 0, axisX[0]};
  float nlen = sqrtf(Dot(normal, normal));
  if (nlen > 0)
    for (float &v : normal)
      v /= nlen;
  // Rises from lying flat to upright as the fade-in spring reaches 1.
  float angle = m_fadeIn[index].value * (float)M_PI_2 - (float)M_PI_2;
  // At fade 0 the angle is -90 degrees: the cosine is 0 and the sine -1, so the card's up axis
  // points along -normal, towards the camera. At 1 the angle is 0 and the axis is straight up.
  float c = cosf(angle), s = sinf(angle);
  const float up[3] = {0, 1, 0};
  for (int k = 0; k < 3; ++k) {
    card->origin[k] = pos[k];
    card->axisX[k] = axisX[k];
    card->axisY[k] = up[k] * c + normal[k] * s;
  }
  // The frame above is stored first, because HitCard needs it even for a card with nothing to
  // draw.
  if (!card->pictureModel && card->textModels.empty())
    return;
  // The card's transform scaled by the card scale, the quad's corner moved
  // to innerRect's lower left and a little towards the camera.
  float axisZ[3] = {card->axisX[1] * card->axisY[2] - card->axisX[2] * card->axisY[1],
                    card->axisX[2] * card->axisY[0] - card->axisX[0] * card->axisY[2],
                    card->axisX[0] * card->axisY[1] - card->axisX[1] * card->axisY[0]};
  float scale = card->scale.value;
  float rows[3][4];
  // The columns are the card's scaled axes and the fourth is the translation. axisZ points away
  // from the camera, so subtracting it brings the picture forward, by 0.006 at scale 1.2.
  for (int k = 0; k < 3; ++k) {
    rows[k][0] = card->axisX[k] * scale;
    rows[k][1] = card->axisY[k] * scale;
    rows[k][2] = axisZ[k] * scale;
    rows[k][3] = card->origin[k] + scale * (card->axisX[k] * card->rect[0] +
                                            card->axisY[k] * card->rect[1] - 0.005f * axisZ[k]);
  }
  // The world transform is changed only between push and pop; each model takes the current one in
  // GrModelSetTransform.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
  if (card->pictureModel)
    GrModelSetTransform(card->pictureModel, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  if (card->textModels.empty())
    return;
  // The label hangs from the card's centre.
  for (int k = 0; k < 3; ++k)
    rows[k][3] = card->origin[k];
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  // Same axes and scale as the picture but without the corner shift, since textOffset is measured
  // from the card's centre.
  GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
  LabelTransform(*card);
  for (HGrModel model : card->textModels)
    GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CCardSelect::OnCustomDraw(const FrameRenderRec *) {
  TArray<HGrModel> models(64);
  for (const Card &card : m_cards) {
    // A card off the arc was not placed this frame, so its models still carry an old transform.
    if (!(card.flags & CARD_ON_ARC))
      continue;
    if (card.pictureModel)
      models.Add(card.pictureModel);
    for (HGrModel model : card.textModels)
      models.Add(model);
  }
  // With nothing to draw, the depth buffer and the transforms are left untouched.
  if (!models.Count())
    return;
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  // The eye must stay the same as in HitCard, or clicks would miss the cards that are seen.
  static const float EYE[3] = {0, 0, -CAMERA_DISTANCE}, TARGET[3] = {0, 0, 0}, UP[3] = {0, 1, 0};
  GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
  // The frame takes its field of view as a 4:3 diagonal; the cards' view,
  // and the hit test of the pointer, is m_fov across.
  FrameSetProjection(m_frameId,
                     GrTransformConvertFov(m_fov, 4.0f / 3.0f, GR_PERSPECTIVE_HORIZONTAL,
                                           GR_PERSPECTIVE_DIAGONAL),
                     100.0f, GR_PERSPECTIVE_HORIZONTAL);
  GrModelsSetView(models.Count(), models.Ptr());
  // Depth left by earlier drawing would otherwise hide the cards. Colour stays, so the cards lie
  // over what is already there.
  GrDeviceClear(nullptr, CLEAR_DEPTH, nullptr);
  GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// The ray from the camera through the view point (mx, my) against the
// card's picture, grown by the ray tolerance.
bool CCardSelect::HitCard(const Card &card, float mx, float my) const {
  float aspect = m_frameSize[0] / m_frameSize[1];
  float half = tanf(m_fov * 0.5f);
  float eye[3] = {0, 0, -CAMERA_DISTANCE};
  // A step of 1 in depth moves half a view width sideways at mx = 1. The field of view is
  // horizontal, so the vertical part is divided by the aspect.
  float dir[3] = {mx * half, my * half / aspect, 1.0f};
  float normal[3] = {card.axisX[1] * card.axisY[2] - card.axisX[2] * card.axisY[1],
                     card.axisX[2] * card.axisY[0] - card.axisX[0] * card.axisY[2],
                     card.axisX[0] * card.axisY[1] - card.axisX[1] * card.axisY[0]};
  float denom = Dot(normal, dir);
  // The ray runs along the card's plane, as for a card seen edge-on, and the division below would
  // fail.
  if (fabsf(denom) < 1e-6f)
    return false;
  float rel[3] = {card.origin[0] - eye[0], card.origin[1] - eye[1], card.origin[2] - eye[2]};
  float d = Dot(normal, rel) / denom;
  // The plane is met at or behind the eye.
  if (d <= 0)
    return false;
  float hit[3];
  for (int k = 0; k < 3; ++k)
    hit[k] = eye[k] + dir[k] * d - card.origin[k];
  float scale = card.scale.value;
  // The axes have length 1, so the products are distances from the centre. Dividing by the scale
  // allows one rectangle for all sizes: a hit 0.6 out on a card scaled by 1.2 counts as 0.5.
  float u = Dot(hit, card.axisX) / scale, v = Dot(hit, card.axisY) / scale;
  return u >= m_innerRect[0] - RAY_TOLERANCE && u <= m_innerRect[2] + RAY_TOLERANCE &&
         v >= m_innerRect[1] - RAY_TOLERANCE && v <= m_innerRect[3] + RAY_TOLERANCE;
}

void CCardSelect::OnRender(const float *seconds) {
  Animate(seconds ? *seconds : 0.0f);
}

void CCardSelect::Animate(float dt) {
  ASSERT_MSG(m_fadeIn.size() == m_cards.size(), "m_fadeIn.Count() == m_cards.Count()");
  uint32_t count = (uint32_t)m_cards.size();
  uint32_t v = m_params.visibleCards;
  // The first two frames after a restart do not count: the first may carry
  // the time the page took to build.
  if (m_fadeState < 2)
    ++m_fadeState;
  else
    m_fadeClock += dt;

  for (uint32_t i = 0; i < count; ++i) {
    // Starts are spread evenly over half a second: 5 cards begin at 0, 0.125, 0.25, 0.375 and 0.5.
    float start = count > 1 ? 0.5f * (float)i / (float)(count - 1) : 0.0f;
    // The clock is still 0 on the second frame. A lone card need not wait for others and starts
    // there, one frame before a first card among several.
    if (m_fadeClock > start || (count == 1 && m_fadeState == 2)) {
      CardSelectSpringStep(&m_fadeIn[i], dt);
      // The spring steps each frame, but the sound belongs to the first step alone.
      if (!(m_cards[i].flags & CARD_APPEARED)) {
        m_cards[i].flags |= CARD_APPEARED;
        PlaySound(CARDSELECT_SOUND_APPEAR);
      }
    }
  }

  CardSelectSpringStep(&m_scroll, dt);
  bool over = FrameIsMouseOver(m_frameId);
  // Edge scrolling waits until the spring has settled, so it does not fight a scroll that
  // ScrollIntoView has begun.
  if (over && fabsf(m_scroll.value - m_scroll.target) < 0.001f) {
    // Fewer visible cards mean wider spacing in t, so the rate is divided by v: 1.6 a second for
    // 5.
    float rate = 8.0f / (float)v * dt;
    if (m_mouse[0] < -0.75f) {
      // Grows from 0 at -0.75 to 1 at the frame's edge and is then squared. Halfway, at -0.875,
      // the speed is a quarter of the full rate.
      float k = (-0.75f - m_mouse[0]) * 4.0f;
      m_scroll.value += k * k * rate;
      // The target moves along, or the spring would pull the row back on the next frame.
      m_scroll.target = m_scroll.value;
    } else if (m_mouse[0] > 0.75f) {
      float k = (m_mouse[0] - 0.75f) * 4.0f;
      m_scroll.value -= k * k * rate;
      m_scroll.target = m_scroll.value;
    }
  }
  float m = CardSelectScrollLimit(count, v);
  // Short rows stay centred: with 5 visible, 3 cards do not scroll and 4 do. With no cards count -
  // 1 wraps to a huge limit, but then 2 > v is false for a v of 2 or more and the scroll is reset.
  if (m >= 0 && count + 2 > v) {
    if (m_scroll.value < -m)
      m_scroll.value = m_scroll.target = -m;
    else if (m_scroll.value > m)
      m_scroll.value = m_scroll.target = m;
  } else {
    m_scroll.value = m_scroll.target = 0;
  }

  for (uint32_t i = 0; i < count; ++i) {
    Card &card = m_cards[i];
    float t = ArcT(i);
    // Must come before PlaceCard, since the spline asserts this range.
    if (t < 0.0f || t > 1.0f) {
      card.flags &= ~CARD_ON_ARC;
      continue;
    }
    // Before its fade-in has begun, a newly added card is neither drawn nor clickable.
    if (m_fadeIn[i].value > 0)
      card.flags |= CARD_ON_ARC;
    card.scale.target = (card.flags & CARD_PICKED) ? 1.2f : (card.flags & CARD_HOT) ? 1.1f : 1.0f;
    CardSelectSpringStep(&card.scale, dt);
    card.phase = fmodf(card.phase + 0.5f * dt, 1.0f);
    // Placed before the hit test, so the pointer is compared with where the card is now and not
    // with the previous frame.
    PlaceCard(&card, i);
    bool rayHit = HitCard(card, m_mouse[0], m_mouse[1]);
    // The selected card counts as hot wherever the pointer is, which lets the keyboard highlight
    // cards.
    bool hot = (rayHit && over) || (int32_t)i == m_selected;
    // Only a change is reported. The first value passed is the ray's result, not the new state: a
    // card lit by the selection alone sends 0.
    if (hot != !!(card.flags & CARD_HOT)) {
      card.flags ^= CARD_HOT;
      FrameNotifyParent(m_frameId, CARDSELECT_NOTIFY_HOT, (void *)(uintptr_t)(rayHit ? 1 : 0),
                        (void *)(uintptr_t)i);
      // No hover sound on the first frame after a restart, when a card may light up without the
      // pointer having moved.
      if (m_fadeState != 1)
        PlaySound(CARDSELECT_SOUND_HOVER);
    }
  }
}

void CCardSelect::OnMouseDown(const FrameMouseMsg *mouse) {
  float mx, my;
  ToView(mouse, &mx, &my);
  // Updates the stored position too, so the next frame tests the same point as this click.
  m_mouse[0] = mx;
  m_mouse[1] = my;
  for (uint32_t i = 0; i < m_cards.size(); ++i) {
    const Card &card = m_cards[i];
    // The lowest index wins where cards overlap. The test uses the places set by the latest
    // OnRender.
    if (!(card.flags & CARD_ON_ARC) || !HitCard(card, mx, my))
      continue;
    if (card.flags & CARD_ENABLED)
      Choose((int32_t)i, mouse->doubleClick & 1);
    else
      FrameNotifyParent(m_frameId, CARDSELECT_NOTIFY_DISABLED, (void *)(uintptr_t)i, nullptr);
    // Choose may have let the parent destroy this control, so no member may be touched after it.
    return;
  }
}

int32_t CCardSelect::NextEnabled(int32_t from, int32_t step) const {
  int32_t count = (int32_t)m_cards.size();
  int32_t index = from;
  // Takes at most count steps, and the last one comes back to from, so a lone enabled card finds
  // itself. Without cards the loop does not run and the remainder by 0 is never taken.
  for (int32_t n = 0; n < count; ++n) {
    // C++ keeps the sign of a remainder, so count is added before the second one: stepping back
    // from 0 in 3 cards gives -1, then 2.
    index = ((index + step) % count + count) % count;
    if (m_cards[index].flags & CARD_ENABLED)
      return index;
  }
  return -1;
}

void CCardSelect::OnKeyDown(const FrameKeyRec *key) {
  if (key->key < KEY_DOWN || key->key > KEY_UP || m_cards.empty())
    return;
  int32_t count = (int32_t)m_cards.size();
  int32_t found;
  // Without a selection the search starts at the far end, so the first step wraps: forward tries
  // card 0 first and backward the last card.
  if (key->key == KEY_RIGHT || key->key == KEY_UP)
    found = NextEnabled(m_selected < 0 ? count - 1 : m_selected, 1);
  else
    found = NextEnabled(m_selected < 0 ? 0 : m_selected, -1);
  if (found >= 0)
    Choose(found, 0);
}

void CCardSelect::Choose(int32_t index, uint32_t doubleClick) {
  PlaySound(CARDSELECT_SOUND_SELECT);
  // Set before the parent is told, so a parent that asks for the selection in its answer gets the
  // new one.
  m_selected = index;
  // A local copy, because the object may be gone by the time the frame is checked below.
  uint32_t frame = m_frameId;
  FrameNotifyParent(frame, CARDSELECT_NOTIFY_SELECT, (void *)(uintptr_t)doubleClick,
                    (void *)(uintptr_t)index);
  // The parent may have torn the control down in its answer.
  if (!FrameIsValid(frame) || FrameIsDestroying(frame) || doubleClick)
    return;
  for (Card &card : m_cards)
    card.flags &= ~CARD_PICKED;
  // Checked again because the parent may have cleared the cards in its answer.
  if ((uint32_t)index < m_cards.size())
    m_cards[index].flags |= CARD_PICKED;
  ScrollIntoView();
}

void CCardSelect::ScrollIntoView() {
  if (m_selected < 0 || (uint32_t)m_selected >= m_cards.size())
    return;
  uint32_t count = (uint32_t)m_cards.size(), v = m_params.visibleCards;
  // The leftmost card on the arc, or -1 when none is on it.
  int32_t first = -1;
  for (uint32_t i = 0; i < count; ++i) {
    float t = ArcT(i);
    if (t >= 0.0f && t <= 1.0f) {
      first = (int32_t)i;
      break;
    }
  }
  float scroll = m_scroll.value;
  float u = ArcT((uint32_t)m_selected);
  // t() of any index, on the arc or not: the row continues past its ends.
  auto tAt = [&](int32_t i) {
    return 0.5f - (float)(count - 1) * 0.5f / (float)(v - 1) + (float)i / (float)(v - 1) + scroll;
  };
  // Scrolls only when the card sits in the outer tenth, and then by the distance to another card's
  // place. With 9 cards, 5 visible and scroll 0.5, cards 0 to 4 lie at 0 to 1: choosing 4 aims at
  // the place of card 2 (target 0), choosing 0 at that of card 1 (target 0.75). Only the target
  // changes, and the spring does the moving.
  if (u > 0.9f)
    m_scroll.target = scroll - (u - tAt((int32_t)v + first - 3));
  else if (u < 0.1f)
    m_scroll.target = scroll - (u - tAt(first + 1));
}

void CCardSelect::OnDecodedText(const FrameDecodedText *text) {
  // The key is the card's index when the decode was asked for; the cards may have been cleared
  // since.
  if (text->key >= m_cards.size())
    return;
  Card &card = m_cards[text->key];
  // A new decode replaces the part the last one appended.
  if (card.textStart >= 0)
    card.text.resize((size_t)card.textStart);
  // With a null text the decoded part is simply empty, and BuildLabel then shows no label.
  card.textStart = (int32_t)card.text.size();
  if (text->text)
    card.text += text->text;
  BuildLabel(&card);
}

void CCardSelect::OnLanguageChange(const void *) {
  for (uint32_t i = 0; i < m_cards.size(); ++i) {
    // The new text arrives in OnDecodedText, which replaces the old one and rebuilds the label.
    if (!m_cards[i].coded.empty())
      FrameSetCodedText(m_frameId, m_cards[i].coded.c_str(), i);
  }
}

int32_t CCardSelect::Control(uint32_t msgId, void *param, void *extra) {
  // Meaningful only for the messages whose param is a card index. ADD, SET_MATERIAL and SET_TEXT
  // carry a pointer there and do not use this value.
  uint32_t index = (uint32_t)(uintptr_t)param;
  switch (msgId) {
    case CARDSELECT_MSG_ADD: {
      const CardSelectAdd *add = (const CardSelectAdd *)param;
      Card card = {};
      card.material = add->material;
      card.texRect[0] = add->uMin;
      card.texRect[1] = add->vMin;
      card.texRect[2] = add->uMax;
      card.texRect[3] = add->vMax;
      card.flags = add->enabled ? CARD_ENABLED : 0;
      memcpy(card.rect, m_innerRect, sizeof(card.rect));
      card.scale = {0.1f, 1.0f, 1.0f, 0.0f};
      // Marks that no decoded text has been appended yet.
      card.textStart = -1;
      // Unit axes until PlaceCard first sets real ones.
      card.axisX[0] = 1;
      card.axisY[1] = 1;
      // Without a material the card has no picture; SET_MATERIAL can create it later.
      if (card.material)
        card.pictureModel = MakePicture(card.rect, card.material, card.texRect);
      m_cards.push_back(std::move(card));
      // Pushed together with the card to keep the two lists in step; Animate asserts equal sizes.
      m_fadeIn.push_back({0.2f, 0.0f, 1.0f, 0.0f});
      return 1;
    }
    case CARDSELECT_MSG_STATE: {
      // A bad index is answered with 0 here, while the editing messages assert.
      if (index >= m_cards.size())
        return 0;
      CardSelectCardState *out = (CardSelectCardState *)extra;
      out->flags = m_cards[index].flags;
      out->scale = m_cards[index].scale.value;
      out->fadeIn = m_fadeIn[index].value;
      out->t = ArcT(index);
      out->scrollTarget = m_scroll.target;
      // Points into the card's own string, so it holds only until the text or the list of cards
      // changes.
      out->text = m_cards[index].text.c_str();
      out->material = m_cards[index].material;
      LabelBounds(m_cards[index], out);
      return 1;
    }
    case CARDSELECT_MSG_CLEAR:
      ClearCards();
      return 1;
    case CARDSELECT_MSG_DISABLE:
      ASSERT_MSG(index < m_cards.size(), "cardIndex < m_cards.Count()");
      // Cleared before the search below, so the card being disabled cannot be found again as the
      // next one.
      m_cards[index].flags &= ~CARD_ENABLED;
      BuildLabel(&m_cards[index]);
      if ((int32_t)index == m_selected) {
        int32_t next = NextEnabled((int32_t)index, 1);
        // With no enabled card left the selection stays where it is. Otherwise Choose also tells
        // the parent about the change.
        if (next >= 0)
          Choose(next, 0);
      }
      return 1;
    case CARDSELECT_MSG_ENABLE:
      ASSERT_MSG(index < m_cards.size(), "cardIndex < m_cards.Count()");
      m_cards[index].flags |= CARD_ENABLED;
      BuildLabel(&m_cards[index]);
      return 1;
    case CARDSELECT_MSG_GET_SELECTION:
      ASSERT_MSG(extra, "extra");
      *(int32_t *)extra = m_selected;
      return 1;
    case CARDSELECT_MSG_IS_ON_ARC: {
      ASSERT_MSG(extra, "extra");
      ASSERT_MSG(index < m_cards.size(), "cardIndex < m_cards.Count()");
      float t = ArcT(index);
      *(int32_t *)extra = t >= 0.0f && t <= 1.0f;
      return 1;
    }
    case CARDSELECT_MSG_RESTART:
      for (uint32_t i = 0; i < m_cards.size(); ++i) {
        // Drops the cards flat again and lets each one play its sound once more. Scroll and
        // selection are kept.
        m_fadeIn[i].value = 0;
        m_fadeIn[i].target = 1;
        m_cards[i].flags &= ~CARD_APPEARED;
      }
      m_fadeState = 0;
      m_fadeClock = 0;
      return 1;
    case CARDSELECT_MSG_SELECT:
      // Read as signed, so -1 clears the selection. This path does not notify the parent and plays
      // no sound, unlike Choose.
      m_selected = (int32_t)(intptr_t)param;
      if (m_selected >= (int32_t)m_cards.size())
        m_selected = -1;
      ScrollIntoView();
      return 1;
    case CARDSELECT_MSG_SET_MATERIAL: {
      const CardSelectSetMaterial *msg = (const CardSelectSetMaterial *)param;
      ASSERT_MSG(msg->index < m_cards.size(), "msg.index < m_cards.Count()");
      Card &card = m_cards[msg->index];
      card.material = msg->material;
      // An existing model is given the new material in place; one is built only for a card that
      // had none.
      if (card.pictureModel && msg->material)
        GrModelSetMaterial(card.pictureModel, msg->material);
      else if (!card.pictureModel && msg->material)
        card.pictureModel = MakePicture(card.rect, card.material, card.texRect);
      return 1;
    }
    case CARDSELECT_MSG_SET_TEXT: {
      const CardSelectSetText *msg = (const CardSelectSetText *)param;
      ASSERT_MSG(msg->index < m_cards.size(), "msg.index < m_cards.Count()");
      Card &card = m_cards[msg->index];
      card.coded = msg->coded ? msg->coded : u"";
      // Set before the decode is requested, because the decoded text leads to BuildLabel, which
      // reads the flag.
      if (msg->flags & CARDSELECT_TEXT_VERTICAL)
        card.flags |= CARD_VERTICAL;
      else
        card.flags &= ~CARD_VERTICAL;
      // The old text and its start are dropped first, or the new decode would be appended to them.
      card.text.clear();
      card.textStart = -1;
      ReleaseLabel(&card);
      FrameSetCodedText(m_frameId, card.coded.c_str(), msg->index);
      return 1;
    }
  }
  return 0;
}

int32_t CardSelectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The cards are a 3D pass of the control's own: it asks for the render
  // message, whatever style its owner gave it.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    // Adds the bit to whatever style is already there.
    const FrameBaseClassQuery *query = (const FrameBaseClassQuery *)param;
    if (query && query->style)
      *query->style |= FRAME_STYLE_RENDER_MSG;
  }
  // Needs the instance pointer to be set. Before creation and after destruction these messages go
  // the ordinary way below, instead of reaching a missing object. The range ends at
  // CARDSELECT_MSG_STATE, so a new message has to fall inside it.
  if (hdr->msgId >= CARDSELECT_MSG_ADD && hdr->msgId <= CARDSELECT_MSG_STATE && hdr->param &&
      *hdr->param)
    return UiCtlInstance<CCardSelect>(hdr)->Control(hdr->msgId, param, extra);
  return UiCtlInstanceProc<CCardSelect>(hdr, param, extra);
}

bool CardSelectGetCardState(uint32_t frame, uint32_t index, CardSelectCardState *out) {
  // False for a bad index, in which case out is left as it was.
  return FrameSendMessage(frame, CARDSELECT_MSG_STATE, (void *)(uintptr_t)index, out) == 1;
}

// Indexed by the sound number given to the sound procedure.
const uint32_t CARDSELECT_SOUND_FILES[CARDSELECT_SOUNDS] = {164446, 164447, 164448};

CardSelectSoundProc CardSelectSetSoundProc(CardSelectSoundProc proc) {
  // Returned so that a caller can put the earlier procedure back.
  CardSelectSoundProc previous = s_soundProc;
  s_soundProc = proc;
  return previous;
}

CardSelectSoundProc CardSelectDefaultSoundProc() {
  return [](uint32_t sound) {
    // Keeps the table lookup in range for an unknown sound number.
    if (sound < CARDSELECT_SOUNDS)
      UiPlaySoundFile(CARDSELECT_SOUND_FILES[sound]);
  };
}
