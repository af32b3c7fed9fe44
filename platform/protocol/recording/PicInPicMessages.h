#pragma once
// Picture-in-picture layouts of matrix screens and scan beams. The TV-wall
// client sets the layout of a matrix's four screens (SanLianPicInPic): the
// four "Screen" entries go into an XML document (buildPicInPicXml), which
// travels as the "data" pair of a form built with setData/buildBody. The
// other operations are small forms and raw bodies.
//
// Fields are public; a message is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_SCAN_BEAM_FIELDS(F, B, C) F(C, CFLText<64>, beamId, {}, "beamId", 0)
CFL_TABLE_CLASS(CFLGetScanBeamBandInfoRequest, CFLTableRequest, CFL_SCAN_BEAM_FIELDS)
CFL_TABLE_CLASS(CFLGetScanBeamBandInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
#define CFL_SCAN_BEAM_CHANGE_FIELDS(F, B, C) F(C, CFLText<3072>, beamId, {}, "beamId", 0)
CFL_TABLE_CLASS(CFLNotifyScanBeamChangeRequest, CFLTableRequest, CFL_SCAN_BEAM_CHANGE_FIELDS)
CFL_TABLE_CLASS(CFLNotifyScanBeamChangeResponse, CFLTableResponse, CFL_NO_FIELDS)

struct PicInPicScreen {
  int32_t screenID = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t bigChn = 0;
  int32_t smallChn = 0;
  int32_t pip = 0;
};

#define CFL_PIC_IN_PIC_FIELDS(F, B, C)             \
  F(C, uint32_t, clientid, 0, "clientid", 0)       \
  F(C, CFLText<64>, matrixId, {}, "matrixId", 0)
class CFLSanLianPicInPicRequest : public CFLAttachedDataRequest {
 public:
  static constexpr size_t kScreens = 4;

  CFLSanLianPicInPicRequest();
  // The document of the four screens, tab-indented, into `out`.
  void buildPicInPicXml(std::string& out) const;

  CFL_DECLARE_FIELDS(CFL_PIC_IN_PIC_FIELDS, CFLSanLianPicInPicRequest)
  PicInPicScreen Screen[kScreens];
};
// The state is the answer: a reply without it does not read (never state 0,
// "the wall took the layout").
#define CFL_PIC_IN_PIC_REPLY_FIELDS(F, B, C) F(C, int32_t, state, -1, "state", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLSanLianPicInPicResponse, CFLTableResponse, CFL_PIC_IN_PIC_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLCUSetPicInPicRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSetPicInPicResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PIC_IN_PIC_ID_FIELDS(F, B, C) F(C, CFLText<32>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetPicInPicCapRequest, CFLTableRequest, CFL_PIC_IN_PIC_ID_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPicInPicCapResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPicInPicRequest, CFLTableRequest, CFL_PIC_IN_PIC_ID_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPicInPicResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
