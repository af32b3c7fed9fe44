#pragma once
// The snapshot's conversion pieces and the recording hook of a play graph.
//
// CYuvConvert packs the picture on screen (which lies padded in a reference
// frame) into one contiguous planar YUV 4:2:0 buffer. CImageConvert turns such
// a buffer into the bytes of an image file (JPEG, BMP 24 or 32 bits, or TIFF
// through the optional encoder plug-in) in a buffer of its own. Both are
// short-lived objects of one snapshot, used by one thread, owning their
// buffers. CRecorder is the graph's hook for recording: no writer is ever
// installed here, so it only reports that nothing is being recorded; it lives
// as long as the graph and guards its writer with its own lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/play/DecodeParams.h"
#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

class CYuvConvert {
 public:
  CYuvConvert() = default;
  virtual ~CYuvConvert() = default;

  // Packs the three planes of the picture, line after line without gaps. The
  // buffer is kept while the size stays the same. 1, or 0 without a picture.
  int Copy(const DecodeOutParam* picture);

  const uint8_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
  int GetSize() const { return m_size; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

 private:
  std::vector<uint8_t> m_buffer;
  int32_t m_size = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// Output formats of CImageConvert::Convert.
enum ImageFormat : int {
  kImageJpeg = 0,
  kImageBmp24 = 1,
  kImageBmp32 = 2,
  kImageTiff = 3,
};

// YUV layout code of planar Y, U, V at 4:2:0 (the only one the JPEG path takes).
constexpr int kYuvLayoutI420 = 3;

class CImageConvert {
 public:
  CImageConvert() = default;
  virtual ~CImageConvert() = default;

  // Converts a packed picture into the file image of format; 1 with the bytes
  // in GetBuffer() and their count in GetLength(), 0 on failure (no input, a
  // size below 1, an unknown format, an encoder failure, an output that would
  // not fit the buffer). dataLength is not used; yuvLayout and quality go to the
  // JPEG encoder only.
  int Convert(const uint8_t* i420, int dataLength, int width, int height, int yuvLayout, int format, int quality);

  const uint8_t* GetBuffer() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
  int GetLength() const { return m_length; }

 private:
  bool EncodeJpeg(const uint8_t* i420, int width, int height, int yuvLayout, int quality);
  bool EncodeTiff(const uint8_t* i420, int width, int height);

  std::vector<uint8_t> m_buffer;  // capacity = its size, zero-filled when made
  int32_t m_length = 0;
};

class CRecorder {
 public:
  static constexpr int32_t kNotRecording = -1;

  CRecorder() = default;
  virtual ~CRecorder() { Close(); }

  int GetState() const { return m_state; }
  int Write(const PlayFrameInfo* frame, const DecodeOutParam* picture, const AudioOutParam* audio);
  int WriteRaw(const uint8_t* data, int len);
  int Close();

 private:
  struct Writer {};  // no writer kind exists in this build
  std::unique_ptr<Writer> m_writer;
  int32_t m_state = kNotRecording;
  std::recursive_mutex m_lock;
};

}  // namespace playsdk
