// The alarm scheme's XML form: what the writer emits for each mask and
// model shape, what the reader accepts and refuses, and the buffer sizing
// the callers rely on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/client/ads/XMLAlarmParser.h"

namespace VPSdk {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string Write(AlarmScheme& scheme, int32_t mask) {
  XMLAlarmParser parser(&scheme);
  std::vector<char> buffer(1 << 16);
  size_t length = 0;
  EXPECT_EQ(kAlarmOk, parser.SaveToBuffer(buffer.data(), buffer.size(), &length, mask));
  return std::string(buffer.data(), length);
}

int32_t Read(AlarmScheme& scheme, std::string text) {
  XMLAlarmParser parser(&scheme);
  return parser.ParseBuffer(text.data(), text.size(), false);
}

// The names of the root's children, in document order.
std::string Sections(const std::string& xml) {
  std::string names;
  size_t at = 0;
  while ((at = xml.find("\n\t<", at)) != std::string::npos) {
    at += 3;
    if (xml[at] == '/') continue;  // a closing tag
    const size_t end = xml.find_first_of(" />", at);
    names += xml.substr(at, end - at) + ";";
  }
  return names;
}

// One source of the enable-alarm call: one rule, one all-day period.
void SubscribeSource(AlarmScheme& scheme, uint64_t schemeId, const char* device, int32_t channel, int32_t input,
                     int32_t type) {
  dsl::DRef<AlarmEnable> rule = scheme.AddAlarmEnable(schemeId);
  AlarmDevice* d = rule->FindDevice(device);
  if (d == nullptr) d = rule->AddDevice(device);
  if (channel >= 0) d->AddChannel(channel);
  if (input >= 0) d->AddInput(input);
  rule->SetAlarmType(type, "");
  AlarmTimeRecord& t = scheme.AddAlarmPeriod(schemeId)->AddTime();
  t.endHour = 23;
  t.endMinute = 59;
  t.endSecond = 59;
}

AlarmScheme FullScheme() {
  AlarmScheme scheme;
  SubscribeSource(scheme, 9, "dev1", 1, -1, 5);
  scheme.AddAlarmLink(9)->AddTodo("call <guard> & wait");
  dsl::DRef<AlarmMetadata> meta = scheme.AddAlarmMetadata(9);
  meta->m_templateId = 3;
  meta->m_schemeName = "night";
  meta->AddOther("x]]y");
  return scheme;
}

TEST(XMLAlarmParserTest, EmptySchemeIsTheDeclarationAndAnEmptyRoot) {
  AlarmScheme scheme;
  EXPECT_EQ(std::string(kDeclaration) + "<Alarm />\n", Write(scheme, kAlarmSectionAll));
}

TEST(XMLAlarmParserTest, MaskSelectsSectionsInTheWrittenOrder) {
  AlarmScheme scheme = FullScheme();
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, ""},
      {kAlarmSectionEnables, "AlarmEnable;"},
      {kAlarmSectionPeriods | kAlarmSectionEnables, "AlarmPeriod;AlarmEnable;"},
      {kAlarmSectionAll, "AlarmMetadata;AlarmPeriod;AlarmLink;AlarmEnable;"},
  };
  for (const auto& [mask, sections] : cases) {
    SCOPED_TRACE(mask);
    const std::string xml = Write(scheme, mask);
    EXPECT_EQ(sections, Sections(xml)) << xml;
    if (mask == 0) EXPECT_EQ(std::string(kDeclaration) + "<Alarm />\n", xml);
  }
}

TEST(XMLAlarmParserTest, SubscriptionOfOneSourceIsTheTabIndentedDocument) {
  AlarmScheme scheme;
  SubscribeSource(scheme, 1, "dev1", 1, 1, 5);
  const std::string expected = std::string(kDeclaration) +
                               "<Alarm>\n"
                               "\t<AlarmPeriod schemeID=\"1\" toDomain=\"\">\n"
                               "\t\t<Time id=\"0\">\n"
                               "\t\t\t<BeginTime>00:00:00</BeginTime>\n"
                               "\t\t\t<EndTime>23:59:59</EndTime>\n"
                               "\t\t\t<AlarmGrade>1</AlarmGrade>\n"
                               "\t\t</Time>\n"
                               "\t</AlarmPeriod>\n"
                               "\t<AlarmEnable schemeID=\"1\" ruleID=\"0\" toDomain=\"\">\n"
                               "\t\t<Type>\n"
                               "\t\t\t<AlarmType type=\"5\" baseType=\"\" />\n"
                               "\t\t</Type>\n"
                               "\t\t<Object>\n"
                               "\t\t\t<Device id=\"dev1\">\n"
                               "\t\t\t\t<Input num=\"1\" />\n"
                               "\t\t\t\t<Channel num=\"1\" />\n"
                               "\t\t\t</Device>\n"
                               "\t\t</Object>\n"
                               "\t</AlarmEnable>\n"
                               "</Alarm>\n";
  EXPECT_EQ(expected, Write(scheme, kAlarmSectionAll));
}

TEST(XMLAlarmParserTest, ObjectOnlyWithADeviceOrDepartmentAndTypeAlways) {
  AlarmScheme scheme;
  scheme.AddAlarmEnable(1)->SetAlarmType(7, "b");
  scheme.AddAlarmEnable(2)->AddDevice("d2");
  scheme.AddAlarmEnable(3)->AddDepartment("001");
  const std::string xml = Write(scheme, kAlarmSectionEnables);
  const size_t second = xml.find("schemeID=\"2\"");
  const size_t third = xml.find("schemeID=\"3\"");
  EXPECT_EQ(std::string::npos, xml.substr(0, second).find("<Object>")) << xml;
  EXPECT_NE(std::string::npos, xml.substr(second, third - second).find("<Type />\n\t\t<Object>")) << xml;
  EXPECT_NE(std::string::npos, xml.substr(third).find("<Department coding=\"001\" />")) << xml;
}

TEST(XMLAlarmParserTest, InputsPrecedeChannelsAndReadBackInOrder) {
  AlarmScheme scheme;
  AlarmDevice* d = scheme.AddAlarmEnable(4)->AddDevice("dev1");
  d->AddInput(3);
  d->AddChannel(1);
  d->AddChannel(2);
  const std::string xml = Write(scheme, kAlarmSectionAll);
  EXPECT_NE(std::string::npos,
            xml.find("<Input num=\"3\" />\n\t\t\t\t<Channel num=\"1\" />\n\t\t\t\t<Channel num=\"2\" />")) << xml;
  AlarmScheme back;
  ASSERT_EQ(kAlarmOk, Read(back, xml));
  ASSERT_EQ(1u, back.m_enables.size());
  AlarmDevice* read = back.m_enables[0]->FindDevice("dev1");
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(std::vector<int32_t>({3}), read->Inputs());
  EXPECT_EQ(std::vector<int32_t>({1, 2}), read->Channels());
}

TEST(XMLAlarmParserTest, TimesHaveTwoDigitsOrMore) {
  AlarmScheme scheme;
  AlarmTimeRecord& t = scheme.AddAlarmPeriod(1)->AddTime();
  t.beginHour = 7;
  t.beginMinute = 5;
  t.beginSecond = 9;
  t.endHour = 123;
  const std::string xml = Write(scheme, kAlarmSectionAll);
  EXPECT_NE(std::string::npos, xml.find("<BeginTime>07:05:09</BeginTime>")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<EndTime>123:00:00</EndTime>")) << xml;
  AlarmScheme back;
  ASSERT_EQ(kAlarmOk, Read(back, xml));
  const AlarmTimeRecord& r = back.m_periods[0]->m_times.front();
  EXPECT_EQ(7, r.beginHour);
  EXPECT_EQ(5, r.beginMinute);
  EXPECT_EQ(9, r.beginSecond);
  EXPECT_EQ(123, r.endHour);
  EXPECT_EQ(1, r.grade);
}

TEST(XMLAlarmParserTest, WholeSchemeRoundTripsWithCdataTexts) {
  AlarmScheme scheme = FullScheme();
  const std::string xml = Write(scheme, kAlarmSectionAll);
  AlarmScheme back;
  ASSERT_EQ(kAlarmOk, Read(back, xml)) << xml;
  ASSERT_EQ(1u, back.m_links.size());
  EXPECT_EQ(std::vector<std::string>({"call <guard> & wait"}), back.m_links[0]->m_todos);
  ASSERT_EQ(1u, back.m_metadata.size());
  EXPECT_EQ(3, back.m_metadata[0]->m_templateId);
  EXPECT_EQ("night", back.m_metadata[0]->m_schemeName);
  EXPECT_EQ(std::vector<std::string>({"x]]y"}), back.m_metadata[0]->m_others);
  EXPECT_EQ(xml, Write(back, kAlarmSectionAll));
}

// A document to read and what the reading gives.
struct ReadCase {
  std::string name;
  std::string body;  // inside <Alarm>
  int32_t result;
  size_t enables;
};

TEST(XMLAlarmParserTest, ReadingChecksRequiredAttributes) {
  const std::vector<ReadCase> cases = {
      {"type 0", "<AlarmEnable schemeID='1'><Type><AlarmType type='0' baseType=''/></Type></AlarmEnable>", 4, 1},
      {"no base type", "<AlarmEnable schemeID='1'><Type><AlarmType type='5'/></Type></AlarmEnable>", 4, 1},
      {"empty base type", "<AlarmEnable schemeID='1'><Type><AlarmType type='5' baseType=''/></Type></AlarmEnable>", 0, 1},
      {"no scheme id", "<AlarmEnable ruleID='1'/><AlarmEnable schemeID='2'/>", 4, 0},
      {"scheme id not a number", "<AlarmEnable schemeID='x1'/>", 4, 0},
      {"device without id", "<AlarmEnable schemeID='1'><Object><Device/></Object></AlarmEnable>", 4, 1},
      {"channel without num", "<AlarmEnable schemeID='1'><Object><Device id='a'><Channel/></Device></Object></AlarmEnable>", 4, 1},
      {"other elements ignored", "<Other/><AlarmEnable schemeID='1'><Extra/></AlarmEnable>", 0, 1},
      {"stops at the first failure", "<AlarmEnable schemeID='1'/><AlarmPeriod/><AlarmEnable schemeID='2'/>", 4, 1},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmScheme scheme;
    EXPECT_EQ(c.result, Read(scheme, "<Alarm>" + c.body + "</Alarm>"));
    EXPECT_EQ(c.enables, scheme.m_enables.size());
  }
}

TEST(XMLAlarmParserTest, DocumentFailuresAndKeptItems) {
  AlarmScheme scheme;
  EXPECT_EQ(kAlarmNotXml, Read(scheme, "<Alarm><AlarmEnable"));
  EXPECT_EQ(kAlarmNoRoot, Read(scheme, "<Alarms/>"));
  EXPECT_EQ(kAlarmOk, Read(scheme, "<Alarm/>"));
  std::string inPlace = "<Alarm><AlarmLink schemeID='8'><Todo>t</Todo></AlarmLink></Alarm>";
  EXPECT_EQ(kAlarmOk, XMLAlarmParser(&scheme).ParseBuffer(inPlace.data(), inPlace.size(), true));
  ASSERT_EQ(1u, scheme.m_links.size());
  EXPECT_EQ(std::vector<std::string>({"t"}), scheme.m_links[0]->m_todos);
  // Metadata without its template id stays in the scheme, and the reading fails.
  EXPECT_EQ(kAlarmBadAttribute, Read(scheme, "<Alarm><AlarmMetadata schemeID='4' schemeName='s'/></Alarm>"));
  ASSERT_EQ(1u, scheme.m_metadata.size());
  EXPECT_EQ("s", scheme.m_metadata[0]->m_schemeName);
  // A period's time without an id ends the reading; the period stays.
  EXPECT_EQ(kAlarmBadAttribute, Read(scheme, "<Alarm><AlarmPeriod schemeID='5'><Time/></AlarmPeriod></Alarm>"));
  EXPECT_EQ(1u, scheme.m_periods.size());
}

TEST(XMLAlarmParserTest, DevicesOfOneIdAreMerged) {
  AlarmScheme scheme;
  ASSERT_EQ(kAlarmOk, Read(scheme, "<Alarm><AlarmEnable schemeID='1'><Object>"
                                   "<Device id='a'><Channel num='1'/></Device>"
                                   "<Device id='a'><Channel num='2'/><Input num='4'/></Device>"
                                   "</Object></AlarmEnable></Alarm>"));
  ASSERT_EQ(1u, scheme.m_enables[0]->m_devices.size());
  AlarmDevice* a = scheme.m_enables[0]->FindDevice("a");
  EXPECT_EQ(std::vector<int32_t>({1, 2}), a->Channels());
  EXPECT_EQ(std::vector<int32_t>({4}), a->Inputs());
}

TEST(XMLAlarmParserTest, BufferSizingReportsTheNeededLength) {
  AlarmScheme scheme = FullScheme();
  const std::string whole = Write(scheme, kAlarmSectionAll);
  XMLAlarmParser parser(&scheme);
  std::vector<char> buffer(whole.size() + 1, 'x');
  size_t length = 0;
  EXPECT_EQ(kAlarmTooSmall, parser.SaveToBuffer(buffer.data(), whole.size(), &length, kAlarmSectionAll));
  EXPECT_EQ(whole.size(), length);
  EXPECT_EQ(whole.substr(0, whole.size() - 1), std::string(buffer.data()));
  EXPECT_EQ(kAlarmOk, parser.SaveToBuffer(buffer.data(), whole.size() + 1, &length, kAlarmSectionAll));
  EXPECT_EQ(whole, std::string(buffer.data(), length));
  EXPECT_EQ(kAlarmTooSmall, parser.SaveToBuffer(buffer.data(), 0, &length, kAlarmSectionAll));
  EXPECT_EQ(kAlarmNoRoot, parser.SaveToBuffer(nullptr, 100, &length, kAlarmSectionAll));
  // The empty scheme fits the 128 bytes the session gives it.
  AlarmScheme empty;
  XMLAlarmParser small(&empty);
  char session[128];
  EXPECT_EQ(kAlarmOk, small.SaveToBuffer(session, sizeof session, &length, kAlarmSectionAll));
}

TEST(XMLAlarmParserTest, FilesRoundTripAndUnreadableOnesFail) {
  char path[] = "/tmp/alarm_schemeXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  AlarmScheme scheme = FullScheme();
  XMLAlarmParser writer(&scheme);
  EXPECT_EQ(kAlarmOk, writer.SaveFile(path, kAlarmSectionAll));
  AlarmScheme back;
  XMLAlarmParser reader(&back);
  EXPECT_EQ(kAlarmOk, reader.ParseFile(path));
  EXPECT_EQ(Write(scheme, kAlarmSectionAll), Write(back, kAlarmSectionAll));
  std::remove(path);
  EXPECT_EQ(kAlarmNotLoaded, reader.ParseFile(path));
  EXPECT_EQ(kAlarmNotLoaded, writer.SaveFile("/nonexistent-dir/x.xml", kAlarmSectionAll));
}

// What pugixml writes for the scheme's tree (SaveFile goes through the tree).
std::string WrittenThroughTheTree(AlarmScheme& scheme, int32_t mask) {
  char path[] = "/tmp/alarm_treeXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "<no file>";
  close(fd);
  XMLAlarmParser writer(&scheme);
  std::string text = "<not written>";
  if (writer.SaveFile(path, mask) == kAlarmOk) {
    std::FILE* f = std::fopen(path, "rb");
    text.clear();
    char chunk[4096];
    for (size_t n; f != nullptr && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    if (f != nullptr) std::fclose(f);
  }
  std::remove(path);
  return text;
}

TEST(XMLAlarmParserTest, BufferWriterMatchesTheTreeByteForByte) {
  struct Case {
    std::string name;
    std::function<void(AlarmScheme&)> fill;
  };
  const std::vector<Case> cases = {
      {"empty", [](AlarmScheme&) {}},
      {"sources", [](AlarmScheme& s) {
         SubscribeSource(s, 1, "dev1", 1, 2, 5);
         SubscribeSource(s, 1, "dev2", -1, -1, 7);
       }},
      {"every part", [](AlarmScheme& s) {
         dsl::DRef<AlarmEnable> rule = s.AddAlarmEnable(18446744073709551615ull);
         rule->m_ruleId = -4;
         rule->m_toDomain = "d1";
         rule->AddDevice("bare");
         rule->AddDepartment("001");
         rule->SetAlarmType(3, "base");
         rule->m_soundFile = "ring.wav";
         s.AddAlarmEnable(2);  // no types, no objects
         AlarmTimeRecord& t = s.AddAlarmPeriod(3)->AddTime();
         t.beginHour = -1;
         t.endHour = 123;
         t.grade = -7;
         s.AddAlarmPeriod(4);  // no times
         s.AddAlarmLink(5)->AddTodo("");
         s.AddAlarmLink(6);
         dsl::DRef<AlarmMetadata> meta = s.AddAlarmMetadata(7);
         meta->m_schemeName = "\u591c\u95f4";  // UTF-8 passes unescaped
         meta->AddOther("plain");
         s.AddAlarmMetadata(8);
       }},
      // Texts that need escaping go through the tree.
      {"escapes", [](AlarmScheme& s) {
         SubscribeSource(s, 1, "a&b<c>\"d'", 1, -1, 5);
         s.AddAlarmLink(9)->AddTodo("x]]>y");
         s.AddAlarmMetadata(9)->m_toDomain = "tab\there";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlarmScheme scheme;
    c.fill(scheme);
    const std::vector<int32_t> masks = {kAlarmSectionAll, kAlarmSectionEnables,
                                        kAlarmSectionPeriods | kAlarmSectionLinks, 0};
    for (int32_t mask : masks) {
      SCOPED_TRACE(mask);
      EXPECT_EQ(WrittenThroughTheTree(scheme, mask), Write(scheme, mask));
    }
  }
}

}  // namespace
}  // namespace VPSdk
