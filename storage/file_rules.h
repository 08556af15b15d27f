#pragma once
// The rules every writer and reader of a file applies before it touches one,
// as plain functions of what the system reports, so they can be checked alone.

#include <cstdint>
#include <string>

namespace storage {

// A pipe, a socket or a device is never written over (renaming over one would
// put a regular file in its place) nor read as a recording (opening a pipe
// waits for a writer that may never come).
inline constexpr char kNotARegularFile[] = "it is not a regular file";

// The kernel's protected_symlinks rule, which a process running as root
// applies itself (many systems switch the kernel's off): a link may be followed
// when the follower owns it, when its folder is not both sticky and writable
// by everyone, or when the link's owner also owns the folder. Otherwise another
// user could plant a link in a shared folder such as /tmp and have root write
// over a file of root's choosing.
bool LinkMayBeFollowed(uint32_t linkOwner, uint32_t folderOwner, uint32_t folderMode,
                       uint32_t follower);

// Why such a link is not followed: "the link "/tmp/x" belongs to another user
// ...".
std::string LinkRefusal(const std::string& link);

} // namespace storage
