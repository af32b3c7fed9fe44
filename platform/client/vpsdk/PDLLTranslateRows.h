#pragma once
// Rows of the message translation written apart from its table
// (PDLLTranslate.cpp): the organisation and person lists and their change
// notices, and the traffic notices. Same contract as the table's rows: read
// the body, keep what it leaves behind through the sink, post the events.
#include "platform/client/vpsdk/PDLLEvents.h"

namespace VPSdk {
class VPSDKCBMessage;
}

namespace VPSdk::pdll {

// A plain result event (sequence, result, type) of the body.
dsl::DRef<PDLLCallbackInfo> PlainEventOf(const VPSDKCBMessage& body);

namespace rows {

void GroupsByType(const VPSDKCBMessage& body, IPDLLEventSink& sink);   // typed list reply
void GroupChanged(const VPSDKCBMessage& body, IPDLLEventSink& sink);   // group-change notice
void OrgChange(const VPSDKCBMessage& body, IPDLLEventSink& sink);      // organisation-change notice
void DataChange(const VPSDKCBMessage& body, IPDLLEventSink& sink);     // data-change notice

void TrafficFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink);     // flow report
void DevTrafficFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink);  // flow report by lane
void PeccancyAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink);   // violation alarm
void QueryViolation(const VPSDKCBMessage& body, IPDLLEventSink& sink);  // violation record answer
void WriteViolation(const VPSDKCBMessage& body, IPDLLEventSink& sink);  // violation record written
void TrafficAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink);    // traffic alarm
void WantedAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink);     // wanted-vehicle alarm
void AreaSpeed(const VPSDKCBMessage& body, IPDLLEventSink& sink);       // area speed report

}  // namespace rows
}  // namespace VPSdk::pdll
