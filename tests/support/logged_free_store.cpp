// The global operator new and delete of the plans' small builds: memory from malloc, as ever, and every
// request and release noted in the run's event log (run_event_log.h), so that a test sees where the free
// store was used against the clock readings.
#include <cstdlib>
#include <new>

#include "run_event_log.h"

namespace {

void* obtain(std::size_t size, const char* form) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  run_event_log::free_store(form, size);
  return memory;
}

void release(void* memory, const char* form, std::size_t size) {
  if (memory == nullptr) return;
  run_event_log::free_store(form, size);
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return obtain(size, "new"); }
void* operator new[](std::size_t size) { return obtain(size, "new[]"); }
void operator delete(void* block) noexcept { release(block, "delete", 0); }
void operator delete(void* block, std::size_t size) noexcept { release(block, "delete", size); }
void operator delete[](void* array) noexcept { release(array, "delete[]", 0); }
void operator delete[](void* array, std::size_t size) noexcept { release(array, "delete[]", size); }
