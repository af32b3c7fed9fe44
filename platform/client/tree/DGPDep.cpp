/*
 * Keeps an organisation tree of nested departments: reads it from XML, writes it, searches it and
 * edits it. A top element is first matched to the department that takes it, then read with an
 * explicit stack that merges nested elements into departments already known by coding, or into new
 * ones. The search by coding also reports a depth, which the nesting limit is checked against. All
 * departments share one listed-device set, which adding a device or channel can extend.
 */
#include "platform/client/tree/DGPDep.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/dsl/DLog.h"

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

// Copies the department's own values and its customer and net records, but not its place in the
// tree: children, devices, channels, channelExtras and listedDevices stay as they were. An object
// of another type gives -1 and changes nothing.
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

DGPDep* DGPDep::ReaderOf(const char* c, bool secondTree, int32_t* depth) {
  *depth = 0;
  // In the main tree only "001" and "061" mean this root, so "002" has to be found as a
  // department; in the second tree the root itself takes "002".
  const bool root = secondTree ? strlen(c) == kRootCodingLength : strcmp(c, "001") == 0 || strcmp(c, "061") == 0;
  return root ? this : FindDepAt(c, depth);
}

int32_t DGPDep::ParseXml(pugi::xml_node e) {
  int32_t depth = 0;
  if (DGPDep* d = ReaderOf(e.attribute("coding").value(), false, &depth)) d->ReadElement(e, depth);
  return 0;
}

int32_t DGPDep::ParseSecondXml(pugi::xml_node e) {
  int32_t depth = 0;
  if (DGPDep* d = ReaderOf(e.attribute("coding").value(), true, &depth)) d->ReadElement(e, depth);
  return 0;
}

bool DGPDep::FitsDepth(pugi::xml_node e, bool secondTree) {
  int32_t depth = 0;
  // Counting starts from the depth of the department that would read the element, not from zero: a
  // reader at level 60 leaves room for four more levels, and a fifth makes the count 65 and fails.
  if (ReaderOf(e.attribute("coding").value(), secondTree, &depth) == nullptr) return true;  // ignored
  // The deepest "Department" below the element, walked in document order
  // with pugixml's parent links instead of a stack.
  pugi::xml_node at = e;
  for (;;) {
    if (pugi::xml_node down = at.child("Department")) {
      if (++depth > kMaxDepth) return false;
      at = down;
      continue;
    }
    // Climbs until a later sibling turns up, giving back one level per step. The test against e
    // comes first so that the walk does not stray into siblings of the element itself.
    while (at != e && !at.next_sibling("Department")) {
      at = at.parent();
      --depth;
    }
    if (at == e) return true;
    at = at.next_sibling("Department");
  }
}

void DGPDep::ReadOwnParts(pugi::xml_node e) {
  // Contacts are appended without a key to merge by, so both lists start anew on each read;
  // otherwise reading the same element twice would double them.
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
}

void DGPDep::ReadElement(pugi::xml_node top, int32_t topDepth) {
  // One frame per department being read: its element, the next child to
  // look at and its depth. A sub-department is read whole (attributes, then
  // its children) before its parent's later children, as one call per level
  // would.
  struct Frame {
    DGPDep* dep;  // held by its parent's children map for the whole read
    pugi::xml_node next;
    int32_t depth;
  };
  std::vector<Frame> frames;
  ReadOwnParts(top);
  frames.push_back({this, top.first_child(), topDepth});
  while (!frames.empty()) {
    Frame& f = frames.back();
    pugi::xml_node c = f.next;
    if (!c) {
      frames.pop_back();
      continue;
    }
    f.next = c.next_sibling();
    DGPDep& dep = *f.dep;
    const int32_t depth = f.depth;
    if (c.type() != pugi::node_element) continue;
    const char* n = c.name();
    if (strcmp(n, "Department") == 0) {
      const std::string childCoding = c.attribute("coding").value();
      int32_t below = 1;
      // The search covers the whole subtree, so the department may lie deeper in the tree than in
      // the XML. With depth 2 and a match three levels down, below is 3 and the child is read at
      // depth 5. A failed search leaves 0, hence the reset to 1 for a new direct child.
      DGPDep* child = dep.FindDepAt(childCoding.c_str(), &below);
      if (child == nullptr) below = 1;
      if (depth + below > kMaxDepth) {
        DSL_LOG_WARN("department %s deeper than %d levels: not read", childCoding.c_str(), kMaxDepth);
        continue;
      }
      if (child == nullptr) {
        // The coding attribute is stored only by ReadOwnParts further down. The map's reference
        // keeps the department alive after d goes out of scope, so the plain pointer in child
        // stays usable.
        dsl::DRef<DGPDep> d(new DGPDep(listedDevices));
        dep.children[childCoding] = d;
        child = d.get();
      }
      child->ReadOwnParts(c);
      frames.push_back({child, c.first_child(), depth + below});  // f is not used after this
    } else if (strcmp(n, "Device") == 0) {
      dep.AddChild(kChildDevice, c.attribute("id").value());
    } else if (strcmp(n, "Channel") == 0) {
      const std::string id = c.attribute("id").value();
      dep.AddChild(kChildChannel, id.c_str());
      int32_t v = 0;
      // Indexing the map creates the entry, so a channel with neither attribute adds none. In a
      // new entry, sort="5" alone gives sort 5 and leaves optPrePoint at -1.
      if (ReadIntAttr(c, "optPrePoint", v)) dep.channelExtras[id].optPrePoint = v;
      if (ReadIntAttr(c, "sort", v)) dep.channelExtras[id].sort = v;
    } else if (strcmp(n, "Customer") == 0) {
      ReadCustomer(c, dep.customer);
    } else if (strcmp(n, "Net") == 0) {
      ReadNet(c, dep.net);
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
  int32_t depth = 0;
  return FindDepAt(c, &depth);
}

// Compares the coding field, not the map key, and returns the first match. With no match depth is
// 0, the same as for this department, so test the pointer first.
DGPDep* DGPDep::FindDepAt(const char* c, int32_t* depth) {
  if (!c) return nullptr;
  *depth = 0;
  if (coding == c) return this;
  // Sub-departments in coding order, each before its own subtree: a walk
  // with an explicit stack of child positions, one per level.
  using Position = std::map<std::string, dsl::DRef<DGPDep>>::const_iterator;
  std::vector<std::pair<Position, Position>> levels{{children.cbegin(), children.cend()}};
  while (!levels.empty()) {
    auto& [it, end] = levels.back();
    if (it == end) {
      levels.pop_back();
      continue;
    }
    // The iterator moves on before emplace_back below, which may reallocate levels and invalidate
    // the bound references. A used-up level stays on the stack until its last subtree is done, so
    // levels.size() is the depth: 1 for a direct child, 2 for a grandchild.
    DGPDep* d = (it++)->second.get();
    if (d->coding == c) {
      *depth = static_cast<int32_t>(levels.size());
      return d;
    }
    if (!d->children.empty()) levels.emplace_back(d->children.cbegin(), d->children.cend());
  }
  return nullptr;
}

int32_t DGPDep::AddChild(int32_t kind, const char* idText) {
  const std::string id = idText ? idText : "";
  switch (kind) {
    case kChildDep: {
      // Replaces a sub-department already stored under this coding with an empty one, where
      // ReadElement would merge. Both key and field are set because RemoveChild looks up by key
      // and FindDep by field.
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
      // The set holds device ids, so a channel contributes the one cut from its own id; if the cut
      // fails, only the channel is recorded.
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
      // The local reference keeps the department alive past the erase, so that its subtree can
      // still be cleared.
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
      // Three more characters make this the parent: "001002" for "001002003". Six more do so only
      // with exactly one extra non-digit, so "001A00001" belongs directly under "001", while
      // "001002003" goes on down to "001002". Only codings are compared, so the target itself need
      // not be in the tree.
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
    // Stops the walk from looping for ever on a department listed as its own child.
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

// isChannel is a flag, not a ChildKind: passing kChildDevice, which is 1, would select the
// channels. The index follows the set's sort order.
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

// Writes at most count ids and leaves the remaining slots untouched: with 4 listed devices and a
// count of 10, only out[0] to out[3] change. The result does not tell how many were written.
int32_t DGPDep::GetListedDeviceIds(dsl::DStr* out, int32_t count) const {
  if (!out || count == 0) return -1;
  int32_t i = 0;
  for (auto it = listedDevices->begin(); it != listedDevices->end() && i < count; ++it, ++i)
    out[i].Assign(it->c_str(), static_cast<int>(it->size()));
  return 0;
}

}  // namespace DGP
