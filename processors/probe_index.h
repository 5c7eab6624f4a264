// The per-iteration store into `probe_index` that every processor kernel makes first.
#pragma once

#include <cstdint>

namespace processors {

// Iterations up to 4096 store their own number; later ones store the number's low twelve bits, so the
// stored value keeps cycling through 1 … 4095, 0 and stays a small, valid divisor for the streaming kernels.
inline void write_probe_index(volatile std::uint64_t& probe_index, std::uint64_t i) {
  probe_index = i <= 4096 ? i : (i & 4095);
}

}  // namespace processors
