#pragma once
// Message classes declared as data: request and response bases whose body
// layout is fixed at construction (so a class is its fields, its layout and
// its opcode), and the two shapes of owned body that several families share:
//
//   CFLAttachedDataRequest  a request whose body is built outside the PDU
//       (setData / buildBody: the class's pairs with the payload spliced in as
//       "data=<payload>"), then handed to the session's send-with-body call.
//   CFLSizeXmlResponse  a reply whose "size=<n>&xml=<document>" body the
//       receiver reads with parseBody, the document taken whole.
//
// Fields marked CFL_SECRET are wiped when the message is destroyed, so a
// released message leaves no credential behind in freed memory.
//
// A message is used by one thread at a time (CFL_Message.h); the layouts are
// constant data of the classes' units.
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/protocol/framework/CFL_Body.h"

// Field lists written once, base members included. A list macro
// LIST(F, B, C) has one row per field in wire order:
//   F(C, Type, member, init, "key", flags)   a member of the class
//   B(C, member, "key", flags)               a member of a base (useless, count)
// CFL_DECLARE_FIELDS declares the own members inside the class;
// CFL_DESCRIBE_FIELDS builds the descriptor rows of every field.
#define CFL_BASE_SKIP(Class, member, key, flags)
#define CFL_BASE_DESCRIBE(Class, member, key, flags) \
  ::cfl::cflField<&Class::member>(CFL_OFFSET(Class, member), key, flags),
#define CFL_DECLARE_FIELDS(LIST, Class) LIST(CFL_MEMBER, CFL_BASE_SKIP, Class)
#define CFL_DESCRIBE_FIELDS(LIST, Class) LIST(CFL_DESCRIBE, CFL_BASE_DESCRIBE, Class)
#define CFL_NO_FIELDS(F, B, C)
// The access fields of a device that many bodies carry, in their wire order.
#define CFL_DEVICE_ACCESS_FIELDS(F, C)                    \
  F(C, CFLText<64>, devip, {}, "devip", 0)                \
  F(C, uint16_t, devport, 0, "devport", 0)                \
  F(C, uint32_t, devtype, 0, "devtype", 0)                \
  F(C, CFLText<64>, username, {}, "username", 0)          \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET)

// A class that is nothing but its fields on a table base:
//   CFL_TABLE_CLASS(CFLStopRecordRequest, CFLTableRequest, STOP_RECORD_FIELDS)
// and in the unit, with the layout built from the class's field rows:
//   CFL_TABLE_FIELDS(CFLStopRecordRequest, STOP_RECORD_FIELDS)
//   CFL_TABLE_CONSTRUCTOR(CFLStopRecordRequest, CFLTableRequest, 17,
//                         cfl::formBody(kCFLStopRecordRequestFields, 128, 128))
#define CFL_TABLE_CLASS(Name, Base, LIST) \
  class Name : public ::cfl::Base {       \
   public:                                \
    Name();                               \
    CFL_DECLARE_FIELDS(LIST, Name)        \
  };
#define CFL_TABLE_FIELDS(Name, LIST) \
  const ::cfl::CFLField k##Name##Fields[] = {CFL_DESCRIBE_FIELDS(LIST, Name)};
#define CFL_TABLE_CONSTRUCTOR(Name, Base, opcode, layout) \
  const ::cfl::CFLBodyLayout k##Name##Body = layout;      \
  Name::Name() : Base(opcode, k##Name##Body) {}

namespace cfl {

// A form whose pairs never lose their "&" to a piece buffer: a value too long
// for its piece fails the encode instead.
constexpr CFLBodyLayout checkedForm(std::span<const CFLField> fields, uint16_t encodePiece, uint16_t decodePiece,
                                    uint32_t options = 0) {
  return formBody(fields, encodePiece, decodePiece, options | CFL_BODY_REFUSE_CUT);
}
// An element reply whose every element is required.
constexpr CFLBodyLayout strictXml(std::span<const CFLField> fields, std::span<const CFLField> readFields = {}) {
  return elementXmlBody(fields, readFields, CFL_BODY_ALL_REQUIRED);
}
// The layout with another completeness check.
constexpr CFLBodyLayout withCheck(CFLBodyLayout layout, CFLCompleteness check) {
  layout.completeness = check;
  return layout;
}
// The layout with the short-body check (a short body under 8,192 bytes: -2).
constexpr CFLBodyLayout shortBodyCheck(CFLBodyLayout layout) {
  layout.completeness = CFLCompleteness::ShortBody;
  return layout;
}
// The empty XML replies: "useless" required, or optional.
inline constexpr CFLBodyLayout kEmptyReplyUselessRequired = emptyXmlBody(CFL_BODY_USELESS_REQUIRED);
inline constexpr CFLBodyLayout kEmptyReplyUselessOptional = emptyXmlBody();

// Asks for a class's layout to be loaded while the message is still being
// made. A thousand classes take turns on a connection, so the layout is
// rarely in the cache; this way its load overlaps the first call into the new
// object's class table instead of following it.
inline void prefetchLayout(const CFLBodyLayout& layout) { __builtin_prefetch(&layout); }

// Wipes the text fields of a layout that are marked CFL_SECRET.
void wipeSecretFields(CFLMessage& message, const CFLBodyLayout& layout);

// The constructors and destructors of the table bases are out of line: every
// table class then runs the same copy of them, and its own constructor is
// little more than its members' defaults.
class CFLTableRequest : public CFLFamilyRequest {
 public:
  ~CFLTableRequest() override;
  const CFLBodyLayout& bodyLayout() const override { return *layout_; }
  // The layout is at hand: no second lookup through the class's table.
  int32_t encode() override { return encodeBody(*this, *layout_); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeBody(*this, *layout_, bytes, count); }

 protected:
  CFLTableRequest(int32_t opcode, const CFLBodyLayout& layout, int32_t httpMethod = HTTP_POST);

 private:
  const CFLBodyLayout* layout_;  // constant data of the class's unit
};

class CFLTableResponse : public CFLFamilyResponse {
 public:
  ~CFLTableResponse() override;
  const CFLBodyLayout& bodyLayout() const override { return *layout_; }
  int32_t encode() override { return encodeBody(*this, *layout_); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeBody(*this, *layout_, bytes, count); }

 protected:
  CFLTableResponse(int32_t opcode, const CFLBodyLayout& layout);

 private:
  const CFLBodyLayout* layout_;  // constant data of the class's unit
};

// The pairs of an attached-data body in wire order; the payload goes in as
// "<dataKey>=<payload>" before pairs[dataAt] (dataAt == pairs.size(): last).
// Every pair ends with "&" except the last piece of the body.
struct CFLAttachedLayout {
  std::span<const CFLField> pairs;
  size_t dataAt = 0;
  const char* dataKey = "data";
};

class CFLAttachedDataRequest : public CFLTableRequest {
 public:
  // Bytes reserved for the pairs beside the payload.
  static constexpr int32_t kPairRoom = 1024;

  // Keeps a copy of the payload (length bytes; null or 0: none) and sets
  // count to its length.
  void setData(const void* bytes, int32_t length);
  // Builds the body: 0; -1 when count names bytes that are not held, a pair
  // value is not form-safe, or the pairs overrun their room.
  int32_t buildBody();
  // The built body and its length (null and 0 before buildBody). These hide
  // the PDU's body buffer accessors, which stay reachable through pdu().
  const char* getBody() const { return built_.get(); }
  int32_t getBodyLength() const { return builtLength_; }
  const uint8_t* payload() const { return payload_.get(); }

  uint32_t count = 0;  // the payload's length in bytes

 protected:
  CFLAttachedDataRequest(int32_t opcode, const CFLBodyLayout& layout, const CFLAttachedLayout& attached)
      : CFLTableRequest(opcode, layout), attached_(&attached) {}

 private:
  const CFLAttachedLayout* attached_;  // constant data of the class's unit
  std::unique_ptr<uint8_t[]> payload_;
  std::unique_ptr<char[]> built_;
  int32_t builtLength_ = 0;
};

class CFLSizeXmlResponse : public CFLTableResponse {
 public:
  // Reads "size" and "xml" from a whole body of `length` bytes: the document
  // runs from after "xml=" to the end of the body, "&" included. 0, or -1
  // for null data (nothing changed). What an earlier body brought is gone.
  int32_t parseBody(const char* data, int32_t length);
  const char* getData() const { return payload_ ? payload_.get() : ""; }
  // `size` is the server's word: never more than the bytes getData holds.
  uint32_t getDataLength() const { return size < held_ ? size : held_; }
  // Whether the last body was a whole document: its size stated, its "xml"
  // there and holding at least the bytes the size names (a document cut
  // short of its size, or one without either, is no answer).
  bool whole() const { return stated_ && hasXml_ && held_ >= size; }

  uint32_t size = 0;  // the document's length as the server states it (0: not stated)

 protected:
  CFLSizeXmlResponse(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}

 private:
  std::unique_ptr<char[]> payload_;  // NUL-terminated
  uint32_t held_ = 0;                 // the bytes of payload_ before its NUL
  bool stated_ = false;               // the last body stated a size
  bool hasXml_ = false;               // the last body had an "xml" pair
};

// The largest count a count-and-data reply may name: its callers keep the
// data's length in a signed 32-bit field.
constexpr uint64_t kCountDataMax = INT32_MAX;

// The one reader of a count-and-data body ("count=<n>&data=<bytes>"): the
// first piece ends at the first "&", the second is the rest of the body, so
// a data value that comes second keeps its "&". True with the stated count
// and the data's bytes; false when the count is absent, is no length or is
// beyond kCountDataMax, or the data holds fewer bytes than the count names.
bool readCountData(std::string_view body, uint32_t* count, std::string* data);

// A reply whose body is a count and its data, read with parseBody
// (readCountData). getDataLength() is the count: the data holds at least
// that many bytes.
class CFLCountDataResponse : public CFLTableResponse {
 public:
  // Reads `length` bytes (as text: to the first NUL): 0, or -1 for a null
  // text or a body readCountData refuses.
  int32_t parseBody(const char* text, int32_t length);
  const char* getData() const { return data.c_str(); }
  uint32_t getDataLength() const { return count < data.size() ? count : static_cast<uint32_t>(data.size()); }

  std::string bodyCopy;  // the body given to parseBody
  std::string data;      // the value of the data pair
  uint32_t count = 0;    // the length of data as the server states it

 protected:
  CFLCountDataResponse(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}
};

}  // namespace cfl
