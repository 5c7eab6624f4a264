#include "volatile_accesses.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>

namespace volatile_accesses {

namespace {

// The System V x86-64 registers of the first six integer and pointer arguments.
const char* const argument_registers[] = {"rdi", "rsi", "rdx", "rcx", "r8", "r9"};

// What a call may leave changed; a pointer kept in one of these is gone after a call.
const char* const caller_saved_registers[] = {"rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11"};

struct Instruction {
  std::uint64_t address;
  std::string mnemonic;
  std::vector<std::string> operands;
  std::string relocated_symbol;  // the symbol that the linker puts into the instruction, as a call's target
};

// The 64-bit register that `name` (without '%') is part of, or "" for any other register.
std::string full_register(const std::string& name) {
  static const std::map<std::string, std::string> legacy = {
      {"al", "rax"},  {"ax", "rax"}, {"eax", "rax"}, {"bl", "rbx"},  {"bx", "rbx"}, {"ebx", "rbx"},
      {"cl", "rcx"},  {"cx", "rcx"}, {"ecx", "rcx"}, {"dl", "rdx"},  {"dx", "rdx"}, {"edx", "rdx"},
      {"sil", "rsi"}, {"si", "rsi"}, {"esi", "rsi"}, {"dil", "rdi"}, {"di", "rdi"}, {"edi", "rdi"},
      {"bpl", "rbp"}, {"bp", "rbp"}, {"ebp", "rbp"}, {"spl", "rsp"}, {"sp", "rsp"}, {"esp", "rsp"}};
  static const std::regex numbered("(r[0-9]+)[dwb]?");
  static const std::regex wide("r(ax|bx|cx|dx|si|di|bp|sp)");
  std::smatch match;
  if (std::regex_match(name, match, numbered)) return match[1];
  if (std::regex_match(name, wide)) return name;
  const auto found = legacy.find(name);
  return found == legacy.end() ? "" : found->second;
}

// Splits "a,b(c,d),e" at the commas outside parentheses.
std::vector<std::string> split_operands(const std::string& text) {
  std::vector<std::string> operands(1);
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      operands.emplace_back();
    } else {
      operands.back() += c;
    }
  }
  return operands;
}

bool is_memory(const std::string& operand) { return operand.find('(') != std::string::npos; }

// The base register of a memory operand ("rax" for "0x8(%rax,%rdx,1)"), or "" where it has none.
std::string base_register(const std::string& operand) {
  static const std::regex base("\\(%([a-z0-9]+)");
  std::smatch match;
  return std::regex_search(operand, match, base) ? full_register(match[1]) : "";
}

bool has_index(const std::string& operand) { return operand.find(',') != std::string::npos; }

// The register that a register operand names, or "".
std::string register_operand(const std::string& operand) {
  return operand.size() > 1 && operand[0] == '%' ? full_register(operand.substr(1)) : "";
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool ends_with(const std::string& text, const char* suffix) {
  const std::string tail = suffix;
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool names_xmm(const Instruction& instruction) {
  for (const std::string& operand : instruction.operands) {
    if (starts_with(operand, "%xmm")) return true;
  }
  return false;
}

// The bytes that one memory access of `instruction` moves, from its mnemonic (objdump's -M suffix spells
// every width out) and, for SSE instructions, its register.
std::uint64_t access_width(const Instruction& instruction) {
  const std::string& m = instruction.mnemonic;
  if (m[0] == 'f') {  // x87: the suffix means other widths for integer and floating-point forms
    const bool integer = starts_with(m, "fi");
    if (ends_with(m, "ll") || ends_with(m, "q")) return 8;
    if (ends_with(m, "t")) return 10;
    if (ends_with(m, "l")) return integer ? 4 : 8;
    if (ends_with(m, "s")) return integer ? 2 : 4;
  } else if (names_xmm(instruction)) {
    if (ends_with(m, "sd") || m == "movq" || m == "movlpd" || m == "movhpd") return 8;
    if (ends_with(m, "ss") || m == "movd") return 4;
    return 16;
  } else if (starts_with(m, "set")) {  // a condition's byte; its last letter names the condition
    return 1;
  } else if (starts_with(m, "movz") || starts_with(m, "movs")) {  // the source's width comes first
    const char source = m[4];
    if (source == 'b') return 1;
    if (source == 'w') return 2;
    if (source == 'l') return 4;
  } else {
    switch (m.back()) {
      case 'b':
        return 1;
      case 'w':
        return 2;
      case 'l':
        return 4;
      case 'q':
        return 8;
    }
  }
  throw std::runtime_error("no known access width for \"" + m + "\"");
}

struct Access {
  bool loads;
  bool stores;
};

// Whether `instruction` loads from, stores to, or does both with its memory operand at `position`.
Access access_kind(const Instruction& instruction, std::size_t position) {
  const std::string& m = instruction.mnemonic;
  if (m[0] == 'f') {
    const bool stores = starts_with(m, "fst") || starts_with(m, "fist") || starts_with(m, "fnst");
    return {!stores, stores};
  }
  const bool destination = position + 1 == instruction.operands.size();
  if (!destination || starts_with(m, "cmp") || starts_with(m, "test") || starts_with(m, "ucomi") ||
      starts_with(m, "comi") || starts_with(m, "push") || starts_with(m, "mul") || starts_with(m, "imul") ||
      starts_with(m, "div") || starts_with(m, "idiv")) {
    return {true, false};
  }
  if (starts_with(m, "mov") || starts_with(m, "set") || starts_with(m, "pop")) return {false, true};
  return {true, true};  // an operation on memory reads it and writes the result back
}

// Instructions that change rax and rdx without naming them.
bool writes_rax_and_rdx(const Instruction& instruction) {
  const std::string& m = instruction.mnemonic;
  const bool one_operand_arithmetic =
      instruction.operands.size() == 1 &&
      (starts_with(m, "mul") || starts_with(m, "imul") || starts_with(m, "div") || starts_with(m, "idiv"));
  return one_operand_arithmetic || m == "cltd" || m == "cqto" || m == "cltq" || m == "cwtl";
}

// Instructions whose last register operand is read only.
bool leaves_destination(const std::string& mnemonic) {
  return starts_with(mnemonic, "cmp") || starts_with(mnemonic, "test") || starts_with(mnemonic, "push") ||
         starts_with(mnemonic, "ucomi") || starts_with(mnemonic, "comi") || starts_with(mnemonic, "bt");
}

// An exchange of a register with itself ("xchgw %ax,%ax"): the assembler's two-byte filler between a
// loop's instructions, which changes nothing.
bool is_padding(const Instruction& instruction) {
  return starts_with(instruction.mnemonic, "xchg") && instruction.operands.size() == 2 &&
         instruction.operands[0] == instruction.operands[1];
}

// Follows which register holds which pointer, instruction by instruction, in the order of the code.
class PointerRegisters {
 public:
  explicit PointerRegisters(const std::vector<Pointer>& pointers) {
    for (const Pointer& pointer : pointers) {
      if (pointer.argument == returned_by_call) {
        returned_name_ = pointer.name;
      } else {
        held_[argument_registers[pointer.argument]] = pointer.name;
      }
    }
  }

  // The pointer that `reg` holds, or "".
  std::string held_in(const std::string& reg) const {
    const auto found = held_.find(reg);
    return found == held_.end() ? "" : found->second;
  }

  void follow(const Instruction& instruction) {
    const std::string& m = instruction.mnemonic;
    if (starts_with(m, "call")) {
      for (const char* reg : caller_saved_registers) held_.erase(reg);
      if (!returned_name_.empty()) held_["rax"] = returned_name_;
      return;
    }
    if (writes_rax_and_rdx(instruction)) {
      held_.erase("rax");
      held_.erase("rdx");
    }
    if (instruction.operands.size() < 2 || leaves_destination(m) || is_padding(instruction)) return;
    if (is_memory(instruction.operands.back())) {
      follow_stack_slot(instruction);
      return;
    }
    const std::string destination = register_operand(instruction.operands.back());
    if (destination.empty()) return;
    const std::string carried = carried_pointer(instruction);
    if (carried.empty()) {
      held_.erase(destination);
    } else {
      held_[destination] = carried;
    }
  }

 private:
  // The pointer that `instruction` leaves in its destination: a copy, a step by a constant, or an address
  // computed from a pointer alone.
  std::string carried_pointer(const Instruction& instruction) const {
    const std::string& m = instruction.mnemonic;
    const std::string& source = instruction.operands.front();
    if (m == "movq" || m == "mov") {
      const auto spilled = stack_slots_.find(source);
      return spilled != stack_slots_.end() ? spilled->second : held_in(register_operand(source));
    }
    if (m == "leaq" || m == "lea") return has_index(source) ? "" : held_in(base_register(source));
    const bool constant_step = (starts_with(m, "add") || starts_with(m, "sub")) && source[0] == '$';
    return constant_step ? held_in(register_operand(instruction.operands.back())) : "";
  }

  // A pointer saved to the stack (where the compiler runs out of registers) and loaded back later: the
  // slot, as the operand is written, holds the pointer until something else is stored there.
  void follow_stack_slot(const Instruction& instruction) {
    const std::string& slot = instruction.operands.back();
    const std::string base = base_register(slot);
    if (base != "rbp" && base != "rsp") return;
    const std::string& m = instruction.mnemonic;
    const std::string saved =
        m == "movq" || m == "mov" ? held_in(register_operand(instruction.operands.front())) : "";
    if (saved.empty()) {
      stack_slots_.erase(slot);
    } else {
      stack_slots_[slot] = saved;
    }
  }

  std::map<std::string, std::string> held_;
  std::map<std::string, std::string> stack_slots_;
  std::string returned_name_;
};

// The instructions of `function` in objdump's disassembly of `object_file`.
std::vector<Instruction> disassemble(const std::string& object_file, const std::string& function) {
  const std::string command = "objdump -d -r -C --no-show-raw-insn -M suffix '" + object_file + "' 2>&1";
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run objdump");
  static const std::regex symbol("^[0-9a-f]+ <([^(>]+)[(>].*:$");
  // The assembler pads a loop's jumps away from 32-byte boundaries with segment prefixes ("cs cs mov ..."),
  // which 64-bit code ignores: the instruction is the mnemonic after them.
  static const std::regex instruction_line(
      "^ *([0-9a-f]+):\\s+(?:(?:cs|ds|es|ss) )*([a-z0-9]+)\\s*([^#]*?)\\s*(#.*)?$");
  static const std::regex relocation_line("^\\s+[0-9a-f]+: R_X86_64_[A-Z0-9_]+\\s+([^+-]+).*$");
  std::vector<Instruction> instructions;
  bool inside = false;
  bool found = false;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::smatch match;
    if (std::regex_match(line, match, symbol)) {
      inside = match[1] == function;
      found = found || inside;
    } else if (inside && !instructions.empty() && std::regex_match(line, match, relocation_line)) {
      instructions.back().relocated_symbol = match[1];
    } else if (inside && std::regex_match(line, match, instruction_line)) {
      const std::string operands = match[3];
      instructions.push_back({std::stoull(match[1], nullptr, 16), match[2],
                              operands.empty() ? std::vector<std::string>{} : split_operands(operands), ""});
    }
  }
  if (!found) throw std::runtime_error("no function " + function + " in " + object_file);
  return instructions;
}

// The object file compiled from `source` among `objects`, "" when none is.
std::string object_file_of(const std::string& objects, const std::string& source) {
  std::size_t start = 0;
  while (start <= objects.size()) {
    const std::size_t end = std::min(objects.find(':', start), objects.size());
    const std::string path = objects.substr(start, end - start);
    if (ends_with(path, ("/" + source + ".o").c_str())) return path;
    start = end + 1;
  }
  return "";
}

// The function that `instructions` only jump to, or "": a kernel that forwards to another may be compiled
// to a single jump into it.
std::string tail_call_target(const std::vector<Instruction>& instructions) {
  if (instructions.size() != 1 || !starts_with(instructions[0].mnemonic, "jmp")) return "";
  std::string operands;
  for (const std::string& operand : instructions[0].operands) operands += operand + ",";
  static const std::regex target("<([^(>+]+)[(>]");
  std::smatch match;
  return std::regex_search(operands, match, target) ? match[1].str() : "";
}

// The instructions of `function`, or of the function it only jumps to.
std::vector<Instruction> kernel_code(const std::string& object_file, const std::string& function) {
  std::vector<Instruction> instructions = disassemble(object_file, function);
  const std::string forwarded_to = tail_call_target(instructions);
  if (!forwarded_to.empty() && forwarded_to != function)
    instructions = disassemble(object_file, forwarded_to);
  return instructions;
}

// The address that a jump instruction goes to ("jns 38 <f+0x38>"), if it names one.
std::optional<std::uint64_t> jump_target(const Instruction& instruction) {
  if (instruction.mnemonic[0] != 'j' || instruction.operands.size() != 1) return std::nullopt;
  static const std::regex target("^([0-9a-f]+) <.*$");
  std::smatch match;
  if (!std::regex_match(instruction.operands[0], match, target)) return std::nullopt;
  return std::stoull(match[1], nullptr, 16);
}

// The bytes that one instruction loads and stores through each pointer, given which registers hold
// which pointer before it runs.
using Touches = std::map<std::string, Bytes>;

Touches touches_of(const Instruction& instruction, const PointerRegisters& registers) {
  Touches touches;
  if (starts_with(instruction.mnemonic, "lea") || starts_with(instruction.mnemonic, "nop")) return touches;
  for (std::size_t position = 0; position < instruction.operands.size(); ++position) {
    const std::string& operand = instruction.operands[position];
    if (!is_memory(operand)) continue;
    const std::string pointer = registers.held_in(base_register(operand));
    if (pointer.empty()) continue;
    const std::uint64_t width = access_width(instruction);
    const Access kind = access_kind(instruction, position);
    if (kind.loads) touches[pointer].loaded += width;
    if (kind.stores) touches[pointer].stored += width;
  }
  return touches;
}

// The index of the instruction at `address`, or the number of instructions where none is.
std::size_t index_at(const std::vector<Instruction>& instructions, std::uint64_t address) {
  for (std::size_t at = 0; at < instructions.size(); ++at) {
    if (instructions[at].address == address) return at;
  }
  return instructions.size();
}

// A call into what ends the program: the sanitizers' reports of a fault (the compiler places such a
// call where a check fails, with other code straight after it).
bool never_returns(const Instruction& instruction) {
  const std::string& callee = instruction.relocated_symbol;
  return starts_with(instruction.mnemonic, "call") &&
         (starts_with(callee, "__asan_report") ||
          (starts_with(callee, "__ubsan_handle") && ends_with(callee, "_abort")));
}

// The instructions that may run after the one at `at`: the next one unless it jumps always, and the
// jump's target. A call returns to the next instruction, unless it ends the program.
std::vector<std::size_t> successors(const std::vector<Instruction>& instructions, std::size_t at) {
  const Instruction& instruction = instructions[at];
  const std::string& m = instruction.mnemonic;
  if (starts_with(m, "ret") || m == "ud2" || never_returns(instruction)) return {};
  const bool jumps = m[0] == 'j';
  const auto target = jump_target(instruction);
  if (jumps && !target) throw std::runtime_error("a jump whose target cannot be read: " + m);
  std::vector<std::size_t> next;
  if (!starts_with(m, "jmp")) next.push_back(at + 1);
  if (jumps) next.push_back(index_at(instructions, *target));
  return next;
}

// The instruction where every iteration starts: walking the code from the function's start, the one
// instruction that a jump (or the code running on) goes back to while the walk that led there is still
// open. A compiler may rotate a loop and enter it in the middle, so this need not be the loop's lowest
// address. None where nothing goes back; a second one would be a loop inside the loop.
class LoopHeader {
 public:
  explicit LoopHeader(const std::vector<Instruction>& instructions)
      : instructions_(instructions), state_(instructions.size(), unseen) {}

  std::optional<std::size_t> find() {
    if (!instructions_.empty()) visit(0);
    if (headers_.size() > 1) throw std::runtime_error("a loop inside the loop");
    if (headers_.empty()) return std::nullopt;
    return *headers_.begin();
  }

 private:
  enum State { unseen, open, done };

  void visit(std::size_t at) {
    state_[at] = open;
    for (std::size_t next : successors(instructions_, at)) {
      if (next >= instructions_.size()) continue;
      if (state_[next] == open) headers_.insert(next);
      if (state_[next] == unseen) visit(next);
    }
    state_[at] = done;
  }

  const std::vector<Instruction>& instructions_;
  std::vector<State> state_;
  std::set<std::size_t> headers_;
};

// The ways once round the loop, from the instruction where an iteration starts back to it. A compiler
// may give an iteration's branches each their own copy of the code that follows them, so an access
// written once in the source may stand at two places of the loop, one on each way; what every iteration
// does is what each way does. A way that leaves the loop ends the run rather than an iteration and is
// not one of them. Ways are folded by what they touch: the sanitizers' checks branch so often that
// there are millions of ways, but only a few different counts.
class IterationWays {
 public:
  // Each different count of the bytes touched once round the loop, with the instructions' indices of one
  // way that gives it, in the order they run.
  using Ways = std::map<Touches, std::vector<std::size_t>>;

  IterationWays(const std::vector<Instruction>& instructions, const std::vector<Touches>& touches)
      : instructions_(instructions), touches_(touches) {
    const std::optional<std::size_t> header = LoopHeader(instructions).find();
    if (!header) return;
    header_ = *header;
    ways_ = ways_on_from(header_);
  }

  const Ways& ways() const { return ways_; }

  // The instructions that run in some iteration.
  std::set<std::size_t> loop() const {
    std::set<std::size_t> in_loop;
    for (const auto& [at, ways] : rest_) {
      if (!ways.empty()) in_loop.insert(at);
    }
    return in_loop;
  }

 private:
  // The ways from the instruction at `at` on to the start of the next iteration.
  const Ways& ways_on_from(std::size_t at) {
    const auto known = rest_.find(at);
    if (known != rest_.end()) {
      if (open_.count(at) != 0) throw std::runtime_error("a loop inside the loop");
      return known->second;
    }
    Ways& ways = rest_[at];
    open_.insert(at);
    for (std::size_t next : successors(instructions_, at)) {
      if (next >= instructions_.size()) continue;
      if (next == header_) {
        ways.emplace(touches_[at], std::vector<std::size_t>{at});
        continue;
      }
      for (const auto& [touched, way] : ways_on_from(next)) add_step(at, touched, way, ways);
    }
    open_.erase(at);
    return ways;
  }

  // The way `way` on from the next instruction, with the instruction at `at` before it.
  void add_step(std::size_t at, const Touches& touched, const std::vector<std::size_t>& way,
                Ways& ways) const {
    Touches with_step = touched;
    for (const auto& [pointer, bytes] : touches_[at]) {
      with_step[pointer].loaded += bytes.loaded;
      with_step[pointer].stored += bytes.stored;
    }
    std::vector<std::size_t> longer_way{at};
    longer_way.insert(longer_way.end(), way.begin(), way.end());
    ways.emplace(std::move(with_step), std::move(longer_way));
  }

  const std::vector<Instruction>& instructions_;
  const std::vector<Touches>& touches_;
  std::size_t header_ = 0;
  std::map<std::size_t, Ways> rest_;
  std::set<std::size_t> open_;
  Ways ways_;
};

// A path as the addresses where it starts and where it jumps to, in hexadecimal: "44 18 31".
std::string path_text(const std::vector<Instruction>& instructions, const std::vector<std::size_t>& path) {
  std::string text;
  char address[20];
  for (std::size_t step = 0; step < path.size(); ++step) {
    if (step > 0 && path[step] == path[step - 1] + 1) continue;
    std::snprintf(address, sizeof address, "%s%llx", text.empty() ? "" : " ",
                  static_cast<unsigned long long>(instructions[path[step]].address));
    text += address;
  }
  return text;
}

// What each instruction of `function` touches through the named pointers.
std::vector<Touches> touches_by_instruction(const std::vector<Instruction>& instructions,
                                            const std::vector<Pointer>& pointers) {
  std::vector<Touches> touches(instructions.size());
  PointerRegisters registers(pointers);
  for (std::size_t at = 0; at < instructions.size(); ++at) {
    touches[at] = touches_of(instructions[at], registers);
    registers.follow(instructions[at]);
  }
  return touches;
}

}  // namespace

std::vector<PathBytes> count(const std::string& object_file, const std::string& function,
                             const std::vector<Pointer>& pointers) {
  const std::vector<Instruction> instructions = kernel_code(object_file, function);
  const std::vector<Touches> touches = touches_by_instruction(instructions, pointers);
  std::vector<PathBytes> paths;
  const IterationWays loop(instructions, touches);
  for (const auto& [touched, way] : loop.ways()) {
    PathBytes counted{path_text(instructions, way), {}};
    for (const Pointer& pointer : pointers) counted.bytes[pointer.name] = {};
    for (const auto& [pointer, bytes] : touched) counted.bytes[pointer] = bytes;
    paths.push_back(std::move(counted));
  }
  return paths;
}

std::map<std::string, unsigned> count_calls(const std::string& object_file, const std::string& function) {
  std::map<std::string, unsigned> calls;
  const std::vector<Instruction> instructions = kernel_code(object_file, function);
  const std::vector<Touches> nothing_touched(instructions.size());
  for (std::size_t at : IterationWays(instructions, nothing_touched).loop()) {
    const Instruction& instruction = instructions[at];
    if (starts_with(instruction.mnemonic, "call") && !instruction.relocated_symbol.empty())
      ++calls[instruction.relocated_symbol];
  }
  return calls;
}

std::vector<std::string> call_differences(const std::string& objects, const KernelCalls& expected) {
  const std::string object = object_file_of(objects, expected.source);
  if (object.empty()) return {"no object file of " + std::string(expected.source) + " in " + objects};
  const std::map<std::string, unsigned> counted = count_calls(object, expected.kernel);
  std::vector<std::string> found;
  for (const auto& [callee, sites] : expected.call_sites) {
    const auto actual = counted.find(callee);
    const unsigned actual_sites = actual == counted.end() ? 0 : actual->second;
    if (actual_sites == sites) continue;
    found.push_back(std::string(expected.kernel) + " calls " + callee + " from " +
                    std::to_string(actual_sites) + " places, expected " + std::to_string(sites));
  }
  return found;
}

std::vector<std::string> differences(const std::string& objects, const KernelAccesses& expected) {
  const std::string object = object_file_of(objects, expected.source);
  if (object.empty()) return {"no object file of " + std::string(expected.source) + " in " + objects};
  const std::vector<PathBytes> paths = count(object, expected.kernel, expected.pointers);
  if (paths.empty()) return {std::string(expected.kernel) + " has no path that goes round its loop"};
  std::vector<std::string> found;
  for (const PathBytes& path : paths) {
    for (const auto& [pointer, bytes] : expected.per_iteration) {
      const Bytes actual = path.bytes.at(pointer);
      if (actual == bytes) continue;
      found.push_back(std::string(expected.kernel) + " through " + pointer + " on the path " + path.path +
                      ": loads " + std::to_string(actual.loaded) + " and stores " +
                      std::to_string(actual.stored) + " bytes per iteration, expected " +
                      std::to_string(bytes.loaded) + " and " + std::to_string(bytes.stored));
    }
  }
  return found;
}

}  // namespace volatile_accesses
