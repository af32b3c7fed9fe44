// Readers of other origins over video sharing, talk records and
// picture-in-picture: every form and XML body with every field set (Python's
// parse_qsl gives back the values set, xmllint accepts the XML), and the
// documents written by hand (the share, the four screens).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/IndependentReaders.h"
#include "platform/protocol/recording/RecordingMessages.h"

using namespace cfl;

TEST(ShareTalkReaders, AgreeOnEveryBody) {
  cfl::testing::Writer w;
  char pattern[] = "/tmp/vt_share_readers_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  w.folder = pattern;
#define CFL_READER_ROW(opcode, name, Request, Response) \
  w.addDeclared<Request>(#name);                        \
  w.addDeclared<Response>(#name);
  CFL_VIDEO_SHARE_OPERATIONS(CFL_READER_ROW)
  CFL_TALK_RECORD_OPERATIONS(CFL_READER_ROW)
  CFL_PIC_IN_PIC_OPERATIONS(CFL_READER_ROW)
#undef CFL_READER_ROW
  EXPECT_TRUE(w.undeclared.empty()) << "every class of these groups is declared as data";
  EXPECT_GT(w.forms, 10);
  // The share document has two top-level elements, as the server reads it:
  // xmllint takes each alone.
  CFLCUShareVideoRequest share;
  std::strcpy(share.Name, "a <b>");
  ShareVideoEntry video;
  std::strcpy(video.id, "c");
  share.VideoList.push_back(video);
  share.userIdList.push_back(3);
  ASSERT_EQ(share.buildBody(), 0);
  const std::string text = share.getBody();
  const size_t split = text.find("<userId");
  std::ofstream(w.folder / "shareVideo.xml") << text.substr(0, split);
  std::ofstream(w.folder / "shareUsers.xml") << text.substr(split);
  CFLSanLianPicInPicRequest pip;
  std::string xml;
  pip.buildPicInPicXml(xml);
  std::ofstream(w.folder / "picInPic.xml") << xml;

  const std::string command = std::string(VT_PYTHON_FOR_TESTS " ") + VT_READERS_SCRIPT + " " + pattern;
  const int rc = std::system(command.c_str());
  std::filesystem::remove_all(w.folder);
  EXPECT_EQ(rc, 0) << command;
}
