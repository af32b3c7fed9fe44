#pragma once
// `VPSDKTvWall`: the facade of interface 9, the TV walls and the matrix
// behind them. Each operation posts one message (a row of VPSDKTvWall.def)
// to the central module and returns its sequence at once, or -1 when nothing
// was posted (a null matrix id or record, no body); the answer reaches the
// callbacks registered for interface 9. The controls go out as the
// platform's matrix control, each naming the matrix (cut to 31 characters)
// and the wall's database id, the values passed through unchecked; the
// queries ask for the walls, their layouts, tasks and task documents.
//
// Owned by the entity (made through RegisterCentralFacades' makers); any
// thread may call it, it keeps no state of its own.
#include <cstdint>

#include "platform/client/core/FacadeTable.h"

namespace VPSdk {

// A full mapping as the caller writes it: the kind and every field it sends.
struct TvWallMapInfo {
  int32_t type = 0;
  int32_t tvIndex = 0;
  int32_t subTvIndex = 0;
  int32_t splitNum = 0;
  int32_t screenId = 0;
  int32_t tvType = 0;
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;
  int32_t tvWallDBId = 0;
  int32_t tvWallVersion = 0;
  const char* task = nullptr;  // the task text, null or empty for none; not kept
};

// One screen of a picture-in-picture layout as the caller writes it.
struct TvWallPicInPicScreen {
  int32_t screenId = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t bigChn = 0;    // the big picture's channel
  int32_t smallChn = 0;  // the small picture's channel
  int32_t pip = 0;       // the picture-in-picture value, as the matrix takes it
};
// The layout of a matrix's four screens; screens not set stay zero.
struct TvWallPicInPic {
  TvWallPicInPicScreen screens[4];
};

class IVPSDKTvWall : public virtual IVPSDKFuncBase {
 public:
  virtual int32_t MapToTvWall(const char* matrixId, const TvWallMapInfo* info) = 0;
  // Kind 3: a screen split into splitNum windows.
  virtual int32_t MapScreenSplit(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t splitNum) = 0;
  // Kind 4: a screen's rectangle, given by its corners.
  virtual int32_t MapScreenRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, float left, float top,
                                float right, float bottom) = 0;
  // Kind 5: one window of a screen.
  virtual int32_t MapWindow(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex) = 0;
  // Kind 6: a window's rectangle, given by its corners.
  virtual int32_t MapWindowRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex,
                                float left, float top, float right, float bottom) = 0;
  // Kind 7: a window's place in the stacking order.
  virtual int32_t MapWindowOrder(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex,
                                 int32_t zoder) = 0;
  // A screen switched by the power value.
  virtual int32_t TvWallPowerControl(const char* matrixId, int32_t tvWallDBId, int32_t screenId, uint8_t power) = 0;
  // A frame of splitNum windows added to a screen.
  virtual int32_t TvWallScreenAddFrame(const char* matrixId, int32_t tvWallDBId, int32_t tvIndex, int32_t screenId,
                                       int32_t subTvIndex, int32_t tvType, uint8_t splitNum) = 0;
  // The walls, a wall's layout (a platform file of that kind), a wall's
  // tasks and one task's document.
  virtual int32_t GetTvWallList() = 0;
  virtual int32_t GetTvWallInfo(int32_t tvWallDBId, int32_t fileKind) = 0;
  virtual int32_t GetTvWallSchemeList(int32_t tvWallDBId) = 0;
  virtual int32_t GetTvWallSchemeInfo(int32_t taskId, int32_t tvWallDBId, const char* deviceCode, int32_t type) = 0;
  // A wall's task deleted, or given a new name, description and sort priority.
  virtual int32_t DelTvWallTask(int32_t tvWallDBId, int32_t taskId) = 0;
  virtual int32_t ModifySchemeBaseInfo(int32_t taskId, int32_t tvWallDBId, const char* name, const char* desc,
                                       int32_t sortPriority) = 0;
  // The playback speed of a decoder's port.
  virtual int32_t TvWallSNVDPlayPort(const char* decoderId, int32_t speed, int32_t port) = 0;
  virtual int32_t PIPMapToTvWall(const char* matrixId, const TvWallPicInPic* layout) = 0;
  // The tasks the walls run: one wall's, or every wall's for 0.
  virtual int32_t GetTvWallProjRunInfo(int32_t tvWallDBId) = 0;
};

class VPSDKTvWall : public VPSDKTableFacade, public IVPSDKTvWall {
 public:
  explicit VPSDKTvWall(VPSDKEntityImpl* entity);

  int32_t MapToTvWall(const char* matrixId, const TvWallMapInfo* info) override;
  int32_t MapScreenSplit(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t splitNum) override;
  int32_t MapScreenRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, float left, float top, float right,
                        float bottom) override;
  int32_t MapWindow(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex) override;
  int32_t MapWindowRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex, float left,
                        float top, float right, float bottom) override;
  int32_t MapWindowOrder(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex,
                         int32_t zoder) override;
  int32_t TvWallPowerControl(const char* matrixId, int32_t tvWallDBId, int32_t screenId, uint8_t power) override;
  int32_t TvWallScreenAddFrame(const char* matrixId, int32_t tvWallDBId, int32_t tvIndex, int32_t screenId,
                               int32_t subTvIndex, int32_t tvType, uint8_t splitNum) override;
  int32_t GetTvWallList() override;
  int32_t GetTvWallInfo(int32_t tvWallDBId, int32_t fileKind) override;
  int32_t GetTvWallSchemeList(int32_t tvWallDBId) override;
  int32_t GetTvWallSchemeInfo(int32_t taskId, int32_t tvWallDBId, const char* deviceCode, int32_t type) override;
  int32_t DelTvWallTask(int32_t tvWallDBId, int32_t taskId) override;
  int32_t ModifySchemeBaseInfo(int32_t taskId, int32_t tvWallDBId, const char* name, const char* desc,
                               int32_t sortPriority) override;
  int32_t TvWallSNVDPlayPort(const char* decoderId, int32_t speed, int32_t port) override;
  int32_t PIPMapToTvWall(const char* matrixId, const TvWallPicInPic* layout) override;
  int32_t GetTvWallProjRunInfo(int32_t tvWallDBId) override;

  static const FacadeOp kOperations[];
  static const size_t kOperationCount;
};

// Registers the facade's maker with the entity.
void RegisterTvWallFacade();

}  // namespace VPSdk
