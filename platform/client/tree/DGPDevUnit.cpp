/*
 * Keeps a device unit's channels in two maps keyed by id, a main one and an extension one, and
 * adjusts them when a channel's type changes. A new channel of type 2 goes to the extension map,
 * one of type 3 to both, and other types to the main map. Channels arrive from XML or from a typed
 * record, and both paths update a channel already stored under the same id. The unit kinds with
 * their own attributes run the shared base step first and then handle theirs.
 */
#include "platform/client/tree/DGPDevUnit.h"

#include "platform/client/tree/DGPUnitTypes.h"

namespace DGP {

namespace {

// The channelType a channel element without one is created with: a plain
// camera of an encoder unit.
constexpr int32_t kDefaultChannelType = kEncChannel;

// Walks from the start in the map's id order, so an index can mean another channel after an insert
// or erase.
DGPChnl* ByIndex(const ChannelMap& m, int32_t n) {
  if (n < 0 || n >= static_cast<int32_t>(m.size())) return nullptr;
  auto it = m.begin();
  std::advance(it, n);
  return it->second.get();
}

// Returns a counted reference, so the channel stays usable even after it is erased from the map. A
// null id is looked up as an empty one.
dsl::DRef<DGPChnl> Find(const ChannelMap& m, const char* id) {
  auto it = m.find(id ? id : "");
  return it == m.end() ? dsl::DRef<DGPChnl>() : it->second;
}

// Adding never replaces a channel already stored under an equal id.
void Add(ChannelMap& m, const dsl::DRef<DGPChnl>& c) { m.emplace(c->id, c); }

}  // namespace

// ---- Base -------------------------------------------------------------------------

int32_t DGPDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDevUnit*>(&other);
  if (!o) return -1;
  // The channels are not copied; both maps of this unit stay as they were.
  index = o->index;
  channelnum = o->channelnum;
  streamType = o->streamType;
  unitName = o->unitName;
  return 0;
}

// Takes each element child as a channel, whatever its tag name. channelnum is the attribute's
// value and is not adjusted to the number of channels read.
int32_t DGPDevUnit::ParseXml(pugi::xml_node e) {
  ReadIntAttr(e, "channelnum", channelnum);
  ReadIntAttr(e, "index", index);
  ReadIntAttr(e, "streamType", streamType);
  ReadStrAttr(e, "unitName", unitName);
  for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ReadChannelElement(c);
  return 0;
}

// A type 3 channel sits in both maps and so is written twice. ReadChannelElement copes with this,
// since a second element with the same id updates the stored channel.
int32_t DGPDevUnit::BuildXml(pugi::xml_node e) {
  AppendIntAttr(e, "index", index);
  AppendIntAttr(e, "channelnum", channelnum);
  AppendIntAttr(e, "streamType", streamType);
  AppendStrAttr(e, "unitName", unitName);
  for (const auto& [id, c] : mainChannels) c->BuildXml(e.append_child("Channel"));
  for (const auto& [id, c] : extChannels) c->BuildXml(e.append_child("Channel"));
  return 0;
}

void DGPDevUnit::ReadChannelElement(pugi::xml_node e) {
  std::string id;
  ReadStrAttr(e, "id", id);
  int32_t type = kDefaultChannelType;
  ReadIntAttr(e, "channelType", type);

  dsl::DRef<DGPChnl> inMain = Find(mainChannels, id.c_str());
  dsl::DRef<DGPChnl> inExt = Find(extChannels, id.c_str());
  if (!inMain && !inExt) {
    dsl::DRef<DGPChnl> c = NewChannel(type);
    if (!c) return;
    c->ParseXml(e);
    // The map is chosen by the channel's own type after the parse, not by the type it was created
    // with.
    if (c->channelType == 2) {
      Add(extChannels, c);
    } else if (c->channelType == 3) {
      // A checkpoint camera is also an ordinary camera: an encoder copy goes
      // to the main list.
      dsl::DRef<DGPChnl> plain(new DGPEncChnl());
      plain->ParseXml(e);
      Add(mainChannels, plain);
      Add(extChannels, c);
    } else {
      Add(mainChannels, c);
    }
    return;
  }

  dsl::DRef<DGPChnl> x = inMain ? inMain : inExt;
  // The old type is noted first because the parse can change it. From 2 to 3, a channel held only
  // in the extension map gains an encoder copy in the main one; from 3 to 2, the main entry is
  // dropped. x is a counted reference, so it outlives the erase.
  const int32_t before = x->channelType;
  x->ParseXml(e);
  if (before == 2 && x->channelType == 3) {
    dsl::DRef<DGPChnl> plain(new DGPEncChnl());
    plain->ParseXml(e);
    Add(mainChannels, plain);
  } else if (before == 3 && x->channelType == 2) {
    mainChannels.erase(id);
  }
  // The maps can hold separate objects for one id, and x was the main one, so the extension object
  // needs the same element read into it to keep its checkpoint fields current.
  if (inMain && inExt) inExt->ParseXml(e);
}

// Returns 0 in every case, even for a null record or a type that cannot be created, so the result
// does not show whether anything was stored. The id is also written into the caller's record.
int32_t DGPDevUnit::SetChannelInfo(const char* channelId, ChannelInfo* info) {
  if (!info) return 0;
  const char* cid = channelId ? channelId : "";
  dsl::DRef<DGPChnl> x = Find(mainChannels, cid);
  if (!x) x = Find(extChannels, cid);
  const bool isNew = !x;
  if (isNew) {
    x = NewChannel(info->channelType);
    if (!x) return 0;
  }
  info->id = cid;
  if (isNew) {
    x->SetInfo(info);
    // Type 1 goes to the main map, 2 to the extension map and 3 to both. The XML path makes two
    // objects for type 3; here both maps share one.
    if (x->channelType != 2) Add(mainChannels, x);
    if (x->channelType == 2 || x->channelType == 3) Add(extChannels, x);
    return 0;
  }
  const int32_t before = x->channelType;
  x->SetInfo(info);
  if (before == 3 && x->channelType != 3) mainChannels.erase(cid);
  // A type 2 channel was in the extension map alone, so with any other type it has to be entered
  // in the main map for FindChannel to see it.
  if (before == 2 && x->channelType != 2) Add(mainChannels, x);
  return 0;
}

dsl::DRef<DGPChnl> DGPDevUnit::FindChannel(const char* channelId) const { return Find(mainChannels, channelId); }
dsl::DRef<DGPChnl> DGPDevUnit::FindExtChannel(const char* channelId) const { return Find(extChannels, channelId); }
DGPChnl* DGPDevUnit::GetChannelByIndex(int32_t n) const { return ByIndex(mainChannels, n); }
DGPChnl* DGPDevUnit::GetExtChannelByIndex(int32_t n) const { return ByIndex(extChannels, n); }

DGPChnl* DGPDevUnit::GetChannelByNo(int32_t channelNo) const {
  for (const auto& [id, c] : mainChannels) {
    int32_t no = 0;
    // Ids whose field cannot be read are passed over, and the first match in id order wins. Only
    // the main map is searched, so a channel held just in the extension map is not found.
    if (GetIdFieldFromEnd(id.c_str(), 1, no) && no == channelNo) return c.get();
  }
  return nullptr;
}

int32_t DGPDevUnit::SetChannelRights(const char* channelId, uint64_t mask) {
  dsl::DRef<DGPChnl> m = Find(mainChannels, channelId);
  dsl::DRef<DGPChnl> x = Find(extChannels, channelId);
  // A type 3 channel read from XML is two objects, so both need the mask or the two maps would
  // give different rights.
  if (m) m->SetRights(mask);
  if (x) x->SetRights(mask);
  return (m || x) ? 0 : -1;
}

// ---- Encoder ----------------------------------------------------------------------------

int32_t DGPEncDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPEncDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  subType = o->subType;
  zeroChnEncode = o->zeroChnEncode;
  assosiatedDevCode = o->assosiatedDevCode;
  return 0;
}

int32_t DGPEncDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  // Unlike the base attributes, these two are set on each read: an absent zeroChnEncode counts as
  // "0" and an absent subType is converted from an empty string.
  subType = EncSubTypeFromStr(e.attribute("subType").value());
  zeroChnEncode = BoolFromStr(e.attribute("zeroChnEncode").as_string("0"));
  ReadStrAttr(e, "assosiatedDevCode", assosiatedDevCode);
  return 0;
}

int32_t DGPEncDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  // The stored value is one above the written text: 1 becomes "0" and 2 becomes "1", with "2" for
  // everything else.
  AppendStrAttr(e, "subType", subType == 1 ? "0" : subType == 2 ? "1" : "2");
  AppendIntAttr(e, "type", 1);
  AppendStrAttr(e, "zeroChnEncode", zeroChnEncode ? "1" : "0");
  return 0;
}

DGPChnl* DGPEncDevUnit::CreateChannel(int32_t channelType) {
  switch (channelType) {
    case kEncChannel: return new DGPEncChnl();
    case kBayChannelA:
    case kBayChannelB: {
      auto* c = new DGPBayEncChnl();
      // The constructor sets 2 whichever kind was asked for, so the requested type is stored over
      // it.
      c->channelType = channelType;
      return c;
    }
    case kRemoteEncChannel: return new DGPRemoteEncChnl();
    default: return nullptr;
  }
}

// ---- Decoder and TV-wall output ----------------------------------------------------------

namespace {
// Values other than 2 and 3 fall back to "1", so 0 is written as "1" too.
const char* SubTypeText(int32_t v) { return v == 2 ? "2" : v == 3 ? "3" : "1"; }
}  // namespace

int32_t DGPDecDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDecDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  subType = o->subType;
  return 0;
}

int32_t DGPDecDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  subType = SubTypeFromStr(e.attribute("subType").value());
  return 0;
}

int32_t DGPDecDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  AppendStrAttr(e, "subType", SubTypeText(subType));
  AppendIntAttr(e, "type", 2);
  return 0;
}

int32_t DGPTvWallOutDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPTvWallOutDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  subType = o->subType;
  return 0;
}

int32_t DGPTvWallOutDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  subType = SubTypeFromStr(e.attribute("subType").value());
  return 0;
}

int32_t DGPTvWallOutDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  AppendIntAttr(e, "type", 6);
  AppendStrAttr(e, "subType", SubTypeText(subType));
  return 0;
}

// ---- Door control, voice, dynamic sensor --------------------------------------------------

int32_t DGPDoorCtrlDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDoorCtrlDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  DoorController = o->DoorController;
  fingerprintValidate = o->fingerprintValidate;
  return 0;
}

int32_t DGPDoorCtrlDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  ReadIntAttr(e, "DoorController", DoorController);
  ReadIntAttr(e, "fingerprintValidate", fingerprintValidate);
  return 0;
}

int32_t DGPDoorCtrlDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  AppendIntAttr(e, "type", 7);
  AppendIntAttr(e, "DoorController", DoorController);
  AppendIntAttr(e, "fingerprintValidate", fingerprintValidate);
  return 0;
}

int32_t DGPVoiceDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPVoiceDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  voiceip = o->voiceip;
  voiceclientip = o->voiceclientip;
  voiceport = o->voiceport;
  statusport = o->statusport;
  return 0;
}

int32_t DGPVoiceDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  ReadStrAttr(e, "voiceip", voiceip);
  ReadIntAttr(e, "voiceport", voiceport);
  ReadIntAttr(e, "statusport", statusport);
  ReadStrAttr(e, "voiceclientip", voiceclientip);
  return 0;
}

int32_t DGPVoiceDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  AppendIntAttr(e, "type", 8);
  AppendStrAttr(e, "voiceip", voiceip);
  AppendIntAttr(e, "voiceport", voiceport);
  AppendIntAttr(e, "statusport", statusport);
  AppendStrAttr(e, "voiceclientip", voiceclientip);
  return 0;
}

int32_t DGPDynDevUnit::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPDynDevUnit*>(&other);
  if (!o) return -1;
  DGPDevUnit::CopyFrom(other);
  dynType = o->dynType;
  code = o->code;
  desc = o->desc;
  name = o->name;
  return 0;
}

int32_t DGPDynDevUnit::ParseXml(pugi::xml_node e) {
  DGPDevUnit::ParseXml(e);
  // All four are replaced on each read, so an absent attribute empties its text, as with the
  // dynamic-sensor channels; the voice unit keeps its old values instead.
  dynType = ParseDecimal(e.attribute("dynType").value());
  name = e.attribute("name").value();
  code = e.attribute("code").value();
  desc = e.attribute("desc").value();
  return 0;
}

int32_t DGPDynDevUnit::BuildXml(pugi::xml_node e) {
  DGPDevUnit::BuildXml(e);
  AppendIntAttr(e, "type", 10);
  AppendIntAttr(e, "dynType", dynType);
  AppendStrAttr(e, "name", name);
  AppendStrAttr(e, "code", code);
  AppendStrAttr(e, "desc", desc);
  return 0;
}

// ---- Factory -----------------------------------------------------------------------------

DGPDevUnit* CreateDevUnit(int32_t unitType) {
  // The caller takes over the new object and must test for null, which is the answer to a type
  // with no case here. A new unit kind has to be added to this switch.
  switch (unitType) {
    case kUnitEncoder: return new DGPEncDevUnit();
    case kUnitDecoder: return new DGPDecDevUnit();
    case kUnitAlarmIn: return new DGPAlarmInDevUnit();
    case kUnitAlarmOut: return new DGPAlarmOutDevUnit();
    case kUnitTvWallIn: return new DGPTvWallInDevUnit();
    case kUnitTvWallOut: return new DGPTvWallOutDevUnit();
    case kUnitDoorCtrl: return new DGPDoorCtrlDevUnit();
    case kUnitVoice: return new DGPVoiceDevUnit();
    case kUnitDyn: return new DGPDynDevUnit();
    case kUnitPosIn: return new DGPPOSInDevUnit();
    case kUnitRoadGate: return new DGPRoadGateDevUnit();
    case kUnitLed: return new DGPLEDDevUnit();
    default: return nullptr;
  }
}

}  // namespace DGP
