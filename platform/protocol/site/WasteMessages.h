#pragma once
// Waste management: a "five union" list withdrawn or entered (an option
// command of named parameters), the waste labels of a scanner, the list
// information of a form code, and the labels of a form code (a pugixml
// reply).
//
// A document too long for the body is refused (encode -1) rather than sent
// cut. Decoders append to what the object holds. Fields are public; a message
// is used by one thread at a time.
#include <cstdint>
#include <list>
#include <string>

#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_LIST_ABANDON_FIELDS(F, B, C)                 \
  F(C, CFLText<10>, Id, {}, "Id", 0)                     \
  F(C, CFLText<32>, domianInfo, {}, "domianInfo", 0)
#define CFL_LIST_ABANDON_REPLY_FIELDS(F, B, C) F(C, int32_t, result, 0, "result", 0)
CFL_TABLE_CLASS(CFLFiveUnionListAbandonRequest, CFLTableRequest, CFL_LIST_ABANDON_FIELDS)
CFL_TABLE_CLASS(CFLFiveUnionListAbandonResponse, CFLTableResponse, CFL_LIST_ABANDON_REPLY_FIELDS)

// The list entered: its body is the option command's XML.
class CFLFiveUnionListInRequest : public CFLTableRequest {
 public:
  CFLFiveUnionListInRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  OptionCommand command;
};
#define CFL_LIST_IN_REPLY_FIELDS(F, B, C) F(C, int32_t, status, 0, "status", 0)
CFL_TABLE_CLASS(CFLFiveUnionListInResponse, CFLTableResponse, CFL_LIST_IN_REPLY_FIELDS)

#define CFL_WASTE_LABEL_FIELDS(F, B, C)                  \
  F(C, int32_t, code, 0, "code", 0)                      \
  F(C, int64_t, beginTime, 0, "beginTime", 0)            \
  F(C, int64_t, endTime, 0, "endTime", 0)                \
  F(C, CFLText<256>, scannerId, {}, "scannerId", 0)      \
  F(C, CFLText<256>, formCode, {}, "formCode", 0)
#define CFL_FIVE_UNION_INFO_FIELDS(F, B, C)              \
  F(C, int32_t, code, 0, "code", 0)                      \
  F(C, int64_t, beginTime, 0, "beginTime", 0)            \
  F(C, int64_t, endTime, 0, "endTime", 0)                \
  F(C, CFLText<256>, formCode, {}, "formCode", 0)
#define CFL_FORM_CODE_FIELDS(F, B, C) F(C, CFLText<256>, formCode, {}, "formCode", 0)
CFL_TABLE_CLASS(CFLGetWasteLabelRequest, CFLTableRequest, CFL_WASTE_LABEL_FIELDS)
CFL_TABLE_CLASS(CFLGetWasteLabelResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetFiveUnionInfoRequest, CFLTableRequest, CFL_FIVE_UNION_INFO_FIELDS)
CFL_TABLE_CLASS(CFLGetFiveUnionInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetLabelByFormCodeRequest, CFLTableRequest, CFL_FORM_CODE_FIELDS)

// The labels: "LabelInfo" with one "Unit label=..." per label.
class CFLGetLabelByFormCodeResponse : public CFLTableResponse {
 public:
  CFLGetLabelByFormCodeResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  std::list<std::string> labels;
};

}  // namespace cfl
