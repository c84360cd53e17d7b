// The UI kit's rig with the frame system brought up on the rig's device
// inside its start event and taken down at its quit event. Tests that need
// more at start call FrameRigStart from their own start procedure.
#pragma once

#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frtext_internal.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"

inline void FrameRigStart(UiRig *rig) {
  // The graphics core's device check, which its start-up installs.
  EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
  FrameSystemInit(rig->Device());
}

// Coded texts decode through the kit's string table.
inline void FrameRigStartDecoding(UiRig *rig) {
  FrameRigStart(rig);
  static const FrameTextDecoderProcs decoder = {
      [](const char16_t *coded, TextResultFunc func, uint32_t param) {
        UiTextGetSeam()->decode(coded, func, param);
      },
      [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
  FrameTextSetDecoder(&decoder);
}

inline void FrameRigStop(UiRig *) {
  FrameTextSetDecoder(nullptr);
  FrameSystemShutdown();
}

inline UiRigOptions FrameRigOptions(void (*start)(UiRig *) = FrameRigStart,
                                    void (*stop)(UiRig *) = FrameRigStop,
                                    UiBackEnd backEnd = UI_BACK_END_RECORDING) {
  UiRigOptions options;
  options.backEnd = backEnd;
  options.start = start;
  options.stop = stop;
  return options;
}
