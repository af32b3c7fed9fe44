// The request and reply steps of the table's rows for the matrix behind a
// TV wall, door swipes, card and vehicle holders, road gates and the linked
// resources (the rows themselves are in CMSFamilyRequests.cpp).
//
// Every TV-wall control goes out as one matrix control: the mapping as its
// body carries it, the screen's power as kind 8, an added frame as kind 13.
// A wall's task is deleted as the user file of that wall and task and
// changed by its name, description and sort priority; a decoder port's
// playback speed goes out unanswered; the picture-in-picture layout of a
// matrix's four screens travels as its XML document in the form's "data".
// Door swipes and road-gate passes are both "cuSaveCarInfo" records (kind 0
// and 1); a card's and a vehicle's holder are both asked for by their id.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/protocol/devices/WebPostMessages.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/MatrixMessages.h"
#include "platform/protocol/recording/PicInPicMessages.h"
#include "platform/protocol/recording/TvWallTaskMessages.h"
#include "platform/protocol/traffic/VehicleInfoMessages.h"

namespace VPSdk {

namespace {

constexpr uint32_t kMatrixPower = 8;      // the control kind of a screen's power
constexpr uint32_t kMatrixAddFrame = 13;  // the control kind of a frame added to a screen
constexpr uint32_t kDoorSwipe = 0;        // cuSaveCarInfo kinds
constexpr uint32_t kRoadGatePass = 1;
constexpr uint32_t kHolderQuery = 0;      // cuQueryCarInfo: the only kind of query sent
// The wall the running-tasks question names (0: every wall).
constexpr const char* kRunInfoWall = "nTVWallID";
// The eight values of a screen in the caller's picture-in-picture record.
constexpr size_t kPicInPicValues = 8;
// The elements a holder's record must carry.
constexpr const char* kHolderElements[] = {"name", "gender", "department", "mobile", "phone", "remark", "url"};

// The control's own body, built apart and sent with it; a text that would
// start a new pair is refused (nothing sent).
int32_t BuildControl(dsl::DRef<cfl::CFLCUMatrixControlRequest> request, CMSOutgoing& out) {
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

}  // namespace

// ---- The matrix behind a TV wall --------------------------------------------------------------

int32_t CMSFamilyRequests::FillMatrixMapping(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<MapToTvWallMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMatrixControlRequest>();
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  BoundedCopy(request->matrixId, body->m_matrixId);
  // The wall's id is the server's: back as it came.
  FieldFit fit;
  fit(request->type, body->m_type)(request->tvIndex, body->m_tvIndex)(request->screenId, body->m_screenId);
  fit(request->subTvIndex, body->m_subTvIndex)(request->splitNum, body->m_splitNum).Bits(request->tvWallDBId, body->m_tvWallDBId);
  fit(request->tvType, body->m_tvType)(request->tvWallVersion, body->m_tvWallVersion)(request->zoder, body->m_zoder);
  if (!fit) return kValueDoesNotFit;
  request->left = body->m_left;
  request->top = body->m_top;
  request->width = body->m_width;
  request->height = body->m_height;
  const OwnedBuffer& task = body->m_task;
  if (task.data && task.length > 0) request->setData(task.data.get(), task.length);
  return BuildControl(std::move(request), out);
}

int32_t CMSFamilyRequests::FillMatrixPower(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TvWallPowerControlMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMatrixControlRequest>();
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  request->type = kMatrixPower;
  BoundedCopy(request->matrixId, body->m_matrixId);
  // The screen's and wall's -1 (the body's defaults) with every bit set.
  FieldFit fit;
  fit.AllOnes(request->tvIndex, body->m_screenId).AllOnes(request->screenId, body->m_screenId);
  if (!fit.AllOnes(request->tvWallDBId, body->m_tvWallDBId)) return kValueDoesNotFit;
  request->tvType = body->m_power;
  return BuildControl(std::move(request), out);
}

int32_t CMSFamilyRequests::FillMatrixAddFrame(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TvWallScreenAddFrameMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMatrixControlRequest>();
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  request->type = kMatrixAddFrame;
  BoundedCopy(request->matrixId, body->m_matrixId);
  FieldFit fit;  // the wall's id is the server's: back as it came
  fit(request->screenId, body->m_screenId)(request->subTvIndex, body->m_subTvIndex).Bits(request->tvWallDBId, body->m_tvWallDBId);
  if (!fit(request->tvIndex, body->m_tvIndex)(request->tvType, body->m_tvType)) return kValueDoesNotFit;
  request->splitNum = body->m_splitNum;
  return BuildControl(std::move(request), out);
}

// ---- A wall's tasks, a decoder port's playback, picture in picture ------------------------------

// The task's user file is named by its wall and task; its file name stays empty.
int32_t CMSFamilyRequests::FillDeleteTvWallTask(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DelTvWallTaskMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUDeleteUserfileRequest>();
  // The wall's and task's ids are the server's: back as they came.
  if (!FieldFit().Bits(request->tvwallId, body->m_tvwallId).Bits(request->taskId, body->m_taskId)) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillModifyTvWallTask(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<ModifySchemeBaseInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUTVWallTaskUpdateRequest>();
  // The task's and wall's ids are the server's: back as they came. The
  // priority is written unsigned: its -1 (the body's default) goes with
  // every bit set, another negative one is refused.
  FieldFit fit;
  fit.Bits(request->taskId, body->m_taskId).Bits(request->tvwallId, body->m_tvwallId);
  if (!fit.UnsignedAllOnes(request->tasksortpri, body->m_tasksortpri)) return kValueDoesNotFit;
  BoundedCopy(request->name, body->m_name);
  BoundedCopy(request->desc, body->m_desc);
  out.request = std::move(request);
  return 0;
}

// The platform does not answer a playback control: the caller hears 0 once
// it is sent.
int32_t CMSFamilyRequests::FillMatrixPlayPort(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TvWallSNVDPlayPortMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUMatrixPlaybackControlRequest>();
  BoundedCopy(request->devid, body->m_devid);
  request->speed = static_cast<float>(body->m_speed);
  if (!FieldFit()(request->port, body->m_port)) return kValueDoesNotFit;
  out.request = std::move(request);
  out.unanswered = true;
  return 0;
}

// The caller's record holds the four screens, eight values each (screen,
// left, top, right, bottom, big and small channel, picture in picture); the
// client is the logged-in user.
int32_t CMSFamilyRequests::FillPicInPic(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<PIPMapToTvWallMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLSanLianPicInPicRequest>();
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  BoundedCopy(request->matrixId, body->m_matrixId);
  static_assert(cfl::CFLSanLianPicInPicRequest::kScreens * kPicInPicValues <=
                sizeof(PIPMapToTvWallMsg::m_values) / sizeof(int32_t));
  for (size_t i = 0; i < cfl::CFLSanLianPicInPicRequest::kScreens; ++i) {
    const int32_t* v = body->m_values + i * kPicInPicValues;
    request->Screen[i] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
  }
  std::string layout;
  request->buildPicInPicXml(layout);
  request->setData(layout.data(), static_cast<int32_t>(layout.size()));
  // A matrix id that would start a new pair is refused, not sent.
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

// The caller's wall (0: every wall) as the command's one parameter.
int32_t CMSFamilyRequests::FillTvWallRunInfo(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<TvWallProjRunInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(kTvWallRunInfoCommand);
  request->setParam(kRunInfoWall, std::to_string(body->m_value).c_str());
  out.request = std::move(request);
  return 0;
}

// The platform's state of the layout: 0 took it; another state is the
// caller's answer when it is a positive result, else no answer it can hear.
int32_t CMSFamilyRequests::ReadPicInPicState(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                             const char*) {
  auto* state = dynamic_cast<cfl::CFLSanLianPicInPicResponse*>(reply);
  if (state == nullptr || waiting->Body<PIPMapToTvWallMsg>() == nullptr) return VPSDK_RET_BAD_REPLY;
  return state->state >= 0 ? state->state : VPSDK_RET_BAD_REPLY;
}

// The walls' records, read in one place with the option reply's own branch.
int32_t CMSFamilyRequests::ReadTvWallRunInfo(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                             const char* text) {
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, text).c_str());
  auto* body = waiting->Body<TvWallProjRunInfoMsg>();
  if (body == nullptr || command.command != kTvWallRunInfoCommand) return VPSDK_RET_BAD_REPLY;
  return FillTvWallRunRecords(command, *body);
}

// ---- Doors, road gates and their holders ------------------------------------------------------

int32_t CMSFamilyRequests::FillSaveDoor(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveDoorInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const DoorSwipeRecord& r = body->m_record;
  auto request = dsl::MakeRef<cfl::CFLCUSaveCarInfoRequest>();
  request->type = kDoorSwipe;
  BoundedCopy(request->doorID, r.doorID);
  BoundedCopy(request->doorName, r.doorName);
  BoundedCopy(request->orgCode, r.orgCode);
  BoundedCopy(request->orgName, r.orgName);
  BoundedCopy(request->cardID, r.cardID);
  BoundedCopy(request->swipeName, r.swipeName);
  if (!FieldFit()(request->time, r.time)(request->open, r.open)(request->operation, r.operation)) return kValueDoesNotFit;
  BoundedCopy(request->username, r.username);
  BoundedCopy(request->url, r.texts[0]);
  BoundedCopy(request->url2, r.texts[1]);
  BoundedCopy(request->url3, r.texts[2]);
  BoundedCopy(request->url4, r.texts[3]);
  BoundedCopy(request->remark, r.texts[4]);
  out.request = std::move(request);
  return 0;
}

int32_t CMSFamilyRequests::FillSaveRoadGate(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveRoadGateInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const RoadGateRecord& r = body->m_record;
  auto request = dsl::MakeRef<cfl::CFLCUSaveCarInfoRequest>();
  request->type = kRoadGatePass;
  BoundedCopy(request->doorID, r.doorID);
  BoundedCopy(request->doorName, r.doorName);
  if (!FieldFit()(request->time, r.time)(request->open, r.open)(request->operation, r.operation)) return kValueDoesNotFit;
  BoundedCopy(request->username, r.username);
  BoundedCopy(request->itcId, r.itcId);
  BoundedCopy(request->carNum, r.carNum);
  BoundedCopy(request->carColor, r.carColor);
  BoundedCopy(request->state, r.state);
  BoundedCopy(request->remark, r.remark);
  out.request = std::move(request);
  return 0;
}

// A card's or a vehicle's holder, by the id the caller gave.
int32_t CMSFamilyRequests::FillHolderQuery(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<QueryCardInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryCarInfoRequest>();
  BoundedCopy(request->cameraid, body->m_id);
  request->QueryType = kHolderQuery;
  out.request = std::move(request);
  return 0;
}

// The holder's record is read from the body whatever class the registry
// made; a reply without its required elements is no answer.
int32_t CMSFamilyRequests::ReadHolder(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                      const char* text) {
  auto* body = waiting->Body<QueryCardInfoMsg>();
  pugi::xml_document doc;
  if (body == nullptr || !LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  for (const char* required : kHolderElements) {
    if (!doc.document_element().child(required)) return VPSDK_RET_BAD_REPLY;
  }
  int32_t gender = 0;
  if (!ReplyRead().Needed(doc.document_element(), "gender", &gender).ok()) return VPSDK_RET_BAD_REPLY;
  CardHolderRecord& to = body->m_holder;
  BoundedCopy(to.name, ElementText(doc, "name"));
  to.gender = gender;
  BoundedCopy(to.department, ElementText(doc, "department"));
  BoundedCopy(to.mobile, ElementText(doc, "mobile"));
  BoundedCopy(to.phone, ElementText(doc, "phone"));
  BoundedCopy(to.remark, ElementText(doc, "remark"));
  BoundedCopy(to.url, ElementText(doc, "url"));
  return 0;
}

// ---- Linked resources -------------------------------------------------------------------------

// The change document, when there is one, is the request's body.
int32_t CMSFamilyRequests::FillLinkedResource(VPSDKMessage* msg, CMSOutgoing& out) {
  auto request = dsl::MakeRef<cfl::CFLGetLinkedResourceRequest>();
  if (auto* change = msg->Body<GetLinkChangeResourceMsg>()) {
    const int32_t length = std::min(change->m_length, change->m_data.length);
    if (change->m_data.data == nullptr || length <= 0) return VPSDK_RET_NO_REQUEST;
    out.body.assign(change->m_data.data.get(), static_cast<size_t>(length));
  } else if (msg->Body<GetLinkResourceMsg>() == nullptr) {
    return VPSDK_RET_NULL_MESSAGE;
  }
  out.request = std::move(request);
  return 0;
}

// The reply's document (what Content-Length names of it) replaces what the
// request carried.
int32_t CMSFamilyRequests::ReadLinkedResource(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                              const char* text) {
  const BodyView view = BodyOf(reply, text);
  OwnedBuffer* data = nullptr;
  int32_t* length = nullptr;
  if (auto* change = waiting->Body<GetLinkChangeResourceMsg>()) {
    data = &change->m_data;
    length = &change->m_length;
  } else if (auto* resources = waiting->Body<GetLinkResourceMsg>()) {
    data = &resources->m_data;
    length = &resources->m_length;
  }
  if (data == nullptr || view.data == nullptr || view.length == 0) return VPSDK_RET_BAD_REPLY;
  data->Assign(view.data, static_cast<int32_t>(view.length));
  *length = static_cast<int32_t>(view.length);
  return 0;
}

}  // namespace VPSdk
