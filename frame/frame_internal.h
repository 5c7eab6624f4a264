// Helpers the frame's own files share; plans do not need them.
#pragma once

#include <ctime>
#include <string>

namespace frame {

// The barrier that every rank enters before it leaves MPI (the coordinator after the key press): waits
// quietly, polling at a slower pace than the phases' barriers, since it may last as long as a person reads.
void barrier_before_leaving();
// The program's name for messages on standard error.
std::string program_name_of(const char* argv0);

// The date text of a result file's name for the local time `local`: layout::result_file_date followed by
// layout::result_file_date_end, byte for byte what asctime writes.
std::string result_file_date_text(const std::tm& local);
// The result file's name from the plan's pattern: zone abbreviation, the whole date text (its newline
// included) and the processor name, in which a '/' becomes '_' so that the file stays in the working
// directory.
std::string compose_result_file_name(const char* pattern, const char* zone, const char* date_text,
                                     const char* processor_name);
// The working directory, "/" and the file name.
std::string compose_filepath(const std::string& directory, const std::string& file_name);
// A text for one line of standard error: a newline is shown as "\n".
std::string escape_newlines(const std::string& text);

}  // namespace frame
