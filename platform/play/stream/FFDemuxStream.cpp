#include "platform/play/stream/FFDemuxStream.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include "platform/play/stream/StreamParser.h"

namespace Daver::StreamParser {

// The formats, in the order of their stream type numbers.
constexpr DemuxFormat kDemuxFormats[] = {
    {STREAM_TYPE_PS, "mpeg", true, "\x00\x00\x01\xBA", 4, 0, true},
    {STREAM_TYPE_TS, "mpegts", true, "\x47", 1, 188, true},
    {STREAM_TYPE_AVI, "avi", false, "RIFF", 4, 0, true},
    {STREAM_TYPE_WAVE, "wav", false, "RIFF", 4, 0, true},
    {STREAM_TYPE_FLV, "flv", false, "FLV", 3, 0, true},
    {STREAM_TYPE_H264_ES, "h264", true, "", 0, 0, false},
    {STREAM_TYPE_H265_ES, "hevc", true, "", 0, 0, false},
    {STREAM_TYPE_MPEG2_ES, "mpegvideo", true, "", 0, 0, false},
    {STREAM_TYPE_REALMEDIA, "rm", false, ".RMF", 4, 0, true},
};

const DemuxFormat* FindDemuxFormat(int32_t streamType) {
  for (const DemuxFormat& format : kDemuxFormats) {
    if (format.streamType == streamType) return &format;
  }
  return nullptr;
}

namespace {

constexpr int kIoBufferSize = 32 * 1024;
// What a demuxer may hold back while it opens or makes sure of a codec (a
// transport stream's demuxer looks for its program tables in as much; a WAVE
// demuxer probes 16-bit sound for other codecs in it): FFmpeg's least.
constexpr int64_t kProbeBytes = 32 * 1024;
// The sequence and picture headers lie at the front of a picture.
constexpr int32_t kHeaderScanBytes = 8192;
// Distinct unknown codec tags a stream's records name; more are "unknown".
constexpr size_t kMaxCodecNames = 16;
constexpr int32_t kDemuxDefaultFrameRate = 25;
constexpr int32_t kMaxFrameRate = 255;
constexpr int32_t kAdtsHeaderLength = 7;
constexpr int32_t kAdtsMaxFrameLength = 0x1FFF;

// Video encode-type numbers of the decode stage; 0 for a codec it has none for.
int32_t VideoEncodeType(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_MPEG4: return kEsEncodeMpeg4;
    case AV_CODEC_ID_H264: return kEsEncodeH264;
    case AV_CODEC_ID_MJPEG: return 3;
    case AV_CODEC_ID_MPEG2VIDEO: return kEsEncodeMpeg2;
    case AV_CODEC_ID_HEVC: return kEsEncodeH265;
    case AV_CODEC_ID_FLV1: return kEsEncodeFlv1;
    default: return 0;
  }
}

// Audio encode-type numbers of the audio decode stage; 0 for a codec it has none for.
int32_t AudioEncodeType(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_PCM_U8: return 7;
    case AV_CODEC_ID_G729: return 8;
    case AV_CODEC_ID_PCM_MULAW: return 10;
    case AV_CODEC_ID_PCM_S16LE: return 12;
    case AV_CODEC_ID_PCM_ALAW: return 14;
    case AV_CODEC_ID_AMR_NB: return 15;
    case AV_CODEC_ID_G723_1: return 25;
    case AV_CODEC_ID_AAC: return 26;
    case AV_CODEC_ID_MP2: return 31;
    case AV_CODEC_ID_MP3: return 33;
    default: return 0;
  }
}

bool IsLengthPrefixed(const AVCodecParameters& par) {
  return (par.codec_id == AV_CODEC_ID_H264 || par.codec_id == AV_CODEC_ID_HEVC) && par.extradata_size > 0 &&
         par.extradata[0] == 1;
}

int32_t SaneRate(AVRational rate) {
  if (rate.num <= 0 || rate.den <= 0) return 0;
  const int64_t whole = (static_cast<int64_t>(rate.num) + rate.den / 2) / rate.den;
  return whole >= 1 && whole <= kMaxFrameRate ? static_cast<int32_t>(whole) : 0;
}

int32_t Milliseconds(const AVPacket& packet, const AVStream& stream) {
  const int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
  if (at == AV_NOPTS_VALUE) return 0;
  return static_cast<int32_t>(av_rescale_q(at, stream.time_base, AVRational{1, 1000}));
}

// The ADTS header of one raw AAC frame, from the stream's AudioSpecificConfig.
bool AdtsHeader(const AVCodecParameters& par, int32_t payload, uint8_t out[kAdtsHeaderLength]) {
  if (par.extradata_size < 2 || payload + kAdtsHeaderLength > kAdtsMaxFrameLength) return false;
  const uint8_t* config = par.extradata;
  const int objectType = config[0] >> 3;
  const int rateIndex = (config[0] & 7) << 1 | config[1] >> 7;
  const int channels = (config[1] >> 3) & 0xF;
  if (objectType < 1 || objectType > 4 || rateIndex > 12) return false;
  const int32_t length = payload + kAdtsHeaderLength;
  out[0] = 0xFF;
  out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
  out[2] = static_cast<uint8_t>((objectType - 1) << 6 | rateIndex << 2 | channels >> 2);
  out[3] = static_cast<uint8_t>((channels & 3) << 6 | length >> 11);
  out[4] = static_cast<uint8_t>(length >> 3);
  out[5] = static_cast<uint8_t>((length & 7) << 5 | 0x1F);
  out[6] = 0xFC;
  return true;
}

constexpr int32_t kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
constexpr int32_t kMpegAudioRates[] = {44100, 48000, 32000};

// Sample rate and channel count from the header of an ADTS or MPEG audio frame.
void AudioFromFrameHeader(AVCodecID codec, const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  if (length < 4 || data[0] != 0xFF) return;
  if (codec == AV_CODEC_ID_AAC && (data[1] & 0xF0) == 0xF0) {
    const int rateIndex = (data[2] >> 2) & 0xF;
    const int channels = (data[2] & 1) << 2 | data[3] >> 6;
    if (rateIndex < static_cast<int>(std::size(kAdtsRates))) record.nSampleRate = kAdtsRates[rateIndex];
    if (channels > 0) record.nChannels = channels;
  } else if ((codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP3) && (data[1] & 0xE0) == 0xE0) {
    const int version = (data[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int rateIndex = (data[2] >> 2) & 3;
    if (version == 1 || rateIndex == 3) return;
    const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
    record.nSampleRate = kMpegAudioRates[rateIndex] / divisor;
    record.nChannels = (data[3] >> 6) == 3 ? 1 : 2;
  }
}

}  // namespace

// One run of the demuxer over the stream: its context, its I/O and the
// streams it plays.
struct CFFDemuxStream::Session {
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  AVBSFContext* annexB = nullptr;  // for length-prefixed video, made on first need

  ~Session() {
    av_bsf_free(&annexB);
    avformat_close_input(&context);
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
};

CFFDemuxStream::CFFDemuxStream(const DemuxFormat& format) : format_(format) {}

CFFDemuxStream::~CFFDemuxStream() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  for (AVPacket*& packet : held_) av_packet_free(&packet);
}

int32_t CFFDemuxStream::Initialise() {
  // The demuxers' warnings about a stream's damage (timestamps out of order,
  // lost packets) would go to the standard error of the program for every
  // frame; the records report the damage. Errors are still printed.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
  });
  inputFormat_ = av_find_input_format(format_.demuxer);
  return inputFormat_ ? SP_OK : SP_ERR_NO_MEMORY;
}

int32_t CFFDemuxStream::LeadOffset(const CLogicData& window) const {
  if (format_.leadLength == 0) return 0;
  const auto* lead = reinterpret_cast<const uint8_t*>(format_.lead);
  const int32_t length = window.length();
  for (int32_t at = window.find(lead[0], 0); at < length; at = window.find(lead[0], at + 1)) {
    bool match = at + format_.leadLength <= length;
    for (int32_t i = 1; match && i < format_.leadLength; ++i) match = window.byteAt(at + i) == lead[i];
    if (match && format_.leadPeriod > 0 && at + format_.leadPeriod < length) {
      match = window.byteAt(at + format_.leadPeriod) == lead[0];
    }
    if (match) return at;
  }
  return 0;
}

// ---------------------------------------------------------------- caller side

int32_t CFFDemuxStream::Parse(CLogicData* window, IFrameCallBack* callback) {
  if (!window || !callback) return kWindowBadArgument;
  // Records of the previous call are gone by now.
  for (AVPacket*& packet : held_) av_packet_free(&packet);
  held_.clear();
  copies_.FreeAll();
  if (failed_) return Refusal();
  window_ = window;
  callback_ = callback;
  readPosition_ = 0;
  if (!thread_.joinable()) {
    readPosition_ = LeadOffset(*window);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      failed_ = true;
    }
  }
  if (thread_.joinable()) LendWindow();
  window_ = nullptr;
  callback_ = nullptr;
  // The demuxer read every byte (the window keeps none) unless it gave up.
  return failed_ ? Refusal() : SP_OK;
}

int32_t CFFDemuxStream::Refusal() const {
  return nothingPlayable_ ? SP_ERR_NOTHING_PLAYABLE : SP_ERR_FORMAT_UNREADABLE;
}

void CFFDemuxStream::LendWindow() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finished_) return;
  turn_ = Turn::Demuxer;
  changed_.notify_all();
  changed_.wait(lock, [this] { return turn_ == Turn::Caller; });
}

// ---------------------------------------------------------------- demuxer side

bool CFFDemuxStream::WaitForTurn() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return turn_ == Turn::Demuxer || closing_; });
  return !closing_;
}

void CFFDemuxStream::GiveTurnBack() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    turn_ = Turn::Caller;
  }
  changed_.notify_all();
}

void CFFDemuxStream::Run() {
  pthread_setname_np(pthread_self(), "play-demux");
  bool quitting = !WaitForTurn();
  while (!quitting) {
    Session session;
    const int64_t readBefore = readTotal_;
    sinceFrame_ = 0;
    stalled_ = false;
    replayed_ = 0;
    if (!OpenSession(session)) {
      quitting = quitting_;
      if (!quitting) failed_ = true;
      break;
    }
    const bool again = ReadPackets(session);
    quitting = quitting_;
    // A run that read nothing new would end the same way again.
    if (!quitting && (!again || readTotal_ == readBefore)) {
      failed_ = true;
      break;
    }
    // A format with a header is read again from its kept header.
    if (!quitting && !format_.joinsAnywhere && header_.empty()) {
      failed_ = true;
      break;
    }
    if (!quitting) ++restarts_;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  turn_ = Turn::Caller;
  changed_.notify_all();
}

bool CFFDemuxStream::OpenSession(Session& session) {
  session.context = avformat_alloc_context();
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!session.context || !buffer) {
    av_free(buffer);
    return false;
  }
  session.io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &CFFDemuxStream::ReadThunk, nullptr, nullptr);
  if (!session.io) {
    av_free(buffer);
    return false;
  }
  session.context->pb = session.io;
  session.context->probesize = kProbeBytes;
  recordingHeader_ = restarts_ == 0 && !format_.joinsAnywhere;
  opening_ = true;
  openRead_ = 0;
  const int opened = avformat_open_input(&session.context, nullptr, inputFormat_, nullptr);
  opening_ = false;
  if (recordingHeader_) {
    // What the demuxer consumed to open is the header; bytes it read ahead are not.
    const int64_t consumed = opened >= 0 ? avio_tell(session.io) : 0;
    if (consumed <= 0 || static_cast<size_t>(consumed) > header_.size()) {
      header_.clear();
    } else {
      header_.resize(static_cast<size_t>(consumed));
    }
    recordingHeader_ = false;
  }
  if (opened < 0) return false;  // the context is freed already
  // A format that names its streams in its header and named none (a header
  // whose lengths led the demuxer astray) has nothing to play.
  if (session.context->nb_streams == 0 && !(session.context->ctx_flags & AVFMTCTX_NOHEADER)) return false;
  // No stream-information pass: it would hold the first packets back while it
  // reads ahead; what the container does not state, the frames' own headers do.
  return true;
}

bool CFFDemuxStream::ReadPackets(Session& session) {
  int64_t lastErrorAt = -1;
  for (;;) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    const int result = av_read_frame(session.context, packet);
    if (result >= 0) {
      sinceFrame_ = 0;
      Emit(session, packet);
      if (restartWanted_) {
        restartWanted_ = false;
        EmitLost();
        return true;
      }
      continue;
    }
    av_packet_free(&packet);
    if (quitting_ || nothingPlayable_) return false;
    if (result == AVERROR(EAGAIN)) continue;
    // Bytes the demuxer could not make a packet of are lost.
    EmitLost();
    if (stalled_ || session.io->eof_reached) return true;
    const int64_t at = avio_tell(session.io);
    if (at == lastErrorAt) return true;  // no way forward: start again
    lastErrorAt = at;
  }
}

int CFFDemuxStream::ReadThunk(void* opaque, uint8_t* buffer, int size) {
  return static_cast<CFFDemuxStream*>(opaque)->Read(buffer, size);
}

int CFFDemuxStream::Read(uint8_t* buffer, int size) {
  if (quitting_) return AVERROR_EOF;
  if (sinceFrame_ >= kStallBytes) {
    stalled_ = true;
    return AVERROR(EIO);
  }
  if (opening_ && openRead_ >= kMaxHeaderBytes) return AVERROR_INVALIDDATA;
  if (!delivered_ && readTotal_ >= kNothingPlayableBytes) {
    nothingPlayable_ = true;
    return AVERROR(EIO);
  }
  if (restarts_ > 0 && replayed_ < header_.size()) {
    const size_t n = std::min(header_.size() - replayed_, static_cast<size_t>(size));
    std::memcpy(buffer, header_.data() + replayed_, n);
    replayed_ += n;
    return static_cast<int>(n);
  }
  while (readPosition_ >= window_->length()) {
    GiveTurnBack();
    if (!WaitForTurn()) {
      quitting_ = true;
      return AVERROR_EOF;
    }
  }
  const int32_t n = std::min({size, window_->length() - readPosition_,
                              static_cast<int32_t>(std::min<int64_t>(kStallBytes - sinceFrame_, INT32_MAX))});
  window_->copyTo(readPosition_, n, buffer);
  readPosition_ += n;
  readTotal_ += n;
  sinceFrame_ += n;
  openRead_ += n;
  if (recordingHeader_) {
    if (header_.size() + static_cast<size_t>(n) <= static_cast<size_t>(kMaxHeaderBytes)) {
      header_.insert(header_.end(), buffer, buffer + n);
    } else {
      header_.clear();
      recordingHeader_ = false;
    }
  }
  return n;
}

// ---------------------------------------------------------------- records

void CFFDemuxStream::Deliver(const ParsedFrameInfo& record) {
  if (record.nType == FRAME_TYPE_VIDEO || record.nType == FRAME_TYPE_AUDIO) delivered_ = true;
  if (callback_) callback_->OnFrame(record);
}

void CFFDemuxStream::Emit(Session& session, AVPacket* packet) {
  held_.push_back(packet);
  if (packet->stream_index < 0 || packet->stream_index >= static_cast<int>(session.context->nb_streams)) return;
  AVStream& stream = *session.context->streams[packet->stream_index];
  const AVMediaType kind = stream.codecpar->codec_type;
  const bool unnamed = stream.codecpar->codec_id == AV_CODEC_ID_NONE;
  if (kind == AVMEDIA_TYPE_VIDEO && unnamed && format_.joinsAnywhere && unnamedRestarts_ < kMaxUnnamedRestarts) {
    // The demuxer could not tell the codec from the first bytes it saw (a
    // stream joined in the middle of a picture): a new run starts at a clean
    // boundary and looks again, once.
    if (session.videoIndex < 0) {
      restartWanted_ = true;
      ++unnamedRestarts_;
    }
    return;
  }
  // The port plays one picture stream and one sound stream: the first of
  // each, but a picture stream the demuxer can name before one it cannot. A
  // picture stream whose codec has no name (a tag FFmpeg does not know, a
  // stream type it cannot probe) still gives records (without an encode
  // type, named by its tag), which the decode stage refuses and reports.
  if (kind == AVMEDIA_TYPE_VIDEO &&
      (session.videoIndex < 0 ||
       (!unnamed && session.context->streams[session.videoIndex]->codecpar->codec_id == AV_CODEC_ID_NONE))) {
    session.videoIndex = packet->stream_index;
  }
  if (kind == AVMEDIA_TYPE_AUDIO && session.audioIndex < 0) session.audioIndex = packet->stream_index;
  if (packet->stream_index == session.videoIndex) {
    EmitVideo(session, stream, packet);
  } else if (packet->stream_index == session.audioIndex) {
    EmitAudio(stream, packet);
  }
}

AVPacket* CFFDemuxStream::ToAnnexB(Session& session, AVStream& stream, AVPacket* packet) {
  if (!session.annexB) {
    const char* name = stream.codecpar->codec_id == AV_CODEC_ID_H264 ? "h264_mp4toannexb" : "hevc_mp4toannexb";
    const AVBitStreamFilter* filter = av_bsf_get_by_name(name);
    if (!filter || av_bsf_alloc(filter, &session.annexB) < 0) return nullptr;
    avcodec_parameters_copy(session.annexB->par_in, stream.codecpar);
    session.annexB->time_base_in = stream.time_base;
    if (av_bsf_init(session.annexB) < 0) {
      av_bsf_free(&session.annexB);
      return nullptr;
    }
  }
  AVPacket* in = av_packet_clone(packet);
  AVPacket* out = av_packet_alloc();
  if (!in || !out || av_bsf_send_packet(session.annexB, in) < 0 || av_bsf_receive_packet(session.annexB, out) < 0) {
    av_packet_free(&in);
    av_packet_free(&out);
    return nullptr;
  }
  av_packet_free(&in);
  held_.push_back(out);
  return out;
}

void CFFDemuxStream::EmitVideo(Session& session, AVStream& stream, AVPacket* packet) {
  const AVCodecParameters& par = *stream.codecpar;
  AVPacket* bytes = IsLengthPrefixed(par) ? ToAnnexB(session, stream, packet) : packet;
  if (!bytes || !bytes->data || bytes->size <= 0) {
    EmitLost();
    return;
  }
  ParsedFrameInfo record{};
  record.nType = FRAME_TYPE_VIDEO;
  record.nStreamType = format_.streamType;
  record.nEncodeType = VideoEncodeType(par.codec_id);
  if (record.nEncodeType == 0) record.pCodecName = CodecName(stream);
  record.pFrame = bytes->data;
  record.pBody = bytes->data;
  record.nFrameLength = bytes->size;
  record.nBodyLength = bytes->size;
  record.nScanMode = SCAN_MODE_PROGRESSIVE;  // the decoders hand out whole pictures
  const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  CESParser* headers = nullptr;
  switch (par.codec_id) {
    case AV_CODEC_ID_H264: headers = &h264_; break;
    case AV_CODEC_ID_HEVC: headers = &h265_; break;
    case AV_CODEC_ID_MPEG2VIDEO: headers = &mpeg2_; break;
    case AV_CODEC_ID_MPEG4: headers = &mpeg4_; break;
    default: break;
  }
  int32_t frameType = -1;
  if (headers) {
    const int32_t scan = std::min(bytes->size, kHeaderScanBytes);
    // H.265 tells the picture type only from a parsed slice header.
    if (key || lastKey_.nWidth == 0 || par.codec_id == AV_CODEC_ID_HEVC) headers->ParseHeader(bytes->data, scan, record);
    frameType = headers->FrameType(bytes->data, scan);
  }
  record.nSubType = key ? FRAME_SUBTYPE_I : frameType == FRAME_SUBTYPE_B ? FRAME_SUBTYPE_B : FRAME_SUBTYPE_P;
  if (par.codec_id == AV_CODEC_ID_H264) CheckNumbering(bytes->data, std::min(bytes->size, kHeaderScanBytes));
  if (record.nWidth <= 0 || record.nHeight <= 0) {
    record.nWidth = lastKey_.nWidth > 0 ? lastKey_.nWidth : par.width;
    record.nHeight = lastKey_.nHeight > 0 ? lastKey_.nHeight : par.height;
  }
  // The container's rate first; the headers' (or 25) when it states none.
  const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
  if (const int32_t whole = format_.statesRate ? SaneRate(rate) : 0; whole > 0) {
    record.nFrameRate = whole;
    if (rate.num <= UINT16_MAX && rate.den <= UINT16_MAX) {
      record.nRateNumerator = static_cast<uint16_t>(rate.num);
      record.nRateDenominator = static_cast<uint16_t>(rate.den);
    }
  } else if (record.nFrameRate <= 0 || record.nFrameRate > kMaxFrameRate) {
    record.nFrameRate = lastKey_.nFrameRate > 0 ? lastKey_.nFrameRate : kDemuxDefaultFrameRate;
  }
  if (key) lastKey_ = record;
  record.nSequence = videoCount_.Take();
  record.nTimeStamp = Milliseconds(*packet, stream);
  if (packet->flags & AV_PKT_FLAG_CORRUPT) record.nCheckResult = FRAME_CHECK_DAMAGED;
  Deliver(record);
}

const char* CFFDemuxStream::CodecName(const AVStream& stream) {
  const AVCodecParameters& par = *stream.codecpar;
  if (par.codec_id != AV_CODEC_ID_NONE) return avcodec_get_name(par.codec_id);  // a static text
  // A four-letter tag (AVI) by its letters, a number (FLV's codec id) as one;
  // a transport stream's tag is its stream type, and a program stream without
  // a stream map names its streams only by their ids.
  std::string letters;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto c = static_cast<unsigned char>((par.codec_tag >> shift) & 0xFF);
    if (c >= 0x20 && c < 0x7F) letters += static_cast<char>(c);
  }
  char number[32];
  std::string name;
  if (format_.streamType == STREAM_TYPE_TS) {
    std::snprintf(number, sizeof(number), "stream type 0x%02x", par.codec_tag & 0xFFu);
    name = number;
  } else if (format_.streamType == STREAM_TYPE_PS && par.codec_tag == 0) {
    std::snprintf(number, sizeof(number), "stream id 0x%02x", static_cast<unsigned>(stream.id) & 0xFFu);
    name = number;
  } else {
    name = letters.size() == 4 ? "FourCC " + letters : "tag " + std::to_string(par.codec_tag);
  }
  auto found = codecNames_.find(name);
  if (found == codecNames_.end()) {
    if (codecNames_.size() >= kMaxCodecNames) return "unknown";
    found = codecNames_.insert(name).first;
  }
  return found->c_str();
}

void CFFDemuxStream::CheckNumbering(const uint8_t* data, int32_t length) {
  CH264ESParser::SliceNumber number;
  if (!h264_.SliceFrameNumber(data, length, number)) return;
  // A picture follows the last reference picture's number by one (pictures that
  // are no reference share that next number, the second field repeats it).
  if (!number.idr && lastReferenceNum_ >= 0) {
    const int32_t next = (lastReferenceNum_ + 1) % number.maxFrameNum;
    if (number.frameNum != next && number.frameNum != lastReferenceNum_) EmitLost();
  }
  if (number.reference) lastReferenceNum_ = number.frameNum;
}

void CFFDemuxStream::EmitAudio(AVStream& stream, AVPacket* packet) {
  const AVCodecParameters& par = *stream.codecpar;
  if (!packet->data || packet->size <= 0) return;
  ParsedFrameInfo record{};
  record.nType = FRAME_TYPE_AUDIO;
  record.nStreamType = format_.streamType;
  record.nEncodeType = AudioEncodeType(par.codec_id);
  if (record.nEncodeType == 0) record.pCodecName = CodecName(stream);
  record.nSampleRate = par.sample_rate;
  record.nChannels = par.ch_layout.nb_channels > 0 ? par.ch_layout.nb_channels : 1;
  record.nBitsPerSample = par.codec_id == AV_CODEC_ID_PCM_U8 ? 8 : 16;
  const uint8_t* data = packet->data;
  int32_t length = packet->size;
  // The AAC decoder reads ADTS frames; containers other than the MPEG ones
  // store raw frames and the configuration once.
  const bool adts = length >= 2 && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0;
  if (par.codec_id == AV_CODEC_ID_AAC && !adts) {
    uint8_t header[kAdtsHeaderLength];
    std::vector<uint8_t> frame;
    if (!AdtsHeader(par, length, header)) {
      record.nCheckResult = FRAME_CHECK_DAMAGED;
    } else {
      frame.assign(header, header + kAdtsHeaderLength);
      frame.insert(frame.end(), data, data + length);
      data = copies_.Add(frame.data(), static_cast<int32_t>(frame.size()));
      length = static_cast<int32_t>(frame.size());
      if (!data) return;
    }
  }
  // The frame's own header is the truth: FLV states 44,100 Hz for every AAC
  // stream, and the MPEG demuxers state nothing before they have decoded.
  AudioFromFrameHeader(par.codec_id, data, length, record);
  record.pFrame = data;
  record.pBody = data;
  record.nFrameLength = length;
  record.nBodyLength = length;
  record.nSequence = audioCount_.Take();
  record.nTimeStamp = Milliseconds(*packet, stream);
  if (packet->flags & AV_PKT_FLAG_CORRUPT) record.nCheckResult = FRAME_CHECK_DAMAGED;
  Deliver(record);
}

void CFFDemuxStream::EmitLost() {
  ParsedFrameInfo record{};
  record.nType = FRAME_TYPE_NONE;
  record.nStreamType = format_.streamType;
  record.nCheckResult = FRAME_CHECK_LOST;
  // The next picture's number leaves a gap, so the play graph waits for a key
  // picture instead of decoding pictures whose references were lost.
  videoCount_.Skip();
  Deliver(record);
}

}  // namespace Daver::StreamParser
