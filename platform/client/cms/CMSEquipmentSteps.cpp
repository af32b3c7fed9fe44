// The request and reply steps of the table's rows for the matrix behind a
// TV wall, door swipes, card and vehicle holders, road gates and the linked
// resources (the rows themselves are in CMSFamilyRequests.cpp).
//
// Every TV-wall control goes out as one matrix control: the mapping as its
// body carries it, the screen's power as kind 8, an added frame as kind 13.
// Door swipes and road-gate passes are both "cuSaveCarInfo" records (kind 0
// and 1); a card's and a vehicle's holder are both asked for by their id.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/protocol/devices/WebPostMessages.h"
#include "platform/protocol/recording/MatrixMessages.h"
#include "platform/protocol/traffic/VehicleInfoMessages.h"

namespace VPSdk {

namespace {

constexpr uint32_t kMatrixPower = 8;      // the control kind of a screen's power
constexpr uint32_t kMatrixAddFrame = 13;  // the control kind of a frame added to a screen
constexpr uint32_t kDoorSwipe = 0;        // cuSaveCarInfo kinds
constexpr uint32_t kRoadGatePass = 1;
constexpr uint32_t kHolderQuery = 0;      // cuQueryCarInfo: the only kind of query sent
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
  request->type = static_cast<uint32_t>(body->m_type);
  request->tvIndex = static_cast<uint32_t>(body->m_tvIndex);
  request->screenId = static_cast<uint32_t>(body->m_screenId);
  request->subTvIndex = static_cast<uint32_t>(body->m_subTvIndex);
  request->splitNum = static_cast<uint32_t>(body->m_splitNum);
  request->tvWallDBId = static_cast<uint32_t>(body->m_tvWallDBId);
  request->left = body->m_left;
  request->top = body->m_top;
  request->width = body->m_width;
  request->height = body->m_height;
  request->tvType = static_cast<uint32_t>(body->m_tvType);
  request->tvWallVersion = static_cast<uint32_t>(body->m_tvWallVersion);
  request->zoder = static_cast<uint32_t>(body->m_zoder);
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
  request->tvIndex = static_cast<uint32_t>(body->m_screenId);
  request->screenId = static_cast<uint32_t>(body->m_screenId);
  request->tvWallDBId = static_cast<uint32_t>(body->m_tvWallDBId);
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
  request->screenId = static_cast<uint32_t>(body->m_screenId);
  request->subTvIndex = static_cast<uint32_t>(body->m_subTvIndex);
  request->tvWallDBId = static_cast<uint32_t>(body->m_tvWallDBId);
  request->tvIndex = static_cast<uint32_t>(body->m_tvIndex);
  request->tvType = static_cast<uint32_t>(body->m_tvType);
  request->splitNum = body->m_splitNum;
  return BuildControl(std::move(request), out);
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
  request->time = static_cast<uint64_t>(r.time);
  BoundedCopy(request->username, r.username);
  request->open = static_cast<uint32_t>(r.open);
  request->operation = static_cast<uint64_t>(r.operation);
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
  request->time = static_cast<uint64_t>(r.time);
  BoundedCopy(request->username, r.username);
  request->open = static_cast<uint32_t>(r.open);
  request->operation = static_cast<uint64_t>(r.operation);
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
  CardHolderRecord& to = body->m_holder;
  BoundedCopy(to.name, ElementText(doc, "name"));
  to.gender = static_cast<int32_t>(std::strtoul(ElementText(doc, "gender"), nullptr, 10));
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
