#pragma once
// Folder ids: the kind tests and id extraction the gateway's folder names
// allow ("<uid>-grou-G$<group>$1", "<uid>-conv-<peer>", ...). Pure functions.
#include <optional>
#include <string>
#include <string_view>

namespace messaging::transport::FolderIds {

inline bool isFolderInKind(std::string_view folder, std::string_view fragment) {
  return folder.find(fragment) != std::string_view::npos;
}
inline bool isSipFolder(std::string_view f) { return isFolderInKind(f, "-sip-stack"); }
inline bool isGroupFolder(std::string_view f) { return isFolderInKind(f, "-grou-"); }
inline bool isConvFolder(std::string_view f) { return isFolderInKind(f, "-conv-"); }
inline bool isSubFolder(std::string_view f) { return isFolderInKind(f, "-sub-"); }
inline bool isPubFolder(std::string_view f) { return isFolderInKind(f, "-pub-"); }
inline bool isSystemConvFolder(std::string_view f) { return isFolderInKind(f, "system-conv-"); }
inline bool isChatRoomFolder(std::string_view f) { return isFolderInKind(f, "-room-"); }

// The text after the first `fragment`; none without it.
inline std::optional<std::string> after(std::string_view f, std::string_view fragment) {
  const auto at = f.find(fragment);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(f.substr(at + fragment.size()));
}
// The text after the first "-grou-G$" up to the next "$".
inline std::optional<std::string> getGroupId(std::string_view f) {
  auto rest = after(f, "-grou-G$");
  if (!rest) return std::nullopt;
  const auto end = rest->find('$');
  if (end == std::string::npos) return std::nullopt;
  return rest->substr(0, end);
}
inline std::optional<std::string> getConvId(std::string_view f) { return after(f, "-conv-"); }
inline std::optional<std::string> getSubId(std::string_view f) { return after(f, "-sub-"); }
inline std::optional<std::string> getPubId(std::string_view f) { return after(f, "-pub-"); }
inline std::optional<std::string> getRoomId(std::string_view f) { return after(f, "-room-"); }

// A group's member-list folder: "<group>-prop-GMembers".
inline constexpr std::string_view kMemberListFragment = "-prop-GMembers";
// The text before the first "-prop-GMembers"; none without it.
inline std::optional<std::string> getGroupIdFromPropFolder(std::string_view f) {
  const auto at = f.find(kMemberListFragment);
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(f.substr(0, at));
}

}  // namespace messaging::transport::FolderIds
