/*
 * Passes each picture through a table of optional stages under one mutex. Resize sets the size
 * that Open offers a stage and that the buffers are cut to, so it comes before both Open and Run.
 * Run works on a copy of the picture's descriptor and replaces it after each stage that succeeds.
 * Stages are called with the mutex held, so an implementation must not call back into this object.
 */
#include "platform/play/VideoAlgorithm.h"

#include "platform/play/PlayLog.h"

namespace playsdk {

void CVideoAlgorithmProc::Provide(VideoAlgorithm stage, IVideoAlgorithm* algorithm) {
  std::lock_guard<std::mutex> lock(m_lock);
  Stage& s = m_stages[static_cast<int>(stage)];
  if (s.open && s.algorithm) s.algorithm->Close();
  // The new implementation starts closed even where the old one was open; Open must be called for
  // it.
  s.algorithm = algorithm;
  s.open = false;
}

void CVideoAlgorithmProc::Resize(int width, int height, int stride) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_width = width;
  m_height = height;
  m_stride = stride;
  // The buffers are made again, at the new size, when a stage first needs one.
  for (auto& memory : m_memory) std::vector<uint8_t>().swap(memory);
  for (auto& buffer : m_buffers) buffer = DecodeOutParam{};
  for (Stage& s : m_stages) {
    // Reopened without a Close in between; a stage that refuses the new size stays closed until
    // Open is called again.
    if (s.open && s.algorithm) s.open = s.algorithm->Open(width, height) == 1;
  }
}

int CVideoAlgorithmProc::Width() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_width;
}

int CVideoAlgorithmProc::Height() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_height;
}

int CVideoAlgorithmProc::Stride() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_stride;
}

int CVideoAlgorithmProc::Open(VideoAlgorithm stage) {
  std::lock_guard<std::mutex> lock(m_lock);
  Stage& s = m_stages[static_cast<int>(stage)];
  if (s.open) return 1;
  s.open = s.algorithm && s.algorithm->Open(m_width, m_height) == 1;
  return s.open ? 1 : 0;
}

void CVideoAlgorithmProc::Close(VideoAlgorithm stage) {
  std::lock_guard<std::mutex> lock(m_lock);
  Stage& s = m_stages[static_cast<int>(stage)];
  if (s.open && s.algorithm) s.algorithm->Close();
  s.open = false;
}

bool CVideoAlgorithmProc::IsOpen(VideoAlgorithm stage) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_stages[static_cast<int>(stage)].open;
}

void CVideoAlgorithmProc::SetParams(VideoAlgorithm stage, int first, int second, int third, int mode) {
  std::lock_guard<std::mutex> lock(m_lock);
  Stage& s = m_stages[static_cast<int>(stage)];
  // Reaches a closed stage too, but nothing is stored: without an implementation the values are
  // dropped.
  if (s.algorithm) s.algorithm->SetParams(first, second, third, mode);
}

// Needs m_lock held. At most one of the two buffers can hold the current picture, so null comes
// only from a size that is not positive.
DecodeOutParam* CVideoAlgorithmProc::FreeBufferLocked(const DecodeOutParam& current) {
  if (m_width <= 0 || m_height <= 0) return nullptr;
  const size_t luma = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  for (int i = 0; i < kBufferCount; ++i) {
    DecodeOutParam& b = m_buffers[i];
    if (!b.pY) {
      // One block holds all three planes: at 1920x1080 it has 3110400 bytes, with U at 2073600 and
      // V at 2592000.
      m_memory[i].assign(luma * 3 / 2, 0);
      b.pY = m_memory[i].data();
      b.pU = b.pY + luma;
      b.pV = b.pU + luma / 4;
      b.nStride[0] = m_width;
      b.nStride[1] = b.nStride[2] = m_width / 2;
      b.nWidth[0] = m_width;
      b.nWidth[1] = b.nWidth[2] = m_width / 2;
      b.nHeight[0] = m_height;
      b.nHeight[1] = b.nHeight[2] = m_height / 2;
      b.nIsUseful = 1;
      b.index = -1;
    }
    if (b.pY != current.pY) return &b;
  }
  return nullptr;
}

int CVideoAlgorithmProc::Run(const DecodeOutParam* picture, DecodeOutParam* output) {
  if (!picture || !output) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  DecodeOutParam current = *picture;
  for (int i = 0; i < kVideoAlgorithmCount; ++i) {
    Stage& s = m_stages[i];
    if (!s.open || !s.algorithm) continue;
    DecodeOutParam* buffer = FreeBufferLocked(current);
    if (!buffer) {
      PLAY_LOG(kPlayLogError, "Process VideoAlgorithm failed, GetFreeBuffer failed.");
      break;
    }
    if (s.algorithm->Process(current, *buffer) != 1) {
      PLAY_LOG(kPlayLogError, "Process VideoAlgorithm failed. type:%d", i);
      // The current picture is untouched, so the next stage reads it and may overwrite the failed
      // stage's buffer.
      continue;
    }
    current = *buffer;
  }
  *output = current;
  return 1;
}

}  // namespace playsdk
