#pragma once
// `CPDLLVpsdk`: the client instance behind one handle of the function
// interface (VPSDKInterface.h). It owns one SDK entity of the client core,
// keeps the module interfaces the entity hands out, registers one result
// callback (VPSDKCallback, the translation) on all of them, owns the event
// queue that turns results into replies and user callbacks, and keeps the
// handle's open real-time streams and its TV-wall task.
//
// Ownership: the handle table holds each object through a shared pointer;
// every function takes its own reference under the table's lock, so a
// VPSDK_Destroy racing another call never frees an object in use. Threads:
// request functions run on callers' threads and hold the use lock shared;
// Init and UnInit hold it exclusively, so UnInit waits for calls in flight
// and a call that comes after it finds no interfaces (VPSDK_RET_NOT_READY).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/client/core/PlatformConfig.h"
#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/vpsdk/PDLLAlarmSubscription.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/vpsdk/Playback/PDLLRecordLists.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DRefObj.h"

namespace VPSdk {

class IVPSDKEntity;
class VPSDKEntityImpl;
class VPSDKGeneral;
class VPSDKCBMessage;
class IVPSDKReal;
class IVPSDKPlayback;
class IVPSDKTalk;
class CRealStream;
class CPlayback;

class CPDLLVpsdk {
 public:
  // The interfaces taken from the entity, in the order they are taken and
  // their callback registered; Call alone may be missing.
  static constexpr std::array<int32_t, 13> kInterfaces = {1, 2, 5, 4, 3, 7, 9, 8, 10, 12, 50, 17, 11};
  // Closing a stream while the client is torn down waits this long.
  static constexpr int32_t kCloseOnUnInitMs = 10000;

  explicit CPDLLVpsdk(const PlatformConfig& config = {});
  virtual ~CPDLLVpsdk();
  CPDLLVpsdk(const CPDLLVpsdk&) = delete;
  CPDLLVpsdk& operator=(const CPDLLVpsdk&) = delete;

  // 0, or VPSDK_RET_INIT_FAILED (also when already initialised).
  int32_t Init();
  // Always 0; closes every open stream (waiting up to kCloseOnUnInitMs each).
  int32_t UnInit();

  // The result callback registered on every interface (client core's
  // callback thread).
  static int32_t VPSDKCallback(int32_t reserved, VPSDKCBMessage* body, void* user);

  // For the VPSDK_ functions, under the use lock.
  std::shared_mutex& UseLock() { return m_useLock; }
  VPSDKEntityImpl* Entity() const { return m_pSdkEntity; }
  VPSDKGeneral* General() const { return m_pGeneral; }
  IVPSDKFuncBase* Interface(int32_t number) const;
  dsl::DRef<pdll::CPDLLMessageQueue> Queue() const { return m_pMessageQueue; }
  IVPSDKReal* Real() const;

  // A closed stream over the Real interface, or null without one.
  std::unique_ptr<CRealStream> MakeRealStream();
  // The real-stream list (open streams only), under its own mutex.
  void AddRealStream(std::unique_ptr<CRealStream> stream);
  // Takes the first stream whose sequence is seq out of the list, or null.
  std::unique_ptr<CRealStream> TakeRealStream(int32_t seq);
  size_t RealStreamCount();

  // Playback: the interface, the kept record lists and the running
  // playbacks (their list under its own mutex; shared so that a pause never
  // uses a playback that a concurrent stop destroyed).
  IVPSDKPlayback* Playback() const;
  PDLLRecordLists& RecordLists() { return m_recordLists; }
  void AddPlayback(std::shared_ptr<CPlayback> playback);
  std::shared_ptr<CPlayback> FindPlayback(int32_t seq);
  std::shared_ptr<CPlayback> TakePlayback(int32_t seq);

  // Talk (PDLLVpsdk_talk.cpp): the data callbacks by talk sequence, the
  // send function and the audio cells handed out with it.
  IVPSDKTalk* Talk() const;
  void SetTalkCallback(int32_t seq, VPSDKMediaDataCallback callback, void* user);
  void EraseTalkCallback(int32_t seq);
  size_t TalkCallbackCount();
  // A fresh cell made current and filled by the Talk interface; 0 or -1.
  int32_t NewAudioCell(IVPSDKTalk* talk);
  // 0, or VPSDK_RET_NOT_READY when no talk ever started.
  int32_t TalkSendFunc(void** func, void** cell);
  // Empties every cell handed out: a send through one does nothing.
  void EmptyAudioCells();
  static int TalkTrampoline(int32_t seq, int32_t mediaType, const char* nodeId, int32_t param, const uint8_t* data,
                            int32_t length, void* user);

  // The handle's alarm subscription, which every enable, cancellation,
  // logout and alarm login goes through.
  PDLLAlarmSubscription& AlarmSubscription() { return m_alarmSubscription; }

  int32_t m_nHandle = -1;

 private:
  void ForgetInterfaces();
  void CloseAllRealStreams();
  void StopAllPlaybacks();

  const PlatformConfig m_config;
  VPSDKEntityImpl* m_pSdkEntity = nullptr;  // owned; made by CreateSDKEntity, released in UnInit
  VPSDKGeneral* m_pGeneral = nullptr;       // owned by the entity
  std::array<IVPSDKFuncBase*, kInterfaces.size()> m_interfaces{};  // owned by the entity; by kInterfaces order
  dsl::DMutex m_realLock;
  std::vector<std::unique_ptr<CRealStream>> m_realStreams;  // guarded by m_realLock
  dsl::DMutex m_talkLock;
  std::map<int32_t, std::pair<VPSDKMediaDataCallback, void*>> m_talkCallbacks;  // guarded by m_talkLock
  VPSDKAudioSendFunc m_talkSendFunc = nullptr;                                  // guarded by m_talkLock
  // Every cell handed out lives as long as the client (a caller may still
  // hold an old one); the last is the current. Guarded by m_talkLock.
  std::vector<std::unique_ptr<tagAudioUserParam>> m_audioCells;
  PDLLAlarmSubscription m_alarmSubscription;
  PDLLRecordLists m_recordLists;
  dsl::DMutex m_playbackLock;
  std::vector<std::shared_ptr<CPlayback>> m_playbacks;  // guarded by m_playbackLock
  std::shared_mutex m_useLock;
  dsl::DRef<pdll::CPDLLMessageQueue> m_pMessageQueue;  // one reference, dropped by the destructor
  dsl::DRef<pdll::CPDLLTvWallTask> m_tvWallTask;       // made by Init, released by UnInit
};

// The handle table: a reference to the object of a handle, or null.
std::shared_ptr<CPDLLVpsdk> LookupHandle(int32_t handle);

}  // namespace VPSdk
