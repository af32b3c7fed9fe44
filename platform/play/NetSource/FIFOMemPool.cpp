/*
 * Serves blocks from rings in which m_oldest marks the start of the memory in use and m_next the
 * place of the next block. Blocks carry no header, so Free needs the length given to Alloc. The
 * chain asks its rings in order, adds one when none has room, and deletes them only in its
 * destructor.
 */
#include "platform/play/NetSource/FIFOMemPool.h"

#include <algorithm>
#include <new>

namespace playsdk {

int CSignalFIFOMemPool::Create(uint32_t size) {
  uint8_t* ring = new (std::nothrow) uint8_t[size];
  if (!ring) return 0;
  delete[] m_ring;
  m_ring = ring;
  m_size = size;
  m_oldest = m_next = ring;
  return 1;
}

void CSignalFIFOMemPool::Destroy() {
  delete[] m_ring;
  m_ring = m_oldest = m_next = nullptr;
  m_size = 0;
}

int CSignalFIFOMemPool::Reset() {
  m_oldest = m_next = m_ring;
  return 1;
}

uint8_t* CSignalFIFOMemPool::Alloc(uint32_t len) {
  if (!m_ring) return nullptr;
  uint8_t* const end = m_ring + m_size;
  uint8_t* block = nullptr;
  if (m_next >= m_oldest) {
    if (len <= static_cast<uint32_t>(end - m_next)) {
      block = m_next;
    } else if (len < static_cast<uint32_t>(m_oldest - m_ring)) {
      // With size 100, oldest at 40 and next at 90, a request for 20 exceeds the tail of 10 and
      // goes to 0. The strict comparison keeps next from catching up with oldest, which would look
      // unwrapped.
      block = m_ring;  // wrap; the tail behind next stays unused
    }
  } else if (len < static_cast<uint32_t>(m_oldest - m_next)) {
    block = m_next;
  }
  if (block) m_next = block + len;
  return block;
}

int CSignalFIFOMemPool::Free(const uint8_t* ptr, uint32_t len) {
  if (!m_ring || ptr < m_ring || ptr > m_ring + m_size || len > static_cast<uint32_t>(m_ring + m_size - ptr)) return 0;
  uint8_t* p = m_ring + (ptr - m_ring);
  if (p == m_oldest) {
    m_oldest = p + len;
    return 1;
  }
  if (p + len == m_next) {
    m_next = p;
    return 1;
  }
  // Once the last block before the wrap is freed, oldest stands at the unused tail; freeing the
  // block at the start moves it past that gap.
  if (p == m_ring) {
    m_oldest = p + len;
    return 1;
  }
  if (m_next == m_ring) {
    m_next = p;
    return 1;
  }
  return 0;
}

CFIFOMemPool::~CFIFOMemPool() {
  for (CSignalFIFOMemPool* ring : m_rings) {
    ring->Destroy();
    delete ring;
  }
}

uint8_t* CFIFOMemPool::Alloc(int len) {
  if (len < 0) return nullptr;
  for (CSignalFIFOMemPool* ring : m_rings) {
    if (uint8_t* block = ring->Alloc(static_cast<uint32_t>(len))) return block;
  }
  // A request for 1,500,000 raises a block size of 1,048,576 to 3,000,000, which later rings use
  // too.
  const int64_t wanted = std::max<int64_t>(m_blockSize, 2 * static_cast<int64_t>(len));
  if (wanted > INT32_MAX) return nullptr;
  m_blockSize = static_cast<int>(wanted);
  auto* ring = new (std::nothrow) CSignalFIFOMemPool;
  if (!ring) return nullptr;
  if (!ring->Create(static_cast<uint32_t>(m_blockSize))) {
    delete ring;
    return nullptr;
  }
  uint8_t* block = ring->Alloc(static_cast<uint32_t>(len));
  m_rings.push_back(ring);
  return block;
}

void CFIFOMemPool::Free(const uint8_t* ptr, int len) {
  if (!ptr || len < 0) return;
  for (CSignalFIFOMemPool* ring : m_rings) {
    if (ring->Free(ptr, static_cast<uint32_t>(len))) return;
  }
}

void CFIFOMemPool::Reset(int blockSize) {
  m_blockSize = blockSize;
  for (CSignalFIFOMemPool* ring : m_rings) ring->Reset();
}

}  // namespace playsdk
