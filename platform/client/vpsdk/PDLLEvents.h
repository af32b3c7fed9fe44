#pragma once
// The client events: the records that carry one finished platform message
// from the client core's callback thread (the translation, PDLLTranslate.h)
// to the handle's event queue (PDLLMessageQueue.h). Each is a counted kit
// message whose id is the event kind; the queue dispatches on it.
//
// Ownership: the producer makes an event with dsl::MakeRef (one reference),
// fills it, posts it (the queue takes its own reference) and drops its
// reference; an event the queue refused dies with the producer's reference.
// Nothing writes an event after it is posted. Everything an event owns
// (strings, buffers, maps, arrays) is a member and dies with it.
//
// The classes are rows of PDLLEvents.def; kind 1, the base of the replies,
// is written out here.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/client/core/bodies/BodyFields.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DMessageQueue.h"

namespace VPSdk::pdll {

// Event kinds of the rows below that the code names.
enum PDLLEventKind : int32_t {
  kKindCallbackInfo = 1,
  kKindPlaybackInfo = 6,
  kKindReportAlarm = 7,
  kKindIssueInfo = 16,
  kKindFtpPicInfo = 17,
  kKindDeviceChange = 8,
  kKindTrafficFlow = 10,
  kKindOrgChange = 12,
  kKindPersonChange = 13,
  kKindDevTrafficFlow = 14,
  kKindDev3GFlow = 22,
  kKindTalkParam = 25,
  kKindPeccancyAlarm = 31,
  kKindGeneralJson = 32,
  kKindDataChange = 37,
};

// The base of the events without sequence, result and type.
class PDLLEvent : public dsl::DMessage {
 protected:
  explicit PDLLEvent(int32_t kind) : dsl::DMessage(kind) {}
};

// A plain result or notice: the request's sequence, the result, the type.
class PDLLCallbackInfo : public dsl::DMessage {
 public:
  static constexpr int32_t kKind = kKindCallbackInfo;
  PDLLCallbackInfo() : dsl::DMessage(kKind) {}

  int32_t m_nSeq = 0;
  int32_t m_nResult = 0;
  int32_t m_nCmd = 0;

 protected:
  explicit PDLLCallbackInfo(int32_t kind) : dsl::DMessage(kind) {}
};

// Entry records of the events' arrays and maps.
struct PDLLFtpPicEntry {
  char id[64];
  int32_t value;
  char second[64];
  char path[256];
};
struct PDLLShareVideoEntry {
  char id[64];
  int32_t values[3];
  int64_t times[2];
};
struct PDLLDev3GFlowRecord {
  char deviceId[64];
  int32_t used;
  int32_t upLimit;
};
using PDLLDev3GFlowMap = std::map<std::string, PDLLDev3GFlowRecord>;
// One lane of a flow report by lane: a 64-bit value and twenty-one counts.
struct PDLLLaneFlow {
  int64_t value;
  int32_t counts[21];
};
static_assert(sizeof(PDLLLaneFlow) == 96, "a lane entry");
// A traffic alarm (707) as its event holds it; the platform names none of
// its fields.
struct PDLLTrafficAlarm {
  char texts1[3][64];
  int32_t values1[3];
  char text2[32];
  int32_t values2[4];
  char texts3[6][1024];
  int32_t values3[4];
  int32_t afterFirstText;  // the record's value that follows its first text
  int32_t value4;
  char text4[64];
  char texts5[2][256];
  int32_t values5[10];
};
// A wanted-vehicle alarm (708) as its event holds it.
struct PDLLWantedPair {
  int32_t value;
  char text[128];
};
struct PDLLWantedAlarm {
  char texts1[3][64];
  int32_t values1[2];
  char empty[64];  // stays empty
  char text2[256];
  char texts3[2][128];
  int32_t values2[4];
  char texts4[2][128];
  PDLLWantedPair pairs[4];
  int32_t value3;
  int32_t moved[2];  // the record holds these two and movedLong after values2[2]
  int64_t movedLong;
  char texts5[5][128];
  char text6[32];
  char text7[16];
  char text8[32];
  char text9[1024];
  char texts10[6][1024];
  int32_t values4[6];
  int32_t zero;  // stays 0
  int32_t last;  // the record's value after its six values4
};
// One detection point of an area speed report (718), in the record and the
// event alike.
struct PDLLSpeedPoint {
  int32_t value1;
  char text1[64];
  char texts2[2][256];
  int64_t time;
  int32_t value2;
  char text3[50];
  char text4[256];
};
// An area speed report; the record carries its six long texts at 1,024
// characters, the event at 256.
template <size_t LongText>
struct PDLLAreaSpeedFields {
  char text1[50];
  char text2[256];
  char text3[64];
  PDLLSpeedPoint entry;
  char entryText[64];
  PDLLSpeedPoint exit;
  int32_t values1[3];
  char text4[32];
  int32_t values2[8];
  char texts5[6][LongText];
  int32_t values3[4];
  char text6[256];
};
using PDLLAreaSpeed = PDLLAreaSpeedFields<256>;
// An organisation of a change event: a group record without its code.
struct PDLLOrgRecord {
  char name[128];
  char text1[256];
  char text2[256];
  char type[16];
  char text3[64];
  char text4[64];
  char desc[1024];
  int32_t value1;
  int32_t value2;
};
static_assert(sizeof(PDLLOrgRecord) == 1816, "an organisation record is a group record without its code");
// A person of a change event: a person record without its code.
struct PDLLPersonInfo {
  char name[256];
  char text1[256];
  char shortText[128];
  char text2[256];
  char tag1[16];
  char text3[256];
  char text4[64];
  char text5[64];
  char tag2[16];
};
static_assert(sizeof(PDLLPersonInfo) == 1312, "a person of an event is a person record without its code");

#define PDLL_EVENT_CLASS(kind, Class, Base, role, ...) \
  class Class : public Base {                          \
   public:                                             \
    static constexpr int32_t kKind = kind;             \
    Class() : Base(kind) {}                            \
    __VA_ARGS__                                        \
  };
#include "platform/client/vpsdk/PDLLEvents.def"
PDLL_EVENT_TABLE(PDLL_EVENT_CLASS)
#undef PDLL_EVENT_CLASS

// What a login reply leaves behind.
struct PDLLLoginInfo {
  int32_t userId = 0;
  int32_t level = 0;
  uint8_t customer = 0;
  char coding[128] = {};
  char orgName[256] = {};
};

class PDLLKeptResults;
class CPDLLTvWallTask;

// Where the translation puts what it makes of a message: the events it posts
// (the sink takes its own reference when it keeps one; a refused event is
// simply not kept) and the values it keeps.
class IPDLLEventSink {
 public:
  virtual void Post(dsl::DMessage* event) = 0;
  // The results kept for later reading (never null).
  virtual PDLLKeptResults& Kept() = 0;
  // The handle's TV-wall task, or null when none is bound (valid for the
  // message being translated); a sink without one keeps no TV-wall task.
  virtual CPDLLTvWallTask* TvWallTask() { return nullptr; }
  virtual void SetLoginUserId(int32_t userId) = 0;
  virtual void SetLoginValue(int32_t level) = 0;
  virtual void SetLoginInfo(const PDLLLoginInfo& info) = 0;

 protected:
  ~IPDLLEventSink() = default;
};

// True for the kinds that have a class (1, 6 to 19, 21 to 37).
bool IsEventKind(int32_t kind);

}  // namespace VPSdk::pdll
