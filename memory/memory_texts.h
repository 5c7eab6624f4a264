// The texts that memory_lite hands to the run frame, and the labels in which its phases, its console and
// its result file differ. Existing result files and their readers rely on them as they stand.
#pragma once

namespace memory_texts {

inline constexpr char result_file_pattern[] = "results_memory_lite_mac_clusters %s time %s @ %s.txt";
inline constexpr char console_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64bit system "
    "2020.04.21.";
inline constexpr char file_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64it system "
    "2020.04.21.";
inline constexpr int banner_gap = 3;

inline constexpr char allocation[] = "Power of Memory Allocation.";
inline constexpr char low_speeds[] = "Low speeds:";
inline constexpr char high_speeds[] = "High speeds:";

inline constexpr char this_thread_spent[] = "This thread spent: ";
inline constexpr char the_spent[] = "The spent: ";
inline constexpr char overall_it_was[] = "Overall, it was: ";
inline constexpr char conventionally[] = "Conventionally, it was: ";
inline constexpr char mb_per_sec[] = " MB/sec.";

inline constexpr char millions_allocations[] = " Millions Allocations/sec.";
inline constexpr char millions_millions_executions[] = " Millions Millions Executions/sec.";

}  // namespace memory_texts
