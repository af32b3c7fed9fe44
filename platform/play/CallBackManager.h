#pragma once
// CCallBackManager: a play graph's single point of contact for what leaves the
// pipeline sideways (frames, pictures, sound, stream events) and the draw-hook
// target of its video render stage. No user callbacks can be registered in this
// library, so its effects are: every frame passes its check, the current video
// frame number is remembered, and analysis data and the draw hook go to the
// graph's IVS overlay drawer when one is set (an optional plug-in, absent here).
//
// Owned by its play graph, built with the port number. It takes no lock:
// OnFrame, SetCurrentFrameNumber and OnAnalysisData run on the delivery thread
// (the only one touching the frame number); OnDraw runs on a rendering thread
// and reads only the drawer link, which is set once before play.
#include <cstdint>

#include "platform/play/PlayFrameInfo.h"
#include "platform/play/VideoRender/VideoRender.h"

namespace playsdk {

// What the manager needs of an IVS overlay drawer.
class IIvsOverlay {
 public:
  virtual ~IIvsOverlay() = default;
  virtual void Input(const uint8_t* data, int kind, int length, int frameNumber, int kindAgain) = 0;
  virtual void Draw(void* context) = 0;
};

// Overlay data kinds by frame subtype.
constexpr int kIvsKindObjects = 6;

class CCallBackManager : public ISFVideoRenderCallback {
 public:
  explicit CCallBackManager(int port) : m_port(port) {}

  int SetOverlay(IIvsOverlay* drawer) {
    m_overlay = drawer;
    return 1;
  }
  int SetCurrentFrameNumber(int number) {
    m_currentFrame = number;
    return 1;
  }
  int CurrentFrameNumber() const { return m_currentFrame; }
  int Port() const { return m_port; }

  // The check every queued frame passes: 0 for none, else 1 (go on).
  int OnFrame(const PlayFrameInfo* frame) { return frame ? 1 : 0; }
  // A data frame: analysis data goes to the overlay by its subtype; 1.
  int OnAnalysisData(const PlayFrameInfo* frame);

  // ISFVideoRenderCallback: draws the overlay into the renderer's context; 0.
  int OnDraw(void* view, void* context, int index) override;

  // The other reports of the graph have no effect here.
  int OnDecodedAudio() { return 1; }
  int OnPlayedAudio() { return 1; }
  int OnDecodedPicture() { return 1; }
  int OnDisplayedPicture() { return 1; }
  int OnPictureSizeChanged() { return 1; }
  int OnStreamEvent() { return 1; }
  int OnPlayEnd() { return 1; }

 private:
  const int m_port;
  int m_currentFrame = -1;
  IIvsOverlay* m_overlay = nullptr;  // owned by the play graph, which outlives us
};

}  // namespace playsdk
