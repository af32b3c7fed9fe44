/*
 * Draws decoded pictures into up to 17 windows, each with its own renderer, callback target and
 * source rectangle. Render makes window 0's renderer if it is missing, then Draw sends the picture
 * to window 0 and the active regions, or to the second-picture window alone. After a successful
 * draw the renderer calls OnDraw, which passes the event to that window's target. The windows
 * share one renderer kind, and the lock is held from Render through to the target's callback.
 */
#include "platform/play/VideoRender/VideoRender.h"

#include "kit/media/VideoView.h"
#include "platform/play/PlayLog.h"

namespace playsdk {

// ---------------------------------------------------------------- platform renderer

int CVideoOpenGLES::SetWindow(void* view) {
  m_window = view;
  // The surface is chosen only here. A view set in the background keeps Render failing until
  // SetWindow is called again in the foreground.
  m_surface = view && kit::media::applicationInForeground() ? static_cast<kit::media::VideoView*>(view) : nullptr;
  return 0;
}

int CVideoOpenGLES::Close() {
  m_window = nullptr;
  m_surface = nullptr;
  return 0;
}

int CVideoOpenGLES::SetRenderCallback(ISFVideoRenderCallback* target, int index) {
  m_callback = target;
  m_index = index;
  return 0;
}

int CVideoOpenGLES::Render(DecodeOutParam* picture, const RenderRect* rect) {
  if (!kit::media::applicationInForeground() || !m_surface || !picture) return -1;
  if (m_surface->width() <= 0 || m_surface->height() <= 0) return -1;
  const int w = picture->nWidth[0];
  const int h = picture->nHeight[0];
  if (w > kMaxPictureSide || h > kMaxPictureSide) return -1;
  kit::media::I420Picture pic{picture->pY, picture->pU, picture->pV, picture->nStride[0], picture->nStride[1],
                              picture->nStride[2], w, h};
  kit::media::PictureRect part{};
  if (rect) part = kit::media::PictureRect{rect->left, rect->top, rect->right, rect->bottom};
  if (!m_surface->drawI420(pic, rect ? &part : nullptr)) return -1;
  // Runs inside the stage's Render, on the same thread and under its lock; because that lock is
  // recursive, a target may call back into the stage.
  if (m_callback) m_callback->OnDraw(m_window, nullptr, m_index);
  return 0;
}

std::unique_ptr<ISFVideoRender> CVideoRenderFactory::Create(int kind) const {
  if (kind == 1) return std::make_unique<CVideoOpenGLES>();
  return nullptr;
}

// ---------------------------------------------------------------- stage

CVideoRender::~CVideoRender() { Close(); }

int CVideoRender::RendererKind() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_kind;
}

bool CVideoRender::HasRenderer(int index) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return index >= 0 && index < VIDEO_WINDOW_COUNT && m_windows[index].renderer != nullptr;
}

// Needs the lock held, a valid index and the window's view already set, since the new renderer is
// given that view at once.
bool CVideoRender::MakeRenderer(int index) {
  Window& w = m_windows[index];
  w.renderer = m_factory.Create(m_kind);
  if (!w.renderer) return false;
  if (w.renderer->Open() < 0) return false;
  if (w.renderer->SetWindow(w.view) < 0) return false;
  if (w.target) {
    // The renderer reports to the stage, not to the target, so the target is looked up by index at
    // each draw.
    w.renderer->SetRenderCallback(this, index);
  } else {
    w.renderer->SetRenderCallback(nullptr, 0);
  }
  return true;
}

bool CVideoRender::MakeWithFallback(int index) {
  while (m_kind > 0 && !MakeRenderer(index)) {
    // The kind is shared, so a failure in one window releases the renderers of all windows before
    // the kind drops. From kind 1 it drops to 0, and nothing raises it again.
    Close();
    --m_kind;
  }
  return m_kind > 0;
}

int CVideoRender::AddWindow(void* view, int index, const RenderRect* rect) {
  if (index < 0 || index >= VIDEO_WINDOW_COUNT) return -1;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Window& w = m_windows[index];
  if (index == 0) {
    w.active = 1;
    w.view = view;
    if (rect) w.rect = *rect;
    if (!w.renderer) return MakeRenderer(0) ? 0 : -1;
    w.renderer->SetWindow(view);
    PLAY_LOG(kPlayLogInfo, "[playsdk] CVideoRender ReAddWindow.");
    return 0;
  }
  // An active region keeps its view and renderer; only its rectangle changes.
  if (!w.active) {
    w.view = view;
    if (!MakeWithFallback(index)) return -1;
    w.active = 1;
  }
  w.rect = rect ? *rect : RenderRect{};
  return 0;
}

int CVideoRender::RemoveWindow(void* view, int index) {
  if (index < 0 || index >= VIDEO_WINDOW_COUNT) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Window& w = m_windows[index];
  // Window 0 keeps its view and renderer here; Close releases the renderer.
  if (index != 0) {
    w.view = nullptr;
    if (w.renderer) {
      w.renderer->Close();
      w.renderer.reset();
    }
  }
  w.active = 0;
  w.rect = RenderRect{};
  return 0;
}

int CVideoRender::SetCallback(ISFVideoRenderCallback* target, int index) {
  if (index < 0 || index >= VIDEO_WINDOW_COUNT) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  Window& w = m_windows[index];
  w.target = target;
  if (w.renderer) {
    if (target) {
      w.renderer->SetRenderCallback(this, index);
    } else {
      w.renderer->SetRenderCallback(nullptr, 0);
    }
  }
  return 0;
}

int CVideoRender::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  for (Window& w : m_windows) {
    if (w.renderer) {
      w.renderer->Close();
      w.renderer.reset();
    }
    // View and target stay, so Render can rebuild window 0 by itself; regions are now inactive and
    // must be added again.
    w.active = 0;
    w.rect = RenderRect{};
  }
  return 0;
}

int CVideoRender::Render(DecodeOutParam* picture, int index) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_windows[0].view || m_kind == 0 || !picture || picture->nWidth[0] <= 0 || picture->nHeight[0] <= 0) {
    return -1;
  }
  if (m_windows[0].renderer) return Draw(picture, index);
  // The result -2 means that no renderer could be made or that its first draw failed; -1 means
  // there was nothing to draw or a later draw failed.
  if (!MakeWithFallback(0)) return -2;
  m_windows[0].renderer->SetOption(0);
  return Draw(picture, index) == 0 ? 0 : -2;
}

int CVideoRender::Draw(DecodeOutParam* picture, int index) {
  if (index == kSecondPictureIndex) {
    Window& w = m_windows[kSecondPictureIndex];
    if (w.active && w.renderer) w.renderer->Render(picture, nullptr);
    return 0;
  }
  Window& main = m_windows[0];
  const bool whole = main.rect.right == 0 || main.rect.bottom == 0;
  const int result = main.renderer->Render(picture, whole ? nullptr : &main.rect);
  for (int i = 1; i < kSecondPictureIndex; ++i) {
    Window& w = m_windows[i];
    if (!w.active || !w.renderer) continue;
    const bool all = w.rect.left == 0 && w.rect.top == 0 && w.rect.right == 0 && w.rect.bottom == 0;
    // Region results are dropped: only window 0 decides what Render returns.
    w.renderer->Render(picture, all ? nullptr : &w.rect);
  }
  return result;
}

int CVideoRender::OnDraw(void* view, void* context, int index) {
  // Takes no lock of its own; the Render call that leads here already holds it.
  if (index < 0 || index >= VIDEO_WINDOW_COUNT || !m_windows[index].renderer || !m_windows[index].target) return 0;
  return m_windows[index].target->OnDraw(view, context, index);
}

}  // namespace playsdk
