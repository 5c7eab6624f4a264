// Which file a name or an open descriptor stands for: its device and inode. Every name of one file (a
// symbolic link, a hard link, a path through "..") has the same identity, so a command can tell that an
// output would land on a file it reads however the two were named.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace lite_report {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The regular file behind an open descriptor (standard input, say); absent for anything else, a closed
// descriptor, a terminal or a pipe.
std::optional<FileIdentity> identity_of_descriptor(int descriptor);
// The regular file a path names, following symbolic links; absent when there is none.
std::optional<FileIdentity> identity_of_path(const std::string& path);

}  // namespace lite_report
