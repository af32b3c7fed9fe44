#pragma once
// `CMSFileReplies`: the replies of the central-management client that other
// request families rely on: a named file (`cuGetFile`, stored by the waiting
// message's type), a stored data file (`cuLoadData`: its "size" and "xml"),
// and the e-map server's address (`getEmapInfo`, probed before it is handed
// on). Lengths from the wire are checked against the bytes that arrived: a
// reply never makes the client read past its body.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only; the probes block it for up to
// kProbeTimeoutMs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSContext.h"

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class GetConfigInfoMsg;

// The steps of the replies, apart from the module (any thread; they touch
// only the message given).
// Stores a received file in the waiting message by its type: 0 to answer it,
// 1 when a waiter was woken instead, -1 for an empty file (nothing stored),
// kFileUnreadable for a file its type reads that does not read (an icon
// type that is no number; nothing stored).
inline constexpr int32_t kFileUnreadable = -2;
int32_t StoreReceivedFile(VPSDKMessage* waiting, const char* data, size_t length);
// Stores the "size" bytes of the "xml" of a cuLoadData form (a user's
// file, calibration data or the areas' rights): 0, or 51.
int32_t StoreLoadedData(VPSDKMessage* waiting, const std::string& form);
// Fills the e-map address and port from a reply's "ip", "addr" and "port",
// probing the candidates: 0, 2 without any address, or 51 for an entry whose
// port is no number.
int32_t ChooseEmapServer(const std::string& ip, const std::string& addr, int32_t port, const char* cmsAddress,
                         GetConfigInfoMsg& body);

class CMSFileReplies : private CMSPart {
 public:
  static constexpr int32_t kBadDataForm = 51;       // a cuLoadData body that is not size and xml
  static constexpr int32_t kEmptyFile = 51;         // a cuGetFile reply without any byte
  static constexpr int32_t kNoEmapAddress = 2;      // a getEmapInfo reply without any address
  static constexpr int32_t kProbeTimeoutMs = 3000;
  static constexpr int32_t kDefaultEmapPort = 80;   // an "addr" entry without its port
  static constexpr int32_t kEmapHostMax = 31;       // characters of a probed host

  using CMSPart::CMSPart;

  // ---- Replies (worker) ----
  // Stores the file in the waiting message by its type, answering 0; an
  // empty body is answered 51 (and -1 returned).
  int32_t OnGetFileResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large);
  // Stores the "size" bytes of "xml" (and a zero); 51 for a body that is not
  // that form or whose size is more than the XML that arrived.
  int32_t OnLoadDataResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large);
  // Configuration kind 0 only: the first reachable e-map host and its port.
  int32_t OnGetEmapInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large);
};

}  // namespace VPSdk
