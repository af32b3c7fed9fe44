/*
 * Moves devices between the document's XML, memory and the callers' records. One attribute walk
 * serves both directions: ParseXml runs it with a reader, BuildXml with a writer, and a tag on
 * each attribute tells them where to differ. Units sit below a device in a map keyed by type and
 * index, and ParseUnitXml finds or creates them. DGPDevMgr holds devices by id; its ParseRightsXml
 * splits a channel id to reach the device, which hands the mask to the unit, so devices must be
 * read before rights.
 */
#include "platform/client/tree/DGPDevice.h"

#include <cstring>

#include "platform/client/tree/DGPChnl.h"

namespace DGP {

namespace {

// How one device attribute is read and written.
enum class Attr { kText, kInt, kStatus, kSecret, kReadOnlyText, kReadOnlyInt };

// Visits the device's attributes in document order ("rights" aside).
template <class D, class V>
void VisitDevice(D& d, V&& v) {
  // An attribute added to this walk is both read and written, under one name and in one place.
  // CopyFrom and FillInfo name their fields one by one and need a line of their own.
  v("id", d.id, Attr::kText);
  v("type", d.type, Attr::kText);
  v("name", d.name, Attr::kText);
  v("manufacturer", d.manufacturer, Attr::kText);
  v("model", d.model, Attr::kText);
  v("ip", d.ip, Attr::kText);
  v("port", d.port, Attr::kInt);
  v("user", d.user, Attr::kSecret);
  v("password", d.password, Attr::kSecret);
  v("desc", d.desc, Attr::kText);
  v("status", d.status, Attr::kStatus);
  v("logintype", d.logintype, Attr::kText);
  v("regid", d.regid, Attr::kText);
  v("proxyport", d.proxyport, Attr::kInt);
  v("unitnum", d.unitnum, Attr::kInt);
  v("deviceCN", d.deviceCN, Attr::kText);
  v("deviceSN", d.deviceSN, Attr::kText);
  v("deviceIp", d.deviceIp, Attr::kText);
  v("devicePort", d.devicePort, Attr::kInt);
  v("devMaintainer", d.devMaintainer, Attr::kText);
  v("devMaintainerPh", d.devMaintainerPh, Attr::kText);
  v("deviceLocation", d.deviceLocation, Attr::kText);
  v("deviceLocPliceStation", d.deviceLocPliceStation, Attr::kText);
  v("baudRate", d.baudRate, Attr::kText);
  v("comCode", d.comCode, Attr::kText);
  v("VideoType", d.VideoType, Attr::kText);
  v("shopName", d.shopName, Attr::kText);
  v("address", d.address, Attr::kText);
  v("firstOwner", d.firstOwner, Attr::kText);
  v("firstPosition", d.firstPosition, Attr::kText);
  v("firstPhone", d.firstPhone, Attr::kText);
  v("firstTel", d.firstTel, Attr::kText);
  v("serviceType", d.serviceType, Attr::kInt);
  v("ownerGroup", d.ownerGroup, Attr::kText);
  v("belong", d.belong, Attr::kReadOnlyText);
  v("role", d.role, Attr::kReadOnlyInt);
  v("devModel", d.devModel, Attr::kText);
  v("devVersion", d.devVersion, Attr::kText);
  v("callNumber", d.callNumber, Attr::kText);
  v("installCompany", d.installCompany, Attr::kText);
  v("installDate", d.installDate, Attr::kText);
  v("produceDate", d.produceDate, Attr::kText);
  v("placeName", d.placeName, Attr::kText);
  v("positionType", d.positionType, Attr::kText);
}

// The field's C++ type picks the overload. Text ignores its tag, so the login is read like other
// text; among the numbers only kStatus has its own reader.
struct DeviceReader {
  pugi::xml_node e;
  void operator()(const char* n, std::string& s, Attr) const { ReadStrAttr(e, n, s); }
  void operator()(const char* n, int32_t& v, Attr a) const {
    if (a == Attr::kStatus) {
      ReadStatusAttr(e, n, v);
    } else {
      ReadIntAttr(e, n, v);
    }
  }
};

struct DeviceWriter {
  pugi::xml_node e;
  void operator()(const char* n, const std::string& s, Attr a) const {
    if (a == Attr::kReadOnlyText) return;
    // The device login is not handed out with the tree.
    if (a == Attr::kSecret) {
      // An unset login stays empty and a set one becomes the same mask whatever its length, so the
      // output shows only whether there is one.
      AppendStrAttr(e, n, s.empty() ? std::string() : std::string(kSecretMask));
      return;
    }
    AppendStrAttr(e, n, s);
  }
  void operator()(const char* n, int32_t v, Attr a) const {
    if (a == Attr::kReadOnlyInt) return;
    AppendIntAttr(e, n, v);
  }
};

}  // namespace

// ---- DGPDevice ---------------------------------------------------------------------

int32_t DGPDevice::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDevice*>(&other);
  if (!o) return -1;
  // status, rights, logintype, regid, proxyport, unitnum and the units stay.
  id = o->id;
  type = o->type;
  name = o->name;
  manufacturer = o->manufacturer;
  model = o->model;
  ip = o->ip;
  port = o->port;
  user = o->user;
  password = o->password;
  desc = o->desc;
  deviceCN = o->deviceCN;
  deviceSN = o->deviceSN;
  deviceIp = o->deviceIp;
  devicePort = o->devicePort;
  devMaintainer = o->devMaintainer;
  devMaintainerPh = o->devMaintainerPh;
  deviceLocation = o->deviceLocation;
  deviceLocPliceStation = o->deviceLocPliceStation;
  baudRate = o->baudRate;
  comCode = o->comCode;
  shopName = o->shopName;
  address = o->address;
  firstOwner = o->firstOwner;
  firstPosition = o->firstPosition;
  firstPhone = o->firstPhone;
  firstTel = o->firstTel;
  serviceType = o->serviceType;
  ownerGroup = o->ownerGroup;
  VideoType = o->VideoType;
  belong = o->belong;
  role = o->role;
  devModel = o->devModel;
  devVersion = o->devVersion;
  callNumber = o->callNumber;
  installCompany = o->installCompany;
  installDate = o->installDate;
  produceDate = o->produceDate;
  placeName = o->placeName;
  positionType = o->positionType;
  return 0;
}

int32_t DGPDevice::ParseXml(pugi::xml_node e) {
  VisitDevice(*this, DeviceReader{e});
  rights.ParseXml(e);
  // Units from an earlier parse are kept: a matching element updates its unit, and a unit the new
  // document leaves out stays. The result is dropped, so an element of an unsupported type is
  // skipped and its siblings are still read.
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ParseUnitXml(c);
  return 0;
}

int32_t DGPDevice::BuildXml(pugi::xml_node parent) {
  pugi::xml_node e = parent.append_child("Device");
  VisitDevice(*this, DeviceWriter{e});
  char buf[kRadixBufferSize] = {};
  // The mask is written as base 2 text. pugixml copies the value, so a local buffer is enough.
  e.append_attribute("rights").set_value(IntToRadixStr(rights.mask, buf, 2));
  for (const auto& [key, unit] : units) unit->BuildXml(e.append_child("UnitNodes"));
  return 0;
}

dsl::DRef<DGPDevUnit> DGPDevice::GetUnit(int32_t unitType, int32_t unitIndex) const {
  auto it = units.find(UnitKey(unitType, unitIndex));
  return it == units.end() ? dsl::DRef<DGPDevUnit>() : it->second;
}

int32_t DGPDevice::GetUnitCount(int32_t unitType) const {
  // The type is taken back from the key's upper 16 bits: type 3, index 2 has key 3 * 65536 + 2 =
  // 196610, and 196610 >> 16 is 3. This holds for indexes 0 to 65535; index -1 of type 1 gives key
  // 65535, which counts as type 0.
  int32_t n = 0;
  for (const auto& [key, unit] : units)
    if (static_cast<int32_t>(static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16)) == unitType) ++n;
  return n;
}

int32_t DGPDevice::SetChannelRight(const char* channelId, uint64_t mask) {
  // Fields are counted from the end of the id, so the length of the device part does not matter.
  // With last fields 1, 0 and 5 the unit is type 1, index 0. A field that cannot be read counts as
  // 0; -1 comes back when the device has no such unit.
  int32_t unitType = 0, unitIndex = 0;
  if (!GetIdFieldFromEnd(channelId, 3, unitType)) unitType = 0;
  if (!GetIdFieldFromEnd(channelId, 2, unitIndex)) unitIndex = 0;
  dsl::DRef<DGPDevUnit> unit = GetUnit(unitType, unitIndex);
  if (!unit) return -1;
  return unit->SetChannelRights(channelId, mask);
}

int32_t DGPDevice::ParseUnitXml(pugi::xml_node e) {
  int32_t unitType = 0, unitIndex = 0, channelnum = 0;
  ReadIntAttr(e, "type", unitType);
  ReadIntAttr(e, "index", unitIndex);
  ReadIntAttr(e, "channelnum", channelnum);
  const int32_t key = UnitKey(unitType, unitIndex);
  dsl::DRef<DGPDevUnit> unit;
  if (auto it = units.find(key); it != units.end()) {
    unit = it->second;
  } else {
    // The reference owns the new unit at once. It is empty for a type without a unit class, and
    // the return then comes before the map is touched, so no empty reference is entered for
    // BuildXml to dereference.
    unit = dsl::DRef<DGPDevUnit>(CreateDevUnit(unitType));
    if (!unit) return -1;
    units.emplace(key, unit);
  }
  unit->ParseXml(e);
  return 0;
}

void DGPDevice::FillInfo(DeviceInfo& r) const {
  Put(r.id, id);
  Put(r.name, name);
  Put(r.manufacturer, manufacturer);
  Put(r.model, model);
  Put(r.user, user);
  Put(r.password, password);
  Put(r.ip, ip);
  // The record carries the type as a number, worked out from the text at each call. logintype,
  // regid, proxyport and unitnum are not passed on.
  r.type = GetDevTypeNo();
  r.port = port;
  r.status = status;
  Put(r.deviceCN, deviceCN);
  Put(r.deviceSN, deviceSN);
  r.rights = rights.mask;
  Put(r.deviceIp, deviceIp);
  r.devicePort = devicePort;
  Put(r.devMaintainer, devMaintainer);
  Put(r.devMaintainerPh, devMaintainerPh);
  Put(r.deviceLocation, deviceLocation);
  Put(r.deviceLocPliceStation, deviceLocPliceStation);
  Put(r.baudRate, baudRate);
  Put(r.comCode, comCode);
  Put(r.desc, desc);
  Put(r.shopName, shopName);
  Put(r.address, address);
  Put(r.firstOwner, firstOwner);
  Put(r.firstPosition, firstPosition);
  Put(r.firstPhone, firstPhone);
  Put(r.firstTel, firstTel);
  r.serviceType = serviceType;
  Put(r.ownerGroup, ownerGroup);
  Put(r.VideoType, VideoType);
  Put(r.belong, belong);
  r.role = role;
  Put(r.devModel, devModel);
  Put(r.devVersion, devVersion);
  Put(r.callNumber, callNumber);
  Put(r.installCompany, installCompany);
  Put(r.installDate, installDate);
  Put(r.produceDate, produceDate);
  Put(r.placeName, placeName);
  Put(r.positionType, positionType);
}

// ---- DGPDevMgr --------------------------------------------------------------------------

int32_t DGPDevMgr::ParseDevicesXml(pugi::xml_node e) {
  ReadIntAttr(e, "MaxDevID", MaxDevID);
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    // With create set the reference is not empty, so it is used untested. Two elements with one id
    // fill the same device, one after the other. ParseXml reads the id field that GetDevice leaves
    // empty.
    dsl::DRef<DGPDevice> d = GetDevice(c.attribute("id").value(), 1);
    d->ParseXml(c);
  }
  return 0;
}

int32_t DGPDevMgr::ParseRightsXml(pugi::xml_node e) {
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* id = c.attribute("id").value();
    pugi::xml_attribute right = c.attribute("right");
    char device[kDeviceIdBufferSize] = {};
    int32_t len = kDeviceIdBufferSize;
    // An id that can lose its last three fields names a channel, and what remains is its device.
    // Any other id is taken as a device id.
    if (CutIdFields(id, 3, device, len)) {
      dsl::DRef<DGPDevice> d = GetDevice(device, 0);
      // A channel entry creates no device, since a new one would have no unit to hold the channel;
      // the entry is passed over.
      if (d && right) d->SetChannelRight(id, ParseBinary(right.value()));
    } else {
      // A device entry does create its device, even when no Device element came before it.
      dsl::DRef<DGPDevice> d = GetDevice(id, 1);
      if (right) d->rights.mask = ParseBinary(right.value());
    }
  }
  return 0;
}

dsl::DRef<DGPDevice> DGPDevMgr::GetDevice(const char* id, int32_t create) {
  // Null is looked up as the empty string, because a std::string must not be built from a null
  // pointer.
  const std::string key = id ? id : "";
  if (auto it = devices.find(key); it != devices.end()) return it->second;
  if (!create) return {};
  dsl::DRef<DGPDevice> d(new DGPDevice());
  devices.emplace(key, d);
  return d;
}

int32_t DGPDevMgr::BuildDevicesXml(pugi::xml_node organization) {
  pugi::xml_node e = organization.append_child("Devices");
  AppendIntAttr(e, "MaxDevID", MaxDevID);
  for (const auto& [id, d] : devices) d->BuildXml(e);
  return 0;
}

int32_t DGPDevMgr::RemoveDevice(const char* id) {
  auto it = devices.find(id ? id : "");
  if (it == devices.end()) return -1;
  // Only the map's reference goes; the device lives until its last other holder lets go.
  devices.erase(it);
  return 0;
}

}  // namespace DGP
