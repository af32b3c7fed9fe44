// The TV-wall rows of the translation and what they keep: the wall list
// replaced by each answer and read back within the caller's capacity, a
// wall's tasks (an empty answer empties them), a task's document read into
// the handle's scheme before the caller wakes, an unreadable one answered by
// the reader's result, and the platform's refusal forgetting the scheme; a
// wall's layout kept per wall by the layout reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/vpsdk/PDLLTvWallLayout.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"

namespace VPSdk::pdll {
namespace {

// Feeds hand-built platform replies through TranslateMessage into a Sink and compares what can be
// read back afterwards. One set of helpers fills a reply of each kind; another turns the kept
// walls, tasks, scheme or layout into a short string, so a single comparison covers order, count
// and content. The Sink also records the order of keeping and posting, and the posted events,
// which shows that data is in place before a caller is told. The reader tests call
// ReadTvWallScheme and ReadTvWallLayout directly, for input limits that need no message. Several
// case tables run on one Sink, so their rows build on each other and can't be reordered freely.
constexpr int32_t kSeq = 41;
constexpr int32_t kRefusedDocument = 1000531;  // the platform's status 531

TvWallRecord Wall(uint32_t id, const std::string& name, int32_t stat) {
  TvWallRecord r;
  r.dbid = id;
  BoundedCopy(r.name, name.c_str());
  r.stat = stat;
  return r;
}

// A negative statedCount means the reply states the true number of records. Any other value is
// sent as it is, so a test can make the count disagree with the records.
void WallList(Sink& sink, std::vector<TvWallRecord> walls, int32_t ret = 0, int32_t statedCount = -1) {
  auto reply = Make<GetTvWallListMsg>(VPSDK_CMD_GET_TV_WALL_LIST, VPSDK_MSG_RESPONSE, kSeq, ret);
  // The size has to be read before the next line moves the vector away; afterwards the count could
  // no longer be taken from it.
  reply->m_count = statedCount < 0 ? static_cast<int32_t>(walls.size()) : statedCount;
  reply->m_walls = std::move(walls);
  TranslateMessage(*reply, sink);
}

// id:state:name of every wall kept, ";"-joined.
std::string KeptWalls(Sink& sink) {
  int32_t count = 0;
  // The count goes in as the capacity and comes back as the number kept. The first call offers no
  // room and only learns the size; the second passes that size with a buffer to match.
  EXPECT_EQ(0, sink.kept.CopyTvWallList(&count, nullptr));
  std::vector<PDLLTvWallEntry> walls(static_cast<size_t>(count));
  EXPECT_EQ(0, sink.kept.CopyTvWallList(&count, walls.data()));
  std::string out;
  for (const PDLLTvWallEntry& w : walls) {
    out += std::to_string(w.id) + ":" + std::to_string(w.state) + ":" + w.name + ";";
  }
  return out;
}

TEST(TvWallRows, WallListKeptBeforeTheCallerWakesAndReplacedByEachAnswer) {
  Sink sink;
  WallList(sink, {Wall(7, "lobby", 1), Wall(8, "hall", 0)});
  // The log holds the order of effects: the list must be stored before the event is posted, since
  // a caller woken by the event may read it at once.
  EXPECT_EQ((std::vector<std::string>{"kept", "post 1"}), sink.log);
  EXPECT_EQ("7:1:lobby;8:0:hall;", KeptWalls(sink));
  ASSERT_NE(nullptr, sink.At<PDLLCallbackInfo>(0));
  EXPECT_EQ(kSeq, sink.At<PDLLCallbackInfo>(0)->m_nSeq);

  struct Case {
    const char* what;
    std::vector<TvWallRecord> walls;
    int32_t ret;
    int32_t statedCount;
    std::string kept;
  };
  // The rows share one sink and run in order. The refused row expects the desk wall left by the
  // row before it. In the third row the reply states 9 but carries two records, and two walls are
  // kept: the records decide, so nothing past them is read. An accepted empty answer clears the
  // list, unlike a refused one.
  const Case cases[] = {
      {"a second answer replaces the first", {Wall(12, "desk", 2)}, 0, -1, "12:2:desk;"},
      {"a refused answer keeps what was kept", {Wall(13, "other", 1)}, 5, -1, "12:2:desk;"},
      {"a count beyond the records keeps the records", {Wall(14, "a", 1), Wall(15, "b", 1)}, 0, 9,
       "14:1:a;15:1:b;"},
      {"an empty answer keeps no wall", {}, 0, -1, ""},
  };
  for (const Case& c : cases) {
    WallList(sink, c.walls, c.ret, c.statedCount);
    EXPECT_EQ(c.kept, KeptWalls(sink)) << c.what;
  }
}

TEST(TvWallRows, WallListReadWithinTheCallersCapacity) {
  Sink sink;
  WallList(sink, {Wall(7, std::string(300, 'n'), 1), Wall(8, "hall", 0), Wall(9, "desk", 2)});
  PDLLTvWallEntry out[3] = {};
  out[1].id = -5;  // beyond the capacity: untouched
  // Room for one entry although the array has three: only out[0] may be written, yet count comes
  // back as 3, so a caller can see that its buffer was too small.
  int32_t count = 1;
  ASSERT_EQ(0, sink.kept.CopyTvWallList(&count, out));
  EXPECT_EQ(3, count) << "the count tells how many are kept";
  EXPECT_EQ(7, out[0].id);
  EXPECT_EQ(std::string(255, 'n'), out[0].name) << "a name past its field is cut";
  EXPECT_EQ(-5, out[1].id);
  count = -2;
  ASSERT_EQ(0, sink.kept.CopyTvWallList(&count, out));
  EXPECT_EQ(3, count) << "a negative capacity copies nothing";
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.CopyTvWallList(nullptr, out));
  // A null list with a count of 2 must be refused before anything is cleared; the comparison below
  // would otherwise find the three walls gone.
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetTvWallList(nullptr, 2));
  EXPECT_EQ("7:1:" + std::string(255, 'n') + ";8:0:hall;9:2:desk;", KeptWalls(sink))
      << "a refused write changes nothing";
}

TvWallTaskRecord Task(int32_t id, const std::string& name, const std::string& des) {
  TvWallTaskRecord r;
  r.id = id;
  BoundedCopy(r.name, name.c_str());
  BoundedCopy(r.des, des.c_str());
  return r;
}

void TaskList(Sink& sink, std::vector<TvWallTaskRecord> tasks, int32_t ret = 0) {
  auto reply = Make<GetTvWallSchemeListMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, VPSDK_MSG_RESPONSE, kSeq, ret);
  reply->m_count = static_cast<int32_t>(tasks.size());
  reply->m_tasks = std::move(tasks);
  TranslateMessage(*reply, sink);
}

std::string KeptTasks(Sink& sink) {
  // As with the wall list, the capacity goes in and the number kept comes out, which may be larger
  // than the array.
  int32_t count = 64;
  PDLLTvWallSchemeEntry tasks[64];
  EXPECT_EQ(0, sink.tvWall->CopySchemeList(&count, tasks));
  std::string out;
  // Both bounds are needed: count may exceed the 64 entries that were filled, and reading up to
  // count alone would run past the array.
  for (int32_t i = 0; i < count && i < 64; ++i) out += std::to_string(tasks[i].id) + ":" + tasks[i].name + ";";
  return out;
}

TEST(TvWallRows, TaskListIsTheLastAnswerEvenWhenEmpty) {
  Sink sink;
  struct Case {
    const char* what;
    std::vector<TvWallTaskRecord> tasks;
    int32_t ret;
    std::string kept;
  };
  // The rows run on one sink: the refused row must still show tasks 21 and 22 from the first, and
  // the last row proves that success with no tasks clears them.
  const Case cases[] = {
      {"tasks in the platform's order", {Task(21, "morning", "lobby"), Task(22, "night", "")}, 0, "21:morning;22:night;"},
      {"a refused answer keeps the tasks", {Task(30, "x", "")}, 7, "21:morning;22:night;"},
      {"another wall without tasks empties the list", {}, 0, ""},
  };
  for (const Case& c : cases) {
    // The number of events so far is also the index of the one this reply should add. The size is
    // asserted before that index is used.
    const size_t events = sink.events.size();
    TaskList(sink, c.tasks, c.ret);
    EXPECT_EQ(c.kept, KeptTasks(sink)) << c.what;
    ASSERT_EQ(events + 1, sink.events.size()) << c.what;
    EXPECT_EQ(c.ret, sink.At<PDLLCallbackInfo>(events)->m_nResult) << c.what;
  }
}

// The flag is set apart from the document, so a reply can carry text while its flag is 0. An empty
// document leaves m_scheme unassigned.
void SchemeInfo(Sink& sink, int32_t ret, int32_t flag, const std::string& document) {
  auto reply = Make<GetTvWallSchemeInfoMsg>(VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, VPSDK_MSG_RESPONSE, kSeq, ret);
  reply->m_schemeFlag = flag;
  if (!document.empty()) reply->m_scheme.Assign(document.data(), static_cast<int32_t>(document.size()));
  TranslateMessage(*reply, sink);
}

// root|name(a=b,...)|... of the loaded scheme, or the reader's answer.
std::string Loaded(Sink& sink) {
  // A failed copy is returned as "rc " and its code, so a missing scheme can be compared in the
  // same way as a loaded one. In these tests \"rc 1014\" is the answer while no scheme is loaded.
  PDLLTvWallScheme scheme;
  const int32_t rc = sink.tvWall->CopyScheme(&scheme);
  if (rc != 0) return "rc " + std::to_string(rc);
  std::string out = scheme.root;
  for (const auto& item : scheme.items) {
    out += "|" + item.name + "(";
    // Each attribute is followed by a comma, the last one too: id 1 and split 4 give
    // \"Screen(id=1,split=4,)\".
    for (const auto& [key, value] : item.attributes) out += key + "=" + value + ",";
    out += ")";
  }
  return out;
}

constexpr const char* kScheme = "<Scheme id=\"21\"><Screen id=\"1\" split=\"4\"/>text<Screen id=\"2\"/></Scheme>";

TEST(TvWallRows, TaskDocumentLoadedBeforeTheCallerWakes) {
  struct Case {
    const char* what;
    int32_t ret;
    int32_t flag;
    std::string document;
    int32_t result;  // what the waiting caller receives
    std::string loaded;
  };
  // An unreadable document turns the platform's 0 into the reader's code, so the caller doesn't
  // take it for success. With flag 0 the text is ignored although it is valid, and the result
  // stays 0. A refusal keeps its own code, 51.
  const Case cases[] = {
      {"a document is read in order", 0, 1, kScheme, 0, "Scheme|Screen(id=1,split=4,)|Screen(id=2,)"},
      {"a document that is not XML answers the reader's result", 0, 1, "<Scheme><Screen></Scheme>",
       CPDLLTvWallTask::kSchemeUnreadable, "rc 1014"},
      {"a reply without a document loads nothing", 0, 0, kScheme, 0, "rc 1014"},
      {"a refusal passes unchanged", 51, 0, "", 51, "rc 1014"},
  };
  for (const Case& c : cases) {
    // A fresh sink for each row, so \"rc 1014\" means this reply loaded nothing and no scheme can
    // remain from an earlier row.
    Sink sink;
    SchemeInfo(sink, c.ret, c.flag, c.document);
    ASSERT_EQ(1u, sink.events.size()) << c.what;
    EXPECT_EQ(c.result, sink.At<PDLLCallbackInfo>(0)->m_nResult) << c.what;
    EXPECT_EQ(c.loaded, Loaded(sink)) << c.what;
  }
}

TEST(TvWallRows, PlatformRefusalForgetsTheLoadedSchemeBeforeTheCallerWakes) {
  Sink sink;
  SchemeInfo(sink, 0, 1, kScheme);
  ASSERT_EQ("Scheme|Screen(id=1,split=4,)|Screen(id=2,)", Loaded(sink));
  // Not every failure drops the scheme: code 5 leaves it loaded, while kRefusedDocument below
  // clears it.
  SchemeInfo(sink, 5, 0, "");
  EXPECT_NE("rc 1014", Loaded(sink)) << "another refusal keeps the scheme";
  std::string atWake;
  // The hook reads the scheme during the post itself. Reading only after TranslateMessage returns
  // could not tell whether the scheme was cleared before or after the caller was woken. It is set
  // here so that it sees the third reply only.
  sink.atPost = [&] { atWake = Loaded(sink); };
  SchemeInfo(sink, kRefusedDocument, 0, "");
  EXPECT_EQ(kRefusedDocument, sink.At<PDLLCallbackInfo>(2)->m_nResult);
  EXPECT_EQ("rc 1014", atWake) << "the woken caller finds the scheme forgotten";
  EXPECT_EQ("rc 1014", Loaded(sink));
}

TEST(TvWallRows, SinkWithoutTaskStillAnswersTheCaller) {
  Sink sink;
  // Without a task handle there is nowhere to put a scheme or a task list, but a caller still
  // waits on each request, so both replies must post their event.
  sink.tvWall = nullptr;
  SchemeInfo(sink, 0, 1, kScheme);
  TaskList(sink, {Task(1, "a", "")});
  ASSERT_EQ(2u, sink.events.size());
  EXPECT_EQ(0, sink.At<PDLLCallbackInfo>(0)->m_nResult);
}

TEST(TvWallSchemeReader, ReadsWellFormedDocumentsOnly) {
  struct Case {
    const char* what;
    std::string document;
    int32_t rc;
    size_t items;
  };
  const Case cases[] = {
      {"elements under the root, text and comments skipped", "<a><b/><!--c--><d x=\"1\">t</d></a>", 0, 2},
      {"an empty root", "<Scheme/>", 0, 0},
      {"no root element", "   ", CPDLLTvWallTask::kSchemeUnreadable, 0},
      {"a cut document", "<Scheme><Screen id=\"1\"", CPDLLTvWallTask::kSchemeUnreadable, 0},
  };
  for (const Case& c : cases) {
    PDLLTvWallScheme scheme;
    // A stale root is planted so that a failed read has to clear it; a reader that merely returned
    // early would leave \"left over\" behind.
    scheme.root = "left over";
    EXPECT_EQ(c.rc, ReadTvWallScheme(c.document.data(), static_cast<int32_t>(c.document.size()), &scheme)) << c.what;
    EXPECT_EQ(c.items, scheme.items.size()) << c.what;
    if (c.rc != 0) EXPECT_EQ("", scheme.root) << c.what;
  }
  PDLLTvWallScheme scheme;
  // A null document counts as unreadable even with a length of 4, while a null result is a
  // parameter error although the document is well formed.
  EXPECT_EQ(CPDLLTvWallTask::kSchemeUnreadable, ReadTvWallScheme(nullptr, 4, &scheme));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, ReadTvWallScheme("<a/>", 4, nullptr));
}

TEST(TvWallSchemeReader, PeerEntitiesAreNotExpanded) {
  const std::string document = "<!DOCTYPE a [<!ENTITY e \"expanded\">]><a><b v=\"&e;\"/></a>";
  PDLLTvWallScheme scheme;
  ASSERT_EQ(0, ReadTvWallScheme(document.data(), static_cast<int32_t>(document.size()), &scheme));
  ASSERT_EQ(1u, scheme.items.size());
  ASSERT_EQ(1u, scheme.items[0].attributes.size());
  // A parser that substitutes entities would give \"expanded\" here; the reference must come
  // through as the four-character-or-shorter text it was written as.
  EXPECT_EQ("&e;", scheme.items[0].attributes[0].second);
}

void WallLayout(Sink& sink, const std::string& document, int32_t ret = 0) {
  auto reply = Make<GetTvWallInfoMsg>(VPSDK_CMD_GET_TV_WALL_INFO, VPSDK_MSG_RESPONSE, kSeq, ret);
  reply->m_data.Assign(document.data(), static_cast<int32_t>(document.size()));
  TranslateMessage(*reply, sink);
}

// "s:<screen ids>|w:<window ids>" kept for the wall, or "none".
std::string KeptLayout(Sink& sink, int32_t wallId) {
  std::vector<PDLLTvWallPane> screens;
  std::vector<PDLLTvWallPane> windows;
  // \"none\" stands for any failed copy, which keeps an unknown wall apart from a kept wall with
  // no panes, shown as \"s:|w:\".
  if (sink.kept.CopyTvWallInfo(wallId, &screens, &windows) != 0) return "none";
  std::string out = "s:";
  for (const PDLLTvWallPane& p : screens) out += std::to_string(p.id) + ",";
  out += "|w:";
  for (const PDLLTvWallPane& p : windows) out += std::to_string(p.id) + ",";
  return out;
}

constexpr const char* kLobbyLayout =
    "<TVWall id=\"7\" name=\"lobby\">"
    "<Screen id=\"1\"/><Split id=\"1\"><Window id=\"11\"/><Window id=\"12\"/></Split>"
    "<Screen id=\"2\"/><Split id=\"2\"><Window id=\"21\"/></Split></TVWall>";

TEST(TvWallRows, LayoutKeptPerWallBeforeTheCallerWakes) {
  Sink sink;
  WallLayout(sink, kLobbyLayout);
  EXPECT_EQ((std::vector<std::string>{"kept", "post 1"}), sink.log);
  EXPECT_EQ("s:1,2,|w:11,12,21,", KeptLayout(sink, 7)) << "screens and split windows in document order";

  struct Case {
    const char* what;
    std::string document;
    int32_t ret;
    std::string wall7;
    std::string wall8;
  };
  // Rows build on the lobby layout and on each other. The refused row carries a valid document for
  // wall 8, so only its result code can be what stops the write. Replacing wall 7 drops screens 1
  // and 2 as well, since a write replaces the whole wall and merges nothing. The last row leaves
  // wall 8 known but empty.
  const Case cases[] = {
      {"another wall is kept beside the first", "<TVWall id=\"8\"><Screen id=\"3\"/></TVWall>", 0,
       "s:1,2,|w:11,12,21,", "s:3,|w:"},
      {"a document that does not parse keeps both", "<TVWall id=\"7\"><Screen id=\"9\"></TVWall>", 0,
       "s:1,2,|w:11,12,21,", "s:3,|w:"},
      {"a document without a wall keeps both", "<Layout id=\"7\"><Screen id=\"9\"/></Layout>", 0,
       "s:1,2,|w:11,12,21,", "s:3,|w:"},
      {"a refused answer keeps both", "<TVWall id=\"8\"><Screen id=\"9\"/></TVWall>", 5, "s:1,2,|w:11,12,21,",
       "s:3,|w:"},
      {"a second write replaces only its wall", "<TVWall id=\"7\"><Split id=\"4\"><Window id=\"41\"/></Split></TVWall>",
       0, "s:|w:41,", "s:3,|w:"},
      {"an empty wall empties its vectors", "<TVWall id=\"8\"/>", 0, "s:|w:41,", "s:|w:"},
  };
  for (const Case& c : cases) {
    const size_t events = sink.events.size();
    WallLayout(sink, c.document, c.ret);
    ASSERT_EQ(events + 1, sink.events.size()) << c.what;
    // Unlike a task's document, a layout that can't be read does not change the posted result:
    // those rows still expect 0, and the earlier layout stays.
    EXPECT_EQ(c.ret, sink.At<PDLLCallbackInfo>(events)->m_nResult) << c.what << ": the platform's answer passes";
    EXPECT_EQ(c.wall7, KeptLayout(sink, 7)) << c.what;
    EXPECT_EQ(c.wall8, KeptLayout(sink, 8)) << c.what;
  }
  std::vector<PDLLTvWallPane> panes;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.CopyTvWallInfo(7, &panes, nullptr));
  EXPECT_EQ(VPSDK_RET_NOT_FOUND, sink.kept.CopyTvWallInfo(9, &panes, &panes));
}

TEST(TvWallLayoutReader, UnreadableDocumentsAndDocumentsWithoutWallAnswerSix) {
  struct Case {
    const char* what;
    const char* document;
    int32_t rc;
  };
  // The wall must be the root element and its id a whole number that fits an int; negative ids
  // such as -3 pass. \"7a\" must not be read as 7, and 4294967303 is 2^32 + 7, which would also
  // become 7 if cut to 32 bits and so overwrite another wall's layout.
  const Case cases[] = {
      {"a wall", "<TVWall id=\"-3\"/>", 0},
      {"not XML", "TVWall id=7", kTvWallLayoutUnreadable},
      {"a cut document", "<TVWall id=\"7\"><Screen id=\"1\"", kTvWallLayoutUnreadable},
      {"empty", "", kTvWallLayoutUnreadable},
      {"another root", "<Walls><TVWall id=\"7\"/></Walls>", kTvWallLayoutUnreadable},
      {"a wall without id", "<TVWall name=\"x\"><Screen id=\"1\"/></TVWall>", kTvWallLayoutUnreadable},
      {"an id that is not a number", "<TVWall id=\"7a\"/>", kTvWallLayoutUnreadable},
      {"an id beyond an int", "<TVWall id=\"4294967303\"/>", kTvWallLayoutUnreadable},
  };
  for (const Case& c : cases) {
    PDLLKeptResults kept;
    EXPECT_EQ(c.rc, kept.SetTvWallInfo(c.document)) << c.what;
    PDLLTvWallLayout layout;
    // The 99 is planted so that a failed read has to reset the id, not just leave the result
    // alone.
    layout.wallId = 99;
    EXPECT_EQ(c.rc, ReadTvWallLayout(c.document, std::strlen(c.document), &layout)) << c.what;
    if (c.rc != 0) EXPECT_EQ(0, layout.wallId) << c.what << ": nothing is left in the result";
  }
  PDLLKeptResults kept;
  EXPECT_EQ(kTvWallLayoutUnreadable, kept.SetTvWallInfo(nullptr));
  PDLLTvWallLayout layout;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, ReadTvWallLayout("<TVWall id=\"1\"/>", 16, nullptr));
  EXPECT_EQ(kTvWallLayoutUnreadable, ReadTvWallLayout(nullptr, 4, &layout));
}

// id|name|code|x,y|kind|entries of a pane.
std::string Describe(const PDLLTvWallPane& p) {
  std::string out = std::to_string(p.id) + "|" + p.name + "|" + p.code + "|" + std::to_string(p.x) + "," +
                    std::to_string(p.y) + "|" + std::to_string(p.kind) + "|";
  for (const PDLLTvWallPaneEntry& e : p.entries) out += std::string(e.code) + "=" + std::to_string(e.value) + ";";
  return out;
}

TEST(TvWallLayoutReader, RecordsCarryTheirFieldsCutToTheirWidths) {
  const std::string longName(300, 'n');
  const std::string longCode(80, 'c');
  // One document mixes what is kept with what is skipped: window 90 lies outside a split, screen
  // 52 inside one, and Other is no entry. The second Entry has no value, and window 51 has a
  // non-numeric x, no y and a kind of 2.
  const std::string document =
      "<?xml version=\"1.0\"?><!DOCTYPE TVWall [<!ENTITY e \"expanded\">]>"
      "<TVWall id=\"12\"><!-- note -->"
      "<Screen id=\"1\" name=\"" + longName + "\" code=\"" + longCode + "\" x=\"2\" y=\"3\" kind=\"1\">"
      "<Entry code=\"cam-1\" value=\"10\"/><Other/><Entry code=\"&e;\"/></Screen>"
      "<Window id=\"90\"/>"
      "<Split id=\"5\">text<Window id=\"51\" name=\"top &amp; left\" x=\"x\" kind=\"2\"/><Screen id=\"52\"/></Split>"
      "</TVWall>";
  PDLLTvWallLayout layout;
  ASSERT_EQ(0, ReadTvWallLayout(document.data(), document.size(), &layout));
  EXPECT_EQ(12, layout.wallId);
  ASSERT_EQ(1u, layout.screens.size()) << "a screen inside a split is no screen of the wall";
  // 300 letters of name come out as 255 and 80 of code as 63. The entry without a value reads 0.
  EXPECT_EQ("1|" + std::string(255, 'n') + "|" + std::string(63, 'c') + "|2,3|1|cam-1=10;&e;=0;",
            Describe(layout.screens[0]))
      << "texts cut, entries in order, a declared entity left as it stands";
  ASSERT_EQ(1u, layout.windows.size()) << "a window outside a split is no split window";
  // The predefined &amp; is decoded although the declared &e; above is not. A bad x costs only
  // that field, whereas a bad wall id refuses the whole document.
  EXPECT_EQ("51|top & left||0,0|0|", Describe(layout.windows[0])) << "non-numbers read 0, a kind other than 1 is 0";
}

}  // namespace
}  // namespace VPSdk::pdll
