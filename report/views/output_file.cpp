/*
 * Replaces an output file in one step. write_output_file refuses a target that is one of the
 * command's inputs and renders the whole content in memory. It then writes the content to a hidden
 * mkstemp file beside the target, sets that file's mode, syncs it and renames it over the target.
 * TemporaryFile owns the descriptor and removes its file unless the rename succeeded.
 */
#include "report/views/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "report/read/text_form.h"

namespace lite_report {
namespace {

// The target itself, or the file that a symbolic link at the target names.
std::filesystem::path resolved_target(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    // The canonical path names the final file, so the rename replaces that file and the link
    // stays; if resolving fails, the link itself is the target.
    std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    if (!error) return real;
  }
  return path;
}

// A new file gets the permissions any new file would; a replaced one keeps its own.
mode_t mode_for(const std::filesystem::path& target) {
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  // umask can only be read by setting it, so it is set to 0 and restored at once; with a mask of
  // 022 a new file gets 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The temporary file, removed again unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // The temporary file lies in the target's own folder, so the rename stays within one
    // filesystem.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    path_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    descriptor_ = mkstemp(path_.data());
  }
  ~TemporaryFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!renamed_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool opened() const { return descriptor_ >= 0; }

  bool write_all(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t count = write(descriptor_, bytes.data() + written, bytes.size() - written);
      // A write cut off by a signal is retried, and a short write continues from where it stopped.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return false;
      written += static_cast<std::size_t>(count);
    }
    return true;
  }

  // Gives the file its mode, puts it on the disk and closes it.
  bool finish(mode_t mode) {
    // mkstemp creates the file as 0600, so its mode is set here; fsync comes before the rename so
    // that the new name never points at unwritten data.
    const bool done = fchmod(descriptor_, mode) == 0 && fsync(descriptor_) == 0;
    const bool closed = close(descriptor_) == 0;
    descriptor_ = -1;
    return done && closed;
  }

  bool rename_to(const std::filesystem::path& target) {
    renamed_ = std::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  std::string path_;
  int descriptor_ = -1;
  bool renamed_ = false;
};

[[noreturn]] void cannot_write(const std::string& path, int error) {
  throw OutputError("cannot write " + printable(path) + ": " + std::strerror(error));
}

}  // namespace

void refuse_output_over_inputs(const std::optional<FileIdentity>& output, const std::string& output_name,
                               const std::vector<FileIdentity>& inputs) {
  if (output && std::find(inputs.begin(), inputs.end(), *output) != inputs.end()) {
    throw OutputError("refusing to write " + printable(output_name) +
                      ": it is a file that this command reads");
  }
}

void write_output_file(const std::string& path, const std::vector<FileIdentity>& inputs,
                       const std::function<void(std::ostream&)>& write) {
  refuse_output_over_inputs(identity_of_path(path), path, inputs);
  std::ostringstream content;
  // Rendering completes before any file is created, so an exception from `write` leaves the target
  // untouched.
  write(content);

  const std::filesystem::path target = resolved_target(path);
  TemporaryFile temporary(target);
  if (!temporary.opened()) cannot_write(path, errno);
  if (!temporary.write_all(content.str()) || !temporary.finish(mode_for(target)) ||
      !temporary.rename_to(target)) {
    cannot_write(path, errno);
  }
}

}  // namespace lite_report
