#pragma once
// CVideoRender: the video render stage of a play graph.
//
// Hands decoded pictures to a platform renderer (ISFVideoRender) that draws
// them into the caller's view. Window 0 is the view given to PLAY_Play, windows
// 1 to 15 are regions showing part of the picture, window 16 takes a second
// picture stream. Renderers are made when first needed; when none can be made
// the renderer kind falls and at 0 the stage draws nothing more. The draw hook
// of a renderer comes back through OnDraw to the window's callback target.
// Render runs on a play timer thread, the other calls on the caller's threads;
// one recursive lock serialises them.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/play/DecodeParams.h"

namespace kit::media {
class VideoView;
}

namespace playsdk {

struct RenderRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class ISFVideoRenderCallback {
 public:
  virtual ~ISFVideoRenderCallback() = default;
  virtual int OnDraw(void* view, void* context, int index) = 0;
};

class ISFVideoRender {
 public:
  virtual ~ISFVideoRender() = default;
  virtual int Open() = 0;
  virtual int Render(DecodeOutParam* picture, const RenderRect* rect) = 0;
  virtual int Close() = 0;
  virtual int SetWindow(void* view) = 0;
  virtual int SetRenderCallback(ISFVideoRenderCallback* target, int index) = 0;
  virtual int SetOption(int value) { return 0; }
};

// Draws into a kit::media::VideoView (the window handle is a VideoView*). It
// draws nothing, and fails, while the application is in the background, without
// a view, when the view has no size, or for pictures over 3,840 pixels; the view
// is taken as its drawing surface in SetWindow only in the foreground.
class CVideoOpenGLES : public ISFVideoRender {
 public:
  static constexpr int kMaxPictureSide = 3840;
  int Open() override { return 0; }
  int Render(DecodeOutParam* picture, const RenderRect* rect) override;
  int Close() override;
  int SetWindow(void* view) override;
  int SetRenderCallback(ISFVideoRenderCallback* target, int index) override;

 private:
  void* m_window = nullptr;
  kit::media::VideoView* m_surface = nullptr;  // the caller's view; it outlives the play port's use of it
  ISFVideoRenderCallback* m_callback = nullptr;
  int m_index = 0;
};

class CVideoRenderFactory {
 public:
  std::unique_ptr<ISFVideoRender> Create(int kind) const;
};

class CVideoRender : public ISFVideoRenderCallback {
 public:
  static constexpr int VIDEO_WINDOW_COUNT = 17;
  static constexpr int kSecondPictureIndex = 16;

  CVideoRender() = default;
  ~CVideoRender() override;

  int OnDraw(void* view, void* context, int index) override;
  int Prepare() { return 0; }
  int Render(DecodeOutParam* picture, int index);
  int Close();
  int AddWindow(void* view, int index, const RenderRect* rect);
  int RemoveWindow(void* view, int index);
  int SetCallback(ISFVideoRenderCallback* target, int index);
  int RendererKind();
  bool HasRenderer(int index);

 private:
  struct Window {
    std::unique_ptr<ISFVideoRender> renderer;
    ISFVideoRenderCallback* target = nullptr;  // not owned; the graph's callback manager
    void* view = nullptr;
    RenderRect rect{};
    int active = 0;
  };
  bool MakeRenderer(int index);
  bool MakeWithFallback(int index);
  int Draw(DecodeOutParam* picture, int index);

  int m_kind = 1;
  Window m_windows[VIDEO_WINDOW_COUNT];
  CVideoRenderFactory m_factory;
  std::recursive_mutex m_lock;
};

}  // namespace playsdk
