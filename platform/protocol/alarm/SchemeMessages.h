#pragma once
// Alarm schemes kept on the platform: the list, one scheme with its file,
// saving and deleting a scheme file, and the notices of a changed or invalid
// scheme. The scheme file is an XML text these messages carry without
// reading it.
//
// By hand: the scheme list reply (a Scheme element of SchemeList entries
// whose values are attributes), the scheme info reply's pairs with the file
// read by its stated length (not to its first "&"), and the saved file's
// body (the pairs, then the file unchanged). Fields are public; a message is
// used by one thread at a time.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_GET_ALARM_SCHEME_FIELDS(F, B, C)          \
  F(C, int64_t, Time, 0, "Time", CFL_ATOLL)           \
  F(C, uint32_t, SchemeID, 0, "SchemeID", 0)          \
  F(C, uint32_t, Type, 0, "Type", 0)
CFL_TABLE_CLASS(CFLGetAlarmSchemeRequest, CFLTableRequest, CFL_GET_ALARM_SCHEME_FIELDS)
CFL_TABLE_CLASS(CFLGetAlarmSchemeResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_NOTIFY_SCHEME_INFO_FIELDS(F, B, C)        \
  F(C, uint32_t, SchemeID, 0, "SchemeID", 0)          \
  F(C, std::string, NotifyType, {}, "NotifyType", 0)  \
  F(C, uint32_t, State, 0, "State", 0)
CFL_TABLE_CLASS(CFLNotifyAlarmSchemeInfoRequest, CFLTableRequest, CFL_NOTIFY_SCHEME_INFO_FIELDS)
CFL_TABLE_CLASS(CFLNotifyAlarmSchemeInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_NOTIFY_SCHEME_CHANGE_FIELDS(F, B, C)          \
  F(C, int64_t, SchemeID, 0, "SchemeID", CFL_ATOLL)       \
  F(C, uint32_t, NotifyType, 0, "NotifyType", 0)          \
  F(C, uint32_t, State, 0, "State", 0)
CFL_TABLE_CLASS(CFLNotifyAlarmSchemeChangeRequest, CFLTableRequest, CFL_NOTIFY_SCHEME_CHANGE_FIELDS)
CFL_TABLE_CLASS(CFLNotifyAlarmSchemeChangeResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SCHEME_PARAM_FIELDS(F, B, C) F(C, uint32_t, Param, 0, "Param", 0)
CFL_TABLE_CLASS(CFLCuGetSchemeListRequest, CFLTableRequest, CFL_SCHEME_PARAM_FIELDS)

struct SchemeListItem {
  uint32_t dbid = 0;
  char schemename[256] = {};
  uint32_t templateid = 0;
  char desc[512] = {};
  int32_t status = 0;
};

class CFLCuGetSchemeListResponse : public CFLTableResponse {
 public:
  CFLCuGetSchemeListResponse();
  // Reads <Scheme><SchemeList dbid=".." schemename=".." templateid=".."
  // desc=".." status=".."/>..</Scheme> and appends the entries: 0, or -1
  // (the entries before the failure kept) when the text is not XML, has no
  // Scheme element, or an entry lacks one of its five attributes.
  int32_t parseBody(const char* text, int32_t length);
  // The reply body for a list of entries.
  static std::string writeBody(const std::list<SchemeListItem>& schemes);

  std::list<SchemeListItem> schemes;
};

#define CFL_SCHEME_ID_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLCUGetSchemeInfoRequest, CFLTableRequest, CFL_SCHEME_ID_FIELDS)

class CFLCUGetSchemeInfoResponse : public CFLTableResponse {
 public:
  CFLCUGetSchemeInfoResponse();
  // Reads the pairs id, templateid, schemename, desc, status, size and xml
  // from a body of `length` bytes. The file is the `size` bytes after "xml="
  // when size came first, else the rest of the body, "&" included. 0, or -1
  // for a null text, a number that does not read, no templateid, status,
  // size or xml, a size beyond INT32_MAX or a file shorter than its size.
  int32_t parseBody(const char* text, int32_t length);
  const char* getData() const { return xml_ ? xml_.get() : ""; }
  // The file's length as stated (a body that read holds that many bytes).
  uint32_t getDataLength() const { return size < xmlLength_ ? size : xmlLength_; }

  uint32_t size = 0;  // as the reply states it
  uint32_t id = 0;
  char schemename[256] = {};
  uint32_t templateid = 0;
  char desc[512] = {};
  uint32_t status = 0;

 private:
  std::unique_ptr<char[]> xml_;  // NUL-terminated
  uint32_t xmlLength_ = 0;
};

// The scheme file travels as "data" behind the pairs, unchanged.
#define CFL_SAVE_SCHEME_FILE_FIELDS(F, B, C)               \
  F(C, uint32_t, id, 0, "id", 0)                           \
  F(C, uint32_t, templateid, 0, "templateid", 0)           \
  F(C, CFLText<256>, schemename, {}, "schemename", 0)      \
  F(C, CFLText<512>, desc, {}, "desc", 0)                  \
  F(C, uint32_t, status, 0, "status", 0)                   \
  F(C, uint32_t, Param, 0, "Param", 0)                     \
  B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLCUSaveSchemeFileRequest, CFLAttachedDataRequest, CFL_SAVE_SCHEME_FILE_FIELDS)

#define CFL_SAVED_SCHEME_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLCUSaveSchemeFileResponse, CFLTableResponse, CFL_SAVED_SCHEME_FIELDS)

#define CFL_DELETE_SCHEME_FIELDS(F, B, C)             \
  F(C, uint32_t, id, 0, "id", 0)                      \
  F(C, uint32_t, Param, 0, "Param", 0)
CFL_TABLE_CLASS(CFLCUDeleteSchemeInfoRequest, CFLTableRequest, CFL_DELETE_SCHEME_FIELDS)
CFL_TABLE_CLASS(CFLCUDeleteSchemeInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
