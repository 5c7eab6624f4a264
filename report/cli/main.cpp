#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "report/cli/command_line.h"
#include "report/cli/error_message.h"
#include "report/views/standard_output.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // Standard output throws at its first failed write, so that a command stops where its output is lost.
  lite_report::DescriptorOutput standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  out.exceptions(std::ios::badbit);
  lite_report::Console console{std::cin, out, std::cerr, lite_report::identity_of_descriptor(STDIN_FILENO),
                               lite_report::identity_of_descriptor(STDOUT_FILENO)};
  const int status = lite_report::run_command(arguments, console);
  try {
    standard_output.close();
  } catch (const lite_report::StandardOutputError& error) {
    lite_report::print_error(std::cerr, error.what());
    return lite_report::exit_error;
  }
  return status;
}
