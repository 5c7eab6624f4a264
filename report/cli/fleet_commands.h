// The fleet commands as the command table runs them: each takes its operands, opens the fleet database,
// asks the fleet layer for what it holds and prints it; each returns the exit status.
#pragma once

#include "report/read/arguments.h"
#include "report/read/console.h"

namespace lite_report {

int run_store(const Arguments& arguments, Console& console);
int run_history(const Arguments& arguments, Console& console);
int run_drift(const Arguments& arguments, Console& console);
int run_retire(const Arguments& arguments, Console& console);
int run_alias(const Arguments& arguments, Console& console);
int run_baseline(const Arguments& arguments, Console& console);
int run_copy(const Arguments& arguments, Console& console);
int run_html(const Arguments& arguments, Console& console);
int run_metrics(const Arguments& arguments, Console& console);

}  // namespace lite_report
