/*
 * Plans one pass of a material's layers by replaying the plan from the first layer at each call.
 * GrStagePlan cuts the layers into groups with MakeGroup, and PlanRound turns a group's bits into
 * stages, clearing each bit as its work is placed. Passes before the wanted one are only counted,
 * against the counts that earlier calls left in stageCounts; the wanted one is written out. Passes
 * must therefore be asked for in order from 0, with the same layers. State carries the position
 * from group to group, so a pass can span several groups.
 */
#include "engine/gr/grstage.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"

namespace {

// Operations 0 to 15: the argument-reversed form, whether layers with the
// operation merge into one pass, and whether they do so without a load.
constexpr uint8_t REVERSED[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};
constexpr bool COMBINABLE[16] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// A subset of COMBINABLE: 3 and 13 merge with or without a load before them, while 4 and 6 need
// the load.
constexpr bool COMBINABLE_NO_LOAD[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};

// Groups are planned with one bit per layer.
constexpr uint32_t MAX_GROUP = 32;

// GR_TEXOPS means that the operation has no reversed form. Some results stay below 16, such as 9
// and 10, which reverse into each other; others are the separate forms from 16 up.
uint32_t Reversed(uint32_t op) {
  return op < 16 ? REVERSED[op] : GR_TEXOPS;
}
bool Combinable(uint32_t op) {
  return op < 16 && COMBINABLE[op];
}
bool CombinableNoLoad(uint32_t op) {
  return op < 16 && COMBINABLE_NO_LOAD[op];
}
bool ReadsPrevious(uint32_t op) {
  return op > 15 || Reversed(op) > 15 || op == 11 || op == 12;
}

// The operation that combines a layer's texture with its argument.
uint32_t ColorOp(uint32_t flags) {
  if (flags & 0x1)
    return 3;
  if (flags & 0x100000)
    return 7;
  if (flags & 0x2)
    return 13;
  if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
    return 14;
  return GR_TEXOPS;
}

uint32_t LowBit(uint32_t bits) {
  return bits & (0u - bits);
}
uint32_t BitIndex(uint32_t bit) {
  // The bit must not be 0, for which the count of trailing zeros is undefined; callers test their
  // mask first.
  return (uint32_t)__builtin_ctz(bit);
}

// Bit i of the masks stands for layer first + i. A layer starts in either alpha or texture;
// colorArg is set only along with texture, and nonCommutativeColor holds at most one bit, also in
// colorArg.
struct Group {
  uint32_t first, end;  // layers [first, end)
  bool startsWithLoad;
  bool forcedBreak;
  uint32_t alpha, texture, colorArg, nonCommutativeColor;
};

struct State {
  uint32_t layerCount;
  const uint32_t *ops, *flags;
  uint32_t pass;
  uint32_t *stageCount, *stages;
  bool untrusted;
  bool failed = false;

  uint32_t currentPass = 0;
  uint32_t currentStage = 0;
  uint32_t currentOp = 0;
  // GR_TEXOP_LOAD means no swap. Any other value is the operation the load layer must use because
  // a later layer took stage 0 in its place.
  uint32_t loadReversedOp = GR_TEXOP_LOAD;
  // Pass-wide flags of the stages so far, added to each later stage of the pass and emptied when
  // it closes.
  uint32_t carried = 0;

  // A broken promise of the caller: fatal for the program's own layers,
  // a failed plan for layers from a file.
  bool Check(bool ok, const char *text) {
    if (ok)
      return true;
    if (!untrusted)
      ErrAssert(text, __FILE__, __LINE__);
    failed = true;
    return false;
  }

  // For the wanted pass this is what the hardware offers; for an earlier one it is the number of
  // records that pass received, so the replay closes it at the same stage.
  uint32_t Limit() const { return stageCount[currentPass]; }

  bool Emit(uint32_t colorOp, uint32_t argOp, uint32_t layerFlags, int32_t layer) {
    // Earlier passes write nothing but still advance the stage and the carried flags, as the later
    // decisions depend on both.
    if (currentPass == pass) {
      if (!Check(currentStage < Limit(), "state.currentStage <= stageCount[state.currentPass]"))
        return false;
      uint32_t *r = stages + currentStage * DDI_STAGE_WORDS;
      memset(r, 0, DDI_STAGE_WORDS * sizeof *r);
      r[DDI_STAGE_COLOR_OP] = colorOp;
      r[DDI_STAGE_ALPHA_OP] = argOp;
      r[DDI_STAGE_TEX_FLAGS] = layerFlags | carried;
      r[DDI_STAGE_TEX_LAYER] = (uint32_t)layer;
      r[DDI_STAGE_PIXEL_PROGRAM] = (uint32_t)-1;
    }
    carried |= layerFlags & (GR_TEXFLAG_PASS_CARRY | GR_TEXFLAG_NEW_PASS);
    ++currentStage;
    return true;
  }
};

// Takes layers from `first` while they can share the passes of one group.
bool MakeGroup(State &st, uint32_t first, Group *g) {
  const uint32_t *ops = st.ops, *flags = st.flags;
  *g = Group{first, first, CheckLoadOp(ops[first]), false, 0, 0, 0, 0};
  // The operation that the layers must share. After a load it comes from the second layer, so
  // comparing starts at the third: operations 0, 3, 3, 4 without flags give a group of three, and
  // the 4 starts the next.
  uint32_t refOp = ops[first];
  uint32_t firstPlain = 0;
  if (g->startsWithLoad) {
    refOp = first + 1 < st.layerCount ? ops[first + 1] : GR_TEXOPS;
    firstPlain = 1;
  }
  bool haveOrderDependent = false;
  for (uint32_t layer = first; layer < st.layerCount && layer - first < MAX_GROUP; ++layer) {
    uint32_t pos = layer - first, bit = 1u << pos;
    // Not tested for the first layer. That layer is accepted or fails the plan, so a group is
    // never empty and the loop in GrStagePlan moves on.
    if (pos && (flags[layer] & GR_TEXFLAG_NEW_PASS)) {
      g->forcedBreak = true;
      break;
    }
    if (pos > firstPlain &&
        (ops[layer] != refOp || !Combinable(refOp) ||
         (!g->startsWithLoad && !CombinableNoLoad(refOp))))
      break;
    uint32_t colorOp = ColorOp(flags[layer]);
    bool alphaOnly = flags[layer] & GR_TEXFLAG_TEXTURE_IDENTITY;
    bool orderDependent = false;
    if (!alphaOnly && colorOp != GR_TEXOPS && !(colorOp == refOp && Combinable(refOp))) {
      // Only stage 0 can take an order-dependent layer, so a second one ends the group. So does a
      // later layer whose operation can't be reversed, since moving it to the front swaps the
      // operands.
      if (haveOrderDependent || (pos && Reversed(ops[layer]) == GR_TEXOPS))
        break;
      orderDependent = haveOrderDependent = true;
    }
    if (alphaOnly) {
      if (!st.Check(colorOp != GR_TEXOPS, "colorOp != GR_TEXOPS"))
        return false;
      g->alpha |= bit;
    } else {
      g->texture |= bit;
      if (colorOp != GR_TEXOPS)
        g->colorArg |= bit;
      if (orderDependent)
        g->nonCommutativeColor |= bit;
    }
    g->end = layer + 1;
  }
  return true;
}

enum Step { STEP_FAILED, STEP_DONE, STEP_NEXT };

// One round of stages of the current pass, closing it when it is full.
Step PlanRound(State &st, Group &g, bool *done) {
  const uint32_t *ops = st.ops, *flags = st.flags;
  bool progressed = false;

  // The load stage: the order-dependent layer, or the first with a colour
  // operation, goes first so that its operation reads the texture.
  if (st.currentStage == 0 && (g.texture & g.colorArg)) {
    uint32_t bit = g.nonCommutativeColor;
    if (bit) {
      if (!st.Check(bit == LowBit(bit),
                    "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)") ||
          !st.Check(bit & g.texture, "bits->nonCommutativeColor & bits->texture"))
        return STEP_FAILED;
    } else {
      bit = LowBit(g.texture & g.colorArg);
    }
    uint32_t layer = g.first + BitIndex(bit);
    bool make = true;
    // The layer overtakes the load layer, so their operation must be reversed. With operations 0
    // and 9 and flag 0x100000 on layer 1, layer 1 goes first with colour operation 7, then layer 0
    // follows with 10, the reverse of 9, and the pass-end record makes three.
    if (layer != g.first && g.startsWithLoad) {
      uint32_t reversed = Reversed(ops[layer]);
      if (!st.Check(reversed != GR_TEXOPS, "loadReversedOp != GR_TEXOPS"))
        return STEP_FAILED;
      if (reversed > 15 && st.Limit() < 2)
        make = false;
      else
        st.loadReversedOp = reversed;
    }
    if (make) {
      uint32_t colorOp = ColorOp(flags[layer]);
      bool readsPrevious = ReadsPrevious(st.loadReversedOp) || ReadsPrevious(st.currentOp);
      if (!st.Emit(colorOp, readsPrevious ? colorOp : 16, flags[layer], (int32_t)layer))
        return STEP_FAILED;
      g.texture &= ~bit;
      g.colorArg &= ~bit;
      g.nonCommutativeColor &= ~bit;
      progressed = true;
    }
  }

  // A texture (or alpha-only) stage.
  uint32_t avail = (g.alpha | g.texture) & ~g.nonCommutativeColor;
  // Leaves the last record free for the pass end.
  if (st.currentStage + 1 < st.Limit() && avail) {
    uint32_t bit = LowBit(avail);
    uint32_t layer = g.first + BitIndex(bit);
    int32_t index = (g.texture & bit) ? (int32_t)layer : -1;
    bool ok;
    if (st.currentStage == 0) {
      ok = st.Emit(0, ReadsPrevious(st.currentOp) ? 0 : 16, flags[layer], index);
    } else {
      uint32_t op = ops[layer] == GR_TEXOP_LOAD ? st.loadReversedOp : ops[layer];
      // After a swap, stage 1 must go to the load layer, the only one that picks up the reversed
      // operation. Taking the lowest bit first sees to that.
      ok = st.Check(CheckLoadOp(ops[layer]) || st.currentStage != 1 ||
                        st.loadReversedOp == GR_TEXOP_LOAD,
                    "CheckLoadOp(colorOp) || state->currentStage != 1 || "
                    "state->loadReversedOp == GR_TEXOP_LOAD") &&
           st.Emit(op, 16, flags[layer], index);
    }
    if (!ok)
      return STEP_FAILED;
    g.alpha &= ~bit;
    g.texture &= ~bit;
    progressed = true;
  }

  // A stage that combines a layer's argument.
  uint32_t colorAvail = g.colorArg & ~g.nonCommutativeColor;
  if (st.currentStage + 1 < st.Limit() && !(g.texture & ~g.nonCommutativeColor) && colorAvail &&
      !(st.loadReversedOp != GR_TEXOP_LOAD && st.currentStage == 1)) {
    uint32_t bit = LowBit(colorAvail);
    uint32_t layer = g.first + BitIndex(bit);
    uint32_t colorOp = ColorOp(flags[layer]);
    bool ok;
    if (st.currentStage == 0) {
      if (!st.Check(colorOp != GR_TEXOPS, "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG"))
        return STEP_FAILED;
      // A pass that opens with an argument alone takes that argument's operation as its own; it
      // ends up in the pass-end record.
      st.currentOp = colorOp;
      ok = st.Emit(0, ReadsPrevious(st.currentOp) ? 0 : 16, flags[layer], -1);
    } else {
      ok = st.Emit(colorOp, 16, flags[layer], -1);
    }
    if (!ok)
      return STEP_FAILED;
    g.colorArg &= ~bit;
    progressed = true;
  }

  uint32_t remaining = g.alpha | g.texture | g.colorArg | g.nonCommutativeColor;
  bool load = CheckLoadOp(st.currentOp);
  // Closes when only the pass end still fits, when what is left needs stage 0 of a new pass, when
  // the pass operation allows no more merging, or when the layers or a flag end the pass.
  // Otherwise the pass stays open, even for the next group.
  bool close = st.currentStage + 1 >= st.Limit() ||
               (g.nonCommutativeColor && !(remaining & ~g.nonCommutativeColor)) ||
               (!load && !CombinableNoLoad(st.currentOp)) ||
               (!load && !(g.texture | g.colorArg)) || (g.end == st.layerCount && !remaining) ||
               (g.forcedBreak && !remaining) || (st.carried & GR_TEXFLAG_NEW_PASS);
  if (!close) {
    // A round that neither adds a stage nor closes the pass would repeat.
    if (!progressed && remaining && !st.Check(false, "progressed"))
      return STEP_FAILED;
    return STEP_NEXT;
  }

  if (!st.Emit(st.currentOp, GR_TEXOPS, 0, -1))
    return STEP_FAILED;
  if (st.currentPass == st.pass) {
    // Overwrites the hardware limit with the records written, pass end included, which the replay
    // for the next pass relies on.
    st.stageCount[st.pass] = st.currentStage;
    *done = g.end == st.layerCount && !remaining;
    return STEP_DONE;
  }
  if (!st.Check(st.currentStage == st.stageCount[st.currentPass],
                "(state.currentPass == state.pass) || "
                "(state.currentStage == stageCount[state.currentPass])"))
    return STEP_FAILED;
  ++st.currentPass;
  st.currentStage = 0;
  st.carried = 0;
  st.loadReversedOp = GR_TEXOP_LOAD;
  // Layers left in the group open the next pass with the group's last operation. If none are left,
  // GrStagePlan sets it from the next group's first layer.
  st.currentOp = st.ops[g.end - 1];
  return STEP_NEXT;
}

}  // namespace

bool CheckLoadOp(uint32_t op) {
  return op <= 2;
}

bool GrStagePlan(uint32_t layerCount, const uint32_t *ops, const uint32_t *layerFlags,
                 uint32_t pass, uint32_t *stageCounts, uint32_t *stages, bool *done,
                 bool untrusted) {
  *done = false;
  State st{layerCount, ops, layerFlags, pass, stageCounts, stages, untrusted};
  if (!st.Check(layerCount != 0, "layerCount"))
    return false;
  for (uint32_t first = 0; first < layerCount;) {
    Group g;
    if (!MakeGroup(st, first, &g))
      return false;
    // In the middle of a pass the operation it began with must stay: for operations 0, 3, 4 with
    // stages to spare, the 4 forms a second group but joins the pass that layer 0 opened.
    if (st.currentStage == 0)
      st.currentOp = ops[first];
    while (g.alpha | g.texture | g.colorArg | g.nonCommutativeColor) {
      switch (PlanRound(st, g, done)) {
      case STEP_FAILED:
        return false;
      case STEP_DONE:
        return true;
      case STEP_NEXT:
        break;
      }
    }
    first = g.end;
  }
  // The layers ran out before the wanted pass was reached; done stays false.
  return false;
}
