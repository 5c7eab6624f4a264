// The texts that processors_lite hands to the run frame.
#pragma once

namespace processors_texts {

// A printf-style pattern for the result file's name, with three %s fields that are filled in when
// the run's file is named.
inline constexpr char result_file_pattern[] =
    "results_processors_lite_mac_clusters @ %s time %s @ %s.txt";
inline constexpr char title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Lite for Mac Clusters on x86 64bit system 2020.04.21.";
inline constexpr int banner_gap = 2;

// Phase titles, one for each phase key of the plan, each ending in a full stop.
inline constexpr char effective_frequency[] = "Effective Frequency.";
inline constexpr char float_streaming[] = "Float Streaming.";
inline constexpr char integer_streaming[] = "Integer Streaming.";
inline constexpr char logic_streaming[] = "Logic Streaming.";

}  // namespace processors_texts
