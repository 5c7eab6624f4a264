/*
 * Replaces the global operator new and delete for this test binary so that memory comes from
 * malloc and, while a recording is open, every request and release updates one shared tally. A
 * single-object request records its size and becomes the latest block; a release is checked
 * against that block and against its own release index before being freed. Sized delete only
 * counts a size other than 16 and then goes through the unsized delete, where the release itself
 * is tallied. start_recording resets the tally before the code under test runs, and stop_recording
 * hands it over.
 */
#include "counting_free_store.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace counting_free_store {
namespace {

constexpr std::size_t block_size = sizeof(__int128);

bool recording = false;
Tally tally;
const void* latest_block = nullptr;  // the last single-object block obtained while recording

void* obtain(std::size_t size) {
  // malloc(0) may return null, which would be taken for failure, so a zero-size request asks for
  // one byte.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void note_request(const void* block, std::size_t size) {
  ++tally.requests;
  if (size != block_size) ++tally.requests_not_16_bytes;
  latest_block = block;
  // Never beyond the reserved capacity: growing the vector here would call operator new from within it.
  if (tally.obtained_blocks.size() < tally.obtained_blocks.capacity()) {
    tally.obtained_blocks.push_back(const_cast<void*>(block));
  }
}

void note_release(const void* block) {
  const std::uint64_t index = tally.releases++;
  // releases was already incremented, so the counts are equal only when no other block is
  // outstanding: request, release, request, release keeps both tests true, while two requests
  // followed by two releases fails at least one of them.
  if (block != latest_block || tally.requests != tally.releases) ++tally.releases_out_of_step;
  if (!holds_index(block, index)) ++tally.releases_not_holding_index;
  tally.last_release_held = halves_at(block);
  // Cleared so that releasing the same block twice, or any block other than the latest, counts as
  // out of step.
  latest_block = nullptr;
}

}  // namespace

Halves halves_at(const void* address) {
  Halves halves{};
  std::memcpy(&halves.low, address, sizeof halves.low);
  std::memcpy(&halves.high, static_cast<const char*>(address) + sizeof halves.low, sizeof halves.high);
  return halves;
}

bool holds_index(const void* address, std::uint64_t index) {
  const Halves held = halves_at(address);
  return held.low == index && held.high == 0;
}

void start_recording(std::size_t kept_blocks) {
  // The reservation happens before recording is switched on, so the vector's own allocation is not
  // counted as a kernel request.
  tally = Tally{};
  tally.obtained_blocks.reserve(kept_blocks);
  latest_block = nullptr;
  recording = true;
}

Tally stop_recording() {
  recording = false;
  return std::exchange(tally, Tally{});
}

void release_blocks(const std::vector<void*>& blocks) {
  // Tests call this after stop_recording, so these releases do not reach the tally they just read.
  for (void* block : blocks) delete static_cast<__int128*>(block);
}

}  // namespace counting_free_store

void* operator new(std::size_t size) {
  void* block = counting_free_store::obtain(size);
  if (counting_free_store::recording) counting_free_store::note_request(block, size);
  return block;
}

void* operator new[](std::size_t size) {
  void* array = counting_free_store::obtain(size);
  if (counting_free_store::recording) ++counting_free_store::tally.array_requests;
  return array;
}

void operator delete(void* block) noexcept {
  if (counting_free_store::recording && block != nullptr) counting_free_store::note_release(block);
  std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
  if (counting_free_store::recording && block != nullptr && size != counting_free_store::block_size) {
    ++counting_free_store::tally.releases_not_16_bytes;
  }
  ::operator delete(block);
}

void operator delete[](void* array) noexcept {
  if (counting_free_store::recording && array != nullptr) ++counting_free_store::tally.array_releases;
  std::free(array);
}

void operator delete[](void* array, std::size_t) noexcept { ::operator delete[](array); }
