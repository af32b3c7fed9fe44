/*
 * Moves tree channel nodes between three forms: attributes of an XML element, the node's own
 * fields, and the info records handed to callers. Derived kinds build on DGPChnl: they call the
 * next level up for the shared fields and then add their own, so one element or record is filled
 * level by level. For XML, a field set's Visit names the attributes once and is run with either
 * AttrReader or AttrWriter. For records, a dynamic_cast decides whether the record has room for
 * the kind's fields. Return codes differ by direction: the XML and copy methods give 0 for
 * success, GetInfo and SetInfo give 1 for success and 0 for a null record.
 */
#include "platform/client/tree/DGPChnl.h"

namespace DGP {

namespace {

// Reads a kind's attributes; with kClear an absent attribute empties the field.
template <AbsentAttr kAbsent>
struct AttrReader {
  // A pugi node is a light handle, so holding it by value still refers to the caller's element.
  pugi::xml_node e;
  void operator()(const char* name, std::string& s) const {
    // A false result counts as an absent attribute. With kKeep nothing more is done, so parsing
    // into a filled node acts as an update.
    if (!ReadStrAttr(e, name, s) && kAbsent == AbsentAttr::kClear) s.clear();
  }
  // Goes through the string overload so that a login follows the same rule for absent attributes.
  void operator()(const char* name, SecretText& s) const { (*this)(name, s.value); }
  void operator()(const char* name, int32_t& v) const {
    if (!ReadIntAttr(e, name, v) && kAbsent == AbsentAttr::kClear) v = 0;
  }
};

// Counterpart of AttrReader with the same (name, field) call shape, which lets one Visit serve
// both. A new field type in a field set needs an overload in each of them.
struct AttrWriter {
  pugi::xml_node e;
  void operator()(const char* name, const std::string& s) const { AppendStrAttr(e, name, s); }
  // A login is never handed out in the clear: written XML carries the mask.
  void operator()(const char* name, const SecretText& s) const {
    // An unset login stays empty, so a reader can still tell "none" from "set". The mask replaces
    // the value for good: parsing this XML again does not bring the login back.
    AppendStrAttr(e, name, s.value.empty() ? std::string() : std::string(kSecretMask));
  }
  void operator()(const char* name, int32_t v) const { AppendIntAttr(e, name, v); }
};

// Takes the text as it is, so an empty record text empties the field; compare TakeIfSet.
std::string Take(const dsl::DStr& s) { return s.ToStdString(); }
// Takes a record text only when it is not empty.
void TakeIfSet(std::string& out, const dsl::DStr& s) {
  // The consequence for callers is that a record cannot blank such a field; empty means "no
  // change".
  if (!s.IsEmpty()) out = s.ToStdString();
}

void FillEnc(const EncFields& f, EncChannelInfo& r) {
  // The node keeps the camera type as text while the record carries a number; CameraTypeText goes
  // the other way in SetInfo.
  r.cameraTypeCode = CameraTypeFromStr(f.cameraType.c_str());
  Put(r.CtrlId, f.CtrlId);
  Put(r.latitude, f.latitude);
  Put(r.longitude, f.longitude);
  Put(r.viewDomain, f.viewDomain);
  Put(r.cameraFunctions, f.cameraFunctions);
  Put(r.multicastIp, f.multicastIp);
  r.multicastPort = f.multicastPort;
  Put(r.NvrChnlIp, f.NvrChnlIp);
  Put(r.channelRemoteType, f.channelRemoteType);
  Put(r.subMulticastIp, f.subMulticastIp);
  r.subMulticastPort = f.subMulticastPort;
  Put(r.supportOverView, f.supportOverView);
}

std::string CameraTypeText(int32_t code) {
  char buf[8];
  CameraTypeToStr(code, buf, sizeof buf);
  // The return builds a std::string from the local buffer, so no pointer to buf leaves the
  // function.
  return buf;
}

}  // namespace

// ---- Base -------------------------------------------------------------------------

int32_t DGPChnl::CopyFrom(const DGPBase& other) {
  // The pointer form of dynamic_cast gives null for another class, so a mismatch returns -1 before
  // any field has changed. On success the target keeps its own status, rights and sortInfo, which
  // are not copied.
  const auto* o = dynamic_cast<const DGPChnl*>(&other);
  if (!o) return -1;
  id = o->id;
  name = o->name;
  desc = o->desc;
  channelType = o->channelType;
  channelSN = o->channelSN;
  cmsXmlExt = o->cmsXmlExt;
  placeName = o->placeName;
  positionType = o->positionType;
  installPosition = o->installPosition;
  return 0;
}

// The readers' results are ignored for the common attributes, so nothing is cleared here, not even
// for kinds that use kClear for their own fields.
int32_t DGPChnl::ParseXml(pugi::xml_node e) {
  ReadStrAttr(e, "id", id);
  ReadStrAttr(e, "name", name);
  ReadStrAttr(e, "desc", desc);
  ReadIntAttr(e, "status", status);
  ReadIntAttr(e, "channelType", channelType);
  ReadStrAttr(e, "channelSN", channelSN);
  ReadStrAttr(e, "placeName", placeName);
  ReadStrAttr(e, "positionType", positionType);
  ReadStrAttr(e, "installPosition", installPosition);
  rights.ParseXml(e);
  // An absent or empty attribute leaves the earlier extension text in place. The field holds the
  // decoded text; BuildXml encodes it again.
  if (pugi::xml_attribute ext = e.attribute("cmsXmlExt"); ext && *ext.value()) cmsXmlExt = Base64Decode(ext.value());
  // The map is not emptied first, so a second parse merges: a coding seen again is overwritten and
  // the others stay.
  for (pugi::xml_node c = e.child("sortInfo"); c; c = c.next_sibling("sortInfo")) {
    std::string coding;
    ReadStrAttr(c, "coding", coding);
    int32_t sort = 0;
    // Zero means "no sort position" and is not stored. It does not remove an older entry either:
    // with 5 stored for a coding, a later sort of 0 leaves the 5.
    if (ReadIntAttr(c, "sort", sort) && sort != 0) sortInfo[coding] = sort;
  }
  return 0;
}

// Attributes are appended, not replaced, so pass a fresh element; building twice into one element
// would give it a second rights attribute.
int32_t DGPChnl::BuildXml(pugi::xml_node e) {
  AppendStrAttr(e, "id", id);
  AppendStrAttr(e, "name", name);
  AppendStrAttr(e, "desc", desc);
  AppendIntAttr(e, "status", status);
  AppendIntAttr(e, "channelType", channelType);
  AppendStrAttr(e, "channelSN", channelSN);
  AppendStrAttr(e, "placeName", placeName);
  AppendStrAttr(e, "positionType", positionType);
  AppendStrAttr(e, "installPosition", installPosition);
  char buf[kRadixBufferSize] = {};
  // The mask is written in base 2, so 5 becomes 101. set_value copies the text, so the local
  // buffer may go out of scope afterwards.
  e.append_attribute("rights").set_value(IntToRadixStr(rights.mask, buf, 2));
  if (!cmsXmlExt.empty()) AppendStrAttr(e, "cmsXmlExt", Base64Encode(cmsXmlExt));
  return 0;
}

int32_t DGPChnl::GetInfo(ChannelInfo* r) {
  if (!r) return 0;
  r->rights = rights.mask;
  Put(r->desc, desc);
  Put(r->id, id);
  Put(r->name, name);
  r->channelType = channelType;
  r->status = status;
  Put(r->channelSN, channelSN);
  Put(r->cmsXmlExt, cmsXmlExt);
  Put(r->installPosition, installPosition);
  Put(r->placeName, placeName);
  Put(r->positionType, positionType);
  // A caller may reuse a record, so entries of the previous channel have to go before this node's
  // are added.
  r->sortInfo.clear();
  for (const auto& [coding, sort] : sortInfo) r->sortInfo[dsl::DStr(coding)] = sort;
  char dev[kDeviceIdBufferSize] = {};
  int32_t len = kDeviceIdBufferSize;
  // The device id is derived from id on each call and is not a field of its own; SetInfo does not
  // take it back. If the cut fails, the record keeps the deviceId it came with.
  if (CutIdFields(id.c_str(), 3, dev, len)) r->deviceId = dev;
  GetIdFieldFromEnd(id.c_str(), 1, r->channelIndex);
  GetIdFieldFromEnd(id.c_str(), 2, r->unitIndex);
  return 1;
}

// Texts and numbers follow different rules. Empty texts leave the node alone, but rights,
// channelType and status are always taken: a record with only a name set and zeros elsewhere
// renames the channel and also zeroes those three.
int32_t DGPChnl::SetInfo(const ChannelInfo* r) {
  if (!r) return 0;
  rights.mask = r->rights;
  TakeIfSet(desc, r->desc);
  TakeIfSet(id, r->id);
  TakeIfSet(name, r->name);
  TakeIfSet(channelSN, r->channelSN);
  TakeIfSet(cmsXmlExt, r->cmsXmlExt);
  TakeIfSet(placeName, r->placeName);
  TakeIfSet(positionType, r->positionType);
  TakeIfSet(installPosition, r->installPosition);
  channelType = r->channelType;
  status = r->status;
  return 1;
}

// ---- Kind template ----------------------------------------------------------------

template <class F, AbsentAttr kAbsent>
int32_t DGPKindChnl<F, kAbsent>::CopyFrom(const DGPBase& other) {
  // The cast names the exact field set, so a node of another kind is refused before the common
  // fields are touched. Past this check the base copy cannot fail, which is why its result is
  // ignored.
  const auto* o = dynamic_cast<const DGPKindChnl*>(&other);
  if (!o) return -1;
  DGPChnl::CopyFrom(other);
  ext = o->ext;
  return 0;
}

template <class F, AbsentAttr kAbsent>
int32_t DGPKindChnl<F, kAbsent>::ParseXml(pugi::xml_node e) {
  DGPChnl::ParseXml(e);
  // Visit hands each field with its attribute name to the reader, and the field's type picks the
  // overload. kAbsent governs only these fields.
  F::Visit(ext, AttrReader<kAbsent>{e});
  return 0;
}

template <class F, AbsentAttr kAbsent>
int32_t DGPKindChnl<F, kAbsent>::BuildXml(pugi::xml_node e) {
  DGPChnl::BuildXml(e);
  F::Visit(ext, AttrWriter{e});
  return 0;
}

// The template's members are defined in this source file, so each field set used elsewhere needs
// an instantiation here or linking fails.
template class DGPKindChnl<EncFields>;
template class DGPKindChnl<DecFields>;
template class DGPKindChnl<AlarmInFields>;
template class DGPKindChnl<AlarmOutFields>;
template class DGPKindChnl<TvWallInFields>;
template class DGPKindChnl<NoFields>;
template class DGPKindChnl<DoorCtrlFields>;
template class DGPKindChnl<VoiceFields>;
// The second argument is part of the type and must match the one used where the class is declared.
// For this kind and the next, an attribute missing from a new parse empties the field.
template class DGPKindChnl<DynFields, AbsentAttr::kClear>;
template class DGPKindChnl<POSFields, AbsentAttr::kClear>;
template class DGPKindChnl<RoadGateFields>;
template class DGPKindChnl<LEDFields>;

// ---- Encoder kinds --------------------------------------------------------------------

int32_t DGPEncChnl::GetInfo(ChannelInfo* info) {
  if (!info) return 0;
  DGPChnl::GetInfo(info);
  // A record of another class gets the common fields only and the result is still 1, so 1 does not
  // prove that the encoder fields were filled.
  if (auto* r = dynamic_cast<EncChannelInfo*>(info)) FillEnc(ext, *r);
  return 1;
}

int32_t DGPEncChnl::SetInfo(const ChannelInfo* info) {
  if (!info) return 0;
  DGPChnl::SetInfo(info);
  // Unlike the common texts, these are taken even when empty, so the record must be complete.
  // Filling it with GetInfo, changing it and passing it back keeps the other encoder fields.
  if (const auto* r = dynamic_cast<const EncChannelInfo*>(info)) {
    ext.cameraType = CameraTypeText(r->cameraTypeCode);
    ext.CtrlId = Take(r->CtrlId);
    ext.latitude = Take(r->latitude);
    ext.longitude = Take(r->longitude);
    ext.viewDomain = Take(r->viewDomain);
    ext.cameraFunctions = Take(r->cameraFunctions);
    ext.multicastIp = Take(r->multicastIp);
    ext.multicastPort = r->multicastPort;
    ext.NvrChnlIp = Take(r->NvrChnlIp);
    ext.channelRemoteType = Take(r->channelRemoteType);
    ext.subMulticastIp = Take(r->subMulticastIp);
    ext.subMulticastPort = r->subMulticastPort;
    ext.supportOverView = Take(r->supportOverView);
  }
  return 1;
}

int32_t DGPBayEncChnl::CopyFrom(const DGPBase& other) {
  // A plain encoder node is refused as a source, because it has no checkpoint fields to copy.
  const auto* o = dynamic_cast<const DGPBayEncChnl*>(&other);
  if (!o) return -1;
  DGPEncChnl::CopyFrom(other);
  bay = o->bay;
  return 0;
}

int32_t DGPBayEncChnl::ParseXml(pugi::xml_node e) {
  DGPEncChnl::ParseXml(e);
  // Reads from the same element as the encoder level, so attribute names must not clash between
  // the two sets. Absent attributes keep their old values.
  BayFields::Visit(bay, AttrReader<AbsentAttr::kKeep>{e});
  return 0;
}

int32_t DGPBayEncChnl::BuildXml(pugi::xml_node e) {
  DGPEncChnl::BuildXml(e);
  BayFields::Visit(bay, AttrWriter{e});
  return 0;
}

int32_t DGPBayEncChnl::GetInfo(ChannelInfo* info) {
  if (!info) return 0;
  DGPEncChnl::GetInfo(info);
  // Only the extended record has room for the checkpoint fields.
  auto* r = dynamic_cast<BayChannelInfo*>(info);
  // The record's channelType was written by the base call just above, so it is this node's type
  // and that call must come first. For types other than 2 and 3 the checkpoint fields of the
  // record are left untouched.
  if (r && (r->channelType == 2 || r->channelType == 3)) {
    Put(r->linkChl1, bay.linkChl1);
    Put(r->linkChl2, bay.linkChl2);
    Put(r->linkChl3, bay.linkChl3);
    Put(r->linkChl4, bay.linkChl4);
    Put(r->direct, bay.direct);
    Put(r->record_location, bay.record_location);
  }
  return 1;
}

int32_t DGPBayEncChnl::SetInfo(const ChannelInfo* info) {
  if (!info) return 0;
  DGPEncChnl::SetInfo(info);
  // There is no channelType test in this direction: a BayChannelInfo of whatever type overwrites
  // all the checkpoint fields, with empty texts too.
  if (const auto* r = dynamic_cast<const BayChannelInfo*>(info)) {
    bay.linkChl1 = Take(r->linkChl1);
    bay.linkChl2 = Take(r->linkChl2);
    bay.linkChl3 = Take(r->linkChl3);
    bay.linkChl4 = Take(r->linkChl4);
    bay.direct = Take(r->direct);
    bay.record_location = Take(r->record_location);
  }
  return 1;
}

int32_t DGPRemoteEncChnl::CopyFrom(const DGPBase& other) {
  const auto* o = dynamic_cast<const DGPRemoteEncChnl*>(&other);
  if (!o) return -1;
  DGPEncChnl::CopyFrom(other);
  remote = o->remote;
  return 0;
}

int32_t DGPRemoteEncChnl::ParseXml(pugi::xml_node e) {
  DGPEncChnl::ParseXml(e);
  RemoteFields::Visit(remote, AttrReader<AbsentAttr::kKeep>{e});
  return 0;
}

int32_t DGPRemoteEncChnl::BuildXml(pugi::xml_node e) {
  DGPEncChnl::BuildXml(e);
  RemoteFields::Visit(remote, AttrWriter{e});
  return 0;
}

int32_t DGPRemoteEncChnl::GetInfo(ChannelInfo* info) {
  if (!info) return 0;
  DGPEncChnl::GetInfo(info);
  // A plain encoder record has no room for the remote extension: it gets the
  // encoder fields only.
  auto* r = dynamic_cast<BayChannelInfo*>(info);
  // As in the checkpoint kind, this tests the node's own type, which the base call has just put
  // into the record.
  if (r && r->channelType == 4) {
    Put(r->remoteName, remote.remoteName);
    Put(r->remoteIP, remote.remoteIP);
    r->remotePort = remote.remotePort;
    r->remoteChnlNum = remote.remoteChnlNum;
    Put(r->remoteUser, remote.remoteUser);
    Put(r->remotePassword, remote.remotePassword.value);
    r->remoteProtocol = remote.remoteProtocol;
    r->remoteDefinition = remote.remoteDefinition;
    r->remoteVideoChnl = remote.remoteVideoChnl;
    r->remoteAudioChnl = remote.remoteAudioChnl;
  }
  return 1;
}

int32_t DGPRemoteEncChnl::SetInfo(const ChannelInfo* info) {
  if (!info) return 0;
  DGPEncChnl::SetInfo(info);
  const auto* r = dynamic_cast<const BayChannelInfo*>(info);
  // Here the type comes from the caller's record, and the base call has already stored it in the
  // node. With a type other than 4 the remote settings stay as they were.
  if (r && r->channelType == 4) {
    TakeIfSet(remote.remoteName, r->remoteName);
    TakeIfSet(remote.remoteIP, r->remoteIP);
    remote.remotePort = r->remotePort;
    remote.remoteChnlNum = r->remoteChnlNum;
    TakeIfSet(remote.remoteUser, r->remoteUser);
    // An empty password in the record keeps the stored one, so a caller can change other settings
    // without supplying it. The numbers around it have no such rule and are always overwritten.
    TakeIfSet(remote.remotePassword.value, r->remotePassword);
    remote.remoteProtocol = r->remoteProtocol;
    remote.remoteDefinition = r->remoteDefinition;
    remote.remoteVideoChnl = r->remoteVideoChnl;
    remote.remoteAudioChnl = r->remoteAudioChnl;
  }
  return 1;
}

// ---- Other kinds ------------------------------------------------------------------------
// Each fills and takes its own record; a record of another class gets the
// common fields only (the tree document never passes one).

#define DGP_KIND_INFO(Cls, Rec, FILL, TAKE)             \
  int32_t Cls::GetInfo(ChannelInfo* info) {             \
    if (!info) return 0;                                \
    DGPChnl::GetInfo(info);                             \
    if (auto* r = dynamic_cast<Rec*>(info)) { FILL; }   \
    return 1;                                           \
  }                                                     \
  int32_t Cls::SetInfo(const ChannelInfo* info) {       \
    if (!info) return 0;                                \
    DGPChnl::SetInfo(info);                             \
    if (auto* r = dynamic_cast<const Rec*>(info)) { TAKE; } \
    return 1;                                           \
  }

// FILL and TAKE are pasted into the bodies and rely on the names r and ext there. Where a kind has
// several fields, the assignments are joined by commas inside parentheses; without these the
// preprocessor would split them into extra macro arguments.
DGP_KIND_INFO(DGPDecChnl, DecChannelInfo, r->maxsplitscreen = ext.maxsplitscreen,
              ext.maxsplitscreen = r->maxsplitscreen)
DGP_KIND_INFO(DGPAlarmInChnl, AlarmInChannelInfo,
              (r->alarmType = ext.alarmType, r->alarmLevel = ext.alarmLevel),
              (ext.alarmType = r->alarmType, ext.alarmLevel = r->alarmLevel))
DGP_KIND_INFO(DGPAlarmOutChnl, AlarmOutChannelInfo, r->alarmType = ext.alarmType, ext.alarmType = r->alarmType)
DGP_KIND_INFO(DGPDoorCtrlChnl, DoorCtrlChannelInfo,
              (Put(r->DoorType, ext.DoorType), r->fingerprintValidateGrade = ext.fingerprintValidateGrade),
              (ext.DoorType = Take(r->DoorType), ext.fingerprintValidateGrade = r->fingerprintValidateGrade))
DGP_KIND_INFO(DGPVoiceChnl, VoiceChannelInfo, Put(r->voicechannelcn, ext.voicechannelcn),
              ext.voicechannelcn = Take(r->voicechannelcn))
DGP_KIND_INFO(DGPDynChnl, DynChannelInfo,
              (Put(r->code, ext.code), Put(r->mapID, ext.mapID), Put(r->latitude, ext.latitude),
               Put(r->longitude, ext.longitude)),
              (ext.code = Take(r->code), ext.mapID = Take(r->mapID), ext.latitude = Take(r->latitude),
               ext.longitude = Take(r->longitude)))
DGP_KIND_INFO(DGPPOSChnl, POSChannelInfo, Put(r->link, ext.link), ext.link = Take(r->link))
DGP_KIND_INFO(DGPRoadGateChnl, RoadGateChannelInfo, Put(r->sluiceType, ext.sluiceType),
              ext.sluiceType = Take(r->sluiceType))
DGP_KIND_INFO(DGPLEDChnl, LEDChannelInfo,
              (r->freeParkingSpace = ext.freeParkingSpace, Put(r->LEDDesc, ext.LEDDesc)),
              (ext.freeParkingSpace = r->freeParkingSpace, ext.LEDDesc = Take(r->LEDDesc)))

#undef DGP_KIND_INFO

// The TV-wall input writes its own fields before the common ones.
int32_t DGPTvWallInChnl::GetInfo(ChannelInfo* info) {
  if (!info) return 0;
  // The order does not affect the result, since the base call sets none of these three fields.
  if (auto* r = dynamic_cast<TvWallInChannelInfo*>(info)) {
    Put(r->CtrlId, ext.CtrlId);
    r->cameraTypeCode = CameraTypeFromStr(ext.cameraType.c_str());
    Put(r->channelRemoteType, ext.channelRemoteType);
  }
  // Null was ruled out above, so the base call returns 1 here, as the other kinds do.
  return DGPChnl::GetInfo(info);
}

int32_t DGPTvWallInChnl::SetInfo(const ChannelInfo* info) {
  if (!info) return 0;
  DGPChnl::SetInfo(info);
  if (const auto* r = dynamic_cast<const TvWallInChannelInfo*>(info)) {
    // These texts are taken even when empty, so an empty CtrlId or channelRemoteType in the record
    // clears the node's value.
    ext.CtrlId = Take(r->CtrlId);
    ext.cameraType = CameraTypeText(r->cameraTypeCode);
    ext.channelRemoteType = Take(r->channelRemoteType);
  }
  return 1;
}

}  // namespace DGP
