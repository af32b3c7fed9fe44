/*
 * Relays window changes, analysis data and draw calls to an attached plug-in, passing data and
 * drawing on only while running. Each method holds one non-recursive mutex, also during the
 * plug-in call, so a plug-in must not call back into this object from there.
 */
#include "platform/play/IvsOverlay.h"

namespace playsdk {

void CIvsOverlay::SetWindow(void* window) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_window = window;
  m_running = true;
  if (m_plugIn) m_plugIn->SetWindow(window);
}

void CIvsOverlay::Stop() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_window = nullptr;
  m_running = false;
  if (m_plugIn) m_plugIn->Stop();
}

void* CIvsOverlay::Window() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_window;
}

bool CIvsOverlay::Running() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_running;
}

void CIvsOverlay::Attach(IIvsOverlayPlugIn* plugIn) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_plugIn = plugIn;
  // Attaching after SetWindow hands over the stored window, so either order works.
  if (m_plugIn && m_running) m_plugIn->SetWindow(m_window);
}

void CIvsOverlay::Input(const uint8_t* data, int kind, int length, int frameNumber, int) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_plugIn && m_running && data && length > 0) m_plugIn->Input(data, kind, length, frameNumber);
}

void CIvsOverlay::Draw(void* context) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_plugIn && m_running) m_plugIn->Draw(context);
}

}  // namespace playsdk
