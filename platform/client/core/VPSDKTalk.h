#pragma once
// `VPSDKTalk`: the facade of interface 5, two-way audio with a device
// ("talk"), audio broadcast to several devices, and the platform's records
// of talk recordings. Each operation posts one numbered message (a row of
// VPSDKTalk.def) and returns its sequence at once, or -1 when nothing was
// posted; the answer reaches the callbacks registered for interface 5. The
// device's audio reaches the media callback given at start; the caller's
// audio goes the other way through the send function GetAudioSendFunc
// hands out (the transit module's).
//
// The stop, pause and resume operations first set the session's status in
// the transit module's table (IMediaSessionControl), so a stopped talk
// delivers nothing from then on even though the transit closes it later.
//
// Owned by the entity (made through RegisterTalkFacade's maker); any thread
// may call it, it keeps no state of its own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"
#include "platform/client/core/VPSDKMedia.h"

namespace VPSdk {

struct TalkRecordInfo;

class IVPSDKTalk : public virtual IVPSDKFuncBase {
 public:
  virtual int32_t StartTalk(const char* cameraId, int32_t talkType, int32_t audioType, int32_t audioBits,
                            int32_t sampleRate, int32_t transportType, VPSDKMediaCallback callback, void* user,
                            uint8_t relayToAll, uint8_t relayRestricted) = 0;
  virtual int32_t StopTalk(const char* cameraId, int32_t talkType, int32_t sessionId) = 0;
  // Posts the stop with the caller's sequence; returns 0.
  virtual int32_t StopTalkWithSequence(const char* cameraId, int32_t talkType, int32_t sessionId,
                                       int32_t sequence) = 0;
  virtual int32_t PauseTalk(int32_t sessionId) = 0;
  virtual int32_t ResumeTalk(int32_t sessionId) = 0;
  // Always 0. With a record: the send function, and the transit module's
  // address written into the record.
  virtual int32_t GetAudioSendFunc(VPSDKAudioSendFunc* func, tagAudioUserParam* param) = 0;
  virtual int32_t Reserved11() = 0;
  virtual int32_t SaveTalkFileInfo(const TalkRecordInfo* record) = 0;
  virtual int32_t QueryTalkFileInfo(int64_t startTime, int64_t endTime, const char* channelId,
                                    const char* alarmId) = 0;
  virtual int32_t StartBroadcast(const char* jsonText, VPSDKMediaCallback callback, void* user) = 0;
  virtual int32_t StopBroadcast(const char* jsonText, int32_t sessionId) = 0;
};

class VPSDKTalk : public VPSDKTableFacade, public IVPSDKTalk {
 public:
  explicit VPSDKTalk(VPSDKEntityImpl* entity);

  // IVPSDKTalk
  int32_t StartTalk(const char* cameraId, int32_t talkType, int32_t audioType, int32_t audioBits,
                    int32_t sampleRate, int32_t transportType, VPSDKMediaCallback callback, void* user,
                    uint8_t relayToAll, uint8_t relayRestricted) override;
  int32_t StopTalk(const char* cameraId, int32_t talkType, int32_t sessionId) override;
  int32_t StopTalkWithSequence(const char* cameraId, int32_t talkType, int32_t sessionId,
                               int32_t sequence) override;
  int32_t PauseTalk(int32_t sessionId) override;
  int32_t ResumeTalk(int32_t sessionId) override;
  int32_t GetAudioSendFunc(VPSDKAudioSendFunc* func, tagAudioUserParam* param) override;
  int32_t Reserved11() override { return 0; }
  int32_t SaveTalkFileInfo(const TalkRecordInfo* record) override;
  int32_t QueryTalkFileInfo(int64_t startTime, int64_t endTime, const char* channelId, const char* alarmId) override;
  int32_t StartBroadcast(const char* jsonText, VPSDKMediaCallback callback, void* user) override;
  int32_t StopBroadcast(const char* jsonText, int32_t sessionId) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

void RegisterTalkFacade();

}  // namespace VPSdk
