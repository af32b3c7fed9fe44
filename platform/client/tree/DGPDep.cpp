#include "platform/client/tree/DGPDep.h"

#include <cstring>

namespace DGP {

namespace {

// The length of a root coding.
constexpr size_t kRootCodingLength = 3;

void ReadContacts(pugi::xml_node e, std::vector<DepContact>& out) {
  for (pugi::xml_node c = e.child("Contact"); c; c = c.next_sibling("Contact"))
    out.push_back({c.attribute("contacts").value(), c.attribute("phone").value(), c.attribute("mobile").value()});
}

void ReadCustomer(pugi::xml_node e, DepCustomer& c) {
  ReadIntAttr(e, "type", c.type);
  ReadStrAttr(e, "address", c.address);
  ReadStrAttr(e, "contacts", c.contacts);
  ReadStrAttr(e, "phone", c.phone);
  ReadStrAttr(e, "mobile", c.mobile);
  ReadStrAttr(e, "node_code", c.node_code);
  ReadIntAttr(e, "service_expire", c.service_expire);
  ReadStrAttr(e, "login_name", c.login_name);
  ReadStrAttr(e, "login_pass", c.login_pass);
  ReadStrAttr(e, "deal_detail", c.deal_detail);
  ReadContacts(e, c.contactList);
}

void ReadNet(pugi::xml_node e, DepNet& n) {
  ReadIntAttr(e, "type", n.type);
  ReadStrAttr(e, "address", n.address);
  ReadStrAttr(e, "contacts", n.contacts);
  ReadStrAttr(e, "phone", n.phone);
  ReadStrAttr(e, "mobile", n.mobile);
  ReadStrAttr(e, "urgent_contacts", n.urgent_contacts);
  ReadStrAttr(e, "urgent_phone", n.urgent_phone);
  ReadStrAttr(e, "urgent_mobile", n.urgent_mobile);
  ReadStrAttr(e, "node_code", n.node_code);
  ReadIntAttr(e, "service_expire", n.service_expire);
  ReadStrAttr(e, "login_name", n.login_name);
  ReadStrAttr(e, "login_pass", n.login_pass);
  ReadStrAttr(e, "deal_detail", n.deal_detail);
  ReadContacts(e, n.contactList);
}

}  // namespace

int32_t DGPDep::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDep*>(&other);
  if (!o) return -1;
  coding = o->coding;
  name = o->name;
  modifytime = o->modifytime;
  sn = o->sn;
  memo = o->memo;
  deptype = o->deptype;
  depsort = o->depsort;
  chargebooth = o->chargebooth;
  orgExtType = o->orgExtType;
  MaxDepID = o->MaxDepID;
  isPlatform = o->isPlatform;
  customer = o->customer;
  net = o->net;
  return 0;
}

int32_t DGPDep::ParseXml(pugi::xml_node e) {
  const char* c = e.attribute("coding").value();
  if (strcmp(c, "001") == 0 || strcmp(c, "061") == 0) {
    ReadElement(e);
  } else if (DGPDep* d = FindDep(c)) {
    d->ReadElement(e);
  }
  return 0;
}

int32_t DGPDep::ParseSecondXml(pugi::xml_node e) {
  const char* c = e.attribute("coding").value();
  if (strlen(c) == kRootCodingLength) {
    ReadElement(e);
  } else if (DGPDep* d = FindDep(c)) {
    d->ReadElement(e);
  }
  return 0;
}

void DGPDep::ReadElement(pugi::xml_node e) {
  customer.contactList.clear();
  net.contactList.clear();
  ReadStrAttr(e, "coding", coding);
  ReadStrAttr(e, "name", name);
  ReadStrAttr(e, "modifytime", modifytime);
  ReadIntAttr(e, "MaxDepID", MaxDepID);
  ReadStrAttr(e, "sn", sn);
  ReadStrAttr(e, "memo", memo);
  ReadIntAttr(e, "deptype", deptype);
  ReadIntAttr(e, "depsort", depsort);
  ReadIntAttr(e, "isPlatform", isPlatform);
  ReadIntAttr(e, "chargebooth", chargebooth);
  ReadIntAttr(e, "orgExtType", orgExtType);

  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const char* n = c.name();
    if (strcmp(n, "Department") == 0) {
      const std::string childCoding = c.attribute("coding").value();
      if (DGPDep* found = FindDep(childCoding.c_str())) {
        found->ReadElement(c);
      } else {
        dsl::DRef<DGPDep> d(new DGPDep(listedDevices));
        children[childCoding] = d;
        d->ReadElement(c);
      }
    } else if (strcmp(n, "Device") == 0) {
      AddChild(kChildDevice, c.attribute("id").value());
    } else if (strcmp(n, "Channel") == 0) {
      const std::string id = c.attribute("id").value();
      AddChild(kChildChannel, id.c_str());
      int32_t v = 0;
      if (ReadIntAttr(c, "optPrePoint", v)) channelExtras[id].optPrePoint = v;
      if (ReadIntAttr(c, "sort", v)) channelExtras[id].sort = v;
    } else if (strcmp(n, "Customer") == 0) {
      ReadCustomer(c, customer);
    } else if (strcmp(n, "Net") == 0) {
      ReadNet(c, net);
    }
  }
}

int32_t DGPDep::BuildXml(pugi::xml_node parent) {
  pugi::xml_node e = parent.append_child("Department");
  AppendStrAttr(e, "coding", coding);
  AppendStrAttr(e, "name", name);
  AppendStrAttr(e, "modifytime", modifytime);
  AppendIntAttr(e, "MaxDepID", MaxDepID);
  AppendStrAttr(e, "sn", sn);
  AppendStrAttr(e, "memo", memo);
  AppendIntAttr(e, "deptype", deptype);
  AppendIntAttr(e, "depsort", depsort);
  AppendIntAttr(e, "isPlatform", isPlatform);
  AppendIntAttr(e, "chargebooth", chargebooth);
  for (const std::string& id : devices) AppendStrAttr(e.append_child("Device"), "id", id);
  for (const std::string& id : channels) AppendStrAttr(e.append_child("Channel"), "id", id);
  for (const auto& [c, d] : children) d->BuildXml(e);
  return 0;
}

DGPDep* DGPDep::FindDep(const char* c) {
  if (!c) return nullptr;
  if (coding == c) return this;
  for (const auto& [key, d] : children) {
    if (d->coding == c) return d.get();
    if (DGPDep* hit = d->FindDep(c)) return hit;
  }
  return nullptr;
}

int32_t DGPDep::AddChild(int32_t kind, const char* idText) {
  const std::string id = idText ? idText : "";
  switch (kind) {
    case kChildDep: {
      dsl::DRef<DGPDep> d(new DGPDep(listedDevices));
      d->coding = id;
      children[id] = d;
      break;
    }
    case kChildDevice:
      devices.insert(id);
      listedDevices->insert(id);
      break;
    case kChildChannel: {
      channels.insert(id);
      std::string device;
      if (CutIdFieldsStr(id.c_str(), 3, device)) listedDevices->insert(device);
      break;
    }
    default:
      channels.insert(id);
      listedDevices->insert(id);
      break;
  }
  return 1;
}

int32_t DGPDep::RemoveChild(int32_t kind, const char* idText) {
  const std::string id = idText ? idText : "";
  if (kind == kChildDep) {
    auto it = children.find(id);
    if (it != children.end()) {
      dsl::DRef<DGPDep> d = it->second;
      children.erase(it);
      d->ClearChildren();
    }
  } else if (kind == kChildDevice) {
    devices.erase(id);
    listedDevices->erase(id);
  } else {
    channels.erase(id);
  }
  return 1;
}

void DGPDep::ClearChildren() {
  // Sub-departments are cleared first so that a caller still holding a
  // reference to one does not keep the whole subtree alive.
  for (auto& [c, d] : children) d->ClearChildren();
  children.clear();
  devices.clear();
  channels.clear();
  channelExtras.clear();
}

DGPDep* DGPDep::FindParent(const char* target) {
  if (!target) return nullptr;
  const size_t tlen = strlen(target);
  if (tlen == kRootCodingLength) return nullptr;
  DGPDep* at = this;
  while (at) {
    const std::string& c = at->coding;
    if (tlen > c.size() && strncmp(target, c.c_str(), c.size()) == 0) {
      const size_t d = tlen - c.size();
      if (d == 3 || (d == 6 && CountNonDigits(target) - CountNonDigits(c.c_str()) == 1)) return at;
    }
    DGPDep* next = nullptr;
    for (const auto& [key, child] : at->children) {
      const std::string& cc = child->coding;
      if (tlen >= cc.size() && strncmp(target, cc.c_str(), cc.size()) == 0) {
        next = child.get();
        break;
      }
    }
    if (next == at) return nullptr;
    at = next;
  }
  return nullptr;
}

int32_t DGPDep::GetChildCount(int32_t kind) const {
  switch (kind) {
    case kChildDep: return static_cast<int32_t>(children.size());
    case kChildDevice: return static_cast<int32_t>(devices.size());
    case kChildChannel: return static_cast<int32_t>(channels.size());
    default: return -1;
  }
}

int32_t DGPDep::GetChildDepInfo(int32_t index, DepInfo& out) const {
  if (index < 0 || index >= static_cast<int32_t>(children.size())) return -1;
  auto it = children.begin();
  std::advance(it, index);
  it->second->FillDepInfo(out);
  return 0;
}

void DGPDep::FillDepInfo(DepInfo& out) const {
  Put(out.coding, coding);
  Put(out.name, name);
  Put(out.modifytime, modifytime);
  Put(out.sn, sn);
  Put(out.memo, memo);
  out.deptype = deptype;
  out.depsort = depsort;
  out.chargebooth = chargebooth;
}

int32_t DGPDep::GetChildId(int32_t index, int32_t isChannel, std::string& out) const {
  const IdSet& set = isChannel ? channels : devices;
  if (index < 0 || index >= static_cast<int32_t>(set.size())) return -1;
  auto it = set.begin();
  std::advance(it, index);
  out = *it;
  return 0;
}

int32_t DGPDep::SetName(const DepInfo& info) {
  name = info.name.ToStdString();
  return 0;
}

int32_t DGPDep::GetListedDeviceIds(dsl::DStr* out, int32_t count) const {
  if (!out || count == 0) return -1;
  int32_t i = 0;
  for (auto it = listedDevices->begin(); it != listedDevices->end() && i < count; ++it, ++i)
    out[i].Assign(it->c_str(), static_cast<int>(it->size()));
  return 0;
}

}  // namespace DGP
