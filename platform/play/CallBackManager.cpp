/*
 * Routes analysis frames and draw calls to the overlay drawer, if one is set. The frame's subtype
 * picks the path: object lists are converted first and reach the overlay through a callback, while
 * a few other subtypes go over unchanged under a mapped kind. Data passed on carries the frame
 * number set last on the manager.
 */
#include "platform/play/CallBackManager.h"

#include "platform/play/stream/StreamParser.h"

namespace playsdk {
namespace {

struct SubTypeKind {
  uint8_t subType;
  int kind;
};
// Analysis payloads handed to the overlay as they are.
constexpr SubTypeKind kPlainKinds[] = {{12, 9}, {15, 5}, {14, 4}};
constexpr uint8_t kSubTypeObjects = 7;
constexpr int32_t kObjectListKind = 1;

// Travels through the converter's user pointer, since a plain function pointer cannot capture the
// overlay and frame number.
struct ObjectsTarget {
  IIvsOverlay* overlay;
  int frameNumber;
};

void ForwardObjects(int32_t, const void* entries, int32_t length, void* user) {
  auto* target = static_cast<ObjectsTarget*>(user);
  target->overlay->Input(static_cast<const uint8_t*>(entries), kIvsKindObjects, length, target->frameNumber,
                         kIvsKindObjects);
}

}  // namespace

int CCallBackManager::OnAnalysisData(const PlayFrameInfo* frame) {
  if (!frame || !m_overlay) return 1;
  const uint8_t subType = frame->nSubType;
  const int length = static_cast<int>(frame->nBodyLength);
  if (subType == kSubTypeObjects) {
    ObjectsTarget target{m_overlay, m_currentFrame};
    Daver::StreamParser::StreamParser_ConvertIvsObjects(frame->pBody, length, kObjectListKind, &ForwardObjects,
                                                        &target);
    return 1;
  }
  // Subtype 12 goes over as kind 9, 15 as 5 and 14 as 4; one without a row is dropped, still with
  // 1 returned.
  for (const SubTypeKind& row : kPlainKinds) {
    if (row.subType == subType) m_overlay->Input(frame->pBody, row.kind, length, m_currentFrame, row.kind);
  }
  return 1;
}

int CCallBackManager::OnDraw(void*, void* context, int) {
  if (m_overlay) m_overlay->Draw(context);
  return 0;
}

}  // namespace playsdk
