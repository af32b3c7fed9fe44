#pragma once
// CIvsOverlay: the play graph's intelligent-video overlay drawer. Built with
// the port, it learns the window when the graph plays and is stopped when the
// graph stops; the callback manager feeds it the analysis data of the stream
// (object lists and other kinds, tagged with the current frame number) and
// calls it to draw over each picture of window 0 before it is shown.
//
// The drawing itself is an optional plug-in that this platform does not have:
// without one, input and drawing do nothing. A plug-in is an IIvsOverlayPlugIn
// handed to Attach (owned by the caller, who keeps it alive while attached).
//
// Owned by its play graph. Input runs on the delivery thread, Draw on a
// rendering thread, the control calls under the port's lock: the plug-in link
// and the window are guarded by one mutex.
#include <cstdint>
#include <mutex>

#include "platform/play/CallBackManager.h"

namespace playsdk {

// What a drawing plug-in offers.
class IIvsOverlayPlugIn {
 public:
  virtual ~IIvsOverlayPlugIn() = default;
  virtual void SetWindow(void* window) = 0;
  virtual void Input(const uint8_t* data, int kind, int length, int frameNumber) = 0;
  virtual void Draw(void* context) = 0;
  virtual void Stop() = 0;
};

class CIvsOverlay : public IIvsOverlay {
 public:
  explicit CIvsOverlay(int port) : m_port(port) {}

  int Port() const { return m_port; }
  // Play: the window pictures are drawn into (null: none).
  void SetWindow(void* window);
  // Stop: the plug-in forgets what it was given; the window is let go.
  void Stop();
  void* Window();
  bool Running();

  // Links a drawing plug-in (null unlinks).
  void Attach(IIvsOverlayPlugIn* plugIn);

  // IIvsOverlay
  void Input(const uint8_t* data, int kind, int length, int frameNumber, int kindAgain) override;
  void Draw(void* context) override;

 private:
  const int m_port;
  std::mutex m_lock;
  void* m_window = nullptr;  // the caller's view, kept while the graph plays
  bool m_running = false;
  IIvsOverlayPlugIn* m_plugIn = nullptr;  // not owned; null on this platform
};

}  // namespace playsdk
