// lite_report's command line run in the test process, with what it printed and its exit status.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "report/cli/command_line.h"
#include "report/read/file_identity.h"

namespace lite_report {

struct CommandOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs a command with `input` as its standard input; `in_file` and `out_file` say which files stand behind
// standard input and output, as the program learns it from its descriptors.
inline CommandOutcome run(const std::vector<std::string>& arguments, const std::string& input = "",
                          std::optional<FileIdentity> in_file = std::nullopt,
                          std::optional<FileIdentity> out_file = std::nullopt) {
  std::istringstream in(input);
  std::ostringstream out, err;
  Console console{in, out, err, in_file, out_file};
  const int status = run_command(arguments, console);
  return {status, out.str(), err.str()};
}

// TZ for the commands run in this process, put back as it was when the test ends.
class ZoneSetting {
 public:
  explicit ZoneSetting(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ZoneSetting() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace lite_report
