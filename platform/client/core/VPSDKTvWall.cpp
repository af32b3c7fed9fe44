/*
 * Builds the messages that lay out a TV wall and that query or change its schemes. The mapping
 * entries share one body type, MapToTvWallMsg: Mapping fills the common fields with a kind number,
 * and each entry adds the fields its kind needs, with Rect turning corners into origin and size.
 * MapToTvWall is the general form, where the caller supplies the kind and the other fields in a
 * struct. The remaining operations have bodies of their own, filled field by field or, for two of
 * them, as a plain array of values whose order carries the meaning.
 */
#include "platform/client/core/VPSDKTvWall.h"

#include <cstring>
#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKTvWall.def"

namespace TvWallOp {
VPSDK_TV_WALL_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace TvWallOp

#define TV_WALL_ROW(slot, Name, type, BodyClass, route, login) TvWallOp::Name::kOp,
const FacadeOp VPSDKTvWall::kOperations[] = {VPSDK_TV_WALL_OPERATIONS(TV_WALL_ROW)};
const size_t VPSDKTvWall::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
#undef TV_WALL_ROW

namespace {
// The mapping kinds the facade's own entries store.
constexpr int32_t kMapSplit = 3;
// Kinds 4 and 6 both carry a rectangle; 6 also names a window by its sub-index, as 5 and 7 do.
constexpr int32_t kMapScreenRect = 4;
constexpr int32_t kMapWindow = 5;
constexpr int32_t kMapWindowRect = 6;
constexpr int32_t kMapWindowOrder = 7;

// The fields every mapping carries.
auto Mapping(const char* matrixId, int32_t type, int32_t tvWallDBId, int32_t screenId) {
  // Captures by value because the filler runs after this function has returned, when references to
  // its parameters would dangle. Only the pointer matrixId is captured, not its text, so the text
  // must last until the body is filled.
  return [=](MapToTvWallMsg& b) {
    BoundedCopy(b.m_matrixId, matrixId);
    b.m_type = type;
    b.m_tvWallDBId = tvWallDBId;
    b.m_screenId = screenId;
  };
}

// A window given by its corners travels as its origin and size.
auto Rect(float left, float top, float right, float bottom) {
  // By value for the same reason as in Mapping. Corners left 0.25, top 0.5, right 0.75, bottom 1.0
  // give origin (0.25, 0.5), width 0.5 and height 0.5. Nothing is clamped or swapped: a right
  // smaller than left gives a negative width.
  return [=](MapToTvWallMsg& b) {
    b.m_left = left;
    b.m_top = top;
    b.m_width = right - left;
    b.m_height = bottom - top;
  };
}
}  // namespace

void RegisterTvWallFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_TVWALL, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKTvWall>(e); });
}

VPSDKTvWall::VPSDKTvWall(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_TVWALL, entity) {}

int32_t VPSDKTvWall::MapToTvWall(const char* matrixId, const TvWallMapInfo* info) {
  // Needs its own test because info->type and its neighbours are read while the arguments for Post
  // are evaluated, before Post could look at any pointer.
  if (info == nullptr) return -1;
  return Post<TvWallOp::MapToTvWall>({matrixId}, Mapping(matrixId, info->type, info->tvWallDBId, info->screenId),
                                     [info](MapToTvWallMsg& b) {
                                       b.m_tvIndex = info->tvIndex;
                                       b.m_subTvIndex = info->subTvIndex;
                                       b.m_splitNum = info->splitNum;
                                       b.m_tvType = info->tvType;
                                       b.m_tvWallVersion = info->tvWallVersion;
                                       // The struct already holds origin and size, so these are
                                       // copied straight across and must not go through Rect.
                                       b.m_left = info->left;
                                       b.m_top = info->top;
                                       b.m_width = info->width;
                                       b.m_height = info->height;
                                       // A null or empty task leaves m_task as the new body has
                                       // it. Otherwise the length excludes the terminating zero:
                                       // "abc" is assigned with length 3.
                                       if (info->task != nullptr && info->task[0] != 0) {
                                         b.m_task.Assign(info->task, static_cast<int32_t>(std::strlen(info->task)));
                                       }
                                     });
}

int32_t VPSDKTvWall::MapScreenSplit(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t splitNum) {
  // The fillers write different fields of the same body: Mapping sets the kind and the ids, Set
  // adds the split number.
  return Post<TvWallOp::MapScreenSplit>({matrixId}, Mapping(matrixId, kMapSplit, tvWallDBId, screenId),
                                        Set(&MapToTvWallMsg::m_splitNum, splitNum));
}

int32_t VPSDKTvWall::MapScreenRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, float left, float top,
                                   float right, float bottom) {
  // The rectangle applies to the screen as a whole, so no sub-index is set; MapWindowRect is the
  // form that names a window.
  return Post<TvWallOp::MapScreenRect>({matrixId}, Mapping(matrixId, kMapScreenRect, tvWallDBId, screenId),
                                       Rect(left, top, right, bottom));
}

int32_t VPSDKTvWall::MapWindow(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex) {
  return Post<TvWallOp::MapWindow>({matrixId}, Mapping(matrixId, kMapWindow, tvWallDBId, screenId),
                                   Set(&MapToTvWallMsg::m_subTvIndex, subTvIndex));
}

int32_t VPSDKTvWall::MapWindowRect(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex,
                                   float left, float top, float right, float bottom) {
  // Combines what MapWindow and MapScreenRect send: the window's sub-index and the converted
  // rectangle, under a kind of its own.
  return Post<TvWallOp::MapWindowRect>({matrixId}, Mapping(matrixId, kMapWindowRect, tvWallDBId, screenId),
                                       Set(&MapToTvWallMsg::m_subTvIndex, subTvIndex), Rect(left, top, right, bottom));
}

int32_t VPSDKTvWall::MapWindowOrder(const char* matrixId, int32_t tvWallDBId, int32_t screenId, int32_t subTvIndex,
                                    int32_t zoder) {
  // Moves no window: the body gets the sub-index and the order value, with no rectangle.
  return Post<TvWallOp::MapWindowOrder>({matrixId}, Mapping(matrixId, kMapWindowOrder, tvWallDBId, screenId),
                                        Set(&MapToTvWallMsg::m_subTvIndex, subTvIndex),
                                        Set(&MapToTvWallMsg::m_zoder, zoder));
}

int32_t VPSDKTvWall::TvWallPowerControl(const char* matrixId, int32_t tvWallDBId, int32_t screenId, uint8_t power) {
  using B = TvWallPowerControlMsg;
  // Mapping fills only MapToTvWallMsg, so the matrix, wall and screen are set one by one for this
  // body.
  return Post<TvWallOp::TvWallPowerControl>({matrixId}, Set(&B::m_matrixId, matrixId),
                                            Set(&B::m_tvWallDBId, tvWallDBId), Set(&B::m_screenId, screenId),
                                            Set(&B::m_power, power));
}

int32_t VPSDKTvWall::TvWallScreenAddFrame(const char* matrixId, int32_t tvWallDBId, int32_t tvIndex, int32_t screenId,
                                          int32_t subTvIndex, int32_t tvType, uint8_t splitNum) {
  using B = TvWallScreenAddFrameMsg;
  // Also a body of its own and not a mapping, so no kind number is sent. Here splitNum is a
  // uint8_t, while MapScreenSplit takes an int32_t.
  return Post<TvWallOp::TvWallScreenAddFrame>(
      {matrixId}, Set(&B::m_matrixId, matrixId), Set(&B::m_tvWallDBId, tvWallDBId), Set(&B::m_tvIndex, tvIndex),
      Set(&B::m_screenId, screenId), Set(&B::m_subTvIndex, subTvIndex), Set(&B::m_tvType, tvType),
      Set(&B::m_splitNum, splitNum));
}

int32_t VPSDKTvWall::GetTvWallList() { return Post<TvWallOp::GetTvWallList>({}); }

int32_t VPSDKTvWall::GetTvWallInfo(int32_t tvWallDBId, int32_t fileKind) {
  // The body is a bare array, so position is the only thing that tells the values apart: the wall
  // goes in 0 and the file kind in 1.
  return Post<TvWallOp::GetTvWallInfo>({}, [=](GetTvWallInfoMsg& b) {
    b.m_values[0] = tvWallDBId;
    b.m_values[1] = fileKind;
  });
}

int32_t VPSDKTvWall::GetTvWallSchemeList(int32_t tvWallDBId) {
  return Post<TvWallOp::GetTvWallSchemeList>({}, Set(&GetTvWallSchemeListMsg::m_tvwallId, tvWallDBId));
}

int32_t VPSDKTvWall::GetTvWallSchemeInfo(int32_t taskId, int32_t tvWallDBId, const char* deviceCode, int32_t type) {
  using B = GetTvWallSchemeInfoMsg;
  // The braces are empty although deviceCode is a pointer; it is handed to Set alone.
  return Post<TvWallOp::GetTvWallSchemeInfo>({}, Set(&B::m_taskId, taskId), Set(&B::m_tvwallId, tvWallDBId),
                                             Set(&B::m_deviceCode, deviceCode), Set(&B::m_type, type));
}

int32_t VPSDKTvWall::DelTvWallTask(int32_t tvWallDBId, int32_t taskId) {
  return Post<TvWallOp::DelTvWallTask>({}, Set(&DelTvWallTaskMsg::m_tvwallId, tvWallDBId),
                                       Set(&DelTvWallTaskMsg::m_taskId, taskId));
}

int32_t VPSDKTvWall::ModifySchemeBaseInfo(int32_t taskId, int32_t tvWallDBId, const char* name, const char* desc,
                                          int32_t sortPriority) {
  using B = ModifySchemeBaseInfoMsg;
  // Both texts stand in the braces, so name and desc are treated alike as arguments of the call;
  // the ids and the sort priority are plain values.
  return Post<TvWallOp::ModifySchemeBaseInfo>({name, desc}, Set(&B::m_taskId, taskId), Set(&B::m_tvwallId, tvWallDBId),
                                              Set(&B::m_name, name), Set(&B::m_desc, desc),
                                              Set(&B::m_tasksortpri, sortPriority));
}

int32_t VPSDKTvWall::TvWallSNVDPlayPort(const char* decoderId, int32_t speed, int32_t port) {
  using B = TvWallSNVDPlayPortMsg;
  return Post<TvWallOp::TvWallSNVDPlayPort>({decoderId}, Set(&B::m_devid, decoderId), Set(&B::m_speed, speed),
                                            Set(&B::m_port, port));
}

int32_t VPSDKTvWall::PIPMapToTvWall(const char* matrixId, const TvWallPicInPic* layout) {
  // Stops the build when a field or screen is added on one side only. It compares sizes, so it
  // cannot notice a change in the order of the fields.
  static_assert(sizeof(PIPMapToTvWallMsg::m_values) == sizeof(TvWallPicInPic), "eight values a screen, four screens");
  // Unlike info in MapToTvWall, layout is dereferenced only inside the filler, so naming it in the
  // braces takes the place of a separate test.
  return Post<TvWallOp::PIPMapToTvWall>({matrixId, layout}, Set(&PIPMapToTvWallMsg::m_matrixId, matrixId),
                                        [layout](PIPMapToTvWallMsg& b) {
                                          int32_t* v = b.m_values;
                                          // Flattens the screens one after another, eight values
                                          // each, so screen k starts at index 8 * k: the pip of
                                          // screen 2 lands at 2 * 8 + 7 = 23. The order in the
                                          // inner list is the message's layout and must be kept.
                                          // Right and bottom go out as corners here, not as a
                                          // size.
                                          for (const TvWallPicInPicScreen& s : layout->screens) {
                                            for (int32_t value : {s.screenId, s.left, s.top, s.right, s.bottom,
                                                                  s.bigChn, s.smallChn, s.pip}) {
                                              *v++ = value;
                                            }
                                          }
                                        });
}

int32_t VPSDKTvWall::GetTvWallProjRunInfo(int32_t tvWallDBId) {
  // The body has a single value, which holds the wall's id.
  return Post<TvWallOp::GetTvWallProjRunInfo>({}, Set(&TvWallProjRunInfoMsg::m_value, tvWallDBId));
}

}  // namespace VPSdk
