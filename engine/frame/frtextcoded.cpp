// Coded text for frames: at most one decode in flight per frame and key; the
// decoded text reaches the frame as FRAME_MSG_DECODED_TEXT.
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/hash.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtext_internal.h"
#include "engine/text/text.h"

namespace {

const FrameTextDecoderProcs TEXT_DECODER = {TextDecode, TextDecodeCancel};
const FrameTextDecoderProcs *s_decoder = &TEXT_DECODER;

struct Request {
  uint32_t frame;
  uint32_t key;
};

struct RequestKeyHash {
  size_t operator()(uint64_t k) const {
    uint32_t words[2] = {(uint32_t)(k >> 32), (uint32_t)k};
    return HashBytes(words, sizeof(words));
  }
};

// Pending requests by (frame, key), and the id each decode was queued with.
std::unordered_map<uint64_t, uint32_t, RequestKeyHash> s_byFrameKey;
std::unordered_map<uint32_t, Request> s_byId;
uint32_t s_nextId;

uint64_t FrameKey(uint32_t frame, uint32_t key) {
  return (uint64_t)frame << 32 | key;
}

void OnDecoded(uint32_t id, const char16_t *text) {
  auto it = s_byId.find(id);
  if (it == s_byId.end())
    return;
  Request request = it->second;
  s_byId.erase(it);
  s_byFrameKey.erase(FrameKey(request.frame, request.key));
  if (!FrameIsValid(request.frame))
    return;
  FrameDecodedText decoded = {request.key, text};
  FrameFromId(request.frame)->msg.Send(FRAME_MSG_DECODED_TEXT, &decoded, nullptr);
}

void Cancel(uint64_t frameKey) {
  auto it = s_byFrameKey.find(frameKey);
  if (it == s_byFrameKey.end())
    return;
  s_decoder->cancel(OnDecoded, it->second);
  s_byId.erase(it->second);
  s_byFrameKey.erase(it);
}

}  // namespace

void FrameSetCodedText(uint32_t frame, const char16_t *codedString, uint32_t key) {
  ASSERT_MSG(codedString, "string");
  FrameAssertValid(frame);
  if (!codedString)
    return;
  uint64_t frameKey = FrameKey(frame, key);
  Cancel(frameKey);
  // Id 0 is never used, so that a zeroed parameter names no request.
  if (!++s_nextId)
    ++s_nextId;
  uint32_t id = s_nextId;
  s_byFrameKey[frameKey] = id;
  s_byId[id] = Request{frame, key};
  // The result may arrive before decode returns.
  s_decoder->decode(codedString, OnDecoded, id);
}

void FrameCancelCodedText(uint32_t frame) {
  for (auto it = s_byId.begin(); it != s_byId.end();) {
    if (it->second.frame != frame) {
      ++it;
      continue;
    }
    s_decoder->cancel(OnDecoded, it->first);
    s_byFrameKey.erase(FrameKey(frame, it->second.key));
    it = s_byId.erase(it);
  }
}

void FrameTextSetDecoder(const FrameTextDecoderProcs *procs) {
  s_decoder = procs ? procs : &TEXT_DECODER;
}
