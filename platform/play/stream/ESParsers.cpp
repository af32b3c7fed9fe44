/*
 * Pulls picture size, frame rate, picture type and field structure out of the headers of
 * compressed video frames without decoding them. The H.264 and H.265 code cuts the data into NAL
 * units, strips the escape bytes and reads the fields through BitReader; the other formats are
 * searched for their own start codes or read from the first bit. Results go into the caller's
 * ParsedFrameInfo. The H.264 and H.265 parsers remember what parameter sets said, so those sets
 * must reach ParseHeader before the slices that depend on them, and one parser object should serve
 * one stream.
 */
#include "platform/play/stream/ESParsers.h"

#include <algorithm>
#include <vector>

namespace Daver::StreamParser {
namespace {

constexpr int32_t kDefaultFrameRate = 25;
// With 31 zeros the largest code is 2^32 - 2, so the tail still fits the 32 bits that ReadBits
// returns.
constexpr int kMaxGolombZeros = 31;

// One NAL unit of an Annex B byte range: its header byte position and end.
struct NalUnit {
  int32_t header;  // position of the byte after 00 00 01
  int32_t end;     // position of the next start code (or the data end)
};

// The next 00 00 01 at or after `from` (position of its first 00), or -1.
int32_t FindStartCode(const uint8_t* data, int32_t length, int32_t from) {
  for (int32_t i = from; i + 3 <= length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
  }
  return -1;
}

// Units come out in stream order. A start code with no byte after it makes no unit, but two
// adjacent start codes make an empty one (header equal to end), which callers have to expect. In
// 00 00 01 67 AA 00 00 00 01 68 the first unit has header 3 and end 5: the next three-byte code is
// found at 6 and the zero at 5 belongs to it.
std::vector<NalUnit> SplitNals(const uint8_t* data, int32_t length) {
  std::vector<NalUnit> units;
  int32_t at = FindStartCode(data, length, 0);
  while (at >= 0 && at + 3 < length) {
    const int32_t header = at + 3;
    int32_t next = FindStartCode(data, length, header);
    int32_t end = next < 0 ? length : next;
    // A four-byte start code leaves one zero byte before the next three.
    if (next > header && data[next - 1] == 0) end = next - 1;
    units.push_back({header, end});
    at = next;
  }
  return units;
}

// The unit's bytes after its header without emulation-prevention bytes.
std::vector<uint8_t> Rbsp(const uint8_t* data, const NalUnit& unit, int headerBytes) {
  std::vector<uint8_t> out;
  int zeros = 0;
  for (int32_t i = unit.header + headerBytes; i < unit.end; ++i) {
    // An encoder puts a 3 after two zeros so that payload never looks like a start code: 00 00 03
    // 01 stands for 00 00 01. Left in, it would shift each later field by eight bits. The zero
    // count restarts because the 3 broke the run.
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

// Big-endian, with 0xFF for bytes past the end. The callers stop while four real bytes remain, so
// a cut-off start code is not taken for a whole one.
uint32_t Peek32(const uint8_t* data, int32_t length, int32_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | (at + i < length ? data[at + i] : 0xFF);
  return v;
}

}  // namespace

// ---------------------------------------------------------------- BitReader

void BitReader::Attach(const uint8_t* data, int32_t length) {
  // Null data or a negative length gives an empty reader, whose first ReadBits marks the overrun
  // instead of touching memory. The bytes are used in place, so they must outlive the reading.
  data_ = data;
  length_ = data ? std::max(length, 0) : 0;
  position_ = 0;
  overrun_ = false;
}

// Reads ahead through ReadBits and then puts back both the position and the overrun mark, so
// peeking past the end leaves no trace.
uint32_t BitReader::PeekBits(int n) {
  const int64_t saved = position_;
  const bool overrun = overrun_;
  const uint32_t v = ReadBits(n);
  position_ = saved;
  overrun_ = overrun;
  return v;
}

// Most significant bit first. Past the end it yields zeros, sets the overrun mark and still
// advances, so a caller can read a run of fields and check Overrun once afterwards. Only the last
// 32 bits fit the result.
uint32_t BitReader::ReadBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t bit = 0;
    if (position_ >= 0 && position_ < BitLength()) {
      bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
    } else {
      overrun_ = true;
    }
    v = (v << 1) | bit;
    ++position_;
  }
  return v;
}

// Unsigned Exp-Golomb: count zeros up to the first 1, then read that many more bits. 00101 has two
// zeros and the tail 01, giving 4 - 1 + 1 = 4. Returns -1 for more than 31 zeros, for a tail that
// would not fit in the data, or once the reader has overrun.
int64_t BitReader::ReadUe() {
  int zeros = 0;
  while (Inside() && ReadBit() == 0) {
    if (++zeros > kMaxGolombZeros) return -1;
  }
  if (position_ + zeros > BitLength() || overrun_) return -1;
  const uint32_t tail = zeros ? ReadBits(zeros) : 0;
  return (int64_t{1} << zeros) - 1 + tail;
}

// Maps codes 1, 2, 3, 4 to 1, -1, 2, -2. A broken code also gives 0, so callers cannot tell it
// from a real zero.
int64_t BitReader::ReadSe() {
  const int64_t k = ReadUe();
  if (k < 0) return 0;
  return (k & 1) ? (k + 1) / 2 : -(k / 2);
}

// ---------------------------------------------------------------- H.264

struct CH264ESParser::Syntax {
  // Set only once a sequence parameter set has been read in full; before that the other fields are
  // mere defaults.
  bool valid = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameRate = 0;
  // Width in bits of the frame number in a slice header, 4 to 16.
  int32_t log2MaxFrameNum = 4;
  // When true, slice headers carry no field flag and each picture is a whole frame.
  bool frameMbsOnly = true;
  // When true, a two-bit plane number precedes the frame number in slice headers.
  bool separateColourPlane = false;
  bool gapsAllowed = false;  // gaps_in_frame_num_value_allowed_flag
};

namespace {

// The values are not kept, but they must be tracked to know how many bits the list takes: once
// next becomes 0 the remaining entries have no code. A first delta of -8 gives (8 - 8 + 256) % 256
// = 0, and nothing more is read.
void SkipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) next = static_cast<int>((last + r.ReadSe() + 256) % 256);
    last = next == 0 ? last : next;
  }
}

// Leaves frameRate alone unless complete timing with a nonzero tick is present. The optional
// fields ahead of the timing are read only to reach it.
void ReadVuiRate(BitReader& r, int32_t& frameRate) {
  if (r.ReadBit()) {  // aspect ratio
    // Aspect code 255 is followed by an explicit 16-bit width and height.
    if (r.ReadBits(8) == 255) r.SkipBits(32);
  }
  if (r.ReadBit()) r.SkipBits(1);  // overscan
  if (r.ReadBit()) {               // video signal type
    r.SkipBits(4);
    if (r.ReadBit()) r.SkipBits(24);
  }
  if (r.ReadBit()) {  // chroma location
    r.ReadUe();
    r.ReadUe();
  }
  if (r.ReadBit()) {  // timing
    const uint32_t unitsInTick = r.ReadBits(32);
    const uint32_t timeScale = r.ReadBits(32);
    // H.264 counts two ticks per frame, so a scale of 50 with 1 unit per tick is 25. The division
    // truncates: 60000 / (2 * 1001) gives 29. The 64-bit factor keeps the doubling from
    // overflowing.
    if (!r.Overrun() && unitsInTick != 0) frameRate = static_cast<int32_t>(timeScale / (2ull * unitsInTick));
  }
}

// Fields have no markers between them, so each one must be consumed in order even when its value
// is unused. On false some outputs may already be written, so pass variables that can be thrown
// away.
bool ParseSps(const std::vector<uint8_t>& rbsp, int32_t& width, int32_t& height, int32_t& frameRate,
              int32_t& log2MaxFrameNum, bool& frameMbsOnly, bool& separateColourPlane, bool& gapsAllowed) {
  BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
  const uint32_t profile = r.ReadBits(8);
  r.SkipBits(16);  // constraint flags, level
  if (r.ReadUe() < 0) return false;
  int64_t chromaFormat = 1;
  separateColourPlane = false;
  // Only these profiles carry the chroma format, bit depths and scaling lists here; reading them
  // for another profile would misplace everything that follows.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
      profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134) {
    chromaFormat = r.ReadUe();
    if (chromaFormat == 3) separateColourPlane = r.ReadBit() != 0;
    r.ReadUe();
    r.ReadUe();
    r.SkipBits(1);
    if (r.ReadBit()) {
      // Six 4x4 lists of 16 entries come first, then 8x8 lists of 64: two of them normally, six
      // for 4:4:4.
      for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
        if (r.ReadBit()) SkipScalingList(r, i < 6 ? 16 : 64);
      }
    }
  }
  const int64_t frameNumBits = r.ReadUe();
  // Keeps the frame number width at 16 bits or less, as SliceFrameNumber shifts by it.
  if (frameNumBits < 0 || frameNumBits > 12) return false;
  log2MaxFrameNum = static_cast<int32_t>(frameNumBits + 4);
  const int64_t pocType = r.ReadUe();
  if (pocType == 0) {
    r.ReadUe();
  } else if (pocType == 1) {
    r.SkipBits(1);
    r.ReadSe();
    r.ReadSe();
    const int64_t cycle = r.ReadUe();
    // Bounds the loop below against a damaged count.
    if (cycle < 0 || cycle > 255) return false;
    for (int64_t i = 0; i < cycle; ++i) r.ReadSe();
  }
  r.ReadUe();      // reference frames
  gapsAllowed = r.ReadBit() != 0;
  const int64_t widthMbs = r.ReadUe();
  const int64_t heightUnits = r.ReadUe();
  if (widthMbs < 0 || heightUnits < 0 || widthMbs > 1024 || heightUnits > 1024) return false;
  frameMbsOnly = r.ReadBit() != 0;
  if (!frameMbsOnly) r.SkipBits(1);
  r.SkipBits(1);  // direct 8x8
  int64_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (r.ReadBit()) {
    cropLeft = r.ReadUe();
    cropRight = r.ReadUe();
    cropTop = r.ReadUe();
    cropBottom = r.ReadUe();
  }
  frameRate = 0;
  if (r.ReadBit()) ReadVuiRate(r, frameRate);
  // Cropping is coded in chroma sample units, so 4:2:0 counts in steps of two luma samples, and
  // vertical steps double again when fields are allowed.
  const int64_t cropX = chromaFormat == 0 || separateColourPlane ? 1 : (chromaFormat == 3 ? 1 : 2);
  const int64_t cropY = (chromaFormat == 1 && !separateColourPlane ? 2 : 1) * (frameMbsOnly ? 1 : 2);
  const int64_t w = (widthMbs + 1) * 16 - cropX * (cropLeft + cropRight);
  // A height unit is a macroblock row of the frame, or of one field when fields are allowed.
  // Progressive 1080 lines: 67 gives 68 * 16 = 1088, less 2 * 4 cropped. Interlaced: 33 gives 34 *
  // 16 * 2 = 1088, less 4 * 2.
  const int64_t h = (heightUnits + 1) * 16 * (frameMbsOnly ? 1 : 2) - cropY * (cropTop + cropBottom);
  if (w <= 0 || h <= 0) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

}  // namespace

CH264ESParser::CH264ESParser() = default;
CH264ESParser::~CH264ESParser() = default;

// Succeeds when the data holds a usable parameter set or a slice. The sub type rests on that
// alone: 0 with a parameter set, 1 with slices only; the slice type itself is not consulted.
int32_t CH264ESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  if (!syntax_) syntax_ = std::make_unique<Syntax>();
  Syntax& s = *syntax_;
  bool sawSps = false;
  bool sawSlice = false;
  // 3 is a whole frame, 1 a top field, 2 a bottom field.
  int32_t structure = 3;
  if (data && length > 0) {
    for (const NalUnit& unit : SplitNals(data, length)) {
      if (unit.header >= unit.end) continue;
      const int type = data[unit.header] & 0x1F;
      if (type == 7) {
        // Parsed into a temporary so that a damaged set leaves the last good one in force.
        Syntax parsed;
        if (ParseSps(Rbsp(data, unit, 1), parsed.width, parsed.height, parsed.frameRate, parsed.log2MaxFrameNum,
                     parsed.frameMbsOnly, parsed.separateColourPlane, parsed.gapsAllowed)) {
          parsed.valid = true;
          s = parsed;
          sawSps = true;
        }
      } else if ((type == 1 || type == 5) && !sawSlice) {
        // The first slice settles the picture structure, so later slices are not unpacked.
        sawSlice = true;
        if (s.valid && !s.frameMbsOnly) {
          const std::vector<uint8_t> rbsp = Rbsp(data, unit, 1);
          BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
          // First macroblock, slice type and parameter set number stand before the frame number;
          // the field flag comes right after it.
          r.ReadUe();
          r.ReadUe();
          r.ReadUe();
          if (s.separateColourPlane) r.SkipBits(2);
          r.SkipBits(s.log2MaxFrameNum);
          if (r.ReadBit()) structure = r.ReadBit() ? 2 : 1;
        }
      }
    }
  }
  if (!sawSlice && !sawSps) {
    record.nSubType = -1;
    if (record.nFrameRate == 0) record.nFrameRate = kDefaultFrameRate;
    return -1;
  }
  record.nSubType = sawSps ? 0 : 1;
  // Size and rate come from the remembered set, so frames that carry only slices get them too.
  if (s.valid) {
    record.nFrameRate = s.frameRate != 0 ? s.frameRate : kDefaultFrameRate;
    record.nWidth = s.width;
    record.nHeight = s.height;
  } else if (record.nFrameRate == 0) {
    record.nFrameRate = kDefaultFrameRate;
  }
  record.nPictureStructure = structure;
  return 0;
}

// Needs a parameter set already taken in by ParseHeader. Streams that allow gaps are refused,
// since there a jump in the number does not prove a lost frame.
bool CH264ESParser::SliceFrameNumber(const uint8_t* data, int32_t length, SliceNumber& out) {
  if (!syntax_ || !syntax_->valid || syntax_->gapsAllowed || !data || length <= 0) return false;
  for (const NalUnit& unit : SplitNals(data, length)) {
    if (unit.header >= unit.end) continue;
    const int type = data[unit.header] & 0x1F;
    if (type != 1 && type != 5) continue;
    const std::vector<uint8_t> rbsp = Rbsp(data, unit, 1);
    BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
    r.ReadUe();  // first macroblock
    r.ReadUe();  // slice type
    r.ReadUe();  // picture parameter set
    if (syntax_->separateColourPlane) r.SkipBits(2);
    out.frameNum = static_cast<int32_t>(r.ReadBits(syntax_->log2MaxFrameNum));
    // The numbers wrap at this value: with 4 bits it is 16, and 15 is followed by 0.
    out.maxFrameNum = 1 << syntax_->log2MaxFrameNum;
    out.reference = (data[unit.header] & 0x60) != 0;
    out.idr = type == 5;
    // If the header was cut short, out has been filled but must not be used.
    return !r.Overrun();
  }
  return false;
}

// Looks at the first unit only: a leading parameter set gives 0, a type 1 slice gives 1, all else
// -1.
int32_t CH264ESParser::FrameType(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return -1;
  const int32_t at = FindStartCode(data, length, 0);
  if (at < 0 || at + 3 >= length) return -1;
  const int type = data[at + 3] & 0x1F;
  return type == 7 ? 0 : type == 1 ? 1 : -1;
}

bool CH264ESParser::IsPicture(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return false;
  for (const NalUnit& unit : SplitNals(data, length)) {
    // No check for empty units is needed: SplitNals makes a unit only where a byte follows the
    // start code, and for an empty one that byte is a zero, which is neither slice type.
    const int type = data[unit.header] & 0x1F;
    if (type == 1 || type == 5) return true;
  }
  return false;
}

// ---------------------------------------------------------------- H.265

struct CH265ESParser::Syntax {
  bool dependentSlices = false;
  // Count of reserved bits ahead of the slice type, from the latest picture parameter set; 0 until
  // one is seen.
  int32_t extraSliceHeaderBits = 0;
};

namespace {

bool ParseHevcSps(const std::vector<uint8_t>& rbsp, int32_t& width, int32_t& height) {
  BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
  r.SkipBits(4);
  const uint32_t subLayers = r.ReadBits(3);
  r.SkipBits(1);
  r.SkipBits(96);  // general profile, tier and level
  // The sub-layer count comes from three bits, so it is at most 7 and fits these arrays.
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (uint32_t i = 0; i < subLayers; ++i) {
    profilePresent[i] = r.ReadBit();
    levelPresent[i] = r.ReadBit();
  }
  // The flag pairs are padded to eight entries whenever there is a sub-layer: with 2 of them, 12
  // bits are skipped.
  if (subLayers > 0) r.SkipBits(2 * (8 - subLayers));
  for (uint32_t i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) r.SkipBits(88);
    if (levelPresent[i]) r.SkipBits(8);
  }
  r.ReadUe();
  const int64_t chromaFormat = r.ReadUe();
  if (chromaFormat < 0 || chromaFormat > 3) return false;
  bool separate = false;
  if (chromaFormat == 3) separate = r.ReadBit();
  const int64_t w = r.ReadUe();
  const int64_t h = r.ReadUe();
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  if (r.ReadBit()) {
    left = r.ReadUe();
    right = r.ReadUe();
    top = r.ReadUe();
    bottom = r.ReadUe();
  }
  // Cropping counts chroma samples: in 4:2:0 a coded height of 1088 with a bottom crop of 4 gives
  // 1080.
  const int64_t subW = (chromaFormat == 1 || chromaFormat == 2) && !separate ? 2 : 1;
  const int64_t subH = chromaFormat == 1 && !separate ? 2 : 1;
  width = static_cast<int32_t>(w - subW * (left + right));
  height = static_cast<int32_t>(h - subH * (top + bottom));
  return !r.Overrun() && width > 0 && height > 0;
}

}  // namespace

CH265ESParser::CH265ESParser() : syntax_(std::make_unique<Syntax>()) {}
CH265ESParser::~CH265ESParser() = default;

// Returns 0 once a sequence parameter set or the first segment of a picture has been read. Units
// are handled in stream order, so a picture parameter set applies to the slices behind it and to
// later calls.
int32_t CH265ESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  int32_t result = -1;
  int32_t width = 0, height = 0;
  int32_t frameType = -1;
  if (data && length > 0) {
    for (const NalUnit& unit : SplitNals(data, length)) {
      // An H.265 unit header takes two bytes; shorter units hold nothing to read.
      if (unit.header + 1 >= unit.end) continue;
      const int type = (data[unit.header] >> 1) & 0x3F;
      if (type == 33) {
        if (ParseHevcSps(Rbsp(data, unit, 2), width, height)) result = 0;
      } else if (type == 34) {
        const std::vector<uint8_t> rbsp = Rbsp(data, unit, 2);
        BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
        r.ReadUe();
        r.ReadUe();
        syntax_->dependentSlices = r.ReadBit();
        r.SkipBits(1);
        syntax_->extraSliceHeaderBits = static_cast<int32_t>(r.ReadBits(3));
      } else if (type <= 21 && frameType == -1) {
        const std::vector<uint8_t> rbsp = Rbsp(data, unit, 2);
        BitReader r(rbsp.data(), static_cast<int32_t>(rbsp.size()));
        if (!r.ReadBit()) continue;  // only the first segment of a picture names its type
        // Unit types from 16 up have one more flag before the parameter set number.
        if (type >= 16) r.SkipBits(1);
        r.ReadUe();
        r.SkipBits(syntax_->extraSliceHeaderBits);
        const int64_t sliceType = r.ReadUe();
        // H.265 numbers its slices B 0, P 1, I 2; the record uses I 0, P 1, B 2.
        frameType = sliceType == 2 ? 0 : sliceType == 1 ? 1 : sliceType == 0 ? 2 : -1;
        result = 0;
      }
    }
  }
  if (record.nFrameRate == 0) record.nFrameRate = kDefaultFrameRate;
  // The last known size is kept for frames without a parameter set. The frame type is not carried
  // over: without a first segment it is -1.
  if (width != 0) lastWidth_ = width;
  if (height != 0) lastHeight_ = height;
  record.nWidth = lastWidth_;
  record.nHeight = lastHeight_;
  record.nSubType = frameType;
  lastFrameType_ = frameType;
  return result;
}

// ---------------------------------------------------------------- MPEG-2

namespace {

int32_t Mpeg2FrameRate(uint32_t code) {
  switch (code) {
    case 1: return 24;  // 24000 / 1001
    case 2: return 24;
    case 3: return 25;
    case 4: return 30;  // 30000 / 1001
    case 5: return 30;
    case 6: return 50;
    case 7: return 60;  // 60000 / 1001
    case 8: return 60;
    case 9: return 15;
    case 10: return 5;
    case 11: return 10;
    case 12: return 12;
    default: return 0;
  }
}

int32_t Mpeg2SubType(uint32_t forward0, uint32_t forward1, uint32_t backward0, uint32_t backward1) {
  if (backward0 == 15 && backward1 == 15) return forward0 == 15 && forward1 == 15 ? 0 : 1;
  return 2;
}

}  // namespace

// Walks the headers up to the first slice, and only reaching that slice returns 0. Other results
// are negative, although the record may already hold some fields by then.
int32_t CMPEG2ESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  BitReader r(data, length);
  uint32_t previous = 0;  // last start code read
  while (r.Inside()) {
    // Start codes lie on byte boundaries, while the header reads below may end in the middle of a
    // byte.
    r.Align();
    if (r.BitPosition() + 32 > r.BitLength()) break;
    const uint32_t code = r.PeekBits(32);
    if (code == 0x000001B3u) {
      r.SkipBits(32);
      const uint32_t width = r.ReadBits(12);
      const uint32_t height = r.ReadBits(12);
      if (width == 0 || height == 0) return -1;
      if (r.ReadBits(4) == 0) return -2;
      const uint32_t rate = r.ReadBits(4);
      if (rate < 1 || rate > 12) return -3;
      record.nWidth = static_cast<int32_t>(width);
      record.nHeight = static_cast<int32_t>(height);
      record.nFrameRate = Mpeg2FrameRate(rate);
      previous = code;
    } else if (code == 0x000001B5u) {
      r.SkipBits(32);
      const uint32_t id = r.ReadBits(4);
      if (id == 1) {
        // The extension only adds high bits to the size, so it has to follow the sequence header
        // that gave the low ones.
        if (previous != 0x000001B3u) return -4;
        r.SkipBits(11);
        // Joins two high bits to the twelve low ones: a width of 5000 arrives as 904 and 1, and
        // 4096 + 904 restores it. Masking first drops any older high bits.
        record.nWidth = (record.nWidth & 0xFFF) | static_cast<int32_t>(r.ReadBits(2) << 12);
        record.nHeight = (record.nHeight & 0xFFF) | static_cast<int32_t>(r.ReadBits(2) << 12);
        r.SkipBits(29);
      } else if (id == 2) {
        r.SkipBits(3);
        if (r.ReadBit()) r.SkipBits(24);
        r.SkipBits(14 + 1 + 14 + 3);
      } else if (id == 3 || id == 7) {
        r.SkipBits(4);
      } else if (id == 8) {
        // The motion codes belong to the picture header just read, so any other predecessor is an
        // error.
        if (previous != 0x00000100u) return -4;
        const uint32_t f0 = r.ReadBits(4), f1 = r.ReadBits(4), b0 = r.ReadBits(4), b1 = r.ReadBits(4);
        record.nSubType = Mpeg2SubType(f0, f1, b0, b1);
        r.SkipBits(2);
        record.nPictureStructure = static_cast<int32_t>(r.ReadBits(2));
      }
      previous = code;
    } else if (code == 0x00000100u || code == 0x000001B2u) {
      // Steps one byte only; the search then passes over the rest of the header.
      r.SkipBits(8);
      previous = code;
    } else if (code >= 0x00000101u && code <= 0x000001AFu) {
      return 0;
    } else {
      r.SkipBits(8);
    }
  }
  return -1;
}

int32_t CMPEG2ESParser::FrameType(const uint8_t* data, int32_t length) {
  if (!data) return kMpeg2UnknownFrameType;
  bool afterPicture = false;
  for (int32_t i = 0; i + 4 <= length; ++i) {
    const uint32_t code = Peek32(data, length, i);
    if ((code >> 8) != 1) continue;
    if (code == 0x00000100u) {
      afterPicture = true;
    } else if (code >= 0x00000101u && code <= 0x000001AFu) {
      // Slices have begun without the extension that holds the motion codes, so the type cannot be
      // told.
      return kMpeg2UnknownFrameType;
    } else if (code == 0x000001B5u && afterPicture) {
      if (i + 7 > length) return kMpeg2UnknownFrameType;
      if ((data[i + 4] >> 4) != 8) return kMpeg2UnknownFrameType;
      // The four codes straddle the bytes: 81 1F F0 gives forward 1 and 1, backward 15 and 15,
      // which is a P picture.
      const uint32_t f0 = data[i + 4] & 0xF, f1 = data[i + 5] >> 4, b0 = data[i + 5] & 0xF, b1 = data[i + 6] >> 4;
      return Mpeg2SubType(f0, f1, b0, b1);
    }
  }
  return kMpeg2UnknownFrameType;
}

bool CMPEG2ESParser::IsPicture(const uint8_t* data, int32_t length) {
  for (int32_t i = 0; data && i + 4 <= length; ++i) {
    // Picture, sequence, sequence end and group headers each count, so the data need not hold a
    // picture header itself.
    const uint32_t code = Peek32(data, length, i);
    if (code == 0x00000100u || code == 0x000001B3u || code == 0x000001B7u || code == 0x000001B8u) return true;
  }
  return false;
}

// ---------------------------------------------------------------- MPEG-4 Part 2

namespace {

// Reads a video object layer after its start code; 0 with the rectangular
// size read, 1 to go on (shape 2), -1 to stop.
int32_t ReadVol(BitReader& r, ParsedFrameInfo& record) {
  r.SkipBits(1 + 8);
  int version = 1;
  if (r.ReadBit()) {
    version = static_cast<int>(r.ReadBits(4));
    r.SkipBits(3);
  }
  // Aspect code 15 is followed by an explicit ratio of two bytes.
  if (r.ReadBits(4) == 15) r.SkipBits(16);
  if (r.ReadBit()) {
    r.SkipBits(3);
    if (r.ReadBit()) r.SkipBits(79);
  }
  const uint32_t shape = r.ReadBits(2);
  if (shape == 3 && version != 1) r.SkipBits(4);
  r.SkipBits(1);
  const uint32_t resolution = r.ReadBits(16);
  r.SkipBits(1);
  if (r.ReadBit()) {
    // The increment takes as many bits as resolution - 1 needs, at least one. For a resolution of
    // 25, 24 needs 5 bits; for 30000 it is 15. A wrong width would misplace the picture size.
    int bits = 1;
    while (bits < 16 && (1u << bits) <= (resolution > 0 ? resolution - 1 : 0)) ++bits;
    const uint32_t increment = r.ReadBits(bits);
    record.nFrameRate = increment == 0 ? 0 : static_cast<int32_t>(resolution / increment);
  } else {
    record.nFrameRate = kDefaultFrameRate;
  }
  if (shape == 0) {
    // Single marker bits stand around the 13-bit sizes.
    r.SkipBits(1);
    record.nWidth = static_cast<int32_t>(r.ReadBits(13));
    r.SkipBits(1);
    record.nHeight = static_cast<int32_t>(r.ReadBits(13));
    return r.Overrun() ? -1 : 0;
  }
  if (shape == 2) {
    if (version != 1 && r.ReadBit()) return -1;
    r.SkipBits(1);
    return 1;
  }
  return -1;
}

}  // namespace

// Skips through the outer headers to a video object layer and lets ReadVol decide the result. The
// picture type is not set here; FrameType reads it.
int32_t CMPEG4ESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  BitReader r(data, length);
  while (r.Inside()) {
    r.Align();
    if (r.BitPosition() + 32 > r.BitLength()) break;
    const uint32_t code = r.PeekBits(32);
    if (code == 0x000001B5u) {
      r.SkipBits(32);
      if (r.ReadBit()) r.SkipBits(4 + 3);
      // Only visual objects of the video type are followed.
      if (r.PeekBits(4) != 1) return -1;
      r.SkipBits(4);
      if (r.ReadBit()) {
        r.SkipBits(4);
        if (r.ReadBit()) r.SkipBits(24);
      }
    } else if (code == 0x000001B1u) {
      r.SkipBits(32);
    } else if (code == 0x000001B0u) {
      r.SkipBits(40);
    } else if (code >= 0x00000100u && code <= 0x0000011Fu) {
      r.SkipBits(32);
    } else if (code == 0x000001B2u) {
      r.SkipBits(48);
    } else if (code == 0x000001B3u) {
      r.SkipBits(52);
    } else if (code >= 0x00000120u && code <= 0x0000012Fu) {
      r.SkipBits(32);
      const int32_t result = ReadVol(r, record);
      if (result <= 0) return result;
    } else if (code == 0x000001B6u) {
      // A picture before any layer with a size means there is no size to learn from this data.
      return -1;
    } else {
      r.SkipBits(8);
    }
  }
  return -1;
}

int32_t Mpeg4VopFrameType(const uint8_t* data, int32_t length) {
  for (int32_t i = 0; data && i + 4 < length; ++i) {
    if (Peek32(data, length, i) == 0x000001B6u) {
      // The top two bits after the start code are the coding type: 0 is I, 1 is P, 2 is B; 3, a
      // sprite, is reported as 1.
      const int kind = data[i + 4] >> 6;
      return kind == 0 ? 0 : kind == 2 ? 2 : 1;
    }
  }
  return -1;
}

int32_t CMPEG4ESParser::FrameType(const uint8_t* data, int32_t length) { return Mpeg4VopFrameType(data, length); }

// ---------------------------------------------------------------- SVAC

int32_t CSvacESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  if (!data || length <= 0) return -1;
  int32_t sps = -1;
  bool found = false;
  for (int32_t i = 0; i + 4 < length; ++i) {
    if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) continue;
    const int type = (data[i + 3] >> 2) & 0x0F;
    if (type == 7) {
      // Only noted here and read after the loop, because a slice must be found first; the last set
      // before that slice wins.
      sps = i + 3;
    } else if (type == 1 || type == 3) {
      record.nSubType = 1;
      found = true;
      break;
    } else if (type == 2 || type == 4) {
      record.nSubType = 0;
      found = true;
      break;
    }
  }
  if (!found) return -1;
  const int32_t start = sps < 0 ? 0 : sps;
  const int32_t header = (data[start] & 1) ? 2 : 1;
  // Clamped so that neither the pointer nor the remaining length can pass the end of the data.
  BitReader r(data + std::min(start + header, length), length - std::min(start + header, length));
  // Bounded reads: any field that would pass the end leaves the size unread.
  const auto bits = [&](int n) -> int64_t {
    if (r.BitPosition() + n > r.BitLength()) return -1;
    return r.ReadBits(n);
  };
  int64_t w = -1, h = -1;
  // The chain reads the fields in stream order and stops at the first failure, leaving the
  // recorded size as it was; the frame type still counts and the result is still 0.
  if (bits(8) >= 0 && bits(8) >= 0 && r.ReadUe() >= 0 && bits(2) >= 0 && (w = r.ReadUe()) >= 0 &&
      (h = r.ReadUe()) >= 0 && w < 4096 && h < 4096) {
    record.nWidth = static_cast<int32_t>((w + 1) * 16);
    record.nHeight = static_cast<int32_t>((h + 1) * 16);
    // The size is coded in blocks of 16, so 67 gives 68 * 16 = 1088 for a 1080-line picture and 45
    // gives 736 for 720. Only these two known sizes are trimmed.
    if (record.nWidth == 1920 && record.nHeight == 1088) record.nHeight = 1080;
    if (record.nWidth == 1280 && record.nHeight == 736) record.nHeight = 720;
  }
  if (record.nFrameRate == 0) record.nFrameRate = kDefaultFrameRate;
  return 0;
}

// The first start code decides: types 2 and 4 give 0, any other type or no start code gives 1.
int32_t CSvacESParser::FrameType(const uint8_t* data, int32_t length) {
  for (int32_t i = 0; data && i + 4 < length; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      const int type = (data[i + 3] >> 2) & 0x0F;
      return type == 2 || type == 4 ? 0 : 1;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- Sorenson H.263

int32_t CFLV1ESParser::ParseHeader(const uint8_t* data, int32_t length, ParsedFrameInfo& record) {
  BitReader r(data, length);
  // Start code, version and picture number come before the size code.
  r.SkipBits(17 + 5 + 8);
  const uint32_t sizeCode = r.ReadBits(3);
  static constexpr int32_t kSizes[8][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240},
                                          {160, 120}, {0, 0}};
  // Codes 0 and 1 carry the size itself, in 8 or 16 bits per side; the others index the table,
  // where 7 gives 0 by 0.
  if (sizeCode == 0 || sizeCode == 1) {
    const int n = sizeCode == 0 ? 8 : 16;
    record.nWidth = static_cast<int32_t>(r.ReadBits(n));
    record.nHeight = static_cast<int32_t>(r.ReadBits(n));
  } else {
    record.nWidth = kSizes[sizeCode][0];
    record.nHeight = kSizes[sizeCode][1];
  }
  record.nSubType = static_cast<int32_t>(r.ReadBits(2));
  lastPictureType_ = record.nSubType;
  r.SkipBits(1 + 5);
  while (r.Inside() && r.ReadBit()) r.SkipBits(8);
  record.nFrameRate = kDefaultFrameRate;
  return -1;
}

bool CFLV1ESParser::IsPicture(const uint8_t* data, int32_t length) {
  if (!data || length < 3) return false;
  // The start code is 17 bits long, sixteen zeros and a one, so the third byte must have its top
  // bit set.
  return data[0] == 0 && data[1] == 0 && (data[2] & 0x80) != 0;
}

}  // namespace Daver::StreamParser
