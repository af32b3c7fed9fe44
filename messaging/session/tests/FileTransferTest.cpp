// Files moved in slices through the stand-in gateway: uploads one slice at a
// time as the server names them, downloads in batches or whole into the
// cache folder, tracked slice by slice, and ended once each.
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "messaging/session/tests/FileDigest.h"
#include "messaging/session/tests/SessionFixture.h"

namespace messaging::session {
namespace {

using testing::readFile;
using testing::sha256Hex;

class FileTransferTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    std::filesystem::create_directories(dir_ / "cache");
    cachePath_ = (dir_ / "cache").string();
    start();
    signedIn();
    settle();
  }
  // A file of pseudo-random bytes; answers its path.
  std::string writeFile(const std::string& name, size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // A file the gateway holds; answers its SHA-256.
  std::string serverFile(const std::string& fid, size_t size, size_t piecesize) {
    auto reply = kit::Value::parseJson(gateway_->control(R"({"command": "add_file", "fid": ")" + fid +
                                                         R"(", "size": )" + std::to_string(size) +
                                                         ", \"piecesize\": " + std::to_string(piecesize) + "}"));
    return reply.ok() ? reply.value()["sha256"].textOr("") : "";
  }
  std::string serverDigest(const std::string& fid) {
    auto reply = kit::Value::parseJson(gateway_->control(R"({"command": "file_digest", "fid": ")" + fid + "\"}"));
    return reply.ok() ? reply.value()["sha256"].textOr("") : "";
  }
  std::string localDigest(const std::string& fid) { return sha256Hex(readFile(dir_ / "cache" / fid)); }
  std::vector<int64_t> sliceNumbersIn() const {
    std::vector<int64_t> out;
    for (const auto& e : gateway_->journal("slice_in")) out.push_back(e["index"].intOr(-9));
    return out;
  }
  std::vector<std::vector<int64_t>> downloadRequests() const {
    std::vector<std::vector<int64_t>> out;
    for (const auto& e : gateway_->journal("get_file")) {
      std::vector<int64_t> asked;
      for (const auto& i : e["asked"].items()) asked.push_back(i.intOr(-9));
      out.push_back(asked);
    }
    return out;
  }
};

TEST_F(FileTransferTest, TenMegabytesGoUpAndComeBackInSlicesUnchanged) {
  constexpr size_t kSize = 10 * 1024 * 1024;
  const std::string path = writeFile("up.bin", kSize);
  const uint32_t limit = KWSessionManager::getLimitByFileLength(kSize);
  ASSERT_EQ(limit, 205u);
  const auto fid = session_->sendFile("bob", std::nullopt, path, "", 1, 3, 1, 5'000'000'000, 600);
  ASSERT_TRUE(fid);
  EXPECT_EQ(fid->rfind("10086-bob-", 0), 0u) << *fid;
  ASSERT_TRUE(delegate_->waitFor("sendFile:5000000000:ok:10086-conv-bob-1", 1, std::chrono::seconds(120))) << dump();
  EXPECT_EQ(serverDigest(*fid), sha256Hex(readFile(path)));
  EXPECT_EQ(delegate_->countPrefix("progress:2147483647:"), limit) << "one per slice reply, the tag saturated";
  const auto in = sliceNumbersIn();
  ASSERT_EQ(in.size(), limit);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(in[i], static_cast<int64_t>(i + 1)) << "one slice at a time, in order";
  EXPECT_EQ(analytics_->count("finishRecordSend:5000000000:1"), 1u);

  session_->getFile(*fid, kSize, 0, 502, 1, 600);
  ASSERT_TRUE(delegate_->waitFor("getFile:502:ok:" + *fid, 1, std::chrono::seconds(120))) << dump();
  EXPECT_EQ(localDigest(*fid), sha256Hex(readFile(path)));
  const auto requests = downloadRequests();
  ASSERT_EQ(requests.size(), 5u) << "batches of ceil(205 / 5) = 41 slices";
  EXPECT_EQ(requests[0].front(), 1);
  EXPECT_EQ(requests[0].size(), 41u);
  EXPECT_EQ(requests[4].back(), 205);
  EXPECT_EQ(delegate_->count("progress:502:205/205"), 1u);
}

TEST_F(FileTransferTest, SlicedDownloadsCompleteOnlyWithEverySliceInItsPlace) {
  struct Case {
    const char* name;
    std::string rule;           // one-shot behaviour of the gateway's replies
    uint32_t pieceSize;         // given to the download (0: the configured one)
    size_t serverPiece;
    size_t expectedRequests;
  };
  const Case cases[] = {
      // The reply to [9, 10] leaves out 9: slice 10 alone does not finish it.
      {"missing slice", R"({"command": "download_reply", "when": 9, "skip": [9]})", 1000, 1000, 6},
      // Slice 0 would be written before the file's start.
      {"slice zero", R"({"command": "download_reply", "when": 1, "extra": [0]})", 1000, 1000, 5},
      // One size counts and places, whatever the configured one.
      {"other piece size", "", 2000, 2000, 5},
  };
  int64_t tag = 600;
  for (const auto& c : cases) {
    const std::string fid = std::string("f-") + std::to_string(++tag);
    const size_t size = 10 * c.serverPiece;
    const std::string digest = serverFile(fid, size, c.serverPiece);
    if (!c.rule.empty()) gateway_->control(c.rule);
    const size_t before = downloadRequests().size();
    session_->getFile(fid, size, c.pieceSize, tag, 1, 60);
    ASSERT_TRUE(delegate_->waitForPrefix("getFile:" + std::to_string(tag) + ":", 1)) << c.name << dump();
    EXPECT_EQ(delegate_->count("getFile:" + std::to_string(tag) + ":ok:" + fid), 1u) << c.name << dump();
    EXPECT_EQ(localDigest(fid), digest) << c.name;
    EXPECT_EQ(downloadRequests().size() - before, c.expectedRequests) << c.name << gateway_->journalText();
  }
}

TEST_F(FileTransferTest, FiveSlicesComeAsOneWholeFileRequestWithoutProgress) {
  const size_t size = 5 * 51'200 - 100;
  const std::string digest = serverFile("five", size, 51'200);
  session_->getFile("five", size, 0, 77, 1, 60);
  ASSERT_TRUE(delegate_->waitFor("getFile:77:ok:five")) << dump();
  EXPECT_EQ(localDigest("five"), digest);
  EXPECT_EQ(downloadRequests(), (std::vector<std::vector<int64_t>>{{}})) << "one request naming no slice";
  EXPECT_EQ(delegate_->countPrefix("progress:"), 0u);
}

// The whole-file form takes the file the gateway announces, whatever length
// its caller names: all of it, byte for byte, or nothing.
TEST_F(FileTransferTest, TheWholeFileFormFetchesTheWholeFileWhateverTheLengthGiven) {
  constexpr size_t kSize = 100'000;
  const std::string digest = serverFile("whole", kSize, 51'200);
  const uint64_t lengths[] = {0, 1'000, kSize, 10'000'000};
  int64_t tag = 80;
  for (const uint64_t length : lengths) {
    std::filesystem::remove(dir_ / "cache" / "whole");
    session_->getFile("whole", length, ++tag, 60);
    ASSERT_TRUE(delegate_->waitForPrefix("getFile:" + std::to_string(tag) + ":", 1)) << length << dump();
    EXPECT_EQ(delegate_->count("getFile:" + std::to_string(tag) + ":ok:whole"), 1u) << length << dump();
    const std::string got = readFile(dir_ / "cache" / "whole");
    EXPECT_EQ(got.size(), kSize) << length;
    EXPECT_EQ(sha256Hex(got), digest) << length;
  }
  EXPECT_EQ(downloadRequests(), std::vector<std::vector<int64_t>>(std::size(lengths), std::vector<int64_t>{}))
      << "one request naming no slice each";
}

// A slice longer than its place, or a whole-file reply that is not the whole
// file, ends the download once with 23: nothing spills over a neighbour or
// past the file's end, and the download leaves the running tasks.
TEST_F(FileTransferTest, ASliceThatDoesNotFitItsPlaceEndsTheDownloadOnceWith23) {
  struct Case {
    const char* name;
    std::string rule;
    bool wholeForm;  // else sliced, pieces of 1,000 bytes
    size_t size;
  };
  const Case cases[] = {
      {"sliced: a slice longer than its piece", R"({"command": "download_reply", "when": 1, "oversize": {"1": 10}})",
       false, 10'000},
      {"sliced: the last slice longer than the rest",
       R"({"command": "download_reply", "when": 9, "oversize": {"10": 10}})", false, 9'500},
      {"whole: a slice longer than its piece", R"({"command": "download_reply", "oversize": {"1": 10}})", true,
       100'000},
      {"whole: a slice left out", R"({"command": "download_reply", "skip": [2]})", true, 150'000},
  };
  int64_t tag = 700;
  for (const auto& c : cases) {
    const std::string fid = "bad-" + std::to_string(++tag);
    serverFile(fid, c.size, c.wholeForm ? 51'200 : 1'000);
    gateway_->control(c.rule);
    if (c.wholeForm)
      session_->getFile(fid, c.size, tag, 60);
    else
      session_->getFile(fid, c.size, 1'000, tag, 1, 60);
    ASSERT_TRUE(delegate_->waitFor("getFile:" + std::to_string(tag) + ":23:" + fid)) << c.name << dump();
    clock_->advance(std::chrono::seconds(61));
    settle();
    EXPECT_EQ(delegate_->countPrefix("getFile:" + std::to_string(tag) + ":"), 1u) << c.name << dump();
    EXPECT_EQ(delegate_->countPrefix("timeout:" + std::to_string(tag)), 0u) << c.name << dump();
    EXPECT_EQ(session_->KChatGetRunningTaskInfo(), 0) << c.name;
    EXPECT_LE(readFile(dir_ / "cache" / fid).size(), c.size) << c.name << ": written past the file's end";
  }
}

// However a download fails, it ends with its report: it leaves the running
// tasks at once, and nothing more is heard of it (no time-out later).
TEST_F(FileTransferTest, EveryDownloadFailureEndsTheDownloadWithItsReport) {
  struct Case {
    const char* name;
    std::string fid;
    bool held;         // the gateway holds the file
    bool blockedHere;  // a folder of the file's name stands in the cache
    int code;
  };
  const Case cases[] = {
      {"a reply with no slices (the gateway holds no such file)", "not-held", false, false, 23},
      {"a local file that cannot be opened", "blocked", true, true, 25},
  };
  int64_t tag = 800;
  for (const bool whole : {false, true}) {
    for (const auto& c : cases) {
      const std::string fid = c.fid + (whole ? "-whole" : "-sliced");
      // The whole form reads slices of the configured piece size.
      if (c.held) serverFile(fid, 10'000, whole ? 51'200 : 1'000);
      if (c.blockedHere) std::filesystem::create_directories(dir_ / "cache" / fid);
      ++tag;
      if (whole)
        session_->getFile(fid, 10'000, tag, 60);
      else
        session_->getFile(fid, 10'000, 1'000, tag, 1, 60);
      const std::string line = "getFile:" + std::to_string(tag) + ":" + std::to_string(c.code) + ":" + fid;
      ASSERT_TRUE(delegate_->waitFor(line)) << c.name << (whole ? ", whole" : ", sliced") << "\n" << dump();
      EXPECT_EQ(session_->KChatGetRunningTaskInfo(), 0) << c.name << (whole ? ", whole" : ", sliced");
      clock_->advance(std::chrono::seconds(61));
      settle();
      EXPECT_EQ(delegate_->countPrefix("getFile:" + std::to_string(tag) + ":"), 1u) << c.name << dump();
      EXPECT_EQ(delegate_->countPrefix("timeout:" + std::to_string(tag)), 0u) << c.name << dump();
    }
  }
}

// A time-out of 0 or less is the files' default: each transfer still ends
// once, by its outcome or, unanswered, by that default's expiry.
TEST_F(FileTransferTest, ATimeOutOfZeroOrLessIsTheDefaultSoEveryTransferEndsOnce) {
  const std::string path = writeFile("zero.bin", 3'000);
  const std::string nail = writeFile("zero.jpg", 300);
  const std::string digest = serverFile("zero-held", 3'000, 51'200);
  ASSERT_EQ(session_->sendFile("bob", std::string("zero-up"), path, "", 1, 3, 1, 91, 0), "zero-up");
  ASSERT_TRUE(delegate_->waitForPrefix("sendFile:91:ok:", 1)) << dump();
  session_->forwardFileToUser("carol", "zero-held", "", nail, "", 3'000, 51'200, 4, 1, 92, -1);
  ASSERT_TRUE(delegate_->waitForPrefix("forward:92:ok:", 1)) << dump();
  session_->getFile("zero-held", 3'000, 93, 0);
  ASSERT_TRUE(delegate_->waitFor("getFile:93:ok:zero-held")) << dump();
  session_->getFile("zero-held", 3'000, 0, 94, 1, 0);
  ASSERT_TRUE(delegate_->waitFor("getFile:94:ok:zero-held")) << dump();
  EXPECT_EQ(localDigest("zero-held"), digest);

  gateway_->control(R"({"command": "stall"})");
  session_->getFile("zero-held", 3'000, 95, 0);
  ASSERT_TRUE(waitStalledFrame(257, "09")) << dump();
  clock_->advance(std::chrono::seconds(static_cast<int>(KWSessionManager::kDefaultFileTimeoutSeconds)));
  ASSERT_TRUE(delegate_->waitFor("timeout:95:32")) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(waitJournal("get_file", 3)) << dump();
  settle();
  for (const char* tag : {"sendFile:91:", "forward:92:", "getFile:93:", "getFile:94:"})
    EXPECT_EQ(delegate_->countPrefix(tag), 1u) << tag << dump();
  EXPECT_EQ(delegate_->countPrefix("getFile:95:"), 0u) << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:"), 1u) << dump();
}

TEST_F(FileTransferTest, AnUploadSendsTheFirstValidSliceTheServerNames) {
  const std::string path = writeFile("four.bin", 4 * 51'200);
  gateway_->control(R"({"command": "upload_want", "indexes": [-1, 3]})");
  const auto fid = session_->sendFile("bob", std::string("four"), path, "", 1, 3, 1, 9, 60);
  ASSERT_EQ(fid, "four");
  ASSERT_TRUE(delegate_->waitFor("sendFile:9:ok:10086-conv-bob-1")) << dump();
  EXPECT_EQ(sliceNumbersIn(), (std::vector<int64_t>{1, 3, 2, 4}));
  EXPECT_EQ(serverDigest("four"), sha256Hex(readFile(path)));
  const auto published = gateway_->journal("client_change");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["index"].textOr(""), "four");
  EXPECT_EQ(published[0]["type"].textOr(""), "03");
}

TEST_F(FileTransferTest, AForwardPublishesWithoutSlicesAndEndsAsAForward) {
  const std::string nail = writeFile("nail.jpg", 300);
  EXPECT_EQ(session_->forwardFileToUser("carol", "held", "", nail, "x", 123'456, 51'200, 4, 1, 31, 60), "held");
  ASSERT_TRUE(delegate_->waitFor("forward:31:ok:10086-conv-carol-1")) << dump();
  EXPECT_TRUE(sliceNumbersIn().empty());
  EXPECT_EQ(delegate_->countPrefix("sendFile:"), 0u);
  // No thumbnail to read: nothing starts and nothing is reported.
  session_->forwardFileToUser("carol", "other", "", (dir_ / "absent.jpg").string(), "", 1, 51'200, 4, 1, 32, 60);
  EXPECT_FALSE(session_->sendFile("bob", std::nullopt, (dir_ / "absent.bin").string(), "", 1, 3, 1, 33, 60));
  settle();
  EXPECT_EQ(gateway_->journal("client_change").size(), 1u);
  EXPECT_EQ(delegate_->countPrefix("forward:32"), 0u);
}

TEST_F(FileTransferTest, ADownloadCutOffByDisconnectionEndsAsADownload) {
  serverFile("cut", 100'000, 51'200);
  gateway_->control(R"({"command": "stall"})");
  session_->getFile("cut", 100'000, 0, 41, 1, 60);
  settle();
  gateway_->control(R"({"command": "close"})");
  ASSERT_TRUE(delegate_->waitFor("getFile:41:31:cut")) << dump();
  EXPECT_EQ(delegate_->countPrefix("sendFile:"), 0u) << dump();
}

// A reply the frame cap cannot carry is never asked for: the caller hears
// error 23 at once and the gateway is asked nothing.
TEST_F(FileTransferTest, ADownloadWhoseReplyCannotFitAFrameIsRefusedBeforeItIsAsked) {
  constexpr size_t kLarge = 12 * 1024 * 1024;
  serverFile("large", kLarge, 51'200);
  // Two slices of 11 MB: not even a batch of one slice fits. (The whole-file
  // form names no length to judge by: its oversized reply ends as a loss,
  // AReplyOverTheFrameCapEndsTheDownloadOnceAndTheLossIsHeard.)
  session_->getFile("large", kLarge, 11 * 1024 * 1024, 62, 1, 60);
  ASSERT_TRUE(delegate_->waitFor("getFile:62:23:large")) << dump();
  settle();
  EXPECT_TRUE(downloadRequests().empty()) << gateway_->journalText();
  // Five slices of 2 MB fit no single reply, but each batch of one does.
  const std::string digest = serverFile("five", 10'000'000, 2'000'000);
  session_->getFile("five", 10'000'000, 2'000'000, 63, 1, 60);
  ASSERT_TRUE(delegate_->waitFor("getFile:63:ok:five")) << dump();
  EXPECT_EQ(localDigest("five"), digest);
  EXPECT_EQ(downloadRequests(), (std::vector<std::vector<int64_t>>{{1}, {2}, {3}, {4}, {5}}));
}

// A caller that understates the length gets a reply over the cap: the stream
// is out of step, the download ends once with the loss (31), the host hears
// the disconnection and the client signs in again; nothing waits for ever.
TEST_F(FileTransferTest, AReplyOverTheFrameCapEndsTheDownloadOnceAndTheLossIsHeard) {
  serverFile("liar", 12 * 1024 * 1024, 51'200);
  session_->getFile("liar", 1'000'000, 71, 60);
  ASSERT_TRUE(delegate_->waitFor("getFile:71:31:liar")) << dump();
  EXPECT_EQ(delegate_->count("disconnect"), 1u) << dump();
  ASSERT_TRUE(delegate_->waitFor("connected", 2)) << "signed in again on a new socket\n" << dump();
  clock_->advance(std::chrono::seconds(61));
  settle();
  EXPECT_EQ(delegate_->countPrefix("getFile:71:"), 1u) << dump();
  EXPECT_EQ(delegate_->countPrefix("timeout:71"), 0u) << dump();
}

TEST_F(FileTransferTest, FileIdsThatCouldLeaveTheCacheFolderAreRefused) {
  const auto outside = dir_ / "outside.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::create_symlink(outside, dir_ / "cache" / "linked");
  serverFile("linked", 1000, 51'200);
  const std::string cases[] = {"../escape", "a/b", "..", "", std::string("nul\0id", 6), "linked"};
  int64_t tag = 50;
  for (const auto& fid : cases) {
    session_->getFile(fid, 1000, 0, ++tag, 1, 60);
    ASSERT_TRUE(delegate_->waitFor("getFile:" + std::to_string(tag) + ":25:" + fid)) << fid << dump();
  }
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape"));
  EXPECT_EQ(downloadRequests().size(), 1u) << "only the plain name was asked for";
}

}  // namespace
}  // namespace messaging::session
