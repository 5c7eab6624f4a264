#include <iostream>
#include <string>
#include <vector>

#include "report/command_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return lite_report::run_command(arguments, std::cout, std::cerr);
}
