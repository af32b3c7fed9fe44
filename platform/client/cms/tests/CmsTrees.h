#pragma once
// Device trees for the central stand-in's "tree" command (CmsStandIn::layTree):
// the document holds the organisation tree (one department, "HQ", coding
// "001", naming the devices) and the device document with the devices'
// elements. The elements are written as they stand inside the document's
// JSON strings: their quotes escaped.
#include <string>
#include <vector>

namespace cms_test {

// The hall camera: device 1000001 (type 65537, 1 << 16 | 1), its one encoder
// channel "1000001$1$0$1" ("Hall 1") the user may watch live, play back and
// fetch recordings of (rights, in binary, 1, 2 and 4).
inline const char* const kHallDevice =
    R"(<Device id=\"1000001\" type=\"65537\" name=\"Hall\" status=\"1\">)"
    R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000001$1$0$1\" name=\"Hall 1\" status=\"1\" rights=\"111\" />)"
    R"(</UnitNodes></Device>)";

// The gate NVR: device 1000002 (type 65542, 1 << 16 | 6) with a camera
// ("1000002$1$0$1"), an alarm input ("1000002$3$0$1", the gate's door) and
// an alarm output ("1000002$4$0$1", its bell).
inline const char* const kGateNvrDevice =
    R"(<Device id=\"1000002\" type=\"65542\" name=\"Gate NVR\" status=\"1\">)"
    R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$1$0$1\" name=\"Gate 1\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(<UnitNodes type=\"3\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$3$0$1\" name=\"Gate door\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(<UnitNodes type=\"4\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$4$0$1\" name=\"Gate bell\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(</Device>)";

// The tree document naming `deviceIds` in the organisation and holding
// `devices` (Device elements, as above) in the device document.
inline std::string TreeDocument(const std::vector<std::string>& deviceIds, const std::string& devices) {
  std::string org = R"(<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Department coding=\"001\" name=\"HQ\">)";
  for (const std::string& id : deviceIds) org += R"(<Device id=\")" + id + R"(\" />)";
  org += "</Department></Organization>";
  return R"({"org": ")" + org + R"(", "devices": "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Devices>)" +
         devices + R"(</Devices></Organization>"})";
}

}  // namespace cms_test
