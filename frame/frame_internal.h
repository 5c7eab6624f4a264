// Helpers the frame's own files share; plans do not need them.
#pragma once

#include <string>

namespace frame {

// The barrier that every rank enters before it leaves MPI (the coordinator after the key press): waits
// quietly, polling at a slower pace than the phases' barriers, since it may last as long as a person reads.
void barrier_before_leaving();
// The program's name for messages on standard error.
std::string program_name_of(const char* argv0);

// The result file's name from the plan's pattern: zone abbreviation, the whole date text (its newline
// included) and the processor name, in which a '/' becomes '_' so that the file stays in the working
// directory.
std::string compose_result_file_name(const char* pattern, const char* zone, const char* date_text,
                                     const char* processor_name);
// The working directory, "/" and the file name.
std::string compose_filepath(const std::string& directory, const std::string& file_name);
// A text for one line of standard error: a newline is shown as "\n".
std::string one_line(const std::string& text);

}  // namespace frame
