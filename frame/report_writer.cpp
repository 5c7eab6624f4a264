#include "frame/report_writer.h"

#include <cerrno>

namespace frame {

void ReportWriter::mark_file_failed(int error) {
  if (!file_failed_) {
    file_failed_ = true;
    file_error_ = error;
  }
}

// Called right after a group went to the file, so that errno still holds the failed write's reason.
void ReportWriter::note_file_state() {
  if (!file_.good()) mark_file_failed(errno);
}

}  // namespace frame
