// The device-tree functions of the interface: one that asks the platform for
// the organisation tree and waits, and five that read the tree the client
// core has loaded into its parser and copy parts of it into the caller's
// fixed records. The readers never wait and take no lock of their own (the
// parser locks each operation), only the client's use lock so that a
// concurrent teardown cannot pull the parser away mid-call.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <shared_mutex>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk {

namespace {

// The tree request asks for everything from the root.
constexpr const char* kRootCoding = "001";
constexpr int32_t kGroupFirstNumber = 0;
constexpr int32_t kGroupSubType = -1;

// Child kinds of a department and the unit types the records count.
constexpr int32_t kChildDepartments = 0;
constexpr int32_t kChildDevices = 1;
constexpr int32_t kDeviceList = 0;
constexpr int32_t kUnitEncoder = 1;
constexpr int32_t kUnitAlarmIn = 3;

// The record's cameraType from the tree's cameraTypeCode: codes 1 to 3 stand
// for the attribute values "2" to "4"; anything else is the plain camera, 1.
int32_t CameraTypeOf(int32_t cameraTypeCode) {
  return cameraTypeCode >= 1 && cameraTypeCode <= 3 ? cameraTypeCode + 1 : 1;
}

// The manufacturer text read as a decimal number, 0 when it is not one.
int32_t DecimalOf(const dsl::DStr& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? 0 : static_cast<int32_t>(value);
}

// What the read functions need: the client (kept alive and its use lock
// held for the call) and its parser. `code` is 0 when both are there.
struct TreeAccess {
  std::shared_ptr<CPDLLVpsdk> client;
  std::shared_lock<std::shared_mutex> use;
  DGP::DGroupParser* parser = nullptr;
  int code = VPSDK_RET_SUCCESS;
};

TreeAccess OpenTree(int handle) {
  TreeAccess access;
  access.client = LookupHandle(handle);
  if (!access.client) {
    access.code = VPSDK_RET_INVALID_HANDLE;
    return access;
  }
  access.use = std::shared_lock<std::shared_mutex>(access.client->UseLock());
  VPSDKGeneral* general = access.client->General();
  if (general == nullptr) {
    access.code = VPSDK_RET_NOT_READY;
    return access;
  }
  IDeviceTree* tree = general->GetGroupParser();
  access.parser = tree ? ParserOf(*tree) : nullptr;
  if (access.parser == nullptr) access.code = VPSDK_RET_NO_GROUP_DATA;
  return access;
}

void CopyDepartment(const DGP::DepInfo& from, VPSDKDepInfo& to) {
  BoundedCopy(to.coding, from.coding.c_str());
  BoundedCopy(to.name, from.name.c_str());
}

// Every field but the device's login, which stays empty in the caller's
// record (the tree's own document masks it too).
void CopyDevice(const DGP::DeviceInfo& from, VPSDKDeviceInfo& to) {
  BoundedCopy(to.id, from.id.c_str());
  BoundedCopy(to.name, from.name.c_str());
  to.manufacturer = DecimalOf(from.manufacturer);
  BoundedCopy(to.ip, from.ip.c_str());
  to.type = from.type;
  to.port = from.port;
  to.reserved1 = 0;
  to.reserved3 = 0;
  to.reserved4 = 0;
  to.status = from.status;
  BoundedCopy(to.deviceCN, from.deviceCN.c_str());
  BoundedCopy(to.deviceSN, from.deviceSN.c_str());
  to.rights = static_cast<int64_t>(from.rights);
  BoundedCopy(to.deviceIp, from.deviceIp.c_str());
  to.devicePort = from.devicePort;
  BoundedCopy(to.devMaintainer, from.devMaintainer.c_str());
  BoundedCopy(to.devMaintainerPh, from.devMaintainerPh.c_str());
  BoundedCopy(to.deviceLocation, from.deviceLocation.c_str());
  BoundedCopy(to.desc, from.desc.c_str());
}

void CopyChannel(const DGP::EncChannelInfo& from, VPSDKChannelInfo& to) {
  to.cameraType = CameraTypeOf(from.cameraTypeCode);
  BoundedCopy(to.id, from.id.c_str());
  BoundedCopy(to.name, from.name.c_str());
  to.rights = static_cast<int64_t>(from.rights);
  to.channelType = from.channelType;
  to.status = from.status;
  BoundedCopy(to.channelSN, from.channelSN.c_str());
  BoundedCopy(to.latitude, from.latitude.c_str());
  BoundedCopy(to.longitude, from.longitude.c_str());
  BoundedCopy(to.multicastIp, from.multicastIp.c_str());
  to.multicastPort = from.multicastPort;
}


int32_t UnitCount(DGP::DGroupParser& parser, const char* deviceId, int32_t unitType) {
  int32_t units = 0;
  return parser.GetUnitCount(deviceId, unitType, units) == 0 ? units : 0;
}

// The encoder channels: each encoder unit's list, or, for a unit whose list
// is empty, the second (checkpoint) list of the device's first encoder unit.
// The alarm inputs: the lists of the alarm-input units.
void CountChannels(DGP::DGroupParser& parser, const char* deviceId, VPSDKDeviceInfo& to) {
  const int32_t encoders = UnitCount(parser, deviceId, kUnitEncoder);
  for (int32_t u = 0; u < encoders; ++u) {
    const int32_t listed = parser.GetUnitChannelCount(deviceId, kUnitEncoder, u);
    if (listed > 0) {
      to.encoderChannelCount += listed;
    } else if (listed == 0) {
      to.encoderChannelCount += std::max(0, parser.GetUnitExtChannelCount(deviceId, kUnitEncoder));
    }
  }
  const int32_t alarmUnits = UnitCount(parser, deviceId, kUnitAlarmIn);
  for (int32_t u = 0; u < alarmUnits; ++u) {
    to.alarmInCount += std::max(0, parser.GetUnitChannelCount(deviceId, kUnitAlarmIn, u));
  }
}

}  // namespace

}  // namespace VPSdk

using VPSdk::LookupHandle;

int VPSDK_LoadGroupInfo(int handle, int* outXmlLength, int timeoutMs) {
  auto client = LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  VPSdk::VPSDKGeneral* general = client->General();
  auto queue = client->Queue();
  if (general == nullptr || !queue) return VPSDK_RET_NOT_READY;
  const int32_t seq = general->GetGroup(VPSdk::kRootCoding, VPSdk::kGroupFirstNumber, VPSdk::kGroupSubType);
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  const int32_t result = queue->WaitForReply(timeoutMs, seq);
  if (result != VPSDK_RET_SUCCESS) return result;
  VPSdk::IDeviceTree* tree = general->GetGroupParser();
  DGP::DGroupParser* parser = tree ? VPSdk::ParserOf(*tree) : nullptr;
  if (parser != nullptr && outXmlLength != nullptr) {
    dsl::DStr xml;
    parser->GetXml(xml);
    *outXmlLength = xml.Length();
  }
  return result;
}

int VPSDK_GetGroupXml(int handle, char* buffer, int length, int /*timeoutMs*/) {
  if (buffer == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!LookupHandle(handle)) return VPSDK_RET_INVALID_HANDLE;
  if (length <= 0) return VPSDK_RET_INVALID_PARAM;
  VPSdk::TreeAccess tree = VPSdk::OpenTree(handle);
  if (tree.code != VPSDK_RET_SUCCESS) return tree.code;
  dsl::DStr xml;
  tree.parser->GetXml(xml);
  if (xml.Length() != length) return VPSDK_RET_LENGTH_MISMATCH;
  std::memcpy(buffer, xml.c_str(), static_cast<size_t>(length));
  return VPSDK_RET_SUCCESS;
}

int VPSDK_GetRootDepInfo(int handle, VPSDKDepInfo* out) {
  if (out == nullptr) return VPSDK_RET_INVALID_PARAM;
  VPSdk::TreeAccess tree = VPSdk::OpenTree(handle);
  if (tree.code != VPSDK_RET_SUCCESS) return tree.code;
  DGP::DepInfo root;
  tree.parser->GetRootDepInfo(root);
  VPSdk::CopyDepartment(root, *out);
  return VPSDK_RET_SUCCESS;
}

int VPSDK_GetDepChildCount(int handle, VPSDKDepChildCount* io) {
  if (io == nullptr) return VPSDK_RET_INVALID_PARAM;
  VPSdk::TreeAccess tree = VPSdk::OpenTree(handle);
  if (tree.code == VPSDK_RET_INVALID_HANDLE || tree.code == VPSDK_RET_NOT_READY) return tree.code;
  if (io->coding[0] == '\0') return VPSDK_RET_INVALID_PARAM;
  if (tree.code != VPSDK_RET_SUCCESS) return tree.code;
  const std::string coding = VPSdk::pdll::TextOf(io->coding);
  const int32_t deps = tree.parser->GetDepChildCount(coding.c_str(), VPSdk::kChildDepartments);
  if (deps < 0) return VPSDK_RET_INVALID_PARAM;
  io->depCount = deps;
  const int32_t devices = tree.parser->GetDepChildCount(coding.c_str(), VPSdk::kChildDevices);
  if (devices < 0) return VPSDK_RET_INVALID_PARAM;
  io->devCount = devices;
  return VPSDK_RET_SUCCESS;
}

int VPSDK_GetDepChildren(int handle, VPSDKDepChildren* io) {
  if (io == nullptr) return VPSDK_RET_INVALID_PARAM;
  VPSdk::TreeAccess tree = VPSdk::OpenTree(handle);
  if (tree.code != VPSDK_RET_SUCCESS) return tree.code;
  DGP::DGroupParser& parser = *tree.parser;
  const std::string coding = VPSdk::pdll::TextOf(io->coding);
  const int32_t deps = parser.GetDepChildCount(coding.c_str(), VPSdk::kChildDepartments);
  const int32_t devices = parser.GetDepChildCount(coding.c_str(), VPSdk::kChildDevices);
  if (io->depCount != deps || io->devCount != devices) return VPSDK_RET_COUNT_MISMATCH;
  // Arrays named by a count above zero must be there.
  if ((deps > 0 && io->deps == nullptr) || (devices > 0 && io->devices == nullptr)) return VPSDK_RET_INVALID_PARAM;
  for (int32_t i = 0; i < deps; ++i) {
    DGP::DepInfo dep;
    parser.GetDepChildDepInfo(coding.c_str(), i, dep);
    VPSdk::CopyDepartment(dep, io->deps[i]);
  }
  for (int32_t i = 0; i < devices; ++i) {
    dsl::DStr id;
    if (parser.GetDepChildId(coding.c_str(), i, VPSdk::kDeviceList, id) != 0) continue;
    DGP::DeviceInfo info;
    if (parser.GetDeviceInfo(id.c_str(), &info) != 0) continue;
    VPSDKDeviceInfo& to = io->devices[i];
    VPSdk::CopyDevice(info, to);
    VPSdk::CountChannels(parser, id.c_str(), to);
  }
  return VPSDK_RET_SUCCESS;
}

int VPSDK_GetDeviceChannels(int handle, VPSDKDevChannels* io) {
  if (io == nullptr) return VPSDK_RET_INVALID_PARAM;
  VPSdk::TreeAccess tree = VPSdk::OpenTree(handle);
  if (tree.code != VPSDK_RET_SUCCESS) return tree.code;
  DGP::DGroupParser& parser = *tree.parser;
  const std::string device = VPSdk::pdll::TextOf(io->deviceId);
  const char* deviceId = device.c_str();
  int32_t units = 0;
  if (parser.GetUnitCount(deviceId, VPSdk::kUnitEncoder, units) != 0) return VPSDK_RET_NO_GROUP_DATA;
  if (units == 0) return VPSDK_RET_SUCCESS;
  if (io->count > 0 && io->channels == nullptr) return VPSDK_RET_INVALID_PARAM;
  int32_t p = 0;
  for (int32_t u = 0; u < units; ++u) {
    const int32_t listed = parser.GetUnitChannelCount(deviceId, VPSdk::kUnitEncoder, u);
    for (int32_t j = 0; j < listed; ++j, ++p) {
      if (p >= io->count) return VPSDK_RET_COUNT_MISMATCH;
      DGP::EncChannelInfo channel;
      if (parser.GetChannelInfoByIndex(deviceId, VPSdk::kUnitEncoder, u, j, &channel) == 0) {
        VPSdk::CopyChannel(channel, io->channels[p]);
      }
    }
  }
  io->count = p;
  return VPSDK_RET_SUCCESS;
}
