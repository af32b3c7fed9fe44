#pragma once
// CAudioRender: the audio render stage of a play graph.
//
// Hands decoded PCM to platform audio outputs (ISFAudioRender), one per audio
// track (the record's nRenderIndex, 0 to 9). Opened when the port gets the
// sound and closed when it loses it. Write runs on a play timer thread, the
// other calls on the caller's threads; each slot has its own lock and the open
// flag is atomic.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/play/DecodeParams.h"

namespace playsdk {

class ISFAudioRender {
 public:
  virtual ~ISFAudioRender() = default;
  virtual int Open() = 0;
  virtual int Write(AudioOutParam* audio) = 0;
  virtual int Clear() = 0;
  virtual int Pause(int pause) = 0;
  virtual int Close() = 0;
};

// The process-wide sound output of kit/media behind the render interface.
class CAudioUnitRender : public ISFAudioRender {
 public:
  ~CAudioUnitRender() override { Close(); }
  int Open() override;
  int Write(AudioOutParam* audio) override;
  int Clear() override;
  int Pause(int pause) override { return 0; }
  int Close() override;

 private:
  bool m_open = false;
};

class CAudioRender {
 public:
  static constexpr int AUDIO_RENDER_SLOT_COUNT = 10;

  CAudioRender() = default;
  virtual ~CAudioRender();

  int Open();
  int Close();
  int Write(AudioOutParam* audio);
  int Clear();
  int Pause(int pause);
  bool IsOpen() const { return m_open.load(); }
  bool HasOutput(int slot);

 private:
  std::unique_ptr<ISFAudioRender> MakeOutput();

  std::unique_ptr<ISFAudioRender> m_outputs[AUDIO_RENDER_SLOT_COUNT];
  std::recursive_mutex m_slotLocks[AUDIO_RENDER_SLOT_COUNT];
  int m_kind = 1;
  std::atomic<int> m_open{0};
};

}  // namespace playsdk
