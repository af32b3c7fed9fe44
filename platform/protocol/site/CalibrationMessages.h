#pragma once
// Calibration files on the central management server: a file's text saved
// under its name (an attached body), loaded back ("size" and "xml" read by
// parseBody), the server's notice that a file changed, and oil-field
// information.
//
// The loaded text is read by the length the server states and never past the
// bytes held, so a text holding "&" (an escaped character of the XML) arrives
// whole. Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_SAVE_MCALI_FIELDS(F, B, C)               \
  F(C, CFLText<256>, filename, {}, "filename", 0)    \
  B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLSaveMCaliInfoRequest, CFLAttachedDataRequest, CFL_SAVE_MCALI_FIELDS)
CFL_TABLE_CLASS(CFLSaveMCaliInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_LOAD_MCALI_FIELDS(F, B, C) F(C, CFLText<256>, filename, {}, "filename", 0)
CFL_TABLE_CLASS(CFLLoadMCaliInfoRequest, CFLTableRequest, CFL_LOAD_MCALI_FIELDS)

class CFLLoadMCaliInfoResponse : public CFLTableResponse {
 public:
  CFLLoadMCaliInfoResponse();
  // Reads "size" and "xml" from a whole body of `length` bytes, in either
  // order: the text is the "size" bytes after "xml=" when "size" comes first
  // (fewer when the body holds fewer), else the rest of the body up to a
  // final "&size=<n>". 0, or -1 for a null body.
  int32_t parseBody(const char* body, int32_t length);
  const char* getData() const { return data_.c_str(); }
  // "size" as stated, never more than the text held.
  uint32_t getDataLength() const {
    return size < data_.size() ? size : static_cast<uint32_t>(data_.size());
  }

  uint32_t size = 0;

 private:
  std::string data_;
};

#define CFL_MCALI_NOTIFY_FIELDS(F, B, C) F(C, CFLText<256>, _filename, {}, "_filename", 0)
CFL_TABLE_CLASS(CFLMCaliInfoNotifyRequest, CFLTableRequest, CFL_MCALI_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLMCaliInfoNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_OIL_FIELD_FIELDS(F, B, C)              \
  F(C, CFLText<64>, _oilCode, {}, "_oilCode", 0)   \
  F(C, CFLText<64>, _ip, {}, "_ip", 0)
CFL_TABLE_CLASS(CFLOilFieldInfoRequest, CFLTableRequest, CFL_OIL_FIELD_FIELDS)
CFL_TABLE_CLASS(CFLOilFieldInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
