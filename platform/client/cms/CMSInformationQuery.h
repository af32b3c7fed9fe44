#pragma once
// `CMSInformationQuery`: the central-management client's query of groups by
// type ("VSSTCUQueryInformation"): organisation records (types 0 to 4), person
// records (type 5) or name pairs (type 7) for a coding, each a fixed-size
// little-endian record. A reply whose length is not a whole number of
// records is refused rather than read in part.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/cms/CMSContext.h"

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class GetGroupByTypeMsg;

// Each record as its wire bytes (texts end within their width).
template <class Record>
std::vector<std::string> InformationRecordTexts(const std::vector<Record>& records);

// Fills the body's arrays from a reply body of the body's type: the record
// count, or -1 for a length that is not a whole number of records (nothing
// stored). Types without records store nothing and give 0.
int32_t StoreInformationRecords(GetGroupByTypeMsg& body, const char* data, size_t length);

class CMSInformationQuery : private CMSPart {
 public:
  static constexpr int32_t kBrokenRecords = 51;  // a reply cut inside a record

  using CMSPart::CMSPart;

  int32_t HandleGetGroupByType(VPSDKMessage* msg);  // VPSDK_CMD_GET_GROUP_BY_TYPE
  void OnQueryInformationResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large);
};

}  // namespace VPSdk
