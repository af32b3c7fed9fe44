/*
 * Carries microphone PCM from a capture back end to one caller's callback. Opening the front makes
 * a back end if none is held, stores the callback and user pointer, then starts the back end with
 * a static function and the front itself as the user pointer. Captured blocks return through that
 * function, which looks up the stored pair. Closing stops and destroys the back end, so the next
 * open makes a new one.
 */
#include "platform/play/AudioRender/AudioRecorder.h"

#include "kit/media/AudioCapture.h"

namespace playsdk {

// ---------------------------------------------------------------- CKitAudioRecorder

CKitAudioRecorder::CKitAudioRecorder(std::unique_ptr<kit::media::AudioCapture> capture)
    : m_capture(std::move(capture)) {}

CKitAudioRecorder::~CKitAudioRecorder() { Close(); }

// The block length is ignored: blocks arrive in whatever size the kit delivers.
int CKitAudioRecorder::Open(AudioBlockFunction block, int channels, int bitsPerSample, int sampleRate, int,
                            void* user) {
  if (!m_capture) return 0;
  kit::media::CaptureFormat format;
  format.sampleRate = sampleRate;
  format.bitsPerSample = bitsPerSample;
  format.channels = channels;
  const bool ok = m_capture->start(format, [block, user](const uint8_t* data, size_t length) {
    if (block) block(data, static_cast<uint32_t>(length), user);
  });
  return ok ? 1 : 0;
}

int CKitAudioRecorder::Close() {
  if (m_capture) m_capture->stop();
  return 1;
}

// ---------------------------------------------------------------- CAudioRecorder

CAudioRecorder& CAudioRecorder::Instance() {
  static CAudioRecorder front;
  return front;
}

CAudioRecorder::CAudioRecorder() = default;

CAudioRecorder::~CAudioRecorder() { Close(); }

int CAudioRecorder::Open(Callback callback, int channels, int bitsPerSample, int sampleRate, int blockLength,
                         void* user) {
  if (!m_backEnd) {
    if (m_factory) {
      m_backEnd = m_factory();
    } else if (auto capture = kit::media::makeMicrophone()) {
      m_backEnd = std::make_unique<CKitAudioRecorder>(std::move(capture));
    }
    if (!m_backEnd) return 0;
  }
  // Stored before the back end starts, as its capture thread may call OnBlock before Open returns.
  m_callback = callback;
  m_user = user;
  m_bitsPerSample = bitsPerSample;
  return m_backEnd->Open(&CAudioRecorder::OnBlock, channels, bitsPerSample, sampleRate, blockLength, this);
}

int CAudioRecorder::Close() {
  if (m_backEnd) {
    m_backEnd->Close();
    m_backEnd.reset();
  }
  return 1;
}

void CAudioRecorder::OnBlock(const uint8_t* data, uint32_t length, void* front) {
  auto* self = static_cast<CAudioRecorder*>(front);
  // Loaded once, so the pointer tested is the one called even if Open replaces it meanwhile.
  if (Callback callback = self->m_callback.load()) callback(data, length, self->m_user.load());
}

}  // namespace playsdk
