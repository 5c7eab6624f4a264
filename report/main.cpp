/*
 * Runs one lite_report command on the words after the program name, with a Console over the
 * standard streams.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "report/command_line.h"

int main(int argc, char** argv) {
  // argv[0], the program's own name, is left out, so the command sees only its words.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The identities are those of the regular files, if any, that the shell put behind standard
  // input and output; for a terminal or a pipe they are absent.
  lite_report::Console console{std::cin, std::cout, std::cerr,
                               lite_report::identity_of_descriptor(STDIN_FILENO),
                               lite_report::identity_of_descriptor(STDOUT_FILENO)};
  return lite_report::run_command(arguments, console);
}
