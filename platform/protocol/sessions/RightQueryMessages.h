#pragma once
// Right queries: a user's rights on a channel, on the client's menus and its
// functions, and whether the user leads others and whom. The lists of the
// menu and leader replies are written and read by hand (one XML element per
// entry); everything else is data. Fields are public; a message is used by
// one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

class XmlHelper;

#define CFL_GET_CHN_RIGHT_FIELDS(F, B, C)          \
  F(C, uint32_t, type, 0, "type", 0)               \
  F(C, uint32_t, unitId, 0, "unitId", 0)           \
  F(C, uint32_t, channelno, 0, "channelno", 0)     \
  F(C, CFLText<64>, id, {}, "id", 0)               \
  F(C, uint32_t, userId, 0, "userId", 0)
CFL_TABLE_CLASS(CFLGetChnRightRequest, CFLTableRequest, CFL_GET_CHN_RIGHT_FIELDS)

// Read with statusRight first (see the unit).
#define CFL_GET_CHN_RIGHT_REPLY_FIELDS(F, B, C)                           \
  F(C, uint32_t, time, 0, "time", 0)                                      \
  F(C, uint32_t, level, 0, "level", 0)                                    \
  F(C, uint64_t, statusRight, 0, "statusRight", CFL_REQUIRED | CFL_ATOLL) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLGetChnRightResponse, CFLTableResponse, CFL_GET_CHN_RIGHT_REPLY_FIELDS)

#define CFL_MENU_RIGHT_FIELDS(F, B, C) F(C, CFLText<128>, userId, {}, "userId", 0)
CFL_TABLE_CLASS(CFLCUGetMenuRightRequest, CFLTableRequest, CFL_MENU_RIGHT_FIELDS)
CFL_TABLE_CLASS(CFLCUGetMenuRightExRequest, CFLTableRequest, CFL_MENU_RIGHT_FIELDS)

// A reply that lists one element per entry under its root: written with
// XmlHelper (a document over 8,191 characters is refused, not cut), read from
// the first element of the document whatever its name.
class CFLListReply : public CFLTableResponse {
 public:
  int32_t encode() override;

 protected:
  CFLListReply(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}
  // Adds the document's elements (in order) to an empty body.
  virtual void writeList(XmlHelper& xml) const = 0;
  // Reads the list from a text: the list emptied first; an unreadable text
  // leaves it empty.
  virtual void readList(XmlHelper& xml) = 0;
  void readListText(const char* text);
};

class CFLCUGetMenuRightResponse : public CFLListReply {
 public:
  CFLCUGetMenuRightResponse();
  int32_t decode(const char* bytes, int32_t count) override;
  std::vector<int32_t> types;  // the menu right types

 private:
  void writeList(XmlHelper& xml) const override;
  void readList(XmlHelper& xml) override;
};

class CFLCUGetMenuRightExResponse : public CFLListReply {
 public:
  CFLCUGetMenuRightExResponse();
  // Fills the list from the whole body: 0, or -1 for a null text (the list
  // is left as it was).
  int32_t parseBody(const char* text);
  std::vector<std::string> types;  // the menu rights

 private:
  void writeList(XmlHelper& xml) const override;
  void readList(XmlHelper& xml) override;
};

#define CFL_FUN_RIGHT_FIELDS(F, B, C)                        \
  F(C, CFLText<64>, userName, {}, "userName", 0)             \
  F(C, CFLText<64>, password, {}, "password", CFL_SECRET)    \
  F(C, int32_t, right, 0, "right", 0)
CFL_TABLE_CLASS(CFLCUGetFunRightRequest, CFLTableRequest, CFL_FUN_RIGHT_FIELDS)

// The right and whether it is enabled are the answer, both always written:
// a reply without either does not read.
#define CFL_FUN_RIGHT_REPLY_FIELDS(F, B, C)        \
  F(C, int32_t, right, 0, "right", CFL_REQUIRED)   \
  F(C, int32_t, enable, 0, "enable", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetFunRightResponse, CFLTableResponse, CFL_FUN_RIGHT_REPLY_FIELDS)

#define CFL_LEADER_IDS_FIELDS(F, B, C) F(C, uint32_t, userId, 0, "userId", 0)
CFL_TABLE_CLASS(CFLCUGetLeaderIdsRequest, CFLTableRequest, CFL_LEADER_IDS_FIELDS)

class CFLCUGetLeaderIdsResponse : public CFLListReply {
 public:
  CFLCUGetLeaderIdsResponse();
  int32_t decode(const char* bytes, int32_t count) override;
  int32_t isLeader = 0;
  std::vector<std::string> leaders;  // "<id>:<name>" each

 private:
  void writeList(XmlHelper& xml) const override;
  void readList(XmlHelper& xml) override;
};

}  // namespace cfl
