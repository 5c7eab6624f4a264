// `lite_report store`: adds result files and console logs to the fleet database, each file in a
// transaction of its own, saying where each went as soon as it is stored.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "report/fleet/fleet_store.h"
#include "report/read/console.h"

namespace lite_report {

// Stores every operand, a file or "-" for standard input, and prints a line for each as soon as it is
// stored; an input that `show` would refuse is refused with the same message on the console's error
// stream and the others are still stored. Where the database fails (a full disk, a lock held by another
// writer for longer than `lock_wait`, a read-only file) or standard output does, store stops and names
// the database and every operand it did not store. Returns 0, or exit_error when an input was refused or
// store stopped.
// Every run stored carries `labels`; a run of a job that stored a run already is refused as a bad input.
int store_files(const std::string& database_path, const std::vector<std::string>& operands, Console& console,
                std::chrono::milliseconds lock_wait, const RunLabels& labels = {});

}  // namespace lite_report
