#include "storage/file_rules.h"

namespace storage {
namespace {

// The mode bits of a folder everyone may put names into, but where only an
// entry's owner may remove or rename it (as /tmp is).
constexpr uint32_t kStickyBit = 01000;
constexpr uint32_t kWritableByOthers = 00002;

} // namespace

bool LinkMayBeFollowed(uint32_t linkOwner, uint32_t folderOwner, uint32_t folderMode,
                       uint32_t follower) {
    if (linkOwner == follower)
        return true;
    const bool shared = (folderMode & kStickyBit) != 0 && (folderMode & kWritableByOthers) != 0;
    return !shared || linkOwner == folderOwner;
}

std::string LinkRefusal(const std::string& link) {
    return "the link \"" + link +
           "\" belongs to another user in a folder everyone may write, so it is not followed";
}

} // namespace storage
