#pragma once
// `DGP::DGPDep`: one department of the organisation tree, with the ids of the
// devices and channels listed directly in it and its sub-departments keyed by
// coding. A sub-department's coding is its parent's plus three characters
// (or six, one of them not a digit). Reading XML merges: departments are
// found by coding and updated in place, ids are added without duplicates,
// absent attributes keep their values; reading never removes anything.
//
// Every department of one tree shares that tree's listed-device set, owned by
// the tree document. No lock of its own: the tree document's mutex
// serialises every access, and the plain pointers of `FindDep` and
// `FindParent` are valid while that lock is held.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/client/tree/DGPRecords.h"
#include "platform/client/tree/DGPUtil.h"
#include "platform/dsl/DRefObj.h"

namespace DGP {

using IdSet = std::set<std::string, IdLessCmp>;

struct DepContact {
  std::string contacts;
  std::string phone;
  std::string mobile;
};

// The department's customer record. login_pass is a secret: it is read and
// kept, never written back or logged.
struct DepCustomer {
  int32_t type = 0;
  std::string address, contacts, phone, mobile, node_code;
  int32_t service_expire = 0;
  std::string login_name, login_pass, deal_detail;
  std::vector<DepContact> contactList;
};

struct DepNet {
  int32_t type = 0;
  std::string address, contacts, phone, mobile, urgent_contacts, urgent_phone, urgent_mobile, node_code;
  int32_t service_expire = 0;
  std::string login_name, login_pass, deal_detail;
  std::vector<DepContact> contactList;
};

struct ChannelExtra {
  int32_t optPrePoint = -1;
  int32_t sort = 0;
};

class DGPDep : public DGPBase, public dsl::DRefObj {
 public:
  // Departments nest at most this many levels below a root: printing and
  // releasing a tree go level by level. A document that nests deeper below
  // the department that reads it is refused whole (`FitsDepth`, before any
  // reading); a department that a merge would still put deeper (a nested
  // coding found far down the tree) is skipped with its subtree.
  static constexpr int32_t kMaxDepth = 64;

  // Child kinds of AddChild, RemoveChild and GetChildCount.
  enum ChildKind { kChildDep = 0, kChildDevice = 1, kChildChannel = 2 };

  // listedDevices: the tree's set, owned by the tree document, which outlives
  // every department of the tree.
  explicit DGPDep(IdSet* listedDevices) : listedDevices(listedDevices) {}

  int32_t CopyFrom(const DGPBase& other) override;
  // Reads a "Department" element into the main tree (root codings "001" and "061").
  int32_t ParseXml(pugi::xml_node element) override;
  // Appends one "Department" element under parent, recursively.
  int32_t BuildXml(pugi::xml_node parent) override;
  // Reads a "Department" element into the second tree (any three-character
  // coding is the root's).
  virtual int32_t ParseSecondXml(pugi::xml_node element);

  // Whether reading this "Department" element (ParseXml, or ParseSecondXml
  // when secondTree) keeps every department within kMaxDepth levels of this
  // root. An element that would be ignored fits.
  bool FitsDepth(pugi::xml_node element, bool secondTree);

  DGPDep* FindDep(const char* coding);
  int32_t AddChild(int32_t kind, const char* id);
  int32_t RemoveChild(int32_t kind, const char* id);
  void ClearChildren();
  DGPDep* FindParent(const char* coding);
  int32_t GetChildCount(int32_t kind) const;
  int32_t GetChildDepInfo(int32_t index, DepInfo& out) const;
  // Fills the record's coding, name, times, sn, memo, type, sort and
  // charge-booth fields (not orgExtType) from this department.
  void FillDepInfo(DepInfo& out) const;
  int32_t GetChildId(int32_t index, int32_t isChannel, std::string& out) const;
  int32_t SetName(const DepInfo& info);
  int32_t GetListedDeviceCount() const { return static_cast<int32_t>(listedDevices->size()); }
  int32_t GetListedDeviceIds(dsl::DStr* out, int32_t count) const;

  std::string coding{"001"};
  std::string name;
  std::string modifytime;
  std::string sn;
  std::string memo;
  int32_t deptype = 0;
  int32_t depsort = 0;
  int32_t chargebooth = 0;
  int32_t orgExtType = 0;
  int32_t MaxDepID = 0;
  IdSet devices;
  IdSet channels;
  std::map<std::string, dsl::DRef<DGPDep>> children;
  std::map<std::string, ChannelExtra, IdLessCmp> channelExtras;
  IdSet* listedDevices;  // not owned, see the constructor
  int32_t isPlatform = 0;
  DepCustomer customer;
  DepNet net;

 private:
  // Reads the element into this department (depth levels below the root)
  // and its sub-departments, in document order, without recursion.
  void ReadElement(pugi::xml_node element, int32_t depth);
  // Reads the element's attributes and its non-department children; the
  // sub-department elements are left to ReadElement's walk.
  void ReadOwnParts(pugi::xml_node element);
  // The department that reads a top element of this coding (this root, or
  // the department found) with its depth, or null when it is ignored.
  DGPDep* ReaderOf(const char* coding, bool secondTree, int32_t* depth);
  // FindDep, also giving the levels below this department of the one found.
  DGPDep* FindDepAt(const char* coding, int32_t* depth);
};

}  // namespace DGP
