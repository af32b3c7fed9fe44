/*
 * Routes each audio frame to a codec adapter, which is kept while the encode type stays the same
 * and replaced when it changes. CreateDecoder makes the work buffer and AMR track streams on first
 * use, then opens the adapter; Decode lends it the buffer. Close drops the adapter but keeps both
 * allocations.
 */
#include "platform/play/AudioDecode/AudioDecode.h"

#include <cmath>

#include "platform/play/PlayLog.h"

namespace playsdk {

CAudioDecode::~CAudioDecode() { Close(); }

int CAudioDecode::Close() {
  if (m_adapter) {
    m_adapter->Close();
    m_adapter.reset();
  }
  m_encodeType = -1;
  Restart();
  return 0;
}

void CAudioDecode::Restart() {
  // Reset in place, so the pointer a live AMR adapter holds stays valid; null until the first
  // CreateDecoder.
  if (m_amrTracks) m_amrTracks->fill(AmrTrackStream{});
}

int CAudioDecode::CreateDecoder(int encodeType) {
  if (m_work.empty()) {
    try {
      m_work.assign(AUDIO_WORK_BUFFER_SIZE, 0);
      m_amrTracks = std::make_unique<AmrTrackStreams>();
    } catch (...) {
      // An empty m_work makes the next call retry both allocations.
      m_work.clear();
      return 0;
    }
  }
  if (m_adapter) {
    m_adapter->Close();
    m_adapter.reset();
  }
  m_adapter = CreateAudioAdapter(encodeType, m_amrTracks.get());
  if (!m_adapter) {
    m_encodeType = -1;
    return 0;
  }
  if (m_adapter->Open() < 0) {
    // Selection is tried again at the next frame of the type (a plug-in may
    // appear meanwhile); the reason is told once, not with every frame.
    const char* why = m_adapter->OpenFailure();
    if (why && m_toldOpenFailures.insert(encodeType).second) PLAY_LOG(kPlayLogError, "%s", why);
    m_adapter->Close();
    m_adapter.reset();
    m_encodeType = -1;
    return 0;
  }
  return 1;
}

int CAudioDecode::Decode(PlayFrameInfo* frame, AudioOutParam* out) {
  if (!frame || !out) return -1;
  const int encodeType = frame->nEncodeType;
  if (frame->nStreamType == 7 && encodeType == 255) return -1;
  if (encodeType != m_encodeType) {
    if (!CreateDecoder(encodeType)) return -1;
    m_encodeType = encodeType;
  }
  // A frame of type -1 would match the idle m_encodeType and skip CreateDecoder.
  if (!m_adapter) return -1;
  out->nSampleRate = static_cast<int32_t>(frame->nSampleRate);
  out->nBitsPerSample = frame->nBitsPerSample;
  out->nChannels = frame->nChannels;
  out->pBuffer = m_work.data();
  out->nBufferSize = AUDIO_WORK_BUFFER_SIZE;
  int r = 0;
  try {
    r = m_adapter->Decode(frame, out);
  } catch (...) {
    return -1;
  }
  // Adapters return either 1 or a byte count, so only the sign counts here; the length is in
  // nDataLen. Ogg's three header packets return 0 and end as -2.
  if (r <= 0) return -2;
  if (std::fabs(m_volume - 1.0f) > 0.000001f && out->nBitsPerSample == 16) {
    auto* samples = reinterpret_cast<int16_t*>(out->pBuffer);
    for (uint32_t i = 0; i < out->nDataLen / 2; ++i) {
      const float v = samples[i] * m_volume;
      samples[i] = static_cast<int16_t>(v > 32767.f ? 32767 : v < -32768.f ? -32768 : v);
    }
  }
  return 0;
}

}  // namespace playsdk
