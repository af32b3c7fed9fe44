/*
 * Keeps one tree document in memory, made of a main and a second department tree and a set of
 * devices, and serves it under one mutex. LoadXml fills it, GetXml writes it out and Clear empties
 * it. Entry points take lock_ first, then find a department by coding, or a channel by going from
 * device to unit to channel list, and copy the answer into the caller's storage. FindUnit,
 * FillChannel, FillExtChannel and the helpers that are handed a tree take no lock and rely on the
 * caller holding it.
 */
#include "platform/client/tree/DGPImp.h"

#include <cstring>

namespace DGP {

namespace {

using Lock = dsl::DAutoLock<dsl::DMutex>;

constexpr const char* kRootCoding = "001";
constexpr const char* kRootName = "root";
// An id of this length names a root department.
constexpr size_t kRootIdLength = 3;

// The parts of a channel id: device id, unit type and unit index.
struct ChannelIdParts {
  char device[kDeviceIdBufferSize] = {};
  int32_t unitType = 0;
  int32_t unitIndex = 0;
};

// Counts fields from the end: last fields 1, 0 and 5 give unit type 1 and unit index 0, and the
// device id is what stands before them. On false the parts may be half filled, so they are to be
// used only on true.
bool SplitChannelId(const char* channelId, ChannelIdParts& p) {
  int32_t len = kDeviceIdBufferSize;
  return CutIdFields(channelId, 3, p.device, len) && GetIdFieldFromEnd(channelId, 3, p.unitType) &&
         GetIdFieldFromEnd(channelId, 2, p.unitIndex);
}

// Department operations that the main and the second tree both offer, on the
// tree given (lock held).
int32_t AddChildIn(DGPDep& tree, const char* coding, int32_t kind, const char* id) {
  DGPDep* d = tree.FindDep(coding);
  return d ? d->AddChild(kind, id) : -1;
}

int32_t RemoveChildIn(DGPDep& tree, const char* coding, int32_t kind, const char* id) {
  DGPDep* d = tree.FindDep(coding);
  if (!d) return -1;
  // The result is 0 once the department is found, whether or not it listed the child.
  d->RemoveChild(kind, id);
  return 0;
}

int32_t ParentCodingIn(DGPDep& tree, const char* coding, dsl::DStr& out) {
  DGPDep* p = tree.FindParent(coding);
  if (!p) return -1;
  Put(out, p->coding);
  return 0;
}

}  // namespace

// Each tree gets the address of its own listed-devices container, so the two lists do not mix and
// the containers must stay in place while the trees use them. Only the main tree is given the root
// name.
DGPImp::DGPImp()
    : tree_(new DGPDep(&listedDevices_)), secondTree_(new DGPDep(&secondListedDevices_)) {
  DepInfo info;
  info.name = kRootName;
  tree_->SetName(info);
}

DGPImp::~DGPImp() { Clear(); }

// ---- Document ------------------------------------------------------------------------

int32_t DGPImp::LoadXml(const char* data, size_t length, int32_t rootFlag) {
  // Nothing is cleared first, so a further load adds to what is held: devices with known ids are
  // updated and those absent from the document stay. Call Clear before loading for a fresh start.
  Lock guard(lock_);
  // Null data passes only with length 0 and is then parsed as empty text; with any other length
  // the parser would read through the null pointer.
  if (!data && length) return kErrBadXml;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(data ? data : "", length);
  if (parsed.status != pugi::status_ok) return kErrBadXml;

  pugi::xml_node org = doc.child("Organization");
  pugi::xml_node first = org.child("Department");
  pugi::xml_node second = first.next_sibling("Department");
  if (rootFlag) {
    // Changes the parsed copy, not the caller's text, and only where a coding is present.
    // GetRootDepInfo looks the root up by this value.
    if (pugi::xml_attribute c = first.attribute("coding")) c.set_value(kRootCoding);
  }
  // Departments nested past the bound are refused before anything is read.
  const bool firstInSecond = !rootFlag && hasSecondTree_ && !second && first;
  // A document with one department and rootFlag 0 also feeds the second tree once an earlier load
  // has set hasSecondTree_; with rootFlag 1 it goes to the main tree alone. The checks cover each
  // tree about to be filled and come before the first parse into it, so kErrTooDeep leaves trees
  // and devices unchanged.
  if ((first && !tree_->FitsDepth(first, false)) || (firstInSecond && !secondTree_->FitsDepth(first, true)) ||
      (second && !secondTree_->FitsDepth(second, true))) {
    return kErrTooDeep;
  }
  if (firstInSecond) secondTree_->ParseSecondXml(first);
  if (first) tree_->ParseXml(first);
  if (second) {
    hasSecondTree_ = true;
    secondTree_->ParseSecondXml(second);
  }
  // Rights follow the devices of the same document.
  if (pugi::xml_node devices = org.child("Devices")) devices_.ParseDevicesXml(devices);
  // ParseRightsXml passes over channel entries whose device is unknown, so running it ahead of the
  // devices would lose those masks.
  if (pugi::xml_node rights = org.child("ChannelRight")) devices_.ParseRightsXml(rights);
  return 0;
}

int32_t DGPImp::GetXml(dsl::DStr& out) {
  Lock guard(lock_);
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version").set_value("1.0");
  decl.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node org = doc.append_child("Organization");
  // Only the main tree and the devices are written; the second tree is left out.
  tree_->BuildXml(org);
  if (const int32_t r = devices_.BuildDevicesXml(org); r < 0) return r;
  dsl::pugi::xml_string_writer writer;
  doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  out.Assign(writer.result.data(), static_cast<int>(writer.result.size()));
  return 0;
}

void DGPImp::Clear() {
  // The trees keep the addresses of the listed-devices containers, so these are emptied in place,
  // not replaced. Resetting hasSecondTree_ keeps the next single department out of the second
  // tree. MaxDevID in the device manager keeps its value.
  Lock guard(lock_);
  secondTree_->ClearChildren();
  tree_->ClearChildren();
  devices_.Clear();
  listedDevices_.clear();
  secondListedDevices_.clear();
  hasSecondTree_ = false;
}

// ---- Departments ---------------------------------------------------------------------

int32_t DGPImp::GetDepModifyTime(const char* coding, dsl::DStr& out) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(coding);
  if (!d) return -1;
  Put(out, d->modifytime);
  return 0;
}

int32_t DGPImp::AddDepChild(const char* coding, int32_t kind, const char* id) {
  Lock guard(lock_);
  return AddChildIn(*tree_, coding, kind, id);
}

int32_t DGPImp::RemoveDepChild(const char* coding, int32_t kind, const char* id) {
  Lock guard(lock_);
  return RemoveChildIn(*tree_, coding, kind, id);
}

int32_t DGPImp::GetParentDepCoding(const char* coding, dsl::DStr& out) {
  Lock guard(lock_);
  return ParentCodingIn(*tree_, coding, out);
}

int32_t DGPImp::GetRootDepInfo(DepInfo& out) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(kRootCoding);
  if (!d) return -1;
  d->FillDepInfo(out);
  out.coding = kRootCoding;
  return 0;
}

int32_t DGPImp::GetDepInfo(const char* coding, DepInfo& out) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(coding);
  if (!d) return -1;
  d->FillDepInfo(out);
  out.orgExtType = d->orgExtType;
  return 0;
}

int32_t DGPImp::GetDepChildCount(const char* coding, int32_t kind) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(coding);
  return d ? d->GetChildCount(kind) : -1;
}

int32_t DGPImp::GetDepChildDepInfo(const char* coding, int32_t index, DepInfo& out) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(coding);
  if (!d) return -1;
  d->GetChildDepInfo(index, out);
  return 0;
}

int32_t DGPImp::GetDepChildId(const char* coding, int32_t index, int32_t isChannel, dsl::DStr& out) {
  Lock guard(lock_);
  DGPDep* d = tree_->FindDep(coding);
  if (!d) return -1;
  // The id goes into a local first, so `out` is written only on success.
  std::string id;
  if (d->GetChildId(index, isChannel, id) != 0) return -1;
  Put(out, id);
  return 0;
}

int32_t DGPImp::GetListedDeviceCount() {
  Lock guard(lock_);
  // Counts the main tree's list only. The lock is released before a following GetListedDeviceIds,
  // so the number may be out of date by then.
  return static_cast<int32_t>(listedDevices_.size());
}

int32_t DGPImp::GetListedDeviceIds(dsl::DStr* out, int32_t count) {
  Lock guard(lock_);
  return tree_->GetListedDeviceIds(out, count);
}

int32_t DGPImp::AddSecondDepChild(const char* coding, int32_t kind, const char* id) {
  Lock guard(lock_);
  // An id of three characters, such as "001", names a root department, which is not entered as a
  // child: the call returns 0 and changes nothing, whatever the coding and kind.
  if (id && strlen(id) == kRootIdLength) return 0;
  return AddChildIn(*secondTree_, coding, kind, id);
}

int32_t DGPImp::RemoveSecondDepChild(const char* coding, int32_t kind, const char* id) {
  Lock guard(lock_);
  if (id && strlen(id) == kRootIdLength) {
    // Removing a root empties the whole second tree without looking at coding or kind.
    // hasSecondTree_ stays set.
    secondTree_->ClearChildren();
    return 0;
  }
  return RemoveChildIn(*secondTree_, coding, kind, id);
}

int32_t DGPImp::GetSecondParentDepCoding(const char* coding, dsl::DStr& out) {
  Lock guard(lock_);
  return ParentCodingIn(*secondTree_, coding, out);
}

// ---- Devices and units -------------------------------------------------------------------

dsl::DRef<DGPDevUnit> DGPImp::FindUnit(const char* deviceId, int32_t unitType, int32_t unitIndex) {
  // Passing 0 keeps a lookup from creating a device. An unknown device and an unknown unit both
  // give an empty reference.
  dsl::DRef<DGPDevice> d = devices_.GetDevice(deviceId, 0);
  return d ? d->GetUnit(unitType, unitIndex) : dsl::DRef<DGPDevUnit>();
}

int32_t DGPImp::GetDeviceInfo(const char* deviceId, DeviceInfo* out) {
  Lock guard(lock_);
  if (!out) return -1;
  dsl::DRef<DGPDevice> d = devices_.GetDevice(deviceId, 0);
  if (!d) return -1;
  d->FillInfo(*out);
  return 0;
}

int32_t DGPImp::RemoveDevice(const char* deviceId) {
  Lock guard(lock_);
  // Takes the device out of the device set only; the department trees and their lists are not
  // touched.
  return devices_.RemoveDevice(deviceId);
}

int32_t DGPImp::SetDeviceStatus(const char* deviceId, int32_t status) {
  Lock guard(lock_);
  dsl::DRef<DGPDevice> d = devices_.GetDevice(deviceId, 0);
  if (!d) return -1;
  d->status = status;
  return 0;
}

int32_t DGPImp::GetUnitCount(const char* deviceId, int32_t unitType, int32_t& count) {
  Lock guard(lock_);
  dsl::DRef<DGPDevice> d = devices_.GetDevice(deviceId, 0);
  if (!d) return -1;
  count = d->GetUnitCount(unitType);
  return 0;
}

int32_t DGPImp::GetUnitChannelCount(const char* deviceId, int32_t unitType, int32_t unitIndex) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, unitIndex);
  return u ? u->GetChannelCount() : -1;
}

int32_t DGPImp::GetUnitChannelNum(const char* deviceId, int32_t unitType, int32_t unitIndex) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, unitIndex);
  // This is the declared number, not the length of the channel list. -1 stands for a missing unit
  // and also for a unit whose number was not set.
  return u ? u->channelnum : -1;
}

int32_t DGPImp::GetUnitExtChannelCount(const char* deviceId, int32_t unitType) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, 0);
  return u ? u->GetExtChannelCount() : -1;
}

// ---- Channels -----------------------------------------------------------------------------

// Every unit type, point-of-sale included, is held to the same rule: the
// channel fills only a record made for its unit type, and a lookup that
// fills nothing does not report success.
int32_t DGPImp::FillChannel(DGPChnl* channel, int32_t unitType, ChannelInfo* out) {
  if (!channel || !out || out->GetUnitType() != unitType) return -1;
  channel->GetInfo(out);
  return 0;
}

int32_t DGPImp::FillExtChannel(DGPChnl* channel, int32_t unitType, BayChannelInfo* out, int32_t* size) {
  if (!channel) return -1;
  if (unitType != 1) return 0;
  // The size must match exactly, so a caller built with another record layout is refused before
  // GetInfo writes into its memory.
  if (!out || !size || *size != static_cast<int32_t>(sizeof(BayChannelInfo))) return -1;
  channel->GetInfo(out);
  return 0;
}

int32_t DGPImp::GetChannelInfo(const char* channelId, ChannelInfo* out) {
  Lock guard(lock_);
  ChannelIdParts p;
  if (!SplitChannelId(channelId, p)) return -1;
  dsl::DRef<DGPDevUnit> u = FindUnit(p.device, p.unitType, p.unitIndex);
  if (!u) return -1;
  dsl::DRef<DGPChnl> c = u->FindChannel(channelId);
  return FillChannel(c.get(), p.unitType, out);
}

int32_t DGPImp::GetChannelInfoByIndex(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t position,
                                      ChannelInfo* out) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, unitIndex);
  if (!u) return -1;
  // The plain pointer stays valid because the lock is held to the end of the call, and FillChannel
  // turns null into -1. A position follows the list's id order and can shift as channels are
  // added, unlike the channel number that GetChannelInfoByIndex2 takes.
  return FillChannel(u->GetChannelByIndex(position), unitType, out);
}

int32_t DGPImp::GetChannelInfoByIndex2(const char* deviceId, int32_t unitType, int32_t unitIndex, int32_t channelNo,
                                       ChannelInfo* out) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, unitIndex);
  if (!u) return -1;
  return FillChannel(u->GetChannelByNo(channelNo), unitType, out);
}

int32_t DGPImp::GetChannelExtInfo(const char* channelId, BayChannelInfo* out, int32_t* size) {
  Lock guard(lock_);
  ChannelIdParts p;
  if (!SplitChannelId(channelId, p)) return -1;
  // The unit index in the id must be readable but is not used: extension channels are looked up in
  // the type's unit 0.
  dsl::DRef<DGPDevUnit> u = FindUnit(p.device, p.unitType, 0);
  if (!u) return -1;
  dsl::DRef<DGPChnl> c = u->FindExtChannel(channelId);
  return FillExtChannel(c.get(), p.unitType, out, size);
}

int32_t DGPImp::GetChannelExtInfoByIndex(const char* deviceId, int32_t unitType, int32_t position,
                                         BayChannelInfo* out, int32_t* size) {
  Lock guard(lock_);
  dsl::DRef<DGPDevUnit> u = FindUnit(deviceId, unitType, 0);
  if (!u) return -1;
  return FillExtChannel(u->GetExtChannelByIndex(position), unitType, out, size);
}

bool DGPImp::IsNodeExist(const char* id, bool isDevice) {
  Lock guard(lock_);
  if (isDevice) return static_cast<bool>(devices_.GetDevice(id, 0));
  std::string device;
  CutIdFieldsStr(id, 3, device);
  int32_t unitType = 0, unitIndex = 0;
  // The cut above is not tested; an id whose unit fields cannot be read is turned away here.
  if (!GetIdFieldFromEnd(id, 3, unitType) || !GetIdFieldFromEnd(id, 2, unitIndex)) return false;
  dsl::DRef<DGPDevUnit> u = FindUnit(device.c_str(), unitType, unitIndex);
  return u && (u->FindChannel(id) || u->FindExtChannel(id));
}

bool DGPImp::IsExtChannelExist(const char* id, bool isDevice) {
  Lock guard(lock_);
  if (isDevice) return static_cast<bool>(devices_.GetDevice(id, 0));
  std::string device;
  CutIdFieldsStr(id, 3, device);
  int32_t unitType = 0, unitIndex = 0;
  if (!GetIdFieldFromEnd(id, 3, unitType) || !GetIdFieldFromEnd(id, 2, unitIndex)) return false;
  // Unlike IsNodeExist, this looks only at the extension list, and only in unit 0.
  dsl::DRef<DGPDevUnit> u = FindUnit(device.c_str(), unitType, 0);
  return u && u->FindExtChannel(id);
}

int32_t DGPImp::SetChannelStatus(const char* channelId, int32_t unitType, int32_t status) {
  Lock guard(lock_);
  std::string device;
  CutIdFieldsStr(channelId, 3, device);
  int32_t unitIndex = 0;
  if (!GetIdFieldFromEnd(channelId, 2, unitIndex)) return -1;
  // The unit type comes from the caller; only the index is read from the id. The main list alone
  // is searched, and SetExtChannelStatus serves the extension list.
  dsl::DRef<DGPDevUnit> u = FindUnit(device.c_str(), unitType, unitIndex);
  if (!u) return -1;
  dsl::DRef<DGPChnl> c = u->FindChannel(channelId);
  if (!c) return -1;
  c->status = status;
  return 0;
}

int32_t DGPImp::SetExtChannelStatus(const char* channelId, int32_t status) {
  Lock guard(lock_);
  std::string device;
  CutIdFieldsStr(channelId, 3, device);
  // Type 1, index 0 is fixed, since the encoder unit is where extension channels are kept; the
  // id's own type and index are not read.
  dsl::DRef<DGPDevUnit> u = FindUnit(device.c_str(), 1, 0);
  if (!u) return -1;
  dsl::DRef<DGPChnl> c = u->FindExtChannel(channelId);
  if (!c) return -1;
  c->status = status;
  return 0;
}

}  // namespace DGP
