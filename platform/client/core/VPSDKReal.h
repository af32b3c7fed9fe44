#pragma once
// `VPSDKReal`: the facade of interface 2, real-time video. Each operation
// opens, controls or closes a live stream, or asks for a stream's URL, by
// posting one numbered message (to the transit module unless stated) with
// the callback module as sender, and returns the message's sequence number
// at once, or -1 when nothing was posted. The answer reaches the callbacks
// registered for interface 2 with the same sequence; a stream's media blocks
// reach the media callback given at open time, on a receiver thread.
//
// Operations other than the four session controls need the CMS module to be
// logged in. The session controls first change the session's status in the
// transit module's table (IRealSessionControl), so CloseVideo stops media
// delivery before it returns even though the transit closes the stream
// later.
//
// Owned by the entity (made through RegisterRealFacade's maker); operations
// run on the caller's thread.
#include <cstdint>

#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/VPSDKMedia.h"

namespace VPSdk {

// The parameter record of GetExternalStreamUrl, copied into the body in
// this order.
struct VPSDKExternalStreamParam {
  char cameraId[64] = {};
  int32_t substream = 0;
  int32_t mediaType = 0;
  int32_t transportType = 1;
  int32_t trackID = 701;
  uint8_t usedvcs = 0;
  int32_t videoCodec = 1;
  int32_t resolution = 1;
  int32_t vcsfps = 0;
  int32_t vcsbps = 0;
};

// A record of two 32-bit words (OpenVideoMgw's last arguments).
struct VPSDKWordPair {
  int32_t first = 0;
  int32_t second = 0;
};

class IVPSDKReal : public virtual IVPSDKFuncBase {
 public:
  virtual int32_t OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                            VPSDKMediaCallback callback, void* user, int32_t rightFlag, const char* trackText) = 0;
  virtual int32_t OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                              const char* destAddr, int32_t destPort, const char* trackText, int32_t destKind,
                              const char* domainId) = 0;
  virtual int32_t OpenVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType,
                                     int32_t transportType, int32_t channelNo, VPSDKMediaCallback callback,
                                     void* user, int32_t rightFlag) = 0;
  virtual int32_t OpenMulticastVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                                     VPSDKMediaCallback callback, void* user, int32_t trackNumber) = 0;
  virtual int32_t OpenMulticastVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType,
                                              int32_t channelNo, VPSDKMediaCallback callback, void* user,
                                              int32_t trackNumber) = 0;
  virtual int32_t CloseVideo(int32_t sessionId) = 0;
  // Posts the close with the caller's sequence; returns 0.
  virtual int32_t CloseVideoWithSequence(int32_t sessionId, int32_t sequence) = 0;
  virtual int32_t PauseVideo(int32_t sessionId) = 0;
  virtual int32_t ResumeVideo(int32_t sessionId) = 0;
  virtual int32_t GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType,
                               int32_t transportType) = 0;
  virtual int32_t CloseStreamUrl(int32_t sessionId) = 0;
  // To the CMS module.
  virtual int32_t LockVideo(const char* cameraId, int32_t opratorType) = 0;
  virtual int32_t GetExternalStreamUrl(const VPSDKExternalStreamParam* param) = 0;
  virtual int32_t OpenVideoMgw(const char* cameraId, int32_t streamType, VPSDKMediaCallback callback, void* user,
                               int32_t value, VPSDKWordPair first, VPSDKWordPair second) = 0;
  // To the CMS module.
  virtual int32_t VideoRecord(int32_t recordFlag, const char* cameraId, int32_t subStream) = 0;
};

class VPSDKReal : public VPSDKFuncBaseImp, public IVPSDKReal {
 public:
  explicit VPSDKReal(VPSDKEntityImpl* entity);

  // IVPSDKReal
  int32_t OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                    VPSDKMediaCallback callback, void* user, int32_t rightFlag, const char* trackText) override;
  int32_t OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType,
                      const char* destAddr, int32_t destPort, const char* trackText, int32_t destKind,
                      const char* domainId) override;
  int32_t OpenVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType, int32_t transportType,
                             int32_t channelNo, VPSDKMediaCallback callback, void* user, int32_t rightFlag) override;
  int32_t OpenMulticastVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                             VPSDKMediaCallback callback, void* user, int32_t trackNumber) override;
  int32_t OpenMulticastVideoByChannel(const char* deviceId, int32_t streamType, int32_t mediaType,
                                      int32_t channelNo, VPSDKMediaCallback callback, void* user,
                                      int32_t trackNumber) override;
  int32_t CloseVideo(int32_t sessionId) override;
  int32_t CloseVideoWithSequence(int32_t sessionId, int32_t sequence) override;
  int32_t PauseVideo(int32_t sessionId) override;
  int32_t ResumeVideo(int32_t sessionId) override;
  int32_t GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType, int32_t transportType) override;
  int32_t CloseStreamUrl(int32_t sessionId) override;
  int32_t LockVideo(const char* cameraId, int32_t opratorType) override;
  int32_t GetExternalStreamUrl(const VPSDKExternalStreamParam* param) override;
  int32_t OpenVideoMgw(const char* cameraId, int32_t streamType, VPSDKMediaCallback callback, void* user,
                       int32_t value, VPSDKWordPair first, VPSDKWordPair second) override;
  int32_t VideoRecord(int32_t recordFlag, const char* cameraId, int32_t subStream) override;

 private:
  // The open body's no-check flag: the caller's right flag or the entity's
  // no-check configuration.
  int32_t NoCheckFlag(int32_t rightFlag) const;
  // The session controls (close, pause, resume): the session's status first,
  // then the message; callerSequence < 0 takes a fresh sequence.
  int32_t PostSessionControl(int32_t type, int32_t sessionId, int32_t status, int64_t callerSequence);
  int32_t SendToTransit(VPSDKMessage* msg);
  // The multicast opens; channelNo given: device-and-channel mode.
  int32_t OpenMulticast(const char* id, int32_t streamType, int32_t mediaType, const int32_t* channelNo,
                        VPSDKMediaCallback callback, void* user, int32_t trackNumber);
};

// Installs the maker of interface 2 (process-wide, before entities are
// created). The transit module's registration calls it too.
void RegisterRealFacade();

}  // namespace VPSdk
