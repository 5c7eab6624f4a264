// How the call log describes a cell that a plan hands a kernel: each run must get a cell of its own,
// freshly zeroed, so "zero" is the one right answer.
#pragma once

template <class Cell>
const char* kernel_cell_state(const volatile Cell* cell) {
  if (cell == nullptr) return "missing";
  return *cell == Cell{} ? "zero" : "not-zero";
}
