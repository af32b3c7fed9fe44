/*
 * Declares an abstract interface for callers and the class that implements it on top of the table
 * facade. Playback can be started from a file or a time span, each in three working forms: loose
 * arguments, a prepared request struct, or an "Ex" form that names a destination instead of a
 * media callback. Control calls then refer to the playback by its session id. Pointer arguments
 * need to stay valid only for the call where their contents are copied into the message.
 */
#pragma once
// `VPSDKPlayback`: the facade of interface 4, recordings. Queries of
// recordings, tags and the month calendar go to the CMS module; playback of
// a file or a time span and its control (stop, pause, resume, seek, speed,
// range) go to the transit module. Each operation posts one numbered
// message (a row of VPSDKPlayback.def) and returns its sequence at once, or
// -1 when nothing was posted; the answer reaches the callbacks registered
// for interface 4, the played media the media callback given at start.
//
// Owned by the entity (made through RegisterPlaybackFacade's maker); any
// thread may call it, it keeps no state of its own.
#include <cstdint>
#include <vector>

#include "platform/client/core/FacadeTable.h"
#include "platform/client/core/VPSDKMedia.h"

namespace VPSdk {

// Forward declarations are enough because this header uses these structs only through pointers;
// code that fills or reads one needs the full definition.
struct PlaybackFileInfo;
struct PlaybackFileInfoEx;
struct PlaybackByFileRequest;
struct PlaybackByTimeRequest;
struct RecordTagInfo;

// The base is virtual so that a class joining several interfaces that share it holds a single
// IVPSDKFuncBase. Keep the order of the methods: separately built callers reach them by their
// position in the virtual table, so inserting or moving one breaks them.
class IVPSDKPlayback : public virtual IVPSDKFuncBase {
 public:
  // Needs a camera; recordTypeList may be null. Only the low eight bits of flag are sent.
  virtual int32_t QueryRecord(const char* cameraId, int32_t recordSource, int32_t recordType, int64_t beginTime,
                              int64_t endTime, int32_t right, int32_t streamType, const char* alarmId, int32_t flag,
                              const std::vector<int32_t>* recordTypeList) = 0;
  // Needs a camera; the remaining values are sent unchanged.
  virtual int32_t QueryDateHasRecord(const char* cameraId, int32_t recordSource, int32_t value, int64_t time,
                                     int64_t value2) = 0;
  // Returns -1 when the camera or the info is null. The info is copied, so the caller may release
  // it after the call; user is passed along as a bare pointer and must outlive its use by the
  // callback.
  virtual int32_t StartPlaybackByFileInfo(const char* cameraId, const PlaybackFileInfo* info,
                                          VPSDKMediaCallback callback, void* user, int32_t right, int32_t transMode,
                                          uint8_t reverse, int32_t eSpeedMode) = 0;
  // Both the request and its fileInfo must be non-null. This is the form to use for setting the
  // request's flag, which StartPlaybackByFileInfo does not offer.
  virtual int32_t StartPlaybackByFileRequest(const PlaybackByFileRequest* request) = 0;
  // The destination comes from the info, and there is no right argument: the entity's switch alone
  // decides the right word.
  virtual int32_t StartPlaybackByFileEx(const char* cameraId, const PlaybackFileInfoEx* info) = 0;
  // Posts nothing and answers -1: a caller told "posted" would wait for an
  // answer that never comes. Use StartPlaybackByFileInfo.
  virtual int32_t StartPlaybackByFile(const char* cameraId, const PlaybackFileInfo* info,
                                      VPSDKMediaCallback callback, void* user) = 0;
  // Returns -1 for a null camera. It has no argument for eSpeedMode; a caller who needs one uses
  // the request form below.
  virtual int32_t StartPlaybackByTime(const char* cameraId, int32_t recordSource, int64_t beginTime,
                                      int64_t endTime, int32_t playMode, VPSDKMediaCallback callback, void* user,
                                      int32_t right, int32_t streamType, const char* trackID, int32_t transMode,
                                      uint8_t reverse, uint8_t pbRight, uint8_t flag) = 0;
  // Returns -1 for a null request. The camera and track id are arrays inside the struct, so they
  // cannot be null themselves.
  virtual int32_t StartPlaybackByTimeRequest(const PlaybackByTimeRequest* request) = 0;
  // Returns -1 for a null camera, a null destAddr or a destPort of 0. Speed and domain can be
  // given at the start only in this form.
  virtual int32_t StartPlaybackByTimeEx(const char* cameraId, int32_t recordSource, int64_t beginTime,
                                        int64_t endTime, int32_t playMode, const char* destAddr, int32_t destPort,
                                        const char* trackID, int32_t streamType, int32_t destKind, float speed,
                                        const char* domainId) = 0;
  // Marks the session closing even when the message then fails to post, so -1 does not mean the
  // session is unchanged.
  virtual int32_t StopPlayback(int32_t sessionId) = 0;
  // Posts the stop with the caller's sequence; returns 0.
  virtual int32_t StopPlaybackWithSequence(int32_t sessionId, int32_t sequence) = 0;
  // The playModeWord here and in the resume and speed calls is forwarded without being checked.
  virtual int32_t PausePlayback(int32_t sessionId, int32_t playModeWord) = 0;
  // The speed is part of the resume message, so the caller has to supply it each time.
  virtual int32_t ResumePlayback(int32_t sessionId, float speed, int32_t playModeWord) = 0;
  // Takes a whole new span, not just a position: both times go into the message.
  virtual int32_t SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) = 0;
  // The speed is not limited to a range before it is sent.
  virtual int32_t SetSpeedPlayback(int32_t sessionId, float speed, int32_t playModeWord) = 0;
  virtual int32_t QueryAlarmRecord(const char* alarmId) = 0;
  // All filters go into one message, and no pointer among them is listed as required.
  virtual int32_t QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime, int32_t recordSource,
                               int32_t ownerId, const char* subject) = 0;
  // One call serves every kind of tag change; operationType is sent beside a copy of the tag. A
  // null tag gives -1.
  virtual int32_t OperatorTagInfo(const RecordTagInfo* tag, int32_t operationType) = 0;
  // The implementation posts nothing and answers 0, so that 0 is not a sequence to wait for. It
  // keeps its place in the virtual table.
  virtual int32_t Reserved23() = 0;
  virtual int32_t OptionPlayback(int32_t sessionId) = 0;
  virtual int32_t QueryFirstRecord(const char* channelId) = 0;
  // A null diskId or fileName gives -1.
  virtual int32_t DeleteRecord(int32_t ssId, const char* diskId, int32_t handle, const char* fileName) = 0;
  // Needs a camera. A right of 0 is still sent as 1 while the entity's no-check switch is on.
  virtual int32_t GetPbByTimeUrl(const char* cameraId, int32_t recordSource, int64_t beginTime, int64_t endTime,
                                 int32_t right) = 0;
  virtual int32_t ClosePbByTimeUrl(int32_t sessionForCMS) = 0;
};

// The table facade supplies the posting and session helpers, and the interface supplies the
// signatures; every override only shapes its arguments for them. A new operation needs a row in
// the list, an interface method and an override here.
class VPSDKPlayback : public VPSDKTableFacade, public IVPSDKPlayback {
 public:
  // Hands the interface number and the entity to the base; explicit keeps an entity pointer from
  // turning into a facade by implicit conversion.
  explicit VPSDKPlayback(VPSDKEntityImpl* entity);

  // IVPSDKPlayback
  int32_t QueryRecord(const char* cameraId, int32_t recordSource, int32_t recordType, int64_t beginTime,
                      int64_t endTime, int32_t right, int32_t streamType, const char* alarmId, int32_t flag,
                      const std::vector<int32_t>* recordTypeList) override;
  int32_t QueryDateHasRecord(const char* cameraId, int32_t recordSource, int32_t value, int64_t time,
                             int64_t value2) override;
  int32_t StartPlaybackByFileInfo(const char* cameraId, const PlaybackFileInfo* info, VPSDKMediaCallback callback,
                                  void* user, int32_t right, int32_t transMode, uint8_t reverse,
                                  int32_t eSpeedMode) override;
  int32_t StartPlaybackByFileRequest(const PlaybackByFileRequest* request) override;
  int32_t StartPlaybackByFileEx(const char* cameraId, const PlaybackFileInfoEx* info) override;
  int32_t StartPlaybackByFile(const char* cameraId, const PlaybackFileInfo* info, VPSDKMediaCallback callback,
                              void* user) override;
  int32_t StartPlaybackByTime(const char* cameraId, int32_t recordSource, int64_t beginTime, int64_t endTime,
                              int32_t playMode, VPSDKMediaCallback callback, void* user, int32_t right,
                              int32_t streamType, const char* trackID, int32_t transMode, uint8_t reverse,
                              uint8_t pbRight, uint8_t flag) override;
  int32_t StartPlaybackByTimeRequest(const PlaybackByTimeRequest* request) override;
  int32_t StartPlaybackByTimeEx(const char* cameraId, int32_t recordSource, int64_t beginTime, int64_t endTime,
                                int32_t playMode, const char* destAddr, int32_t destPort, const char* trackID,
                                int32_t streamType, int32_t destKind, float speed, const char* domainId) override;
  int32_t StopPlayback(int32_t sessionId) override;
  int32_t StopPlaybackWithSequence(int32_t sessionId, int32_t sequence) override;
  int32_t PausePlayback(int32_t sessionId, int32_t playModeWord) override;
  int32_t ResumePlayback(int32_t sessionId, float speed, int32_t playModeWord) override;
  int32_t SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) override;
  int32_t SetSpeedPlayback(int32_t sessionId, float speed, int32_t playModeWord) override;
  int32_t QueryAlarmRecord(const char* alarmId) override;
  int32_t QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime, int32_t recordSource,
                       int32_t ownerId, const char* subject) override;
  int32_t OperatorTagInfo(const RecordTagInfo* tag, int32_t operationType) override;
  int32_t Reserved23() override { return 0; }
  int32_t OptionPlayback(int32_t sessionId) override;
  int32_t QueryFirstRecord(const char* channelId) override;
  int32_t DeleteRecord(int32_t ssId, const char* diskId, int32_t handle, const char* fileName) override;
  int32_t GetPbByTimeUrl(const char* cameraId, int32_t recordSource, int64_t beginTime, int64_t endTime,
                         int32_t right) override;
  int32_t ClosePbByTimeUrl(int32_t sessionForCMS) override;

  // Declared without a bound, so code outside the defining source cannot take its sizeof and must
  // use kOperationCount to walk it.
  static const FacadeOp kOperations[];
  static const size_t kOperationCount;

 private:
  // The body's right word: the caller's flag or the entity's no-check switch.
  int32_t RightWord(int32_t right) const;
};

// Must run before the entity is asked to make this facade, since it supplies the maker.
void RegisterPlaybackFacade();

}  // namespace VPSdk
