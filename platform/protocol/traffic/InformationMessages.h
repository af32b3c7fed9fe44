#pragma once
// Traffic information groups and traffic violations. The client asks the
// central management server for the information groups of one type
// ("VSSTCUQueryInformation": the reply's body is a run of fixed-size
// little-endian records whose layout the type selects) and is told of changed
// groups by a push ("CUNotifyInformation": the same records as Base64 text,
// read with parseBody). Violations are written to and read back from the
// parking and checkpoint server as forms and XML replies.
//
// The records are read field by field with explicit widths (LeRecord.h),
// whole records only and never more than the bytes held. Fields are public;
// a message is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// -- Information records -------------------------------------------------------

// The texts and numbers of a record travel by position; their meaning is the
// server's.
struct InformationRecordA {  // 1,880 bytes
  static constexpr size_t kSize = 1880;
  char text1[32] = {};
  char text2[128] = {};
  char text3[256] = {};
  char text4[256] = {};
  char text5[16] = {};
  char text6[64] = {};
  char text7[64] = {};
  char text8[1024] = {};
  int32_t number1 = 0;
  int32_t number2 = 0;
  int64_t number3 = 0;
  int32_t number4 = 0;
  int64_t number5 = 0;  // after 4 reserved bytes
  int32_t number6 = 0;  // 4 reserved bytes follow
};

struct InformationRecordB {  // 1,344 bytes
  static constexpr size_t kSize = 1344;
  char text1[32] = {};
  char text2[256] = {};
  char text3[256] = {};
  char text4[128] = {};
  char text5[256] = {};
  char text6[16] = {};
  char text7[256] = {};
  char text8[64] = {};
  char text9[64] = {};
  char text10[16] = {};
};

struct InformationRecordC {  // 256 bytes
  static constexpr size_t kSize = 256;
  char text1[128] = {};
  char text2[128] = {};
};

enum class InformationLayout : uint8_t { None, A, B, C };

// The layout of the query reply for the type asked for: 0 to 4 A, 5 B, 7 C.
InformationLayout queryInformationLayout(uint32_t type);
// The layout of a pushed notice's records: 156 and 157 A, 159 and 160 B.
InformationLayout notifyInformationLayout(uint16_t type);

struct InformationRecords {
  InformationLayout layout = InformationLayout::None;
  std::vector<InformationRecordA> a;
  std::vector<InformationRecordB> b;
  std::vector<InformationRecordC> c;
  size_t size() const { return a.size() + b.size() + c.size(); }
};

// The whole records of `layout` in `length` bytes, at most `limit` of them.
InformationRecords readInformationRecords(InformationLayout layout, const void* bytes, size_t length,
                                          size_t limit = SIZE_MAX);
// The records as their wire bytes (texts NUL-padded, reserved bytes zero).
std::string writeInformationRecords(const InformationRecords& records);

// -- Messages ------------------------------------------------------------------

#define CFL_QUERY_INFORMATION_FIELDS(F, B, C)  \
  F(C, uint32_t, id, 0, "id", 0)               \
  F(C, uint32_t, type, 0, "type", 0)           \
  F(C, uint32_t, subType, 0, "subType", 0)     \
  F(C, CFLText<256>, orgCode, {}, "orgCode", 0)
CFL_TABLE_CLASS(CFLCUQueryInformationRequest, CFLTableRequest, CFL_QUERY_INFORMATION_FIELDS)

// The records arrive as the raw body; records() reads them for the type that
// was asked for.
class CFLCUQueryInformationResponse : public CFLTableResponse {
 public:
  CFLCUQueryInformationResponse();
  // The whole records of `type`'s layout in the body held (or in a body
  // collected apart: `body`, `length`).
  InformationRecords records(uint32_t type) const;
  static InformationRecords records(uint32_t type, const void* body, size_t length);
};

// A pushed change of information groups: "type", "count", "length" and
// "data" (the records as Base64).
class CFLCUNotifyInformationRequest : public CFLTableRequest {
 public:
  CFLCUNotifyInformationRequest();
  // Writes the URL and the body text already in the body buffer.
  int32_t encode() override;
  // Reads a received body of `length` bytes: 0; -1 for a null text (nothing
  // changed). The records are decoded only when the Base64 text is valid and
  // a non-zero "length" pair came.
  int32_t parseBody(const char* body, int32_t length);
  // The body text of a notice: the pairs and the records as Base64.
  static std::string bodyText(uint16_t type, uint32_t count, const std::string& records);
  // The records the notice holds: at most `count` whole records of its
  // type's layout in the dataLength bytes decoded (none when negative).
  InformationRecords records() const;

  const uint8_t* data() const { return data_.get(); }
  const char* bodyCopy() const { return bodyCopy_.get(); }

  uint32_t count = 0;
  uint16_t type = 0;
  int32_t bodyCopyLength = 0;
  int32_t dataLength = 0;  // bytes decoded; negative for text that is no Base64

 private:
  std::unique_ptr<char[]> bodyCopy_;  // bodyCopyLength bytes, NUL-terminated
  std::unique_ptr<uint8_t[]> data_;   // as long as the body, zeroed
  size_t dataSize_ = 0;
};
CFL_TABLE_CLASS(CFLCUNotifyInformationResponse, CFLTableResponse, CFL_NO_FIELDS)

// The texts and numbers of a violation record that several classes carry, in
// their wire order.
#define CFL_VIOLATION_TEXT_FIELDS(F, C)                  \
  F(C, CFLText<64>, channelid, {}, "channelid", 0)       \
  F(C, CFLText<256>, devName, {}, "devName", 0)          \
  F(C, CFLText<256>, chnlname, {}, "chnlname", 0)        \
  F(C, CFLText<32>, carNum, {}, "carNum", 0)             \
  F(C, CFLText<128>, captureDate, {}, "captureDate", 0)  \
  F(C, CFLText<255>, optNote, {}, "optNote", 0)          \
  CFL_VIOLATION_PICTURE_FIELDS(F, C)
#define CFL_VIOLATION_PICTURE_FIELDS(F, C)          \
  F(C, CFLText<256>, picName1, {}, "picName1", 0)   \
  F(C, CFLText<256>, picName2, {}, "picName2", 0)   \
  F(C, CFLText<256>, picName3, {}, "picName3", 0)   \
  F(C, CFLText<256>, picName4, {}, "picName4", 0)   \
  F(C, CFLText<256>, picName5, {}, "picName5", 0)   \
  F(C, CFLText<256>, picName6, {}, "picName6", 0)
#define CFL_VIOLATION_NUMBER_FIELDS(F, C)              \
  F(C, uint32_t, channelno, 0, "channelno", 0)         \
  F(C, uint32_t, type, 0, "type", 0)                   \
  F(C, uint32_t, carNumType, 0, "carNumType", 0)       \
  F(C, uint32_t, carNumColor, 0, "carNumColor", 0)     \
  F(C, uint32_t, carColor, 0, "carColor", 0)           \
  F(C, uint32_t, carType, 0, "carType", 0)             \
  F(C, uint32_t, logo, 0, "logo", 0)                   \
  F(C, uint32_t, wayNo, 0, "wayNo", 0)                 \
  F(C, uint32_t, carSpeed, 0, "carSpeed", 0)           \
  F(C, uint32_t, carLen, 0, "carLen", 0)               \
  F(C, uint32_t, carDirect, 0, "carDirect", 0)         \
  F(C, uint32_t, maxSpeed, 0, "maxSpeed", 0)           \
  F(C, uint32_t, minSpeed, 0, "minSpeed", 0)           \
  F(C, uint32_t, serianum, 0, "serianum", 0)           \
  F(C, uint32_t, url, 0, "url", 0)                     \
  F(C, uint32_t, url2, 0, "url2", 0)                   \
  F(C, uint32_t, url3, 0, "url3", 0)                   \
  F(C, uint32_t, url4, 0, "url4", 0)                   \
  F(C, uint32_t, dataType, 0, "dataType", 0)

#define CFL_WRITE_VIOLATION_FIELDS(F, B, C) \
  F(C, CFLText<64>, id, {}, "id", 0)        \
  CFL_VIOLATION_TEXT_FIELDS(F, C)           \
  CFL_VIOLATION_NUMBER_FIELDS(F, C)
CFL_TABLE_CLASS(CFLWriteTrafficViolationRequest, CFLTableRequest, CFL_WRITE_VIOLATION_FIELDS)
#define CFL_WRITE_VIOLATION_REPLY_FIELDS(F, B, C) \
  F(C, CFLText<128>, id, {}, "id", 0)             \
  CFL_VIOLATION_PICTURE_FIELDS(F, C)              \
  F(C, uint32_t, picNum, 0, "picNum", 0)
CFL_TABLE_CLASS(CFLWriteTrafficViolationResponse, CFLTableResponse, CFL_WRITE_VIOLATION_REPLY_FIELDS)

#define CFL_QUERY_VIOLATION_FIELDS(F, B, C) F(C, CFLText<128>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLQueryTrafficViolationRequest, CFLTableRequest, CFL_QUERY_VIOLATION_FIELDS)
#define CFL_QUERY_VIOLATION_REPLY_FIELDS(F, B, C) \
  F(C, CFLText<128>, id, {}, "id", 0)             \
  F(C, CFLText<64>, DeviceID, {}, "DeviceID", 0)  \
  CFL_VIOLATION_TEXT_FIELDS(F, C)                 \
  CFL_VIOLATION_NUMBER_FIELDS(F, C)
CFL_TABLE_CLASS(CFLQueryTrafficViolationResponse, CFLTableResponse, CFL_QUERY_VIOLATION_REPLY_FIELDS)

}  // namespace cfl
