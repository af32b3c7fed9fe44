#pragma once
// The stream parser library: turns a byte stream, handed in arbitrary pieces,
// into frame records (ParsedFrameInfo), finding out the container format from
// the bytes themselves. Reached only through these plain functions over integer
// handles 1..1023; results are int32 codes (0 success).
//
// How to use it (the play pipeline's stream parser adapter does exactly this):
//
//   int32_t h = StreamParser_Create(1048576);          // 0: could not create
//   // for every piece that arrives from the network:
//   StreamParser_InputData(h, data, len);               // 15 while the format is unknown
//   ParsedFrameInfo rec{};
//   while (StreamParser_GetFrame(h, &rec) == 0) { ...use rec...; rec = {}; }
//   ...
//   StreamParser_Destroy(h);
//
// Take the frames after every input: records not taken before the next input
// are discarded. Record pointers stay valid until the next input, reset or
// destroy on the same handle. Format detection needs 4,096 buffered bytes; until
// then inputs answer SP_ERR_NOT_RECOGNISED and their bytes are kept. Every record
// is handed out, damaged ones included: look at `nCheckResult`.
//
// Threads: the handle functions may be called from any thread, and a handle may
// be destroyed while another thread is inside a call on it (the object lives
// until that call returns). One handle is driven by one thread at a time.
#include <cstdint>

#include "platform/play/stream/ParsedFrameInfo.h"

namespace Daver::StreamParser {

// Result codes of the handle functions.
constexpr int32_t SP_OK = 0;
constexpr int32_t SP_ERR_BAD_HANDLE = 1;
constexpr int32_t SP_ERR_BAD_ARGUMENT = 6;
constexpr int32_t SP_ERR_BUFFER = 12;
constexpr int32_t SP_ERR_NO_MEMORY = 13;
constexpr int32_t SP_ERR_NO_FRAME = 14;
constexpr int32_t SP_ERR_NOT_RECOGNISED = 15;
constexpr int32_t SP_ERR_TOO_MANY_OBJECTS = 16;
constexpr int32_t SP_ERR_BAD_KIND = 17;
// The stream's format was recognised but this library has no parser for it:
// its input is accepted and ignored.
constexpr int32_t SP_ERR_NO_PARSER = 18;
// The format's parser cannot read the stream (its header is broken or missing):
// its input is accepted and ignored.
constexpr int32_t SP_ERR_FORMAT_UNREADABLE = 19;
// The format's parser reads the stream but finds no picture or sound stream in
// it that it can tell (kinds and codecs its demuxer cannot name, streams it
// skips): its input is accepted and ignored.
constexpr int32_t SP_ERR_NOTHING_PLAYABLE = 20;

// Builds an analyzer; the handle (1..1023), or 0 when none can be made.
int32_t StreamParser_Create(int32_t sizeHint);
// Feeds one piece. Queued records of the previous input are discarded first.
int32_t StreamParser_InputData(int32_t handle, const uint8_t* data, int32_t length);
// Moves the oldest queued record into *frame: 0, or SP_ERR_NO_FRAME.
int32_t StreamParser_GetFrame(int32_t handle, ParsedFrameInfo* frame);
// The bytes kept for the next input (not yet cut into frames).
int32_t StreamParser_GetRemainData(int32_t handle, const uint8_t** data, int32_t* length);
// Drops queued records and buffered bytes; the detected format and parser stay.
int32_t StreamParser_Reset(int32_t handle);
// Drops the creation reference; the analyzer goes once no call holds it.
int32_t StreamParser_Destroy(int32_t handle);

// Intelligent-video object lists (data frames of kind 7).
constexpr int32_t IVS_KIND_BRIEF = 0;  // entries are IvsObjectBrief
constexpr int32_t IVS_KIND_INFO = 1;   // entries are IvsObjectInfo
constexpr int32_t kIvsMaxPoints = 10;
constexpr int32_t kIvsMaxInfoObjects = 200;

struct IvsPoint {
  uint16_t value[4];
};

struct IvsObjectInfo {  // 232 bytes
  int32_t nReserved;
  int32_t nObjectId;
  int32_t nIsTarget;  // 1 when the object class is below 3
  IvsPoint points[kIvsMaxPoints];
  int32_t nPointCount;  // at most 10
  int32_t nObjectClass;
  int32_t nIndex;
  uint8_t byCommon;  // the list's common byte
  uint8_t byA;
  uint8_t byB;
  uint8_t reserved[125];
};
static_assert(sizeof(IvsObjectInfo) == 232);

struct IvsObjectBrief {  // 92 bytes
  int32_t nObjectId;
  int32_t nIsTarget;  // 1 when the object class is not 3
  IvsPoint points[kIvsMaxPoints];
  int32_t nPointCount;  // as received
};
static_assert(sizeof(IvsObjectBrief) == 92);

// Receives the converted entries: `entries` holds `length` bytes (count x entry
// size) and lives only for the duration of the call; null and 0 for an empty list.
using IvsObjectsCallback = void (*)(int32_t kind, const void* entries, int32_t length, void* user);

// Converts an object list. 0; 6 for null/empty data or a list whose counts run
// past `length`; 15 for a version other than 1; 16 more than 200 objects of
// kind 1; 17 an unknown kind.
int32_t StreamParser_ConvertIvsObjects(const uint8_t* data, int32_t length, int32_t kind,
                                       IvsObjectsCallback callback, void* user);

}  // namespace Daver::StreamParser
