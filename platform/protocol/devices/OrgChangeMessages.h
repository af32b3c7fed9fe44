#pragma once
// Organisation and device changes: a changed organisation node
// ("cuOrgMessage"), a change of devices ("cuDeviceModifyMessage", a raw body
// the sender sets) and a query of organisations by their codes
// ("cuGetOrgByID", whose entry list travels as one "vrpi" text). Nothing in
// the client sends them; they are made by the registry when they arrive.
//
// The requests are stamped with the client unit; the two empty replies are
// constructed with the operation of the generic message (47) and take the
// answered request's operation from createResponseFor or the received header.
// Fields are public; a message is used by one thread at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The organisation record's fields follow the two request fields.
#define CFL_ORG_MESSAGE_FIELDS(F, B, C)                  \
  F(C, uint32_t, regionOpt, 0, "regionOpt", 0)       \
  F(C, uint32_t, op, 0, "op", 0)                     \
  F(C, uint32_t, parentId, 0, "parentId", 0)         \
  F(C, uint32_t, id, 0, "id", 0)                     \
  F(C, CFLText<64>, name, {}, "name", 0)             \
  F(C, CFLText<32>, type, {}, "type", 0)             \
  F(C, CFLText<32>, encode_, {}, "encode", 0)         \
  F(C, CFLText<400>, mem, {}, "mem", 0)              \
  F(C, CFLText<32>, lastencode, {}, "lastencode", 0) \
  F(C, CFLText<32>, parentencode, {}, "parentencode", 0) \
  F(C, CFLText<64>, coding, {}, "coding", 0)

// The field of the wire key "encode" is encode_: encode() is the codec.
CFL_TABLE_CLASS(CFLCUOrgMessageRequest, CFLTableRequest, CFL_ORG_MESSAGE_FIELDS)
CFL_TABLE_CLASS(CFLCUOrgMessageResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCUDeviceModifyMessageRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUDeviceModifyMessageResponse, CFLTableResponse, CFL_NO_FIELDS)

// One "vrpi" entry: five numbers, written third, first, second, fourth, fifth.
using CFLOrgEntry = std::array<int32_t, 5>;
constexpr size_t kOrgEntryTextLen = 31;   // one entry's text at most
constexpr size_t kOrgEntryListLen = 255;  // the whole list's text at most

#define CFL_GET_ORG_BY_ID_FIELDS(F, B, C)                \
  F(C, CFLText<32>, encode_, {}, "encode", 0)             \
  F(C, CFLText<32>, root_encode, {}, "root_encode", 0)   \
  F(C, std::string, vrpiText, {}, "vrpi", 0)

class CFLCUGetOrgByIDRequest : public CFLTableRequest {
 public:
  CFLCUGetOrgByIDRequest();
  // Writes the entries as the "vrpi" text first: -1 when an entry or the list
  // would not fit its text (it would go out cut inside a number).
  int32_t encode() override;
  // Reads the pairs and the "vrpi" text back into entries.
  int32_t decode(const char* bytes, int32_t count) override;

  std::vector<CFLOrgEntry> vrpi;
  CFL_DECLARE_FIELDS(CFL_GET_ORG_BY_ID_FIELDS, CFLCUGetOrgByIDRequest)
};
CFL_TABLE_CLASS(CFLCUGetOrgByIDResponse, CFLTableResponse, CFL_NO_FIELDS)

// The entry list as its wire text ("3|1|2|4|5|," per entry); false when an
// entry or the list is longer than its text may be.
bool writeOrgEntries(const std::vector<CFLOrgEntry>& entries, std::string& out);
// Reads a list text back; malformed entries are skipped.
std::vector<CFLOrgEntry> readOrgEntries(const std::string& text);

}  // namespace cfl
