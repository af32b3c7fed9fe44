#pragma once
// Elementary-stream header parsers: given the bytes of one frame's payload they
// fill the picture fields of a ParsedFrameInfo (size, rate, picture type, field
// structure), tell the picture type and whether the bytes hold a picture at all.
// They read headers only and never decode. One class per codec behind
// CESParser; the format parsers that carry no size or rate in their own headers
// own one each and call it on their parse thread.
//
// Every reader here is bounded by the bytes it was given: a header cut short
// ends the walk (with a negative result), it never reads past the data.
#include <cstdint>
#include <memory>

#include "platform/play/stream/ParsedFrameInfo.h"

namespace Daver::StreamParser {

// Big-endian bit reader over a byte range; reads past the end yield 0 bits and
// set the overrun flag.
class BitReader {
 public:
  BitReader() = default;
  BitReader(const uint8_t* data, int32_t length) { Attach(data, length); }
  void Attach(const uint8_t* data, int32_t length);
  uint32_t ReadBits(int n);  // 1 to 32
  uint32_t PeekBits(int n);
  void SkipBits(int64_t n) { position_ += n; }
  uint32_t ReadBit() { return ReadBits(1); }
  void Align() { position_ = (position_ + 7) & ~int64_t{7}; }
  int64_t BitPosition() const { return position_; }
  int64_t BitLength() const { return static_cast<int64_t>(length_) * 8; }
  bool Inside() const { return position_ < BitLength(); }
  bool Overrun() const { return overrun_; }
  // Unsigned and signed exponential-Golomb numbers; -1 (ue) when the code runs
  // past the data or is longer than 32 bits.
  int64_t ReadUe();
  int64_t ReadSe();

 private:
  const uint8_t* data_ = nullptr;
  int32_t length_ = 0;
  int64_t position_ = 0;
  bool overrun_ = false;
};

// Encode-type numbers the header parsers name.
constexpr int32_t kEsEncodeMpeg4 = 1;
constexpr int32_t kEsEncodeH264 = 4;
constexpr int32_t kEsEncodeMpeg2 = 9;
constexpr int32_t kEsEncodeSvac = 11;
constexpr int32_t kEsEncodeH265 = 12;
constexpr int32_t kEsEncodeFlv1 = 46;

// Frame type of an MPEG-2 picture start code without a picture coding extension.
constexpr int32_t kMpeg2UnknownFrameType = 256;

class CESParser {
 public:
  virtual ~CESParser() = default;
  virtual int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) = 0;
  // 0 I, 1 P, 2 B; -1 (or a codec-specific value) when it cannot tell.
  virtual int32_t FrameType(const uint8_t* data, int32_t length) = 0;
  virtual int32_t EncodeType() const = 0;
  virtual bool IsPicture(const uint8_t* data, int32_t length) = 0;
};

class CH264ESParser : public CESParser {
 public:
  CH264ESParser();
  ~CH264ESParser() override;
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t* data, int32_t length) override;
  int32_t EncodeType() const override { return kEsEncodeH264; }
  bool IsPicture(const uint8_t* data, int32_t length) override;

  // The numbering of the first picture slice in the data, read with the last
  // sequence parameter set ParseHeader met; false without a slice, without such
  // a set, or when the set allows gaps in the numbering.
  struct SliceNumber {
    int32_t frameNum = 0;
    int32_t maxFrameNum = 0;
    bool reference = false;  // nal_ref_idc not 0
    bool idr = false;
  };
  bool SliceFrameNumber(const uint8_t* data, int32_t length, SliceNumber& out);

 private:
  struct Syntax;  // the sequence parameter set last seen, made at the first parse
  std::unique_ptr<Syntax> syntax_;
};

class CH265ESParser : public CESParser {
 public:
  CH265ESParser();
  ~CH265ESParser() override;
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t*, int32_t) override { return lastFrameType_; }
  int32_t EncodeType() const override { return kEsEncodeH265; }
  bool IsPicture(const uint8_t*, int32_t) override { return true; }

 private:
  struct Syntax;
  std::unique_ptr<Syntax> syntax_;
  int32_t lastWidth_ = 0;
  int32_t lastHeight_ = 0;
  int32_t lastFrameType_ = -1;
};

class CMPEG2ESParser : public CESParser {
 public:
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t* data, int32_t length) override;
  int32_t EncodeType() const override { return kEsEncodeMpeg2; }
  bool IsPicture(const uint8_t* data, int32_t length) override;
};

class CMPEG4ESParser : public CESParser {
 public:
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t* data, int32_t length) override;
  int32_t EncodeType() const override { return kEsEncodeMpeg4; }
  bool IsPicture(const uint8_t*, int32_t) override { return true; }
};

class CSvacESParser : public CESParser {
 public:
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t* data, int32_t length) override;
  int32_t EncodeType() const override { return kEsEncodeSvac; }
  bool IsPicture(const uint8_t*, int32_t) override { return true; }
};

class CFLV1ESParser : public CESParser {
 public:
  int32_t ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) override;
  int32_t FrameType(const uint8_t*, int32_t) override { return lastPictureType_; }
  int32_t EncodeType() const override { return kEsEncodeFlv1; }
  bool IsPicture(const uint8_t* data, int32_t length) override;

 private:
  int32_t lastPictureType_ = -1;
};

// The MPEG-4 VOP coding type of the first 00 00 01 B6 in the data as a frame
// type (00 I, 01 and 11 P, 10 B), -1 without one.
int32_t Mpeg4VopFrameType(const uint8_t* data, int32_t length);

}  // namespace Daver::StreamParser
