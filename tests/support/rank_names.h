// The processor names that the MPI run tests give their ranks, rank 0 first: each longer or shorter than
// the one before it, so that a character left over from an earlier name would show.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string> rank_names = {"coord-node", "w1-a-much-longer-processor-name", "w2",
                                                    "w3-medium", "w4-out"};

// The first `n` of them.
inline std::vector<std::string> first_rank_names(std::size_t n) {
  return std::vector<std::string>(rank_names.begin(), rank_names.begin() + static_cast<long>(n));
}
