#pragma once
// FIFO frame memory pools.
//
// Frames of a play port are released in the order they were taken, so one ring
// of memory serves them without a heap allocation per frame.
// CSignalFIFOMemPool is one such ring; CFIFOMemPool chains as many rings as the
// traffic needs (a new ring of at least twice the request when all are full).
// Neither has a lock: the owner serialises every call.
#include <cstddef>
#include <cstdint>
#include <list>

namespace playsdk {

class CSignalFIFOMemPool {
 public:
  CSignalFIFOMemPool() = default;
  // Does not release the ring; Destroy does.
  virtual ~CSignalFIFOMemPool() = default;
  CSignalFIFOMemPool(const CSignalFIFOMemPool&) = delete;
  CSignalFIFOMemPool& operator=(const CSignalFIFOMemPool&) = delete;

  virtual int Create(uint32_t size);
  virtual void Destroy();
  int Reset();
  uint8_t* Alloc(uint32_t len);
  int Free(const uint8_t* ptr, uint32_t len);

 private:
  uint8_t* m_ring = nullptr;
  uint32_t m_size = 0;
  uint8_t* m_oldest = nullptr;
  uint8_t* m_next = nullptr;
};

class CFIFOMemPool {
 public:
  explicit CFIFOMemPool(int blockSize) : m_blockSize(blockSize) {}
  virtual ~CFIFOMemPool();
  CFIFOMemPool(const CFIFOMemPool&) = delete;
  CFIFOMemPool& operator=(const CFIFOMemPool&) = delete;

  uint8_t* Alloc(int len);
  void Free(const uint8_t* ptr, int len);
  void Reset(int blockSize);
  size_t RingCount() const { return m_rings.size(); }
  int BlockSize() const { return m_blockSize; }

 private:
  int m_blockSize;
  std::list<CSignalFIFOMemPool*> m_rings;  // owned
};

}  // namespace playsdk
