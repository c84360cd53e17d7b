// Stand-ins for the agent view's tests: a model service of plain records
// behind fake handles, and services around it (agents, ground, camera, UI
// messages, markers) that record what the views ask of them.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodel.h"

// Starts with one reference, held by the test; a view that keeps the model raises the count
// through grDuplicate and lowers it through grClose, so a balanced view brings it back to 1.
struct FakeGrModel {
  int refs = 1;
  float hitDistance = -1;  // < 0: the ray misses
};

// The upper fields are answers a test sets before the view asks; the lower ones record what the
// view did. Closing only lowers refs and frees nothing, so a test can still read the record after
// the view has let go.
struct FakeModel {
  int refs = 1;
  // One entry per cylinder level, so levels 0 to 2 are valid; the getter does not check the index.
  float radius[3] = {20, 20, 20};
  float top[3] = {0, 0, 0};
  float bottom[3] = {-100, -100, -100};
  uint32_t fileFlags = 0;
  uint32_t headerFlags = 0;
  uint32_t attachId = 0;
  float effectTime = 0;
  // The order matters: findSequence scans forward and stops at the first id that is not smaller.
  std::vector<AvModelSequenceInfo> sequences;  // sorted by id as a model keeps them
  std::map<uint32_t, std::vector<ModelVec3>> actionPoints;
  // Record of calls.
  uint32_t opacity = 255;
  float scale = 1;
  float position[3] = {};
  float forward[3] = {};
  float up[3] = {};
  // Counts both placement calls, so a test can tell a repeated placement from none even when the
  // position is unchanged.
  int placed = 0;
  std::vector<uint32_t> effects;
  std::vector<std::pair<uint32_t, uint32_t>> playedIndex;  // index, flags
  std::vector<std::pair<uint32_t, uint32_t>> playedId;     // id, flags
  std::vector<uint32_t> renderFlags;
  std::map<uint32_t, float> blends;          // id -> play flags
  std::map<uint32_t, float> blendPositions;  // id -> position
  float shader[4][4] = {};
  int32_t layer = 0;
  uint32_t createFlags = 0;
  FakeGrModel *gr = nullptr;  // what render queues, when set
  std::u16string file;        // the file it was made from
  FakeModel *parent = nullptr;  // linked to, with the attach point and flags
  uint32_t linkAttach = 0;
  uint32_t linkFlags = 0;
  bool loaded = true;
  std::vector<uint32_t> stopped;
  std::map<uint32_t, float> vars;
  std::vector<uint32_t> sounds;
  std::map<uint32_t, std::vector<AvModelEvent>> events;  // by sequence index
};

// A snapshot of one message. tag and floating are filled just for the messages that carry those
// structures and stay zeroed otherwise.
struct FakeBroadcast {
  uint32_t message;
  uintptr_t value;  // plain payload
  AvTagMessage tag;
  AvFloatingMessage floating;
};

struct FakeAgent {
  AgentPoint point = {0, 0, 0, 0};
  float facing[2] = {1, 0};
  float move[2] = {0, 0};
};

// One per test: installs itself, and restores the defaults when it ends.
class AvFake {
public:
  AvFake() {
    // The table entries are lambdas without captures, as plain function pointers require, so they
    // reach the test's state through this pointer. One fake at a time: a second would take over
    // the pointer and clear it when it ends.
    s_current = this;
    m_model = MakeModelApi();
    m_services = MakeServices();
    AvSetModelApi(&m_model);
    AvSetServices(&m_services);
  }
  ~AvFake() {
    // Both tables are members of this object, so the globals must stop pointing at them before it
    // goes. Views holding fake handles should be destroyed earlier, or their closing calls would
    // pass those handles to the real model functions.
    AvSetModelApi(nullptr);
    AvSetServices(nullptr);
    s_current = nullptr;
  }
  // A copy would not be the object that s_current and the installed tables refer to.
  AvFake(const AvFake &) = delete;
  AvFake &operator=(const AvFake &) = delete;

  static AvFake &Get() { return *s_current; }

  // The fake owns the record until the test ends. Each one is allocated separately, so the
  // returned pointer stays valid when the vector grows.
  FakeModel *NewModel() {
    m_models.push_back(std::make_unique<FakeModel>());
    return m_models.back().get();
  }
  FakeGrModel *NewGrModel() {
    m_grModels.push_back(std::make_unique<FakeGrModel>());
    return m_grModels.back().get();
  }
  // A handle is just the record's address cast to the handle type; H and M, like HG and MG, undo
  // each other. Handles from the real model layer must not be passed to M or MG.
  static HModel H(FakeModel *m) { return (HModel)m; }
  static FakeModel *M(HModel h) { return (FakeModel *)h; }
  static HGrModel HG(FakeGrModel *m) { return (HGrModel)m; }
  static FakeGrModel *MG(HGrModel h) { return (FakeGrModel *)h; }

  // Returns copies in the order sent; empty when the message was never broadcast.
  std::vector<FakeBroadcast> Messages(uint32_t message) const {
    std::vector<FakeBroadcast> out;
    for (const FakeBroadcast &b : m_broadcasts)
      if (b.message == message)
        out.push_back(b);
    return out;
  }

  // Agents, map, camera.
  std::map<uint32_t, FakeAgent> agents;
  float groundAltitude = 0;
  bool groundFound = true;
  float groundNormal[3] = {0, 0, -1};
  int groundQueries = 0;
  float waterAltitude = 0;
  float eye[3] = {0, 0, 0};
  float rayNear[3] = {0, 0, 0};
  float rayFar[3] = {1, 0, 0};
  float terrainDistance = -1;  // < 0: the terrain is not met
  uint32_t cellVisibility = 1;
  // Goes up with transformPush and down with transformPop, so it is 0 again when the pairs
  // balance.
  int pushes = 0;
  // Screen x of a world point: (y - eye y) / screenScale, in front when x > eye x.
  float screenScale = 1000;
  std::vector<FakeBroadcast> m_broadcasts;
  // Markers and selection.
  int markersOpen = 0;
  int markersMade = 0;
  uint32_t lastMarkerArt = 0;
  uint32_t lastMarkerColour = 0;
  std::vector<uint32_t> forgotten;
  std::vector<bool> suspends;
  // Character module.
  bool congested = false;
  int previewShutdowns = 0;
  std::vector<std::pair<uint32_t, bool>> controlled;
  uint32_t player = 0;
  std::map<uint32_t, std::pair<float, float>> markers;
  bool tintKnown = false;
  int tints = 0;

private:
  static AvFake *s_current;
  AvModelApi m_model;
  AvServices m_services;
  std::vector<std::unique_ptr<FakeModel>> m_models;
  std::vector<std::unique_ptr<FakeGrModel>> m_grModels;

  static void Copy3(float d[3], const float s[3]) { memcpy(d, s, 3 * sizeof(float)); }

  static AvModelApi MakeModelApi() {
    // Starts with null entries, so a call added to AvModelApi needs a line here before a view
    // under test may use it.
    AvModelApi a = {};
    a.close = [](HModel h) {
      if (h)
        --M(h)->refs;
    };
    a.duplicate = [](HModel h) {
      // Returns the same handle with one more reference, so both holders see the same record and
      // each must close it once.
      ++M(h)->refs;
      return h;
    };
    a.create = [](const char16_t *file, const float position[3], uint32_t flags) {
      FakeModel *m = Get().NewModel();
      // Assigning a null pointer to the string is undefined, so a null name leaves it empty.
      if (file)
        m->file = file;
      Copy3(m->position, position);
      m->createFlags = flags;
      return H(m);
    };
    // A name starting with '!' acts as a file that is still loading: "!a" gives 0 and "a" gives 1.
    // Null gives 0 too.
    a.preload = [](const char16_t *name) -> uint32_t { return name && name[0] != u'!'; };
    a.setRenderLayer = [](HModel h, int32_t layer) { M(h)->layer = layer; };
    a.setPosition = [](HModel h, const float p[3], const float f[3], const float u[3]) {
      FakeModel *m = M(h);
      Copy3(m->position, p);
      Copy3(m->forward, f);
      Copy3(m->up, u);
      ++m->placed;
    };
    // Leaves up as it was, so a test can see which of the two placement calls was used.
    a.setPositionFacing = [](HModel h, const float p[3], const float f[3]) {
      FakeModel *m = M(h);
      Copy3(m->position, p);
      Copy3(m->forward, f);
      ++m->placed;
    };
    a.setScale = [](HModel h, float s) { M(h)->scale = s; };
    a.setOpacity = [](HModel h, uint32_t o) { M(h)->opacity = o; };
    a.addEffect = [](HModel h, uint32_t e) { M(h)->effects.push_back(e); };
    // Removes one occurrence per call, the earliest: with effects 3, 5, 3, removing 3 leaves 5, 3.
    // An id not in the list changes nothing.
    a.removeEffect = [](HModel h, uint32_t e) {
      auto &v = M(h)->effects;
      for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == e) {
          v.erase(v.begin() + (long)i);
          break;
        }
    };
    a.setShaderParam = [](HModel h, uint32_t i, const float v[4]) {
      // The index must be 0 to 3, the rows the record has.
      memcpy(M(h)->shader[i], v, 4 * sizeof(float));
    };
    // Counts the request and reports no texture, so code under test takes its path for a model
    // without one.
    a.getBlitTexture = [](HModel, uint32_t) -> HGrTexture {
      ++Get().tints;
      return nullptr;
    };
    a.getFileFlags = [](HModel h) { return M(h)->fileFlags; };
    a.getHeaderFlags = [](HModel h) { return M(h)->headerFlags; };
    a.getBoundingCylinder = [](HModel h, uint32_t level, float *r, float *t, float *b) {
      *r = M(h)->radius[level];
      *t = M(h)->top[level];
      *b = M(h)->bottom[level];
    };
    a.getAttachId = [](HModel h) { return M(h)->attachId; };
    a.getActionPoints = [](HModel h, uint32_t id, TArray<ModelVec3> *out) {
      // Uses find rather than the index operator, so asking for an unknown id does not add an
      // empty entry to the record.
      auto it = M(h)->actionPoints.find(id);
      if (it != M(h)->actionPoints.end())
        for (const ModelVec3 &p : it->second)
          out->Add(p);
    };
    a.getEffectTime = [](HModel h, uint32_t) { return M(h)->effectTime; };
    // Finds the run of entries sharing an id. With ids 1, 5, 5, 9, asking for 5 gives first 1 and
    // count 2; asking for 6 gives count 0 and first 3, the place where it would stand, so callers
    // must check count before using first.
    a.findSequence = [](HModel h, uint32_t id, uint32_t *count, uint32_t *first) {
      const auto &s = M(h)->sequences;
      *count = 0;
      *first = 0;
      uint32_t i = 0;
      while (i < s.size() && s[i].id < id)
        ++i;
      *first = i;
      while (i < s.size() && s[i].id == id) {
        ++*count;
        ++i;
      }
    };
    // An index past the end yields id 0 and duration 0 instead of reading outside the vector.
    a.getSequenceInfo = [](HModel h, uint32_t index, AvModelSequenceInfo *info) {
      const auto &s = M(h)->sequences;
      *info = index < s.size() ? s[index] : AvModelSequenceInfo{0, 0};
    };
    a.getSequenceEvents = [](HModel h, uint32_t index, TArray<AvModelEvent> *out) {
      auto it = M(h)->events.find(index);
      if (it != M(h)->events.end())
        for (const AvModelEvent &e : it->second)
          out->Add(e);
    };
    a.enumSequences = [](HModel h, TArray<uint32_t> *ids) {
      for (const AvModelSequenceInfo &s : M(h)->sequences)
        ids->Add(s.id);
    };
    a.playSequence = [](HModel h, uint32_t id, uint32_t flags) {
      M(h)->playedId.push_back({id, flags});
    };
    a.playSequenceIndex = [](HModel h, uint32_t index, uint32_t flags) {
      M(h)->playedIndex.push_back({index, flags});
    };
    // The weight is dropped and the flags are stored as the map's float value. A second blend of
    // the same id replaces the first.
    a.blendSequence = [](HModel h, uint32_t id, float, uint32_t flags) {
      M(h)->blends[id] = (float)flags;
    };
    a.removeBlendSequence = [](HModel h, uint32_t id) { M(h)->blends.erase(id); };
    a.setBlendPosition = [](HModel h, uint32_t id, float position) {
      M(h)->blendPositions[id] = position;
    };
    // Records the flags even without a list. The graphics model is queued without a new reference,
    // so one that is to be kept needs grDuplicate.
    a.render = [](HModel h, float, ModelRenderList *list, uint32_t flags) {
      M(h)->renderFlags.push_back(flags);
      if (list && M(h)->gr)
        list->Add(HG(M(h)->gr));
    };
    a.grDuplicate = [](HGrModel h) {
      ++MG(h)->refs;
      return h;
    };
    a.grClose = [](HGrModel h) {
      if (h)
        --MG(h)->refs;
    };
    // The distance is both limit and result, so testing several models in turn leaves the nearest.
    // With a limit of 10, a hit at 5 returns 1 and lowers it to 5; a later hit at 7, or another at
    // exactly 5, returns 0 and leaves it alone.
    a.grIntersectRay = [](HGrModel h, const float *, const float *, float, float *d) -> uint32_t {
      float hit = MG(h)->hitDistance;
      if (hit < 0 || hit >= *d)
        return 0;
      *d = hit;
      return 1;
    };
    a.link = [](HModel parent, uint32_t attachId, HModel child, uint32_t flags) {
      M(child)->parent = M(parent);
      M(child)->linkAttach = attachId;
      M(child)->linkFlags = flags;
    };
    // Clears the parent alone; the attach point and flags of the last link stay readable. The
    // parent passed in is not compared with the recorded one.
    a.unlink = [](HModel, uint32_t, HModel child) { M(child)->parent = nullptr; };
    a.isLoaded = [](HModel h) -> uint32_t { return M(h)->loaded; };
    a.stopSequence = [](HModel h, uint32_t id) { M(h)->stopped.push_back(id); };
    a.setSequenceVar = [](HModel h, uint32_t var, float v) { M(h)->vars[var] = v; };
    a.soundPlay = [](HModel h, uint32_t id) { M(h)->sounds.push_back(id); };
    a.soundFiles = [](HModel, uint32_t, TArray<const char16_t *> *) {};
    return a;
  }

  static AvServices MakeServices() {
    // Begins with the real services, unlike the model table, so an entry not replaced below still
    // runs its default.
    AvServices s = AvDefaultServices();
    // The index operator creates a missing agent, so an unknown id answers with the defaults: a
    // zero point, facing 1, 0 and no movement.
    s.agentGetPosition = [](AgentPoint *p, uint32_t agent) { *p = Get().agents[agent].point; };
    s.agentGetFacing = [](float f[2], uint32_t agent) {
      f[0] = Get().agents[agent].facing[0];
      f[1] = Get().agents[agent].facing[1];
    };
    s.agentGetMoveDirection = [](float d[2], uint32_t agent) {
      d[0] = Get().agents[agent].move[0];
      d[1] = Get().agents[agent].move[1];
    };
    s.mapQueryAltitude = [](float, float, int32_t, float, float *alt, float n[3]) {
      AvFake &f = Get();
      // Counted before the result is decided, so failed queries count too. On failure the outputs
      // are left untouched.
      ++f.groundQueries;
      if (!f.groundFound)
        return false;
      *alt = f.groundAltitude;
      Copy3(n, f.groundNormal);
      return true;
    };
    s.mapGetWaterAltitude = [] { return Get().waterAltitude; };
    s.mapQueryTerrainIntersect = [](const float *, const float *, float *d) {
      // A hit exactly at the limit counts here, while the graphics model test refuses it.
      if (Get().terrainDistance < 0 || Get().terrainDistance > *d)
        return false;
      *d = Get().terrainDistance;
      return true;
    };
    s.mapCellVisibility = [](const float *) { return Get().cellVisibility; };
    s.broadcast = [](uint32_t message, void *payload) {
      FakeBroadcast b = {};
      b.message = message;
      // For messages that pack a number into the pointer this is the number. For the others it is
      // an address, not to be followed after the broadcast.
      b.value = (uintptr_t)payload;
      // The payload is cast by message id, and the structure is copied because the sender may keep
      // it only for the length of the call.
      if (message == UI_MSG_AGENT_TAG_ADD || message == UI_MSG_AGENT_TAG_UPDATE)
        b.tag = *(const AvTagMessage *)payload;
      if (message == UI_MSG_AGENT_FLOATING_TEXT || message == UI_MSG_AGENT_FLOATING_VALUE ||
          message == UI_MSG_AGENT_FLOATING_EVENT)
        b.floating = *(const AvFloatingMessage *)payload;
      Get().m_broadcasts.push_back(b);
    };
    s.cameraEye = [](float e[3]) { Copy3(e, Get().eye); };
    s.screenToWorld = [](float out[3], float, float, bool far) {
      Copy3(out, far ? Get().rayFar : Get().rayNear);
    };
    // The view looks along x, and a point level with the eye or behind it fails. With the eye at 0
    // and a scale of 1000, a point at x 1, y 500 lands at screen x 0.5; screen y is always 0.
    s.worldToScreen = [](const float p[3], float screen[2]) {
      AvFake &f = Get();
      if (p[0] <= f.eye[0])
        return false;
      screen[0] = (p[1] - f.eye[1]) / f.screenScale;
      screen[1] = 0;
      return true;
    };
    s.transformPush = [] { ++Get().pushes; };
    s.transformPop = [] { --Get().pushes; };
    s.markerCreate = [](uint32_t art, float) {
      AvFake &f = Get();
      ++f.markersOpen;
      ++f.markersMade;
      f.lastMarkerArt = art;
      // Built from the number made rather than the number open, so a closed marker's handle is not
      // given out again: the first is 0x1010, the second 0x1020. It is never null, which
      // markerClose ignores.
      return (HHandle)(uintptr_t)(0x1000 + f.markersMade * 16);
    };
    s.markerSetPosition = [](HHandle, const AgentPoint &, const float *) {};
    s.markerSetColor = [](HHandle, uint32_t colour) { Get().lastMarkerColour = colour; };
    s.markerClose = [](HHandle h) {
      if (h)
        --Get().markersOpen;
    };
    s.selectForgetAgent = [](uint32_t agent, bool) { Get().forgotten.push_back(agent); };
    s.selectSuspend = [](bool on) { Get().suspends.push_back(on); };
    s.charAdvanceShared = [](float) {};
    s.charQueueCongested = [] { return Get().congested; };
    s.charPreviewShutdown = [] { ++Get().previewShutdowns; };
    s.charSetControlled = [](CAgentView *view, bool on) {
      Get().controlled.push_back({view->m_agent, on});
    };
    s.charAdvancePointer = [](float) {};
    s.playerAgent = [] { return Get().player; };
    s.observerMode = [] { return false; };
    // An unknown id returns false, leaves the output alone and adds nothing to the map.
    s.markerGet = [](uint32_t id, float p[2]) {
      auto it = Get().markers.find(id);
      if (it == Get().markers.end())
        return false;
      p[0] = it->second.first;
      p[1] = it->second.second;
      return true;
    };
    // Answers with the set altitude even when groundFound is false, and does not add to
    // groundQueries.
    s.mapGetAltitude = [](float, float, int32_t) { return Get().groundAltitude; };
    s.itemRefresh = [](CAgentView *) {};
    s.mannequinRender = [](float, ModelRenderList *) {};
    s.skillName = [](uint32_t) -> const char16_t * { return u"skill"; };
    // The tint is zeroed in either case; tintKnown decides only the returned answer.
    s.teamTint = [](uint32_t, float tint[5]) {
      for (int i = 0; i < 5; ++i)
        tint[i] = 0;
      return Get().tintKnown;
    };
    s.textureAdjustColor = [](HGrTexture, const float *) {};
    return s;
  }
};

// Inline, so each test source that includes this header shares one pointer. It is null outside a
// fake's lifetime, when Get must not be called.
inline AvFake *AvFake::s_current = nullptr;

// A view of the base class alone: renders its model with the distance
// fade, and names itself "view".
class CTestView : public CAgentView {
public:
  CTestView(uint32_t agent, uint32_t type = AV_TYPE_CHAR) : CAgentView(agent, type) {}
  uint32_t Render(uint32_t, float elapsed, ModelRenderList *list) override {
    // Runs before the model check, so the fade is updated for a view without a model as well.
    UpdateFade();
    if (!m_model)
      return 0;
    uint32_t before = list ? list->Count() : 0;
    AvModel().render(m_model, elapsed, list, 0);
    // Reports 1 only when the list grew: a model with no graphics model set, or a null list, gives
    // 0 although the render call was recorded.
    return list && list->Count() > before;
  }
  void GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) override {
    *tag = AvTagInfo{name, 0, 0xFF00FF00, 0xFF008000, 7};
    if (secondary)
      *secondary = AvTagInfo{u"second", 0, 0xFF0000FF, 0, 9};
  }
  // Writes the priority even when the mask excludes the view; the result is the shared type bits,
  // 0 for no match.
  uint32_t Filter(uint32_t mask, float *p) override {
    if (p)
      *p = priority;
    return mask & m_type;
  }
  // Keeps the type alone, so nothing here depends on how long the trigger lives.
  void OnTrigger(IAgentView::CTrigger *trigger) override { triggers.push_back(trigger->m_type); }
  // Counts calls and does not run the base class's version.
  void Shutdown() override { ++shutdowns; }

  const char16_t *name = u"view";
  float priority = 0;
  std::vector<uint32_t> triggers;
  int shutdowns = 0;
};
