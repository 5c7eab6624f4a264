#include "report/read/file_identity.h"

#include <sys/stat.h>

namespace lite_report {
namespace {

// Only a regular file holds a result that could be overwritten; a terminal or a pipe that a command both
// reads and writes (`lite_report show -` at a prompt) is no such file.
std::optional<FileIdentity> identity_of(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<FileIdentity> identity_of_descriptor(int descriptor) {
  struct stat status;
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<FileIdentity> identity_of_path(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

}  // namespace lite_report
