/*
 * Packs decoded pictures into contiguous planes and turns such planes into JPEG, BMP or TIFF
 * images. A conversion first makes sure one output buffer can hold a 32-bit BMP of the picture;
 * the chosen encoder then fills that buffer and sets the length, and a result that does not fit is
 * a failure, not a reason to grow. JPEG goes through libjpeg under a process-wide lock, with
 * errors leaving by longjmp. TIFF goes to a plug-in bound at run time, whose output is copied into
 * the buffer.
 */
#include "platform/play/ImageConvert.h"

#include <dlfcn.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/VideoDecode/YuvToBmp.h"

namespace playsdk {
namespace {

constexpr int kBmpSlack = 4;  // the buffer holds width x height x 4 + 54 bytes
constexpr int kMcuRows = 16;  // luma rows of one 4:2:0 MCU row

// The encoder library keeps state of its own between calls: one encode at a time.
std::mutex& JpegMutex() {
  static std::mutex mutex;
  return mutex;
}

// manager must stay the first member: libjpeg knows only info->err, which points at it, and the
// handlers cast that pointer back to JpegError to reach jump.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, so control goes back to the setjmp in EncodeJpeg.
[[noreturn]] void OnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// A destination that writes into a fixed buffer and fails when it is full.
struct FixedDestination {
  // First member for the same reason: info->dest is cast back to FixedDestination.
  jpeg_destination_mgr manager;
  uint8_t* buffer;
  size_t capacity;
};

// libjpeg calls this from jpeg_start_compress, then lowers free_in_buffer as it writes; EncodeJpeg
// derives the image length from what is left.
void InitDestination(j_compress_ptr info) {
  auto* d = reinterpret_cast<FixedDestination*>(info->dest);
  d->manager.next_output_byte = d->buffer;
  d->manager.free_in_buffer = d->capacity;
}
boolean EmptyDestination(j_compress_ptr info) {
  // The whole buffer is used up: the picture does not fit.
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Nothing to flush, as the bytes were written straight into the output buffer.
void TermDestination(j_compress_ptr) {}

// One plane's rows for one MCU row, the edge row and column repeated where the
// picture ends inside the block (the encoder reads whole blocks).
struct PlaneRows {
  std::vector<uint8_t> storage;
  // These point into storage, so storage must not be resized, and a copied PlaneRows would still
  // point into the original.
  std::vector<JSAMPROW> rows;
  PlaneRows(int paddedWidth, int count) : storage(static_cast<size_t>(paddedWidth) * count), rows(count) {
    for (int i = 0; i < count; ++i) rows[i] = storage.data() + static_cast<size_t>(i) * paddedWidth;
  }
  // The plane has no stride padding, and width and height must be at least 1. For an 18 x 18 plane
  // padded to 32, firstRow 16 copies rows 16 and 17, repeats row 17 in the other 14, and ends each
  // row with 14 copies of its last pixel.
  void Fill(const uint8_t* plane, int width, int height, int firstRow, int paddedWidth) {
    for (size_t i = 0; i < rows.size(); ++i) {
      const int r = std::min(firstRow + static_cast<int>(i), height - 1);
      const uint8_t* src = plane + static_cast<size_t>(r) * width;
      std::memcpy(rows[i], src, width);
      std::memset(rows[i] + width, src[width - 1], paddedWidth - width);
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- CYuvConvert

int CYuvConvert::Copy(const DecodeOutParam* picture) {
  if (!picture) return 0;
  const uint8_t* planes[3] = {picture->pY, picture->pU, picture->pV};
  int64_t size = 0;
  for (int i = 0; i < 3; ++i) {
    // With the width known not to be negative, the stride test rules out negative strides too.
    if (!planes[i] || picture->nWidth[i] < 0 || picture->nHeight[i] < 0 || picture->nStride[i] < picture->nWidth[i]) {
      return 0;
    }
    size += static_cast<int64_t>(picture->nWidth[i]) * picture->nHeight[i];
  }
  // Summed in 64 bits because m_size holds only 32. A 1920 x 1080 picture with half-size chroma
  // gives 2073600 + 2 x 518400 = 3110400 bytes.
  if (size <= 0 || size > INT32_MAX) return 0;
  // Pictures of an unchanged total size reuse the buffer. Otherwise the old memory is given up
  // before the new is requested, so the two need not exist together.
  if (size != m_size) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_buffer.resize(static_cast<size_t>(size));
    m_size = static_cast<int32_t>(size);
  }
  uint8_t* out = m_buffer.data();
  // Rows are laid end to end without their stride padding, plane after plane.
  for (int i = 0; i < 3; ++i) {
    for (int row = 0; row < picture->nHeight[i]; ++row) {
      std::memcpy(out, planes[i] + static_cast<int64_t>(row) * picture->nStride[i], picture->nWidth[i]);
      out += picture->nWidth[i];
    }
  }
  m_width = picture->nWidth[0];
  m_height = picture->nHeight[0];
  return 1;
}

// ---------------------------------------------------------------- CImageConvert

int CImageConvert::Convert(const uint8_t* i420, int dataLength, int width, int height, int yuvLayout, int format,
                           int quality) {
  (void)dataLength;
  if (!i420 || width <= 0 || height <= 0) return 0;
  // For 1920 x 1080 this is 8294400 + 54 = 8294454 bytes. The limit keeps lengths within the
  // 32-bit m_length.
  const int64_t needed = static_cast<int64_t>(width) * height * kBmpSlack + kBmpHeaderSize;
  if (needed > INT32_MAX) return 0;
  // The buffer is replaced only when too small, so it can be larger than the image; m_length tells
  // how much of it is valid.
  if (static_cast<int64_t>(m_buffer.size()) < needed) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_buffer.assign(static_cast<size_t>(needed), 0);
  }
  bool ok = false;
  switch (format) {
    case kImageJpeg:
      ok = EncodeJpeg(i420, width, height, yuvLayout, quality);
      break;
    case kImageBmp24:
    case kImageBmp32: {
      const int type = format == kImageBmp24 ? kBmpType24 : 2;
      // YuvToBmp is not told the buffer's size, so the fit is checked before the call.
      if (BmpFileSize(width, height, type) > static_cast<int64_t>(m_buffer.size())) return 0;
      ok = YuvToBmp(m_buffer.data(), &m_length, i420, width, height, type);
      break;
    }
    case kImageTiff:
      ok = EncodeTiff(i420, width, height);
      break;
    default:
      return 0;
  }
  return ok ? 1 : 0;
}

bool CImageConvert::EncodeJpeg(const uint8_t* i420, int width, int height, int yuvLayout, int quality) {
  if (yuvLayout != kYuvLayoutI420 || quality < 1 || quality > 100) return false;
  std::lock_guard<std::mutex> serial(JpegMutex());
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  jpeg_create_compress(&info);
  FixedDestination destination{{}, m_buffer.data(), m_buffer.size()};
  destination.manager.init_destination = InitDestination;
  destination.manager.empty_output_buffer = EmptyDestination;
  destination.manager.term_destination = TermDestination;
  const int chromaWidth = width / 2;
  const int chromaHeight = height / 2;
  // A width or height of 1 leaves no chroma samples, and Fill would then read before the start of
  // the plane.
  if (chromaWidth <= 0 || chromaHeight <= 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  // Per MCU row the encoder takes 16 luma rows and 8 rows of each chroma plane.
  const int lumaPadded = (width + 15) & ~15;
  // Built before setjmp: a longjmp past vectors constructed after it would skip their destructors,
  // while these are released by the ordinary return.
  PlaneRows y(lumaPadded, kMcuRows);
  PlaneRows u(lumaPadded / 2, kMcuRows / 2);
  PlaneRows v(lumaPadded / 2, kMcuRows / 2);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  info.dest = &destination.manager;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, quality, TRUE);
  // Raw input bypasses libjpeg's colour conversion and downsampling, so the sampling factors below
  // must match the planes: 2 x 2 luma against 1 x 1 chroma is 4:2:0. They are set after
  // jpeg_set_defaults and jpeg_set_colorspace, which would overwrite them.
  info.raw_data_in = TRUE;
  info.dct_method = JDCT_ISLOW;
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  const uint8_t* planeY = i420;
  const uint8_t* planeU = planeY + static_cast<size_t>(width) * height;
  const uint8_t* planeV = planeU + static_cast<size_t>(chromaWidth) * chromaHeight;
  JSAMPARRAY planes[3] = {y.rows.data(), u.rows.data(), v.rows.data()};
  // Each write advances next_scanline by 16. A height of 1080 takes 68 passes; the last starts at
  // luma row 1072 and chroma row 536, with 8 real luma rows and 8 repeated.
  while (info.next_scanline < info.image_height) {
    const int row = static_cast<int>(info.next_scanline);
    y.Fill(planeY, width, height, row, lumaPadded);
    u.Fill(planeU, chromaWidth, chromaHeight, row / 2, lumaPadded / 2);
    v.Fill(planeV, chromaWidth, chromaHeight, row / 2, lumaPadded / 2);
    jpeg_write_raw_data(&info, planes, kMcuRows);
  }
  jpeg_finish_compress(&info);
  // Read only after jpeg_finish_compress, which still writes the remaining data and the end
  // marker.
  m_length = static_cast<int32_t>(m_buffer.size() - destination.manager.free_in_buffer);
  jpeg_destroy_compress(&info);
  return true;
}

// The TIFF encoder plug-in's entry points.
using TiffOpen = void* (*)(const int32_t* params);
using TiffStart = int (*)(void* handle, const uint8_t* const planes[4], uint8_t** output, int32_t* length);
using TiffClose = int (*)(void* handle);

bool CImageConvert::EncodeTiff(const uint8_t* i420, int width, int height) {
  // Looked up once per process: a failed load is remembered too, so later calls return false
  // without trying again.
  static void* library = LoadPlugInLibrary(kPlugInTiffEncoder);
  if (!library) return false;
  auto open = reinterpret_cast<TiffOpen>(dlsym(library, "VUD_Packet_Open"));
  auto start = reinterpret_cast<TiffStart>(dlsym(library, "VUD_Packet_Start"));
  auto close = reinterpret_cast<TiffClose>(dlsym(library, "VUD_Packet_Close"));
  if (!open || !start || !close) return false;
  const int32_t params[8] = {3, width, height, 3, 1, 2, 0, 0};
  void* handle = open(params);
  if (!handle) return false;
  const size_t lumaSize = static_cast<size_t>(width) * height;
  const uint8_t* const planes[4] = {i420, i420 + lumaSize, i420 + lumaSize + lumaSize / 4, nullptr};
  uint8_t* output = nullptr;
  int32_t length = -1;
  const int result = start(handle, planes, &output, &length);
  bool ok = false;
  // The starting values, null and -1, fail this test if the plug-in sets neither. The copy is made
  // before close, while the plug-in's handle is still open.
  if (result >= 0 && length >= 0 && output && static_cast<size_t>(length) <= m_buffer.size()) {
    std::memcpy(m_buffer.data(), output, static_cast<size_t>(length));
    m_length = length;
    ok = true;
  }
  close(handle);
  return ok;
}

// ---------------------------------------------------------------- CRecorder

int CRecorder::Write(const PlayFrameInfo*, const DecodeOutParam*, const AudioOutParam*) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return -1;
}

int CRecorder::WriteRaw(const uint8_t*, int) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return -1;
}

// Ends in the not-recording state whatever came before, so a repeated Close gives 1 again.
int CRecorder::Close() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_writer.reset();
  m_state = kNotRecording;
  return 1;
}

}  // namespace playsdk
