#pragma once
// The extra, GB28181 and SNVD families: areas, device configuration and OSD,
// GB28181 device control, organisation-tree and domain notices, RTSP URL sharing,
// schedules, dispatch and messages between clients.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/dsl/DClock.h"
#include "platform/dsl/DStr.h"

namespace VPSdk {

// ---- Extra, GB28181, SNVD and second extra families -------------------------

// A downloaded platform file or raw reply: the bytes followed by a NUL; the
// length counts that NUL (the byte count plus one).
struct ReplyData {
  OwnedBuffer block;
  int32_t length = 0;
  void Assign(const void* bytes, int32_t count) {
    if (bytes == nullptr || count < 0) return;
    block.Assign(bytes, count);
    length = count + 1;
  }
};

class DevHardDiskInfoMsg : public VPSDKCBMessage {
 public:
  std::vector<uint8_t> m_reply = std::vector<uint8_t>(7236);
};

class SaveClassChangeMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;
  dsl::DStr m_texts[4];
};

class GetDeviceStatusInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    uint8_t lead[64];
    char record[32];
    char deviceTime[64];
    char devId[32];
    char status[32];
    char alarmNum[32];
    char online[32];
    char alarmId1[32];
    char alarmStatus1[32];
    char alarmId2[32];
    char alarmStatus2[32];
  };
  Reply m_status{};
};

class GetDeviceInfoMsg : public GBTBaseMsg {
 public:
  struct Reply {
    char devId[32];
    char sn[32];
    char devType[32];
    char manu[32];
    char model[32];
    char firmware[32];
    char maxCamera[32];
    char maxAlarm[32];
    char diskNum[32];
    char diskTotal[32];
    char diskUsed[32];
    char diskRemained[32];
    char encode[32];
    char record[32];
  };
  Reply m_info{};
};

class MatrixControlMsg : public VPSDKCBMessage {
 public:
  ~MatrixControlMsg() override { memset(m_control, 0, sizeof m_control); }
  uint8_t m_control[72] = {};
  OwnedBuffer m_data;
};

// The organisation entries of a change that the full tree does not hold:
// m_length entries of kOrgTreeEntryLen bytes each in m_data, each terminated.
class NotifyOrgTreeMsg : public VPSDKCBMessage {
 public:
  static constexpr int kOrgTreeEntryLen = 256;
  int32_t m_changeType = 0;
  int32_t m_length = 0;
  OwnedBuffer m_data;
  // The entry at index (0 <= index < m_length), or "".
  const char* EntryAt(int32_t index) const;
  // Fills the entry count and the array, each entry cut to 255 characters.
  void SetEntries(const std::vector<std::string>& entries);
};

class NotifyAllDomainInfoMsg : public VPSDKCBMessage {
 public:
  int32_t m_changeType = 0;  // 1 for notice 26, 2 for 28, 3 for 27
  int32_t m_count = 0;
  std::vector<int32_t> m_domainIds;
  // Fills count and ids from a comma-separated list ("3,7,12").
  void SetDomainList(const char* list);
};

class NotifyNewsMsg : public NotifyAllDomainInfoMsg {
 public:
  NotifyNewsMsg() { m_changeType = 2; }
};

class ShareRtspUrlMsg : public VPSDKCBMessage {
 public:
  int32_t m_operation = 0;  // 1 or 2
  int32_t m_ids[2] = {};
  char m_cameraIds[3][kChannelIdLen] = {};
};

// The one synchronous body: with the wait flag set, the facade posts the
// request and waits on the body's own signal for the reply text instead of
// a callback. The signal and the wait run on the dsl clock.
class GetDevInfoByRegDevIdMsg : public VPSDKCBMessage {
 public:
  static constexpr int64_t kReplyWaitMs = 20000;
  dsl::DStr m_regId;
  dsl::DStr m_reply;
  uint8_t m_wait = 0;
  // Stores the reply and wakes the waiter (the serving module's worker).
  void SetReply(const char* text);
  // Waits for SetReply up to timeoutMs; true with *out holding the text.
  bool WaitForReply(int64_t timeoutMs, std::string* out);

 private:
  std::mutex m_signalMutex;
  dsl::DCondition m_signal;
  bool m_replied = false;
};

// ---- Extra family: schedules, dispatch, domains, messages between clients --

struct ToCUEntry {
  char first[64] = {};
  char second[64] = {};
};

// A message to another client (direction 0) or the answer to one (1).
class ToCUMsg : public VPSDKCBMessage {
 public:
  int32_t m_direction = 0;
  int32_t m_replyId = 0;   // used when answering
  int32_t m_targetId = 0;  // used when sending
  char m_texts[3][64] = {};
  int32_t m_entryCount = 0;
  std::vector<ToCUEntry> m_entries;
};

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/ExtraBodies.def"

}  // namespace VPSdk
