/*
 * Runs one stream's pictures through a decoder adapter chosen by encode type. Decode and DecodeEx
 * both go through Prepare, which keeps the current adapter while the type is unchanged and
 * otherwise replaces it through Reset and CreateDecoder. Picture size and key live here rather
 * than in the adapter, so they survive a Reset and are given to the next one.
 */
#include "platform/play/VideoDecode/VideoDecode.h"

#include <cstring>

#include "platform/play/PlayLog.h"
#include "platform/play/VideoDecode/VideoDecoders.h"

namespace playsdk {

// Reset calls Close before destroying the adapter, which the H.264 one needs because its
// destructor does not release the library handle.
CVideoDecode::~CVideoDecode() { Reset(); }

std::unique_ptr<IVideoDecode> CreateVideoAdapter(int encodeType) {
  switch (encodeType) {
    case kVideoMpeg4:
      return std::make_unique<Mpeg4Decoder>();
    case kVideoH264:
    case kVideoH264B:
      return std::make_unique<H264VideoDecoder>();
    case kVideoMjpeg:
      return std::make_unique<MjpegDecode>();
    case kVideoH265:
      return std::make_unique<H265VideoDecoder>();
    case kVideoH26L:
      return std::make_unique<H26LDecoder>();
    default:
      // SVAC (11) is not available on this platform; like every other type
      // without a decoder, no picture.
      return nullptr;
  }
}

int CVideoDecode::CreateDecoder(int encodeType) {
  if (encodeType == kVideoH264 || encodeType == kVideoH264B) PLAY_LOG(kPlayLogInfo, "Create h264Decoder DECODE_SW");
  std::unique_ptr<IVideoDecode> decoder = CreateVideoAdapter(encodeType);
  if (!decoder) return -1;
  // Rebuilt for each decoder because Open may write to it: the MPEG-4 adapter puts 200 x 100
  // there, and m_width and m_height stay untouched.
  m_openParam = DecodeOpenParam{m_width, m_height, encodeType};
  decoder->SetThreadNum(m_threadNum);
  if (decoder->Open(&m_openParam) < 0) return -1;
  if (!m_key.empty()) decoder->SetDecryptKey(m_key.data(), m_keyLength);
  m_decoder = std::move(decoder);
  return 1;
}

int CVideoDecode::Prepare(int encodeType) {
  if (encodeType != m_encodeType) {
    Reset();
    if (CreateDecoder(encodeType) < 0) return -1;
    m_encodeType = encodeType;
  }
  // Type -1 equals the idle m_encodeType and skips creation, so the pointer is checked here.
  return m_decoder ? 1 : -1;
}

int CVideoDecode::DecodeEx(int encodeType, DecodeInParam* in, DecodeOutParam* out, DecodeExtraInfo* extra) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (Prepare(encodeType) < 0) return -1;
  if (!extra) return -1;
  const int r = m_decoder->DecodeEx(in, out, extra);
  if (r < 0) {
    PLAY_LOG(kPlayLogError, "nRet:%d, pRef.index:%d, pOutParam.index:%d", r,
             in && in->pRef ? in->pRef->index : -1, out ? out->index : -1);
    Reset();
  }
  // After a failure this reports -1, since Reset has already cleared m_encodeType.
  extra->nEncodeType = m_encodeType;
  return r;
}

int CVideoDecode::Decode(int encodeType, DecodeInParam* in, DecodeOutParam* out) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (Prepare(encodeType) < 0) return -1;
  const int r = m_decoder->Decode(in, out);
  // Stricter than DecodeEx: a call that yields no picture, or one for another reference frame,
  // also counts as failure and drops the decoder.
  if (r >= 0 && out && out->nIsUseful && in && in->pRef && out->index == in->pRef->index) return r;
  PLAY_LOG(kPlayLogError, "nRet:%d, pRef.index:%d, pOutParam.index:%d", r, in && in->pRef ? in->pRef->index : -1,
           out ? out->index : -1);
  Reset();
  return -1;
}

int CVideoDecode::Reset() {
  // Decode and DecodeEx call this with the lock held, so the mutex must be recursive.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_decoder) return -1;
  m_decoder->Close();
  m_decoder.reset();
  m_encodeType = -1;
  return 1;
}

int CVideoDecode::SetPictureSize(int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  if (width == m_width && height == m_height) return 1;
  m_width = width;
  m_height = height;
  // The new size is stored even when this returns -1 because no decoder existed.
  return Reset();
}

int CVideoDecode::SetDecryptKey(const uint8_t* key, int length) {
  if (!key || length <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (length == m_keyLength && !m_key.empty() && std::memcmp(m_key.data(), key, static_cast<size_t>(length)) == 0) {
    return 0;
  }
  if (m_decoder) m_decoder->SetDecryptKey(key, length);
  m_key.assign(key, key + length);
  m_key.push_back(0);
  // Excludes the added zero: a 16-byte key makes m_key 17 bytes long and m_keyLength 16.
  m_keyLength = length;
  return 1;
}

int CVideoDecode::CurrentEncodeType() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_encodeType;
}

bool CVideoDecode::HasDecoder() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_decoder != nullptr;
}

}  // namespace playsdk
