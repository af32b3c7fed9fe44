#pragma once
// CVideoAlgorithmProc: a play graph's chain of picture stages, run over each
// picture before it is shown: dehaze, edge enhancement, IVS enhancement,
// stabilisation, fisheye correction and split, in that order. Each stage is
// optional: it runs only while open, and opens only when an implementation of
// it has been provided (plug-ins this platform does not have; so here every
// picture passes the chain unchanged). An open stage processes the current
// picture into a free buffer of the chain, which becomes the current picture;
// a stage that fails leaves the picture as it was.
//
// Owned by its play graph. The graph configures it on the delivery thread and
// runs it on a play timer thread; one mutex keeps the two apart. Pictures it
// hands out lie in its own buffers, valid until the next Run.
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/play/DecodeParams.h"

namespace playsdk {

enum class VideoAlgorithm : int { Dehaze = 0, EdgeEnhance, IvsEnhance, Stabilise, Fisheye, Split };
constexpr int kVideoAlgorithmCount = 6;

// One stage's implementation.
class IVideoAlgorithm {
 public:
  virtual ~IVideoAlgorithm() = default;
  // 1 when the stage can work on pictures of that size.
  virtual int Open(int width, int height) = 0;
  virtual void Close() = 0;
  virtual void SetParams(int first, int second, int third, int mode) = 0;
  // 1 when `out` (a buffer of the chain's size) holds the processed picture.
  virtual int Process(const DecodeOutParam& in, DecodeOutParam& out) = 0;
};

class CVideoAlgorithmProc {
 public:
  // Buffers the stages take turns in (a stage never writes the picture it reads).
  static constexpr int kBufferCount = 2;

  // Links a stage's implementation (not owned; null unlinks and closes it).
  void Provide(VideoAlgorithm stage, IVideoAlgorithm* algorithm);
  // The size pictures come in: buffers are made for it and open stages reopened.
  void Resize(int width, int height, int stride);
  int Width();
  int Height();
  int Stride();
  // 1 when the stage is open; 0 when it has no implementation or refuses the size.
  int Open(VideoAlgorithm stage);
  void Close(VideoAlgorithm stage);
  bool IsOpen(VideoAlgorithm stage);
  void SetParams(VideoAlgorithm stage, int first, int second, int third, int mode);

  // The graph's RunVideoAlgorithms: every open stage in order over the picture;
  // `output` is the last stage's picture (the input itself when none ran). 0
  // for a null picture or output, else 1.
  int Run(const DecodeOutParam* picture, DecodeOutParam* output);

 private:
  struct Stage {
    IVideoAlgorithm* algorithm = nullptr;  // not owned: the provider keeps it
    bool open = false;
  };
  // A buffer that does not hold `current`, or null.
  DecodeOutParam* FreeBufferLocked(const DecodeOutParam& current);

  std::mutex m_lock;
  std::array<Stage, kVideoAlgorithmCount> m_stages{};
  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  std::array<std::vector<uint8_t>, kBufferCount> m_memory;
  std::array<DecodeOutParam, kBufferCount> m_buffers{};
};

}  // namespace playsdk
