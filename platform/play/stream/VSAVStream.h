#pragma once
// CVSAVStream: the parser of VSAV, the vendor's own frame format and the format
// of the live-view road. Each frame carries one video picture, one block of
// audio or one block of side data: a 24-byte header, tagged extensions, the
// payload and an 8-byte "vsav" trailer, all little-endian. The parser cuts
// frames out of the window, checks them (trailer, header sum, trailer length,
// payload check, attachments), reports lost video frames by their sequence
// numbers, and turns header and extensions into ParsedFrameInfo records. No
// damage stops it: every frame is handed on with its check result.
//
// Every length read from the stream (frame, extensions, extension payloads,
// attachments) is checked against the bytes held before it is used. Owned by
// its analyzer; runs on the thread that feeds the analyzer.
#include <cstdint>

#include "platform/play/stream/StreamParseBase.h"
#include "platform/play/stream/VsavExtensions.def"

namespace Daver::StreamParser {

// Header byte 4.
enum VSAV_FRAME_TYPE : uint8_t {
  VSAV_FRAME_I = 0xFD,
  VSAV_FRAME_P = 0xFC,
  VSAV_FRAME_B = 0xFE,
  VSAV_FRAME_PICTURE = 0xFB,
  VSAV_FRAME_AUDIO = 0xF0,
  VSAV_FRAME_DATA = 0xF1,
  VSAV_FRAME_DATA_RAW = 0x55,
};

// Header byte 5 value that marks an attachment in the payload.
constexpr uint8_t kVsavAttachmentSubType = 6;

constexpr int32_t kVsavHeaderLength = 24;
constexpr int32_t kVsavTrailerLength = 8;
constexpr int32_t kVsavAttachmentHeadLength = 12;
// Bytes buffered from a frame start before its header is read.
constexpr int32_t kVsavHeaderLookahead = 48;
// A stated frame length above this is taken as a damaged header rather than
// waited for: a corrupt length field must not make the stream buffer forever.
constexpr int32_t kVsavMaxFrameLength = 32 * 1024 * 1024;

constexpr uint32_t kVsavMagic = FourCC("VSAV");
constexpr uint32_t kVsavTrailerMagic = FourCC("vsav");

// Payload check kinds of extension 0x88.
constexpr uint8_t kVsavCheckWordSum = 0;
constexpr uint8_t kVsavCheckXor = 1;
constexpr uint8_t kVsavCheckCrc32 = 2;

// The extension tags the parser understands (VsavExtensions.def).
enum class VsavExtension : uint8_t {
#define VSAV_EXTENSION_ENUM(tag, name, length, decode) name = tag,
  VSAV_EXTENSIONS(VSAV_EXTENSION_ENUM)
#undef VSAV_EXTENSION_ENUM
};

// How the length of an extension is found from its first bytes.
enum class VsavExtensionLength : uint8_t { Short, Long, TileCells, StatedPayload, SelfSized };

// What the extension walk of one frame remembers beyond the record: which
// extensions were seen (cleared per walk), the bytes of the payload check
// extension, and the copies of extension payloads handed out in this parse call.
struct VsavExtensionState {
  bool payloadCheck = false;  // 0x88 seen
  bool encrypted = false;     // 0x89 seen
  bool ext94 = false;         // 0x94 seen
  uint8_t checkBytes[8] = {};
  FrameCopyList copies;
};

// The payload check value of the given kind (0 for unknown kinds).
uint32_t VsavPayloadCheck(uint8_t kind, const uint8_t* payload, int32_t length);

class CVSAVStream : public CStreamParseBase {
 public:
  int32_t StreamType() const override { return STREAM_TYPE_VSAV; }

  // Fills type, subtype, extensions, pBody and nBodyLength from the frame at
  // record.pFrame (record.nFrameLength bytes): 0, or 6 when it is not one whole
  // VSAV frame.
  int32_t ParseOneFrame(ParsedFrameInfo& record);

 protected:
  // CStreamParseBase hooks
  bool IsFrameStart(uint32_t value) override;
  bool ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  void CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  bool IsStartCode(uint32_t value) override;
  bool Resynchronise(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  void BeginParse(CLogicData& window, IFrameCallBack& callback) override;

 private:
  // Decodes the extension area (`length` bytes at `area`, which begins
  // `areaOffset` bytes into the frame). False when an extension runs past the
  // area; the extensions before it are decoded.
  bool WalkExtensions(const uint8_t* area, int32_t length, int32_t areaOffset, ParsedFrameInfo& record);
  void ReportLostFrames(const ParsedFrameInfo& record);
  void CheckAttachment(ParsedFrameInfo& record);

  int32_t lastVideoSequence_ = -1;
  ParsedFrameInfo lastIFrame_{};
  VsavExtensionState extensions_;
};

// Sets type and subtype of a record from header bytes 4 and 5.
void VsavFrameKind(uint8_t frameType, uint8_t subType, ParsedFrameInfo& record);

}  // namespace Daver::StreamParser
