/*
 * Plays decoded PCM through one output slot per track, each slot forwarding to the process-wide
 * kit sound output. Opening the stage fills slot 0 and raises the open flag; a write for another
 * track makes and opens that slot's output on first use. Closing lowers the flag, then closes and
 * drops the outputs one by one, each under its slot's lock.
 */
#include "platform/play/AudioRender/AudioRender.h"

#include "kit/media/AudioOutput.h"

namespace playsdk {

// ---------------------------------------------------------------- platform output

int CAudioUnitRender::Open() {
  if (m_open) return 0;
  if (!kit::media::AudioOutput::shared().open()) return -1;
  m_open = true;
  return 0;
}

// 1 when the block was handed on, 0 when it was not; the stage's Write turns that 0 into -2. A
// channel count of zero or less goes on as 1.
int CAudioUnitRender::Write(AudioOutParam* audio) {
  if (!m_open || !audio || !audio->pBuffer) return 0;
  kit::media::AudioOutput::shared().write(audio->pBuffer, audio->nDataLen, audio->nSampleRate,
                                          audio->nBitsPerSample, audio->nChannels > 0 ? audio->nChannels : 1);
  return 1;
}

int CAudioUnitRender::Clear() {
  if (m_open) kit::media::AudioOutput::shared().clear();
  return 0;
}

int CAudioUnitRender::Close() {
  // The destructor calls Close again after the stage has done so; the flag keeps that second call
  // from closing the shared output twice.
  if (!m_open) return 0;
  m_open = false;
  kit::media::AudioOutput::shared().close();
  return 0;
}

// ---------------------------------------------------------------- stage

CAudioRender::~CAudioRender() { Close(); }

std::unique_ptr<ISFAudioRender> CAudioRender::MakeOutput() {
  // Any other kind yields no output, which Open and Write report as -1.
  if (m_kind == 1) return std::make_unique<CAudioUnitRender>();
  return nullptr;
}

bool CAudioRender::HasOutput(int slot) {
  if (slot < 0 || slot >= AUDIO_RENDER_SLOT_COUNT) return false;
  std::lock_guard<std::recursive_mutex> lock(m_slotLocks[slot]);
  return m_outputs[slot] != nullptr;
}

int CAudioRender::Open() {
  std::lock_guard<std::recursive_mutex> lock(m_slotLocks[0]);
  if (m_open.load() || m_outputs[0]) return 0;
  std::unique_ptr<ISFAudioRender> output = MakeOutput();
  if (!output) return -1;
  // An output that did not open is not kept: keeping it would let a later
  // Open report success for a device that never opened.
  if (output->Open() < 0) return -1;
  m_outputs[0] = std::move(output);
  m_open.store(1);
  return 0;
}

int CAudioRender::Close() {
  m_open.store(0);
  for (int i = 0; i < AUDIO_RENDER_SLOT_COUNT; ++i) {
    std::lock_guard<std::recursive_mutex> lock(m_slotLocks[i]);
    if (m_outputs[i]) {
      m_outputs[i]->Close();
      m_outputs[i].reset();
    }
  }
  return 0;
}

int CAudioRender::Write(AudioOutParam* audio) {
  // The index is unsigned, so the upper bound alone keeps it inside the array: 9 is the last slot
  // taken, 10 gives -1.
  if (!m_open.load() || !audio || audio->nRenderIndex >= AUDIO_RENDER_SLOT_COUNT) return -1;
  const int slot = audio->nRenderIndex;
  std::lock_guard<std::recursive_mutex> lock(m_slotLocks[slot]);
  if (!m_outputs[slot]) {
    std::unique_ptr<ISFAudioRender> output = MakeOutput();
    // An output that fails to open is dropped, so the next Write for this slot tries again.
    if (!output || output->Open() < 0) return -1;
    m_outputs[slot] = std::move(output);
  }
  return m_outputs[slot]->Write(audio) >= 1 ? 0 : -2;
}

int CAudioRender::Clear() {
  for (int i = 0; i < AUDIO_RENDER_SLOT_COUNT; ++i) {
    std::lock_guard<std::recursive_mutex> lock(m_slotLocks[i]);
    if (m_outputs[i]) m_outputs[i]->Clear();
  }
  return 1;
}

int CAudioRender::Pause(int pause) {
  for (int i = 0; i < AUDIO_RENDER_SLOT_COUNT; ++i) {
    std::lock_guard<std::recursive_mutex> lock(m_slotLocks[i]);
    if (m_outputs[i]) m_outputs[i]->Pause(pause);
  }
  return 1;
}

}  // namespace playsdk
