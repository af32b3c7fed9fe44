/*
 * Separates the abstract interface callers program against, IVPSDKPtz, from VPSDKPtz, which
 * implements it over the table-driven base. A call made through the interface reaches the
 * override, which fills the body for its row and lets the base post it. The row table and its
 * count are static, so every facade instance shares them. A new operation therefore needs a row, a
 * pure virtual method and an override.
 */
#pragma once
// `VPSDKPtz`: the facade of interface 3, pan-tilt-zoom and channel control.
// Each of its 39 operations posts one numbered message (a row of
// VPSDKPtz.def) and returns its sequence at once, or -1 when nothing was
// posted (a required id null, the CMS module logged out, no body). The
// answer reaches the callbacks registered for interface 3 with the same
// sequence. Commands, steps and codes are passed through unchecked, cut to
// their field's width.
//
// Owned by the entity (made through RegisterPtzFacade's maker); any thread
// may call it, it keeps no state of its own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

// The base is virtual so that a class which also reaches IVPSDKFuncBase by another virtual path
// holds one copy of it. Every method is pure, so an implementation that misses one cannot be
// instantiated.
class IVPSDKPtz : public virtual IVPSDKFuncBase {
 public:
  // The command comes before the channel id here, in PtzCameraOperation and in PtzDirectionStep;
  // PtzLockCamera and FishEyeControl take the id first.
  virtual int32_t PtzDirection(int32_t command, const char* channelId, int32_t step, int32_t stop, const char* sn) = 0;
  // The single command is split into an operation and an operation type in the message.
  virtual int32_t PtzCameraOperation(int32_t command, const char* channelId, int32_t step, int32_t stop,
                                     const char* sn) = 0;
  virtual int32_t PtzSit(const char* channelId, int32_t x, int32_t y, int32_t z, int32_t extend, const char* sn) = 0;
  // mode 2 goes to the CMS, any other mode to the device.
  virtual int32_t PtzLockCamera(const char* channelId, int32_t command, int32_t mode) = 0;
  // The code 19 is fixed by the method, and the caller supplies just the open value; the next two
  // methods do the same with 20 and 21.
  virtual int32_t PtzOpenOper19(const char* channelId, int32_t open) = 0;
  virtual int32_t PtzOpenOper20(const char* channelId, int32_t open) = 0;
  virtual int32_t PtzOpenOper21(const char* channelId, int32_t open) = 0;
  virtual int32_t QueryPtzPoint(const char* channelId) = 0;
  virtual int32_t QueryPtzPointEx(const char* channelId) = 0;
  virtual int32_t QueryTimePtzPoint(const char* channelId) = 0;
  virtual int32_t PtzPrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* name) = 0;
  // A null text is accepted and sent as an empty document; a long one is cut without an error.
  virtual int32_t SetPtzTimeTask(const char* channelId, const char* text) = 0;
  virtual int32_t QueryPtzTimeTask(const char* channelId) = 0;
  // The order here is begin, end, name, while SetPrePointTime takes name, begin, end. All three
  // are const char*, so the compiler does not catch a mix-up.
  virtual int32_t PtzTimePrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* begin,
                                      const char* end, const char* name) = 0;
  virtual int32_t SetPrePointTime(const char* channelId, int32_t point, const char* name, const char* begin,
                                  const char* end) = 0;
  virtual int32_t QueryPtzCruise(const char* channelId, int32_t cruiseId) = 0;
  // The length is that of the text without a terminator, and it is sent beside the text.
  // SavePtzCruiseEx follows the same rule.
  virtual int32_t SavePtzCruise(const char* channelId, const char* text, uint32_t length) = 0;
  virtual int32_t SavePtzCruiseEx(const char* channelId, const char* text, uint32_t length) = 0;
  // The direction cannot be chosen, and any stop above zero counts as 1.
  virtual int32_t PtzDirection35(const char* channelId, int32_t step, int32_t stop) = 0;
  virtual int32_t PtzDirectionStep(int32_t command, const char* channelId, int32_t step) = 0;
  // Any non-zero flag means on and zero means off. The caller does not pass the on and off command
  // codes; the method supplies them.
  virtual int32_t PtzCtrlOut(const char* channelId, int32_t flag, int32_t altCommand, int32_t type) = 0;
  virtual int32_t PtzCtrlOutByDevice(const char* deviceId, int32_t outputNo, int32_t flag) = 0;
  // A null channel id is not rejected here, unlike in the queries around it.
  virtual int32_t QueryPtzStatus(const char* channelId) = 0;
  // wholeDevice does not replace the channel id, which must be given in either case.
  virtual int32_t QueryAlarmIn(const char* channelId, int32_t wholeDevice) = 0;
  virtual int32_t SetAlarmInEnable(const char* channelId, int32_t enable, int32_t wholeDevice) = 0;
  virtual int32_t QueryPtzSitInfo(const char* channelId) = 0;
  virtual int32_t QueryNVRChnlStatusInfo(const char* deviceId) = 0;
  virtual int32_t SubscribePtzSitInfo(const char* channelId, int32_t subFlag) = 0;
  // Zoom and focus are the only floating-point arguments of the interface, and both are sent on
  // every call.
  virtual int32_t FocusControl(const char* channelId, int32_t control, float zoom, float focus) = 0;
  virtual int32_t QueryFocusControlStatus(const char* channelId) = 0;
  virtual int32_t QueryChannelViewInfo(const char* channelId) = 0;
  virtual int32_t QueryDeviceViewInfo(const char* deviceId) = 0;
  virtual int32_t SetChannelViewInfo(const char* channelId, int32_t viewAzimuth) = 0;
  // Needs no id; a null text is what makes this call post nothing.
  virtual int32_t QueryLotPoints(const char* text, uint32_t length) = 0;
  virtual int32_t QueryAlarmOut(const char* channelId, int32_t broadCast) = 0;
  virtual int32_t QueryDeviceClusterStatus(const char* deviceId) = 0;
  virtual int32_t SetFishEyeInfo(const char* deviceId, int32_t channel, int32_t mountMode, int32_t calibrateMode) = 0;
  virtual int32_t FishEyeControl(const char* deviceId, int32_t channel, int32_t command, int32_t windowId,
                                 int32_t param1) = 0;
  // The text comes first and is the required argument, whereas the other device operations require
  // the device id.
  virtual int32_t SendGeneralJsonToDms(const char* jsonText, const char* deviceId) = 0;
};

// Joins the posting machinery of VPSDKTableFacade with the public contract of IVPSDKPtz. It adds
// no data members of its own besides the static table.
class VPSDKPtz : public VPSDKTableFacade, public IVPSDKPtz {
 public:
  // The entity is passed on to the base. Since the entity owns the facade, this pointer refers
  // back to the owner and gives the facade no ownership.
  explicit VPSDKPtz(VPSDKEntityImpl* entity);

  // IVPSDKPtz
  int32_t PtzDirection(int32_t command, const char* channelId, int32_t step, int32_t stop, const char* sn) override;
  int32_t PtzCameraOperation(int32_t command, const char* channelId, int32_t step, int32_t stop,
                             const char* sn) override;
  int32_t PtzSit(const char* channelId, int32_t x, int32_t y, int32_t z, int32_t extend, const char* sn) override;
  int32_t PtzLockCamera(const char* channelId, int32_t command, int32_t mode) override;
  int32_t PtzOpenOper19(const char* channelId, int32_t open) override;
  int32_t PtzOpenOper20(const char* channelId, int32_t open) override;
  int32_t PtzOpenOper21(const char* channelId, int32_t open) override;
  int32_t QueryPtzPoint(const char* channelId) override;
  int32_t QueryPtzPointEx(const char* channelId) override;
  int32_t QueryTimePtzPoint(const char* channelId) override;
  int32_t PtzPrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* name) override;
  int32_t SetPtzTimeTask(const char* channelId, const char* text) override;
  int32_t QueryPtzTimeTask(const char* channelId) override;
  int32_t PtzTimePrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* begin,
                              const char* end, const char* name) override;
  int32_t SetPrePointTime(const char* channelId, int32_t point, const char* name, const char* begin,
                          const char* end) override;
  int32_t QueryPtzCruise(const char* channelId, int32_t cruiseId) override;
  int32_t SavePtzCruise(const char* channelId, const char* text, uint32_t length) override;
  int32_t SavePtzCruiseEx(const char* channelId, const char* text, uint32_t length) override;
  int32_t PtzDirection35(const char* channelId, int32_t step, int32_t stop) override;
  int32_t PtzDirectionStep(int32_t command, const char* channelId, int32_t step) override;
  int32_t PtzCtrlOut(const char* channelId, int32_t flag, int32_t altCommand, int32_t type) override;
  int32_t PtzCtrlOutByDevice(const char* deviceId, int32_t outputNo, int32_t flag) override;
  int32_t QueryPtzStatus(const char* channelId) override;
  int32_t QueryAlarmIn(const char* channelId, int32_t wholeDevice) override;
  int32_t SetAlarmInEnable(const char* channelId, int32_t enable, int32_t wholeDevice) override;
  int32_t QueryPtzSitInfo(const char* channelId) override;
  int32_t QueryNVRChnlStatusInfo(const char* deviceId) override;
  int32_t SubscribePtzSitInfo(const char* channelId, int32_t subFlag) override;
  int32_t FocusControl(const char* channelId, int32_t control, float zoom, float focus) override;
  int32_t QueryFocusControlStatus(const char* channelId) override;
  int32_t QueryChannelViewInfo(const char* channelId) override;
  int32_t QueryDeviceViewInfo(const char* deviceId) override;
  int32_t SetChannelViewInfo(const char* channelId, int32_t viewAzimuth) override;
  int32_t QueryLotPoints(const char* text, uint32_t length) override;
  int32_t QueryAlarmOut(const char* channelId, int32_t broadCast) override;
  int32_t QueryDeviceClusterStatus(const char* deviceId) override;
  int32_t SetFishEyeInfo(const char* deviceId, int32_t channel, int32_t mountMode, int32_t calibrateMode) override;
  int32_t FishEyeControl(const char* deviceId, int32_t channel, int32_t command, int32_t windowId,
                         int32_t param1) override;
  int32_t SendGeneralJsonToDms(const char* jsonText, const char* deviceId) override;

  // The rows of VPSDKPtz.def, slot order.
  static const FacadeOp kOperations[];
  // Code that includes this header sees an array of unknown bound, so it must use this count to
  // walk the table instead of sizeof.
  static const size_t kOperationCount;
};

// Installs the maker of interface 3 (process-wide, before entities are created).
void RegisterPtzFacade();

}  // namespace VPSdk
