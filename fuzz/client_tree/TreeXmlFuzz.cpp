// Fuzzes the organisation-tree reader with the platform's XML. The first
// byte picks the root flag and whether a second document is merged in; the
// rest is the document. Every load is followed by lookups on what it named
// and by writing the tree back and reading that into a fresh tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/tree/DGroupParser.h"

namespace {

void Query(DGP::DGroupParser& p) {
  dsl::DStr ids[4];
  p.GetListedDeviceIds(ids, 4);
  for (const dsl::DStr& dev : ids) {
    DGP::DeviceInfo d;
    p.GetDeviceInfo(dev.c_str(), &d);
    int32_t units = 0;
    p.GetUnitCount(dev.c_str(), 1, units);
    for (int32_t i = 0; i < 4; ++i) {
      DGP::BayChannelInfo bay;
      int32_t size = sizeof bay;
      if (p.GetChannelInfoByIndex(dev.c_str(), 1, 0, i, &bay) == 0) {
        DGP::EncChannelInfo enc;
        p.GetChannelInfo(bay.id.c_str(), &enc);
        p.IsNodeExist(bay.id.c_str(), false);
        dsl::DStr device;
        p.GetDeviceIdOfChannelId(bay.id, device);
      }
      p.GetChannelExtInfoByIndex(dev.c_str(), 1, i, &bay, &size);
    }
  }
  DGP::DepInfo root;
  p.GetRootDepInfo(root);
  const int32_t n = p.GetDepChildCount("001", 0);
  for (int32_t i = 0; i < n && i < 8; ++i) {
    DGP::DepInfo child;
    p.GetDepChildDepInfo("001", i, child);
    dsl::DStr parent;
    p.GetParentDepCoding(child.coding.c_str(), parent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const char* xml = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;

  DGP::DGroupParser p;
  if (p.LoadXml(xml, len, mode & 1) != 0) return 0;
  if (mode & 2) p.LoadXml(xml, len, 0);  // merging the same document again
  Query(p);

  dsl::DStr out;
  p.GetXml(out);
  DGP::DGroupParser copy;
  copy.LoadXml(out.c_str(), static_cast<size_t>(out.Length()), 0);
  Query(copy);
  if (mode & 4) p.Clear();
  return 0;
}
