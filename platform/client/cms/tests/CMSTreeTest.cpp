/*
 * Checks how a device count splits into tree requests, the XML of such a request, and the reading
 * of what comes back. Packed builds sample replies by compressing text with zlib and then
 * Base64-encoding it, so the unpacker has to undo the two steps in reverse order. The last test
 * loads unpacked XML straight into a tree and looks up channel rights.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSTree.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk {
namespace {

// compressBound gives the worst-case buffer size; compress then overwrites size with the length
// really used, so only those bytes are encoded.
std::string Packed(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::vector<unsigned char> out(size);
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  return cfl::base64Encode(out.data(), size);
}

TEST(DeviceTreeBatches, CountsPerRequest) {
  struct Case {
    int32_t n;
    int32_t mode;
    std::vector<int32_t> counts;
  };
  // Mode 0 cuts the count into requests of 300, so 650 gives 300, 300 and 50; mode 1 asks for the
  // whole count at once, and mode 2 makes no request.
  const Case cases[] = {
      {650, 0, {300, 300, 50}},
      {600, 0, {300, 300, 0}},  // the platform answers the empty last request with an empty tree
      {1, 0, {1}},
      {0, 0, {}},
      {650, 1, {650}},
      {650, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.counts, DeviceTreeBatchCounts(c.n, c.mode));
  }
}

TEST(DeviceTreeEx, AllDevicesOrTheListedOnes) {
  // With compression on, the third argument decides whether the ids are listed; with it off they
  // are listed although that argument is false. The quote in the second id must come out escaped,
  // or it would end the attribute.
  const std::vector<std::string> ids = {"1000001", "a\"b"};
  const std::string all = DeviceTreeExXml(7, true, false, ids);
  EXPECT_NE(std::string::npos, all.find("<DeviceTree userId=\"7\" compressType=\"1\" allDevices=\"1\" />"));
  EXPECT_EQ(std::string::npos, all.find("<Device "));
  const std::string listed = DeviceTreeExXml(7, true, true, ids);
  EXPECT_NE(std::string::npos, listed.find("compressType=\"1\">"));
  EXPECT_NE(std::string::npos, listed.find("<Device id=\"a&quot;b\" />"));
  const std::string plain = DeviceTreeExXml(7, false, false, ids);
  EXPECT_NE(std::string::npos, plain.find("compressType=\"0\">"));
  EXPECT_NE(std::string::npos, plain.find("<Device id=\"1000001\" />"));
}

TEST(TreeUnpacker, InflatesAndChecksEveryStep) {
  TreeUnpacker unpacker;
  std::string_view out;
  const std::string tree = "<Organization><Department coding=\"001\"/></Organization>";
  const std::string packed = Packed(tree);
  ASSERT_EQ(TreeUnpacker::kOk, unpacker.Unpack(packed.c_str(), packed.size(), 64 * kMiB, &out));
  EXPECT_EQ(tree, out);

  EXPECT_EQ(TreeUnpacker::kNotBase64, unpacker.Unpack("***", 3, 64 * kMiB, &out));
  // Valid Base64 of plain XML: decoding succeeds, so the failure comes from the inflate step.
  const std::string notZlib = cfl::base64Encode(tree.data(), tree.size());
  EXPECT_EQ(TreeUnpacker::kInflateFailed, unpacker.Unpack(notZlib.c_str(), notZlib.size(), 64 * kMiB, &out));
  // 40 Base64 characters are ten whole groups, or 30 bytes, so decoding still works and the zlib
  // stream ends too early.
  const std::string cut = Packed(std::string(100000, 'x')).substr(0, 40);
  EXPECT_EQ(TreeUnpacker::kInflateFailed, unpacker.Unpack(cut.c_str(), cut.size(), 64 * kMiB, &out));
  // The limit applies to the inflated size: the packed text is tiny, yet its 3 MiB exceed the 2
  // MiB allowed.
  const std::string big = Packed(std::string(3 * kMiB, 'y'));
  EXPECT_EQ(TreeUnpacker::kTooLarge, unpacker.Unpack(big.c_str(), big.size(), 2 * kMiB, &out));
  unpacker.Release();
  EXPECT_EQ(0u, unpacker.decodedCapacity());
}

TEST(TreeUnpacker, TextLargerThanTheOldFixedBufferDecodesWhole) {
  // Incompressible bytes: their Base64 text runs past 8 MiB, the size at which
  // a fixed 6 MiB decode buffer would overflow.
  std::string noise(7 * kMiB, '\0');
  // The fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
  // such a generator repeat quickly.
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const std::string packed = Packed(noise);
  ASSERT_GT(packed.size(), static_cast<size_t>(8 * kMiB));
  TreeUnpacker unpacker;
  std::string_view out;
  ASSERT_EQ(TreeUnpacker::kOk, unpacker.Unpack(packed.c_str(), packed.size(), 64 * kMiB, &out));
  EXPECT_EQ(noise.size(), out.size());
  EXPECT_TRUE(out == noise);
}

}  // namespace
}  // namespace VPSdk

namespace VPSdk {
namespace {

// Rights (binary text in the tree) of an encoder's channels wherever the tree keeps them: the main
// list, the extension list only (a checkpoint channel, type 2), or both (an
// ordinary camera that is also a checkpoint, type 3).
TEST(ChannelRights, MainAndExtensionChannels) {
  const std::string xml =
      "<?xml version=\"1.0\"?><Organization><Devices><Device id=\"d1\" type=\"65537\" name=\"n\">"
      "<UnitNodes type=\"1\" index=\"0\" channelnum=\"3\">"
      "<Channel id=\"d1$1$0$1\" channelType=\"1\" rights=\"100\" />"
      "<Channel id=\"d1$1$0$2\" channelType=\"2\" rights=\"110\" />"
      "<Channel id=\"d1$1$0$3\" channelType=\"3\" rights=\"1000\" />"
      "</UnitNodes></Device></Devices></Organization>";
  DGroupTree tree;
  ASSERT_EQ(tree.parser().LoadXml(xml.data(), xml.size(), 0), 0);
  struct Case {
    const char* channel;
    int32_t result;
    int64_t rights;
  };
  // The rights are read as base 2: 100 is 4, 110 is 6, 1000 is 8. An id that is not in the tree
  // gives -1 and leaves the output at 0.
  for (Case c : {Case{"d1$1$0$1", 0, 4}, Case{"d1$1$0$2", 0, 6}, Case{"d1$1$0$3", 0, 8}, Case{"d1$1$0$9", -1, 0}}) {
    int64_t rights = 0;
    EXPECT_EQ(tree.GetChannelRights(c.channel, 1, &rights), c.result) << c.channel;
    EXPECT_EQ(rights, c.rights) << c.channel;
  }
}

}  // namespace
}  // namespace VPSdk
