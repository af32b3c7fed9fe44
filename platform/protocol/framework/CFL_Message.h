#pragma once
// CFL messages: the platform protocol's own messages, HTTP-framed text PDUs
// that carry one header line of their own, the CFL_Asynch line
// ("CFL_Asynch:operation=<name>&session=<n>&sequence=<n>&unit=<unit>&id=<n>").
//
// How a message class is declared
// --------------------------------
// A message class derives from CFLMessageRequest or CFLMessageResponse (or,
// for the common body families, from CFLFamilyRequest / CFLFamilyResponse of
// CFL_Body.h), declares its fields as public data members with their
// defaults, and describes its body with a CFLBodyLayout: the family (formatted
// form, key/value form, raw, empty XML reply, element XML reply, XmlHelper
// XML) and a table of CFLField rows (wire key, member, flags) in wire order.
// One codec per family encodes and decodes every class of that family; a
// class overrides encode()/decode() only for what it does differently.
//
//   class CFLCUHeartBeatRequest : public cfl::CFLFamilyRequest {
//    public:
//     CFLCUHeartBeatRequest() : CFLFamilyRequest(43) {}
//     const cfl::CFLBodyLayout& bodyLayout() const override;
//     uint32_t id = 0;
//     uint32_t expires = 0;
//   };
//   // in the .cpp:
//   const cfl::CFLField kHeartBeatFields[] = {
//       CFL_FIELD(CFLCUHeartBeatRequest, id, "id"),
//       CFL_FIELD(CFLCUHeartBeatRequest, expires, "expires"),
//   };
//   const cfl::CFLBodyLayout kHeartBeatBody = cfl::formBody(kHeartBeatFields, 128, 128);
//   const cfl::CFLBodyLayout& CFLCUHeartBeatRequest::bodyLayout() const { return kHeartBeatBody; }
//
// A family library registers its classes' factories with the operation
// registry (CFL_Registry.h) from its group of CFL_Operations.def; rows whose
// family has not registered are served by the fallback classes.
//
// Threads: a message is built, encoded and decoded by one thread at a time;
// only its reference count is shared. The count lives in the PDU part (its
// AX_IAddRefAble base); CFLMessage forwards addRef/release/refCount to it, so
// no class of the hierarchy has a virtual base. That keeps making a message
// cheap when a thousand classes take turns: a virtual base costs every class
// a table of construction tables that each constructor walks. The unit and
// operation tables are constant.
//
// encode() returns 0 when the output buffer holds the PDU, negative when the
// message cannot be built (then nothing may be sent); decode() returns the
// bytes the PDU took (above 0), -1 for a bad PDU or body, -2 while a body
// under 8,192 bytes has not fully arrived (the classes that wait for bodies).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "platform/protocol/framework/HTTP/VS_HTTP.h"

namespace cfl {

enum CFLMessageType : int32_t { CFL_MESSAGE_REQUEST = 1, CFL_MESSAGE_RESPONSE = 2 };

constexpr int32_t kOperationNameLen = 32;  // every operation name fits 31 characters
constexpr uint32_t kUnitCount = 111;
constexpr uint32_t kUnitNameLen = 16;
constexpr uint32_t OP_CLIENT = 7;  // the unit that client sessions stamp

// The unit names by index; rows without a unit read "UnKnown".
extern const char CFLUnitNames[kUnitCount][kUnitNameLen];
// The unit name of an index ("UnKnown" above 110).
const char* unitName(uint32_t unit);

// -- Operation table ------------------------------------------------------
class CFLMessage;

struct CFLOperationEntry {
  int32_t opcode;
  const char* name;
};

constexpr int32_t kOperationCount = 499;  // row 0 is the fallback
extern const CFLOperationEntry CFLOperationTable[kOperationCount];

// Row index of an opcode / a name (rows 1 to 498; row 0 never matches), or -1.
int32_t findOperationRowByOpcode(int32_t opcode);
int32_t findOperationRowByName(const char* name);
// The row, or nullptr.
const CFLOperationEntry* findOperationByOpcode(int32_t opcode);
const CFLOperationEntry* findOperationByName(const char* name);
// The operation's name, or "invalidOperation".
const char* operationName(int32_t opcode);
// The operation whose reply answers a request of `requestOpcode`: a reply
// names the operation of the request it answers, so it is the request's own
// row (whatever class reads that reply); -1 for an opcode in no row. A
// reply under a request's sequence that names another operation is no
// answer to that request.
int32_t replyOperationOf(int32_t requestOpcode);
// Copies the name of the message's opcode ("invalidOperation" when none),
// cut at capacity - 1; nothing for capacity 0. Always 0.
int32_t operationIntToStr(const CFLMessage* message, char* destination, uint32_t capacity);

// -- Messages -------------------------------------------------------------

class CFLMessage {
  // The PDU part, set by the two kinds once they are whole (see pdu()).
  HTTPCommon* pdu_ = nullptr;

 public:
  virtual ~CFLMessage();
  CFLMessage(const CFLMessage&) = delete;
  CFLMessage& operator=(const CFLMessage&) = delete;

  // The reference count of the whole message (kept by its PDU part); a
  // release that takes it to 0 destroys the message.
  virtual int32_t addRef() = 0;
  virtual int32_t release() = 0;
  virtual int32_t refCount() const = 0;

  virtual int32_t encode() = 0;
  virtual int32_t getMessageType() const = 0;
  virtual int32_t decode(const char* bytes, int32_t count) = 0;
  // Reads a CFL_Asynch line: 0 when taken, -1 when it is not one.
  virtual int32_t parseCflHeader(const char* line);
  // Appends this message's CFL_Asynch line (with CR LF) to the text in the
  // buffer, cut at capacity - 1. Always 0.
  virtual int32_t writeCflHeader(char* buffer, uint32_t capacity);

  // The PDU part (the HTTPRequest or HTTPResponse this message also is). Not
  // virtual: the codecs ask for it at every step, and with a thousand
  // classes taking turns each call through the class's table would load a
  // table line and take an indirect branch that the last message's class
  // trained the wrong way.
  HTTPCommon& pdu() { return *pdu_; }
  const HTTPCommon& pdu() const { return *pdu_; }

  // Keeps a private copy of a body too long for the PDU: 0; -1 for a null
  // body, -2 for a length below 1 (the previous copy stays).
  int32_t setLargeBody(const void* body, int32_t length);
  const uint8_t* largeBodyCopy() const { return largeBody_; }
  int32_t largeBodyCopyLength() const { return largeBodyLength_; }

  // Messages alive in this process (a leak check for tests and the logs).
  static int64_t liveMessageCount() { return liveMessages_.load(std::memory_order_relaxed); }

  // A message is made and dropped for every received PDU, and the classes'
  // sizes differ (21 to 28 KB): their memory comes from a small stock of
  // equal blocks per thread, so the next message reuses the block the last
  // one left, still in the cache, whatever its class. Larger objects and a
  // full stock go to the general heap.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* block, size_t size) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;
  static void operator delete(void*, void*) noexcept {}

  char version[16] = "1.0.0.0";
  uint32_t unit = 0;
  int32_t operation = 0;
  uint32_t session = 0;
  uint32_t sequence = 0;
  uint32_t id = 0;
  // The short reply text of the empty and control replies ("useless" element).
  char useless[4] = {};

 protected:
  CFLMessage();
  // Called by the two kinds' constructors, when their PDU part is built.
  void setPdu(HTTPCommon& part) { pdu_ = &part; }

 private:
  uint8_t* largeBody_ = nullptr;  // owned, NUL-terminated
  int32_t largeBodyLength_ = 0;
  static std::atomic<int64_t> liveMessages_;
};

class CFLMessageRequest : public CFLMessage, public HTTPRequest {
 public:
  ~CFLMessageRequest() override;
  int32_t getMessageType() const override { return CFL_MESSAGE_REQUEST; }
  int32_t addRef() override { return HTTPRequest::addRef(); }
  int32_t release() override { return HTTPRequest::release(); }
  int32_t refCount() const override { return HTTPRequest::refCount(); }
  int onExtraHeader(char* line) override { return parseCflHeader(line); }
  int writeExtraHeaders() override { return writeCflHeader(getStream(), CFL_MAX_HEAD_LEN); }

  // Formats the URL "http://<host>:<port>/<operation name>".
  void formatUrl();

  char host[64] = {};  // target server, for the URL only
  int32_t port = 0;

 protected:
  // Out of line, like the destructor: a thousand classes derive from this
  // one, and each would otherwise carry its own copy of the whole chain.
  CFLMessageRequest();
};

class CFLMessageResponse : public CFLMessage, public HTTPResponse {
 public:
  ~CFLMessageResponse() override;
  int32_t getMessageType() const override { return CFL_MESSAGE_RESPONSE; }
  int32_t addRef() override { return HTTPResponse::addRef(); }
  int32_t release() override { return HTTPResponse::release(); }
  int32_t refCount() const override { return HTTPResponse::refCount(); }
  int onExtraHeader(char* line) override { return parseCflHeader(line); }
  int writeExtraHeaders() override { return writeCflHeader(getStream(), CFL_MAX_HEAD_LEN); }

 protected:
  CFLMessageResponse();
};

// Takes the first entry off a "|"-separated address list into host and port.
// True when it was the last entry (the list is left as it was), false when
// more follow (the list keeps the rest). An empty entry leaves host and port;
// a port that is no number (PeerNumber.h) is -1.
bool splitHostPort(std::string& list, std::string& host, int32_t& port);

}  // namespace cfl
