// The report's own texts, blanks included. Both programs write their reports from these definitions and
// lite_report reads result files by them, so writer and reader cannot drift apart.
#pragma once

namespace texts {

// Banner and closing.
inline constexpr char notice[] =
    "Rank 0 runs every workload alone; ranks 1 and up run it together.";
inline constexpr char support_label[] = "For Support: ";
inline constexpr char support_contact[] = "see README.md in the benchmark's source tree";
inline constexpr char threads[] = "Thread(s): ";
inline constexpr char saved_at[] = "Results have been saved in a file and you can find it at: ";
inline constexpr char press_enter[] = "Press Enter to Exit.";

// Phase blocks.
inline constexpr char single_announcement[] = "Force to be single thread.";
inline constexpr char system_spent[] = "The system spent: ";
inline constexpr char secs[] = " Secs. ";
inline constexpr char it_was[] = "It was: ";
inline constexpr char multi_enabled[] = "Multi-Thread Enabled:";
inline constexpr char overall_It_was[] = "Overall, It was: ";
inline constexpr char improvements[] = "Multi-Thread Improvements: ";
inline constexpr char times[] = " times.";
inline constexpr char average_console[] = "Among all nodes, the average per thread was: ";
inline constexpr char average_file[] = "Among all nodes, the average per thread  was: ";
inline constexpr char overall_effective[] = "Overall, Effective Frequency was: ";

// Worker prefix: "Thread:" rank " " "@" name " ".
inline constexpr char thread_label[] = "Thread:";
inline constexpr char blank[] = " ";
inline constexpr char at[] = "@";

// Rate units.
inline constexpr char millions_executions[] = " Millions Executions/sec.";
inline constexpr char giga_executions[] = " Giga Executions/sec.";

}  // namespace texts
