#pragma once
// The disc burners of a recording device: list the burners with their drive
// data (an XML reply read by parseBody), set the burn header (an XML body the
// request builds with buildBody and the sender places), control burning, read
// the state of a burner's disc, control the device state.
//
// The burn header's password is a credential: it is wiped when the request is
// released and never logged. Fields are public; a message is used by one
// thread at a time.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_GET_BURNER_FIELDS(F, B, C) F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0)
CFL_TABLE_CLASS(CFLCUGetDevBurnerInfoRequest, CFLTableRequest, CFL_GET_BURNER_FIELDS)

struct DevBurnerRecord {
  int32_t driverType = 0;
  int32_t busType = 0;
  int32_t totalSpace = 0;
  int32_t remainSpace = 0;
  char driverName[64] = {};
};

class CFLCUGetDevBurnerInfoResponse : public CFLTableResponse {
 public:
  CFLCUGetDevBurnerInfoResponse();
  // Fills the list from the reply's "DevBurnerInfo" document (every "Burner"
  // child, whatever "count" says once it is 1 or more): 0; -1 for a null text
  // or a length below 1 (list untouched); -2 for a document that is not the
  // expected one (the line "decode failed, err=<reason>." goes to the decode
  // error hook; burners read before the fault stay). The text is read up to
  // its NUL or `length` bytes, whichever comes first.
  int32_t parseBody(const char* text, int32_t length);

  std::list<DevBurnerRecord> burners;
};

struct CustomCaseEntry {
  char CaseTitle[1024] = {};
  char CaseContent[1024] = {};
};

class CFLCUSetDevBurnerInfoRequest : public CFLTableRequest {
 public:
  CFLCUSetDevBurnerInfoRequest();
  ~CFLCUSetDevBurnerInfoRequest() override;
  // Builds the "BurnerInfo" document from the fields: 0, or -1 ("xml failed."
  // to the decode error hook) with the previous body kept.
  int32_t buildBody();
  const char* getBody() const { return body_.empty() ? nullptr : body_.c_str(); }
  // The text's length with its terminator (0 before buildBody).
  uint32_t getBodyLength() const { return body_.empty() ? 0 : static_cast<uint32_t>(body_.size() + 1); }

  char deviceId[64] = {};
  char caseNo[1024] = {};
  char caseName[1024] = {};
  char officialMan[1024] = {};
  char position[1024] = {};
  char relatedMan[1024] = {};
  char diskNo[1024] = {};
  bool customCase = false;
  std::list<CustomCaseEntry> customCases;
  char password[64] = {};  // credential: wiped on release
  bool DataCheckOsdEn = false;
  bool AttachFileEn = false;
  bool multiBurnerDataCheck = false;
  uint32_t multiBurnerDataCheckSpeed = 0;
  int32_t channelNum = 1;

 private:
  std::string body_;
};
CFL_TABLE_CLASS(CFLCUSetDevBurnerInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_BURNER_STATE_FIELDS(F, B, C)         \
  F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0) \
  F(C, uint32_t, _burnerId, 0, "_burnerId", 0)
CFL_TABLE_CLASS(CFLCUGetDevBurnerCDStateRequest, CFLTableRequest, CFL_BURNER_STATE_FIELDS)
#define CFL_BURNER_STATE_REPLY_FIELDS(F, B, C)            \
  F(C, uint32_t, _burnerId, 0, "_burnerId", 0)           \
  F(C, uint32_t, _burnerState, 0, "_burnerState", 0)     \
  F(C, uint32_t, _romType, 0, "_romType", 0)             \
  F(C, uint32_t, _operateType, 0, "_operateType", 0)     \
  F(C, uint32_t, _processState, 0, "_processState", 0)   \
  F(C, uint32_t, _startTime, 0, "_startTime", 0)         \
  F(C, uint32_t, _elapseTime, 0, "_elapseTime", 0)       \
  F(C, uint32_t, _totalSpace, 0, "_totalSpace", 0)       \
  F(C, uint32_t, _remainSpace, 0, "_remainSpace", 0)     \
  F(C, uint32_t, _burned, 0, "_burned", 0)               \
  F(C, uint32_t, _channelMask, 0, "_channelMask", 0)     \
  F(C, uint32_t, _emMode, 0, "_emMode", 0)               \
  F(C, uint32_t, _emPack, 0, "_emPack", 0)
CFL_TABLE_CLASS(CFLCUGetDevBurnerCDStateResponse, CFLTableResponse, CFL_BURNER_STATE_REPLY_FIELDS)

// Burn control: the two times are 64-bit and signed; "_endTime" starts at -1.
#define CFL_CONTROL_BURNER_FIELDS(F, B, C)                      \
  F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0)              \
  F(C, uint32_t, _controlType, 0, "_controlType", 0)            \
  F(C, uint32_t, _channelMask, 0, "_channelMask", 0)            \
  F(C, uint32_t, _emMode, 0, "_emMode", 0)                      \
  F(C, uint32_t, _emPack, 0, "_emPack", 0)                      \
  F(C, uint32_t, _burntype, 1, "_burntype", 0)                  \
  F(C, int64_t, _startTime, 0, "_startTime", CFL_ATOLL)         \
  F(C, int64_t, _endTime, -1, "_endTime", CFL_ATOLL)            \
  F(C, uint32_t, _burnerMask, 0, "_burnerMask", 0)
CFL_TABLE_CLASS(CFLCUControlDevBurnerRequest, CFLTableRequest, CFL_CONTROL_BURNER_FIELDS)
CFL_TABLE_CLASS(CFLCUControlDevBurnerResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CONTROL_DEV_STATE_FIELDS(F, B, C)       \
  F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0) \
  F(C, uint32_t, _control, 0, "_control", 0)
CFL_TABLE_CLASS(CFLCUControlDevStateRequest, CFLTableRequest, CFL_CONTROL_DEV_STATE_FIELDS)
CFL_TABLE_CLASS(CFLCUControlDevStateResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
