// The audio codec adapters of the audio decode stage.
//
// PCM, G.711 and the 4-bit ADPCM are decoded here; AAC, MPEG audio Layer II
// and III, G.723.1 and IMA ADPCM through libavcodec; AMR-NB through
// opencore-amr; Ogg Vorbis through Tremor. G.722.1 and G.729 are plug-in
// libraries looked up in the install folder (PlugInAudio.h); without them
// their frames are refused. Every adapter writes into the stage's work buffer and never past
// its nBufferSize.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}
#include <dlfcn.h>
#include <opencore-amrnb/interf_dec.h>
#include <tremor/ivorbiscodec.h>

#include "platform/play/AudioDecode/AudioDecode.h"
#include "platform/play/AudioDecode/AmrStreamReader.h"
#include "platform/play/AudioDecode/PlugInAudio.h"
#include "platform/play/FFHandles.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"

namespace playsdk {
namespace {

constexpr uint32_t kPcmLimit = 65536;
constexpr uint32_t kHalfLimit = 32768;
constexpr int kAmrFrameBytes = 320;
constexpr int kImaStagingBytes = 10240;

bool PayloadOk(const PlayFrameInfo* frame, const AudioOutParam* out) {
  return frame && out && out->pBuffer && (frame->pBody || frame->nBodyLength == 0);
}

// ---------------------------------------------------------------- PCM

class CPCM8 : public ISFAudioDecode {
 public:
  int Open() override { return 1; }
  int Close() override { return 1; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    const uint32_t len = frame->nBodyLength;
    if (!PayloadOk(frame, out) || !frame->pBody || len > kPcmLimit || len > out->nBufferSize) return -1;
    for (uint32_t i = 0; i < len; ++i) out->pBuffer[i] = static_cast<uint8_t>(frame->pBody[i] + 128);
    out->nDataLen = len;
    return 1;
  }
};

class CPCM16 : public ISFAudioDecode {
 public:
  explicit CPCM16(bool needPayload) : m_needPayload(needPayload) {}
  int Open() override { return 1; }
  int Close() override { return 1; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    const uint32_t len = frame->nBodyLength;
    if (!PayloadOk(frame, out) || len >= kPcmLimit || len > out->nBufferSize) return -1;
    if (m_needPayload && !frame->pBody) return -1;
    if (len) std::memcpy(out->pBuffer, frame->pBody, len);
    out->nDataLen = len;
    return 1;
  }

 private:
  bool m_needPayload;
};

// ---------------------------------------------------------------- G.711

int16_t AlawToLinear(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  switch (seg) {
    case 0:
      t += 8;
      break;
    case 1:
      t += 0x108;
      break;
    default:
      t += 0x108;
      t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t UlawToLinear(uint8_t u) {
  constexpr int kBias = 0x84;
  u = static_cast<uint8_t>(~u);
  int t = ((u & 0x0F) << 3) + kBias;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (kBias - t) : (t - kBias));
}

class CG711 : public ISFAudioDecode {
 public:
  explicit CG711(bool alaw) {
    for (int i = 0; i < 256; ++i) m_table[i] = alaw ? AlawToLinear(static_cast<uint8_t>(i)) : UlawToLinear(static_cast<uint8_t>(i));
  }
  int Open() override { return 1; }
  int Close() override { return 1; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    const uint32_t len = frame->nBodyLength;
    if (!PayloadOk(frame, out) || len >= out->nBufferSize / 2 || len >= kHalfLimit) return -1;
    auto* samples = reinterpret_cast<int16_t*>(out->pBuffer);
    for (uint32_t i = 0; i < len; ++i) samples[i] = m_table[frame->pBody[i]];
    out->nDataLen = len * 2;
    return static_cast<int>(out->nDataLen);
  }

 private:
  int16_t m_table[256];
};

// ---------------------------------------------------------------- 4-bit ADPCM

class CMSAdpcm : public ISFAudioDecode {
 public:
  int Open() override { return 1; }
  int Close() override { return 1; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    static constexpr int kFactor[8] = {230, 230, 230, 230, 307, 409, 512, 614};
    const uint32_t len = frame->nBodyLength;
    if (!PayloadOk(frame, out) || len >= kPcmLimit) return -1;
    if (len <= 4) {
      out->nDataLen = 0;
      return 0;
    }
    // Four output bytes per payload byte: the output is cut to the buffer.
    const uint32_t bytes = std::min<uint32_t>(len - 4, out->nBufferSize / 4);
    const uint8_t* p = frame->pBody;
    int predictor = static_cast<int16_t>(p[0] | p[1] << 8);
    int step = static_cast<int16_t>(p[2] | p[3] << 8);
    auto* samples = reinterpret_cast<int16_t*>(out->pBuffer);
    uint32_t n = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint8_t byte = p[4 + i];
      for (const int nibble : {byte & 0x0F, byte >> 4}) {
        const int m = nibble & 7;
        int sample = (nibble & 8) ? predictor - m * step : predictor + m * step;
        sample = std::clamp(sample, -32768, 32767);
        predictor = sample;
        samples[n++] = static_cast<int16_t>(sample);
        step = static_cast<int16_t>((kFactor[m] * step) >> 8);
        if (step < 16) step = 16;
      }
    }
    out->nDataLen = n * 2;
    return static_cast<int>(out->nDataLen);
  }
};

// ---------------------------------------------------------------- libavcodec

// Writes decoded samples as interleaved signed 16-bit into dst; the count of
// bytes written (at most room).
size_t ToS16(const AVFrame* f, uint8_t* dst, size_t room) {
  const int channels = f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels : 1;
  const auto fmt = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  size_t written = 0;
  auto* out = reinterpret_cast<int16_t*>(dst);
  for (int s = 0; s < f->nb_samples; ++s) {
    for (int c = 0; c < channels; ++c) {
      if (written + 2 > room) return written;
      const int plane = planar ? c : 0;
      const int idx = planar ? s : s * channels + c;
      int v = 0;
      switch (fmt) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
          v = reinterpret_cast<const int16_t*>(f->extended_data[plane])[idx];
          break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
          v = reinterpret_cast<const int32_t*>(f->extended_data[plane])[idx] >> 16;
          break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: {
          const float x = reinterpret_cast<const float*>(f->extended_data[plane])[idx];
          v = static_cast<int>(std::lrintf(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
          break;
        }
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
          v = (f->extended_data[plane][idx] - 128) << 8;
          break;
        default:
          return written;
      }
      out[written / 2] = static_cast<int16_t>(v);
      written += 2;
    }
  }
  return written;
}

class FFAudio : public ISFAudioDecode {
 public:
  FFAudio(AVCodecID id, bool imaBlocks = false) : m_id(id), m_ima(imaBlocks) {}
  ~FFAudio() override { Close(); }
  int Open() override {
    const AVCodec* codec = avcodec_find_decoder(m_id);
    if (!codec) return -1;
    m_ctx.reset(avcodec_alloc_context3(codec));
    m_packet = NewPacket();
    m_frame = NewFrame();
    if (!m_ctx || !m_packet || !m_frame) return -1;
    if (m_id == AV_CODEC_ID_G723_1 || m_ima) {
      av_channel_layout_default(&m_ctx->ch_layout, 1);
      m_ctx->sample_rate = 8000;
    }
    if (m_ima) {
      m_ctx->block_align = 4096;
      m_ctx->bits_per_coded_sample = 4;
    }
    if (avcodec_open2(m_ctx.get(), codec, nullptr) < 0) {
      m_ctx.reset();
      return -1;
    }
    return 1;
  }
  int Close() override {
    m_frame.reset();
    m_packet.reset();
    m_ctx.reset();
    return 1;
  }
  // Decodes a payload into dst; bytes written, or a negative error.
  int Run(const uint8_t* data, uint32_t len, uint8_t* dst, size_t room) {
    if (!m_ctx || !data || len == 0 || len > INT32_MAX) return -1;
    if (m_ima) m_ctx->block_align = static_cast<int>(len);
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = static_cast<int>(len);
    int r = avcodec_send_packet(m_ctx.get(), m_packet.get());
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (r < 0) return r;
    size_t written = 0;
    while ((r = avcodec_receive_frame(m_ctx.get(), m_frame.get())) == 0) {
      written += ToS16(m_frame.get(), dst + written, room - written);
      av_frame_unref(m_frame.get());
    }
    return static_cast<int>(written);
  }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!PayloadOk(frame, out)) return -1;
    const int r = Run(frame->pBody, frame->nBodyLength, out->pBuffer, out->nBufferSize);
    if (r < 0) return 0;
    out->nDataLen = static_cast<uint32_t>(r);
    return r;
  }

 protected:
  AVCodecID m_id;
  bool m_ima;
  CodecContextHandle m_ctx;
  PacketHandle m_packet;
  FrameHandle m_frame;
};

class CG723_1 : public FFAudio {
 public:
  CG723_1() : FFAudio(AV_CODEC_ID_G723_1) {}
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!PayloadOk(frame, out) || !m_ctx || frame->nBodyLength >= out->nBufferSize / 2 ||
        frame->nBodyLength >= kHalfLimit) {
      return -1;
    }
    return FFAudio::Decode(frame, out);
  }
};

// IMA ADPCM: the whole payload is one block; two channels are interleaved in
// groups of four bytes and decoded half by half.
class CIMA : public FFAudio {
 public:
  CIMA() : FFAudio(AV_CODEC_ID_ADPCM_IMA_WAV, true) {}
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!PayloadOk(frame, out) || !frame->pBody) return -1;
    const uint32_t len = frame->nBodyLength;
    const int channels = frame->nChannels;
    m_left.resize(kImaStagingBytes);
    if (channels == 1) {
      const int n = Run(frame->pBody, len, m_left.data(), m_left.size());
      if (n <= 0) return -1;
      const uint32_t bytes = std::min<uint32_t>(static_cast<uint32_t>(n), out->nBufferSize);
      std::memcpy(out->pBuffer, m_left.data(), bytes);
      out->nDataLen = bytes;
      return 1;
    }
    if (channels != 2) return 1;
    if (len < 8) return -1;
    m_right.resize(kImaStagingBytes);
    m_inLeft.assign(len / 2, 0);
    m_inRight.assign(len / 2, 0);
    size_t l = 0, r = 0;
    for (uint32_t off = 0, group = 0; off < len - 4; off += 4, ++group) {
      std::vector<uint8_t>& half = group % 2 == 0 ? m_inLeft : m_inRight;
      size_t& pos = group % 2 == 0 ? l : r;
      if (pos + 4 <= half.size()) std::memcpy(half.data() + pos, frame->pBody + off, 4);
      pos += 4;
    }
    const int nl = Run(m_inLeft.data(), static_cast<uint32_t>(m_inLeft.size()), m_left.data(), m_left.size());
    const int nr = Run(m_inRight.data(), static_cast<uint32_t>(m_inRight.size()), m_right.data(), m_right.size());
    if (nl <= 0 || nl != nr) return -1;
    uint32_t written = 0;
    for (int pos = 0; pos < nl - 1; pos += 2) {
      if (written + 4 > out->nBufferSize) break;
      std::memcpy(out->pBuffer + written, m_left.data() + pos, 2);
      std::memcpy(out->pBuffer + written + 2, m_right.data() + pos, 2);
      written += 4;
    }
    out->nDataLen = written;
    return 1;
  }
  int Close() override {
    m_left.clear();
    m_right.clear();
    return FFAudio::Close();
  }

 private:
  std::vector<uint8_t> m_left, m_right, m_inLeft, m_inRight;
};

// ---------------------------------------------------------------- AMR-NB

// AMR-NB in the storage format (RFC 4867): an optional "#!AMR\n" header, then
// frames of a header byte and the mode's bits. Each track's payloads are read
// as one stream by the track's AmrStreamReader, which finds where each frame
// begins from the format, the source's numbers (CutFrameJoin) and its time
// stamps, and hands this adapter the whole frames to decode. Where each track's stream stands
// is the stage's (AmrTrackStreams), so that it outlives this adapter when a
// record of another encode type replaces it.
class CAMR : public ISFAudioDecode, private AmrFrameSink {
 public:
  // tracks: owned by the stage, which outlives its adapters.
  explicit CAMR(AmrTrackStreams* tracks) : m_tracks(tracks) {}
  ~CAMR() override { Close(); }
  int Open() override {
    m_handle = Decoder_Interface_init();
    return m_handle ? 1 : -1;
  }
  int Close() override {
    if (!m_handle) return -1;
    try {
      Decoder_Interface_exit(m_handle);
    } catch (...) {
      PLAY_LOG(kPlayLogError, "amr decode exit failed.");
    }
    m_handle = nullptr;
    return 1;
  }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!m_handle || !m_tracks || !PayloadOk(frame, out) || !frame->pBody) return -1;
    AmrTrackStream& track = (*m_tracks)[frame->byExt96[1]];
    m_out = out->pBuffer;
    m_room = out->nBufferSize;
    m_written = 0;
    // A number that steps over some, where the numbering is not yet known
    // for a counter, still shows that records may be lost: no run of records
    // in a row goes across it.
    Join join = track.join.Next(*frame);
    if (join == Join::Unknown && track.join.SteppedOver()) join = Join::Breaks;
    track.reader.Read(frame->pBody, frame->nBodyLength, join, CutFrameJoin::SourceStampMs(*frame), *this);
    out->nDataLen = m_written;
    return static_cast<int>(m_written);
  }

 private:
  // A frame past the work buffer's room is not heard; the reader goes on
  // over it, so that the next payload is read in step.
  void OnFrame(const uint8_t* bytes, uint32_t) override {
    if (m_room - m_written < kAmrFrameBytes) return;
    Decoder_Interface_Decode(m_handle, bytes, reinterpret_cast<short*>(m_out + m_written), 0);
    m_written += kAmrFrameBytes;
  }

  void* m_handle = nullptr;
  AmrTrackStreams* m_tracks;  // the stage's
  // The payload being decoded: where its sound goes (the stage's work buffer).
  uint8_t* m_out = nullptr;
  uint32_t m_room = 0;
  uint32_t m_written = 0;
};

// ---------------------------------------------------------------- Ogg Vorbis

// Each payload is one Vorbis packet; the first three are the stream's headers.
class COGG : public ISFAudioDecode {
 public:
  ~COGG() override { Close(); }
  int Open() override {
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
    m_open = true;
    return 1;
  }
  int Close() override {
    if (!m_open) return 1;
    if (m_synth) {
      vorbis_block_clear(&m_block);
      vorbis_dsp_clear(&m_dsp);
    }
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
    m_open = m_synth = false;
    m_headers = 0;
    m_packetNo = 0;
    return 1;
  }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!m_open || !PayloadOk(frame, out) || !frame->pBody || frame->nBodyLength == 0) return 0;
    ogg_packet packet{};
    packet.packet = const_cast<uint8_t*>(frame->pBody);
    packet.bytes = frame->nBodyLength;
    packet.b_o_s = m_packetNo == 0;
    packet.packetno = m_packetNo++;
    out->nDataLen = 0;
    if (m_headers < 3) {
      if (vorbis_synthesis_headerin(&m_info, &m_comment, &packet) != 0) return 0;
      if (++m_headers == 3) {
        if (vorbis_synthesis_init(&m_dsp, &m_info) != 0) return 0;
        vorbis_block_init(&m_dsp, &m_block);
        m_synth = true;
      }
      return 0;
    }
    if (vorbis_synthesis(&m_block, &packet) != 0 || vorbis_synthesis_blockin(&m_dsp, &m_block) != 0) return 0;
    ogg_int32_t** pcm = nullptr;
    uint32_t written = 0;
    int samples;
    auto* dst = reinterpret_cast<int16_t*>(out->pBuffer);
    const int channels = m_info.channels > 0 ? m_info.channels : 1;
    while ((samples = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
      int used = 0;
      for (; used < samples; ++used) {
        if (written + 2u * channels > out->nBufferSize) break;
        for (int c = 0; c < channels; ++c) {
          const int v = std::clamp(pcm[c][used] >> 9, -32768, 32767);
          dst[written / 2] = static_cast<int16_t>(v);
          written += 2;
        }
      }
      vorbis_synthesis_read(&m_dsp, used);
      if (used < samples) break;
    }
    out->nDataLen = written;
    return static_cast<int>(written);
  }

 private:
  bool m_open = false;
  bool m_synth = false;
  int m_headers = 0;
  int64_t m_packetNo = 0;
  vorbis_info m_info{};
  vorbis_comment m_comment{};
  vorbis_dsp_state m_dsp{};
  vorbis_block m_block{};
};

// ---------------------------------------------------------------- plug-ins

// The entry points of one plug-in library, bound once per process under a lock
// (two play graphs may bind at the same time); a library that is absent or
// lacks an entry point is looked for again at the next Open.
template <size_t N>
class PlugInBinding {
 public:
  PlugInBinding(const char* library, std::array<const char*, N> names) : m_library(library), m_names(names) {}
  // The entry points, or null when they cannot all be had.
  void* const* Bind() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bound) return m_entries.data();
    void* handle = LoadPlugInLibrary(m_library);
    if (!handle) return nullptr;
    for (size_t i = 0; i < N; ++i) {
      m_entries[i] = dlsym(handle, m_names[i]);
      if (!m_entries[i]) {
        dlclose(handle);
        return nullptr;
      }
    }
    m_bound = true;  // the library stays loaded for the process
    return m_entries.data();
  }

 private:
  const char* m_library;
  std::array<const char*, N> m_names;
  std::mutex m_lock;
  bool m_bound = false;
  std::array<void*, N> m_entries{};
};

template <typename F>
F Entry(void* const* entries, size_t i) {
  return reinterpret_cast<F>(entries[i]);
}

PlugInBinding<3>& G729Binding() {
  static PlugInBinding<3> binding(kPlugInG729Decoder, {kG729DecInit, kG729Dec, kG729DecDeInit});
  return binding;
}

PlugInBinding<4>& G7221Binding() {
  static PlugInBinding<4> binding(kPlugInG7221Decoder,
                                  {kG7221DecInit, kG7221DecSetFormat, kG7221Decode, kG7221DecDeInit});
  return binding;
}

// ITU-T G.729 in "libg729dec.so", fed 10 payload bytes at a time.
class CG729 : public ISFAudioDecode {
 public:
  ~CG729() override { Close(); }
  int Open() override {
    m_entries = G729Binding().Bind();
    m_openFailure = m_entries ? nullptr : "load g729dec dll failed.";
    if (!m_entries) return -1;
    return Entry<G729DecInit>(m_entries, 0)(&m_handle) == 0 ? 1 : -1;
  }
  const char* OpenFailure() const override { return m_openFailure; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!m_handle || !PayloadOk(frame, out)) return -1;
    const auto decode = Entry<G729Dec>(m_entries, 1);
    uint32_t written = 0;
    for (uint32_t at = 0; at < frame->nBodyLength; at += kG729FrameBytes) {
      const int piece = static_cast<int>(std::min<uint32_t>(kG729FrameBytes, frame->nBodyLength - at));
      // A payload whose sound would not fit the work buffer is cut there.
      const uint32_t room = out->nBufferSize - written;
      if (room < kG729FrameSamples * sizeof(int16_t)) break;
      PlugInAudioOutput piecesOut{};
      piecesOut.pOut = out->pBuffer + written;
      piecesOut.nRoom = room;
      if (decode(m_handle, frame->pBody + at, piece, &piecesOut) != 0 || piecesOut.nWritten > room) return -1;
      written += piecesOut.nWritten;
    }
    out->nDataLen = written;
    return static_cast<int>(written);
  }
  int Close() override {
    if (!m_handle) return -1;
    Entry<G729DecDeInit>(m_entries, 2)(&m_handle);
    m_handle = nullptr;
    return 1;
  }

 private:
  void* const* m_entries = nullptr;
  void* m_handle = nullptr;
  const char* m_openFailure = nullptr;
};

// ITU-T G.722.1 in "libg7221dec.so"; its format is set at the first frame.
class CG722_1 : public ISFAudioDecode {
 public:
  static constexpr int32_t kTransportStreamRate = 16000;
  static constexpr int32_t kDefaultRate = 32000;
  static constexpr int32_t kBitRate = 7000;

  ~CG722_1() override { Close(); }
  int Open() override {
    m_entries = G7221Binding().Bind();
    m_openFailure = nullptr;
    if (!m_entries) {
      m_openFailure = "load G7221 dll failed.";
      return -1;
    }
    if (Entry<G7221DecInit>(m_entries, 0)(&m_handle) != 0) {
      m_openFailure = "G7221 init failed.";
      return -1;
    }
    return 1;
  }
  const char* OpenFailure() const override { return m_openFailure; }
  int Decode(PlayFrameInfo* frame, AudioOutParam* out) override {
    if (!m_handle || !PayloadOk(frame, out)) return -1;
    if (!m_formatSet) {
      const G7221Format format{frame->nContainerValue == kTransportStreamRate ? kTransportStreamRate : kDefaultRate,
                               kBitRate, 0};
      if (Entry<G7221DecSetFormat>(m_entries, 1)(&format, &m_handle) != 0) {
        // Tried again with the next frame; told once for this decoder.
        if (!std::exchange(m_formatFailureTold, true)) PLAY_LOG(kPlayLogError, "G7221 SetFormat failed.");
        return -1;
      }
      m_formatSet = true;
    }
    PlugInAudioOutput decoded{};
    decoded.pOut = out->pBuffer;
    decoded.nRoom = out->nBufferSize;
    if (Entry<G7221Decode>(m_entries, 2)(m_handle, frame->pBody, static_cast<int>(frame->nBodyLength), &decoded) < 0) {
      return 0;
    }
    out->nDataLen = std::min(decoded.nWritten, out->nBufferSize);
    return static_cast<int>(out->nDataLen);
  }
  int Close() override {
    if (m_handle) Entry<G7221DecDeInit>(m_entries, 3)(m_handle);
    m_handle = nullptr;
    m_formatSet = false;
    return 1;
  }

 private:
  void* const* m_entries = nullptr;
  void* m_handle = nullptr;
  bool m_formatSet = false;
  bool m_formatFailureTold = false;
  const char* m_openFailure = nullptr;
};

class CMpegAudio : public ISFAudioDecode {
 public:
  int Open() override { return -1; }
  int Close() override { return -1; }
  int Decode(PlayFrameInfo*, AudioOutParam*) override { return -1; }
};

}  // namespace

std::unique_ptr<ISFAudioDecode> CreateAudioAdapter(int encodeType, AmrTrackStreams* amrTracks) {
  switch (encodeType) {
    case kAudioPcm8:
      return std::make_unique<CPCM8>();
    case kAudioPcm16:
    case kAudioPcm16B:
      return std::make_unique<CPCM16>(true);
    case kAudioTalk:
    case kAudioTalkB:
      return std::make_unique<CPCM16>(false);
    case kAudioG711a:
      return std::make_unique<CG711>(true);
    case kAudioG711u:
    case kAudioG711uB:
      return std::make_unique<CG711>(false);
    case kAudioMsAdpcm:
      return std::make_unique<CMSAdpcm>();
    case kAudioIma:
      return std::make_unique<CIMA>();
    case kAudioAac:
      return std::make_unique<FFAudio>(AV_CODEC_ID_AAC);
    case kAudioMp2:
      return std::make_unique<FFAudio>(AV_CODEC_ID_MP2);
    case kAudioMp3:
      return std::make_unique<FFAudio>(AV_CODEC_ID_MP3);
    case kAudioOgg:
      return std::make_unique<COGG>();
    case kAudioG7231:
      return std::make_unique<CG723_1>();
    case kAudioAmr:
    case kAudioAmrB:
      return std::make_unique<CAMR>(amrTracks);
    case kAudioG729:
      return std::make_unique<CG729>();
    case kAudioG7221:
      return std::make_unique<CG722_1>();
    case kAudioMpegAudio:
      return std::make_unique<CMpegAudio>();
    default:
      return nullptr;
  }
}

}  // namespace playsdk
