// The 3D model view.
#include "engine/controls/ctlmdlview.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"

namespace {

constexpr float MDLVIEW_FOV = 0.5235988f;  // 30 degrees
constexpr float MDLVIEW_FAR = 1000.0f;
constexpr uint32_t MDLVIEW_CREATE_FLAGS = 50;
// Clears depth and keeps the colour, so what was drawn behind the view stays visible around the
// model.
constexpr uint32_t MDLVIEW_CLEAR_DEPTH = 2;
constexpr uint32_t MDLVIEW_MODELS_GROWTH = 64;

// The state behind one view frame. The setters store the camera and replace the owned light, zone
// and model; Render reads them all on each draw. The models list is scratch space that Render
// refills, so its entries are good only while the model they came from is open.
struct Ctl3dModel : ctlinstance<Ctl3dModel> {
  float eye[3] = {0, 0, 0};
  float target[3] = {0, 0, 0};
  HGrLight light = nullptr;
  HGrLightZone lightZone = nullptr;
  HModel model = nullptr;
  ModelRenderList models{MDLVIEW_MODELS_GROWTH};

  // Registers the frame for the message that Ctl3dModelProc turns into Render.
  void OnCreate(void *) { FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER_CUSTOM); }
  ~Ctl3dModel() {
    CloseLight();
    HandleCloseSafe(model);
  }

  void CloseLight() {
    HandleCloseSafe(light);
    HandleCloseSafe(lightZone);
    // Nulled because SetLight may return without making new ones, and Render and the destructor
    // test or close these fields later.
    light = nullptr;
    lightZone = nullptr;
  }

  // Replaces the light. The old one is closed first, so a null record or two zero intensities
  // leaves the view with none; one intensity above 0 is enough to create it.
  void SetLight(const Ctl3dModelLight *rec) {
    CloseLight();
    if (!rec || (rec->mainIntensity == 0 && rec->secondIntensity == 0))
      return;
    // A zone of its own lets Render tie the light to this view's models alone.
    lightZone = GrLightZoneCreate(1);
    light = GrLightCreateInZone(lightZone, 0, rec->mainColor, rec->mainIntensity);
    GrLightSetDirection(light, rec->direction, false);
    GrLightSetAmbient(light, rec->secondColor, rec->secondIntensity);
    // On only while the view renders.
    GrLightDisable(light);
  }

  // Replaces the model; a null record or file name just empties the view. The list is cleared
  // along with the close because its entries came from the old model.
  void SetModel(const Ctl3dModelFile *rec) {
    HandleCloseSafe(model);
    model = nullptr;
    models.Clear();
    if (!rec || !rec->fileName)
      return;
    static const float origin[3] = {0, 0, 0};
    model = ModelCreate(rec->fileName, origin, MDLVIEW_CREATE_FLAGS, nullptr);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // A pass at 0 seconds fills the list without advancing the animation, so that the first entry
    // can be given its transform.
    ModelRender(model, 0, &models, 0);
    // The file comes from the archive: a model that renders to nothing is
    // drawn as nothing rather than trusted.
    if (models.Count())
      GrModelSetTransform(models[0], 0);
  }

  void Render(const FrameRenderRec *rec) {
    // A view without a model shows nothing; one without a light (both
    // intensities 0) shows the model unlit by its own light.
    if (!model)
      return;
    models.Clear();
    // Advances the animation by the elapsed time and collects the models to draw; without a record
    // the time is 0 and the pose holds.
    ModelRender(model, rec ? rec->seconds : 0.0f, &models, 0);
    // Both matrices are saved before they are overwritten and popped at the end, so what is drawn
    // after the view keeps its own camera. An early return added between here and the pops would
    // leave the stacks unbalanced.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // Up is negative z. An eye straight above or below the target would look along this axis and
    // give the look-at no usable side direction.
    static const float up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    FrameSetProjection(m_frameId, MDLVIEW_FOV, MDLVIEW_FAR, 0);
    // Comes after the look-at and the projection, so that the models are set up for this camera.
    GrModelsSetView(models.Count(), models.Ptr());
    if (lightZone)
      GrModelsSetLightZone(models.Count(), models.Ptr(), lightZone);
    // Depth left by earlier drawing would otherwise hide parts of the model.
    GrDeviceClear(nullptr, MDLVIEW_CLEAR_DEPTH, nullptr);
    if (light)
      GrLightEnable(light);
    // The current haze is pushed, switched off for the draw and popped afterwards, so the world's
    // fog returns unchanged.
    GrDevicePushHaze(nullptr);
    static const uint32_t noHaze = 0;
    GrDeviceSetHaze(nullptr, &noHaze, 0, 0);
    GrDeviceSetHazeHeight(nullptr, 0, 0);
    GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
    if (light)
      GrLightDisable(light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
  }
};

}  // namespace

// Create and destroy are handled first because they make and free the instance that the later
// cases use. Most cases end in FrameDefProc, so the default handling still runs.
int32_t Ctl3dModelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      ctlinstance<Ctl3dModel>::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      ctlinstance<Ctl3dModel>::Destroy(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Without an instance there is nothing to act on, so the message gets only the default handling.
  if (!hdr->param || !*hdr->param)
    return FrameDefProc(hdr, param, extra);
  Ctl3dModel *v = ctlinstance<Ctl3dModel>::Ptr(hdr);
  switch (hdr->msgId) {
    case FRAME_MSG_RENDER_CUSTOM:
      v->Render((const FrameRenderRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      ctlinstance<Ctl3dModel>::Layout(hdr, param);
      break;
    case FRAME_MSG_MEASURE: {
      // The default measures first and its result is returned; the instance's Measure then works
      // on the same param.
      int32_t result = FrameDefProc(hdr, param, extra);
      ctlinstance<Ctl3dModel>::Measure(hdr, param);
      return result;
    }
    case CTL_3DMODEL_MSG_SET_EYE:
      if (param)
        memcpy(v->eye, param, sizeof(v->eye));
      break;
    case CTL_3DMODEL_MSG_SET_TARGET:
      if (param)
        memcpy(v->target, param, sizeof(v->target));
      break;
    case CTL_3DMODEL_MSG_SET_LIGHT:
      v->SetLight((const Ctl3dModelLight *)param);
      break;
    case CTL_3DMODEL_MSG_SET_MODEL:
      v->SetModel((const Ctl3dModelFile *)param);
      break;
    case CTL_3DMODEL_MSG_PLAY_SEQUENCE: {
      // Without a model the request is dropped, not remembered, so the model must be set before
      // its sequence.
      auto *rec = (const Ctl3dModelSequence *)param;
      if (rec && v->model)
        ModelPlaySequence(v->model, rec->sequenceId, rec->playFlags);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void Ctl3dModelSetEye(uint32_t frameId, const float eye[3]) {
  FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_EYE, (void *)eye, nullptr);
}

void Ctl3dModelSetTarget(uint32_t frameId, const float target[3]) {
  FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_TARGET, (void *)target, nullptr);
}

void Ctl3dModelSetLight(uint32_t frameId, const float direction[3], const uint8_t mainColor[3],
                        float mainIntensity, const uint8_t secondColor[3], float secondIntensity) {
  // The record lives on this stack frame, and SetLight reads it during the send. The three array
  // pointers must not be null, as they are copied unchecked.
  Ctl3dModelLight rec = {};
  memcpy(rec.secondColor, secondColor, 3);
  rec.secondIntensity = secondIntensity;
  memcpy(rec.direction, direction, sizeof(rec.direction));
  memcpy(rec.mainColor, mainColor, 3);
  rec.mainIntensity = mainIntensity;
  FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &rec, nullptr);
}

// A null fileName closes the shown model and leaves the view empty.
void Ctl3dModelSetModel(uint32_t frameId, const char16_t *fileName) {
  Ctl3dModelFile rec = {fileName};
  FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_MODEL, &rec, nullptr);
}

void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequenceId, uint32_t playFlags) {
  // The record holds the flags first, the reverse of this function's parameters.
  Ctl3dModelSequence rec = {playFlags, sequenceId};
  FrameSendMessage(frameId, CTL_3DMODEL_MSG_PLAY_SEQUENCE, &rec, nullptr);
}
