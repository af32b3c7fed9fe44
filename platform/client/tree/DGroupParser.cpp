/*
 * Answers questions about channel ids by cutting the text at its "$" fields, and asks the owned
 * DGPImp just where the tree itself must decide.
 */
#include "platform/client/tree/DGroupParser.h"

namespace DGP {

DGroupParser::DGroupParser() : imp_(std::make_unique<DGPImp>()) {}
DGroupParser::~DGroupParser() = default;

int32_t DGroupParser::GetDepChildId(const char* coding, int32_t index, int32_t isChannel, dsl::DStr& out) {
  dsl::DStr id;
  const int32_t r = imp_->GetDepChildId(coding, index, isChannel, id);
  out = id;
  return r;
}

int32_t DGroupParser::GetUnitTypeOfChannelId(const char* channelId) {
  int32_t unitType = 0;
  return GetIdFieldFromEnd(channelId, 3, unitType) ? unitType : -1;
}

int32_t DGroupParser::GetDeviceIdOfChannelId(const dsl::DStr& id, dsl::DStr& out) {
  if (mergeFlag_ == 0 && !IsNodeExist(id.c_str(), false)) {
    out = id;
    return 0;
  }
  char device[kDeviceIdBufferSize] = {};
  int32_t len = kDeviceIdBufferSize;
  // Cutting three fields from the end turns "dev9$1$0$2" into "dev9". Without enough fields the id
  // comes back whole, with -1.
  if (CutIdFields(id.c_str(), 3, device, len)) {
    out = device;
    return 0;
  }
  out = id;
  return -1;
}

}  // namespace DGP
