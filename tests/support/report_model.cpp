/*
 * Builds, for one run, the expected text of the console and of the result file as one regex per
 * line, each numeric field a placeholder named by a key, and then checks real text against it.
 * `model` uses the `Lines` builder to write the banner, the program's phases from its phase table
 * and the closing. `match` compares the lines one by one and records each number's text under its
 * key. Only when every line matched does `check` compare the console's numbers with the file's,
 * test the arithmetic between them in `check_numbers`, and compare the printed path with the
 * result file in `check_path`.
 */
#include "report_model.h"

#include "memory_phases.h"
#include "processors_phases.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace report_model {

namespace {

// A number as the streams write it by default: six significant digits, general notation.
const char number_pattern[] = "(-?(?:inf|nan|[0-9]+(?:\\.[0-9]+)?(?:e[-+][0-9]+)?))";
// A regex for the date text inside the result file's name: two capitalised three-letter words, a
// day padded with a space or a digit, a time with colons and a four-digit year.
const char date_pattern[] = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

// Puts a backslash before every regex metacharacter (`$&` in the replacement is the matched
// character), so that literal text matches only itself; for example "Secs." becomes "Secs\.".
std::string escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// `keys[k]` names capture group k + 1. That holds because `number_pattern` has exactly one
// capturing group, and escaped text and the raw patterns used here add none.
struct Line {
  std::string pattern;
  std::vector<std::string> keys;  // one per number placeholder, in order
};

// Chained calls append to the current line and `end` files it and starts a fresh one. Text
// appended after the last `end` never reaches `all()`.
class Lines {
 public:
  Lines& text(const std::string& t) {
    current_.pattern += escaped(t);
    return *this;
  }
  Lines& number(const std::string& key) {
    current_.pattern += number_pattern;
    current_.keys.push_back(key);
    return *this;
  }
  Lines& raw(const std::string& pattern) {
    current_.pattern += pattern;
    return *this;
  }
  void end() {
    lines_.push_back(current_);
    current_ = Line{};
  }
  // Each `end` with nothing appended files an empty pattern, which matches only an empty line; a
  // count of 0 adds none.
  void empty(int times = 1) {
    for (int i = 0; i < times; ++i) end();
  }
  void line(const std::string& t) { text(t).end(); }
  const std::vector<Line>& all() const { return lines_; }

 private:
  std::vector<Line> lines_;
  Line current_;
};

// The memory program's result-file title is a different string from its console title, so both are
// kept.
const char processors_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Lite for Mac Clusters on x86 64bit system 2020.04.21.";
const char memory_console_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64bit system 2020.04.21.";
const char memory_file_title[] =
    "Velquor :: Orvantic Benchmark MultiProcessor Memory Lite for Mac Clusters on x86 64it system 2020.04.21.";

// The result-file label has one more space before "was" than the console label.
std::string average_label(bool console) {
  return console ? "Among all nodes, the average per thread was: "
                 : "Among all nodes, the average per thread  was: ";
}

// For rank 2 named "w2" this gives "Thread:2 @w2 ". `r` must be below `names.size()`.
std::string prefix(const Run& run, int r) {
  return "Thread:" + std::to_string(r) + " @" + run.names[static_cast<std::size_t>(r)] + " ";
}

int process_count(const Run& run) { return static_cast<int>(run.names.size()); }

// The console banner starts with an empty line and has two lines after the title that any
// non-empty text matches, then `gap` empty lines. The file banner has the title and one empty
// line. Both end with the process count and an empty line.
void banner(Lines& out, const Run& run, bool console, const std::string& title, int gap) {
  if (console) {
    out.empty();
    out.line(title);
    out.raw(".+").end();               // the notice
    out.raw("For Support: .+").end();  // the support contact
    out.empty(gap);
  } else {
    out.line(title);
    out.empty();
  }
  out.text("Thread(s): " + std::to_string(process_count(run))).end();
  out.empty();
}

// ---- processors_lite ----

void processors_phase(Lines& out, const Run& run, bool console, const processors_phases::Phase& phase) {
  const std::string unit = " Millions Executions/sec.";
  const std::string p = phase.key;
  out.empty(phase.empties_before);
  out.line(phase.heading);
  out.line("Force to be single thread.");
  out.text("The system spent: ").number(p + ".S").text(" Secs. ").end();
  out.text("It was: ").number(p + ".R").text(unit).end();
  out.empty();
  out.empty();
  out.line("Multi-Thread Enabled:");
  // Workers are ranks 1 to N - 1, so a run of one process has no worker lines at all.
  for (int r = 1; r < process_count(run); ++r) {
    const std::string w = p + ".w" + std::to_string(r);
    out.text(prefix(run, r) + "The system spent: ").number(w + ".s").text(" Secs. ").end();
    out.text(prefix(run, r) + "It was: ").number(w + ".v").text(unit).end();
  }
  out.empty();
  out.text("Overall, It was: ").number(p + ".O").text(unit).end();
  out.text("Multi-Thread Improvements: ").number(p + ".F").text(" times.").end();
  // The per-worker average is printed only when there are workers to divide by.
  if (process_count(run) != 1) {
    out.empty();
    out.text(average_label(console)).number(p + ".M").text(unit).end();
  }
  if (phase.empty_after) out.empty();
}

void effective_frequency(Lines& out, const Run& run, bool console, const processors_phases::Phase& phase) {
  const std::string giga = " Giga Executions/sec.";
  const std::string p = phase.key;
  out.empty(phase.empties_before);
  out.line(phase.heading);
  out.empty();
  out.text("Overall, Effective Frequency was: ").number(p + ".E").text(giga).end();
  if (process_count(run) != 1) {
    out.empty();
    out.text(average_label(console)).number(p + ".e").text(giga).end();
  }
  if (phase.empty_after) out.empty();
}

// Phases appear in table order; `single_run` chooses between the full layout and the
// effective-frequency layout.
void processors_report(Lines& out, const Run& run, bool console) {
  banner(out, run, console, processors_title, 2);
  for (const processors_phases::Phase& phase : processors_phases::phases) {
    if (phase.single_run) {
      processors_phase(out, run, console, phase);
    } else {
      effective_frequency(out, run, console, phase);
    }
  }
}

// ---- memory_lite ----

using memory_phases::Phase;

bool has_mb_lines(const Phase& phase) { return phase.mb_bytes != 0; }

void conventional(Lines& out, const Phase& phase, const std::string& key) {
  if (has_mb_lines(phase)) out.text("Conventionally, it was: ").number(key).text(" MB/sec.").end();
}

// Two passes: all phases' single-thread results first, then one multi-thread block per phase, with
// an empty line between blocks but none before the first. Only the console and file wordings of
// the worker "spent" line and of the console's average unit differ.
void memory_report(Lines& out, const Run& run, bool console) {
  banner(out, run, console, console ? memory_console_title : memory_file_title, 3);
  out.line("Force to be single thread.");
  out.empty();
  for (const Phase& phase : memory_phases::phases) {
    const std::string p = phase.key;
    out.line(phase.heading);
    out.text("The system spent: ").number(p + ".S").text(" Secs. ").end();
    out.text("It was: ").number(p + ".R").text(phase.unit).end();
    conventional(out, phase, p + ".RMB");
    out.empty();
  }
  out.empty();
  for (const Phase& phase : memory_phases::phases) {
    const std::string p = phase.key;
    if (&phase != &memory_phases::phases[0]) out.empty();
    out.line("Multi-Thread Enabled:");
    out.empty();
    out.line(phase.heading);
    for (int r = 1; r < process_count(run); ++r) {
      const std::string w = p + ".w" + std::to_string(r);
      out.text(prefix(run, r) + (console ? phase.worker_spent_console : phase.worker_spent_file))
          .number(w + ".s")
          .text(" Secs. ")
          .end();
      out.text(prefix(run, r) + "It was: ").number(w + ".v").text(phase.unit).end();
      conventional(out, phase, w + ".vMB");
    }
    out.empty();
    out.text(phase.overall).number(p + ".O").text(phase.unit).end();
    conventional(out, phase, p + ".OMB");
    if (has_mb_lines(phase)) out.empty();
    out.text("Multi-Thread Improvements: ").number(p + ".F").text(" times.").end();
    if (process_count(run) != 1) {
      out.empty();
      out.text(average_label(console))
          .number(p + ".M")
          .text(console ? phase.average_unit_console : " Millions Allocations/sec.")
          .end();
      conventional(out, phase, p + ".MMB");
    }
    out.empty(phase.empties_after);
  }
}

// ---- closing ----

// The coordinator's name as its result file's name shows it.
std::string name_in_file_name(const Run& run) {
  // A name such as "a/b" would show as "a_b".
  std::string name = run.names.front();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

std::string file_name_pattern(const Run& run) {
  // Only the processors head ends with " @ ". A token of letters, digits, '+' or '-' and " time "
  // follow it, then the date.
  const std::string head = run.program == Program::processors ? "results_processors_lite_mac_clusters @ "
                                                              : "results_memory_lite_mac_clusters ";
  return escaped(head) + "[A-Za-z0-9+-]+" + escaped(" time ") + date_pattern;
}

// The result file ends with two empty lines for processors and nothing for memory. With a saved
// result file, the console shows the path over two lines: the directory and file-name pattern on
// the first, " @ NAME.txt" on the second.
void closing(Lines& out, const Run& run, bool console) {
  const bool processors = run.program == Program::processors;
  if (!console) {
    if (processors) out.empty(2);
    return;
  }
  if (processors) out.empty();
  if (!run.saved) {
    out.empty(processors ? 3 : 1);
    out.line("Press Enter to Exit.");
    return;
  }
  out.text("Results have been saved in a file and you can find it at: ")
      .raw("/.*/" + file_name_pattern(run))
      .end();
  out.text(" @ " + name_in_file_name(run) + ".txt").end();
  out.empty(processors ? 3 : 1);
  out.line("Press Enter to Exit.");
}

std::vector<Line> model(const Run& run, bool console) {
  Lines out;
  if (run.program == Program::processors) {
    processors_report(out, run, console);
  } else {
    memory_report(out, run, console);
  }
  closing(out, run, console);
  return out.all();
}

using Numbers = std::map<std::string, std::string>;

// Matches every line; records each number's text under its key.
void match(const std::vector<Line>& expected, const std::vector<std::string>& actual, const char* what,
           Numbers& numbers, std::ostringstream& problems) {
  // Running to the longer length reports each surplus or missing line separately instead of
  // stopping at the first.
  const std::size_t lines = std::max(expected.size(), actual.size());
  for (std::size_t i = 0; i < lines; ++i) {
    if (i >= expected.size()) {
      problems << what << " line " << i + 1 << ": unexpected \"" << actual[i] << "\"\n";
      continue;
    }
    if (i >= actual.size()) {
      problems << what << " line " << i + 1 << ": missing, expected /" << expected[i].pattern << "/\n";
      continue;
    }
    std::smatch found;
    // `regex_match` must cover the whole line, so stray leading or trailing text fails too.
    if (!std::regex_match(actual[i], found, std::regex(expected[i].pattern))) {
      problems << what << " line " << i + 1 << ": \"" << actual[i] << "\" does not match /"
               << expected[i].pattern << "/\n";
      continue;
    }
    for (std::size_t k = 0; k < expected[i].keys.size(); ++k) {
      numbers[expected[i].keys[k]] = found[k + 1].str();
    }
  }
}

class Consistency {
 public:
  Consistency(const Numbers& numbers, std::ostringstream& problems)
      : numbers_(numbers), problems_(problems) {}

  // A missing key gives NaN, and NaN fails every comparison in `near`, so a missing number is
  // reported as an inconsistency.
  double get(const std::string& key) const {
    const auto found = numbers_.find(key);
    return found == numbers_.end() ? static_cast<double>(NAN) : std::strtod(found->second.c_str(), nullptr);
  }

  // Both sides agree within what six significant digits allow.
  void near(const std::string& what, double actual, double expected) {
    // The tolerance is relative: expected 1000 accepts 1000.02 (difference 0.02 ≤ 0.02). The
    // 1e-300 term lets two exact zeros pass.
    const double tolerance = 2e-5 * std::max(std::fabs(expected), std::fabs(actual)) + 1e-300;
    if (!(std::fabs(actual - expected) <= tolerance)) {
      problems_ << "inconsistent: " << what << " is " << actual << ", expected " << expected << "\n";
    }
  }

 private:
  const Numbers& numbers_;
  std::ostringstream& problems_;
};

// seconds × rate gives the iterations; MB/sec = rate × bytes ÷ 2^20.
void check_run(Consistency& c, double iterations, const std::string& seconds, const std::string& millions,
               const std::string& megabytes, double bytes) {
  // For example, 2.5 seconds at 40 million per second gives 2.5 × 40 × 1e6 = 1e8 iterations.
  c.near(seconds + " x " + millions, c.get(seconds) * c.get(millions) * 1e6, iterations);
  // Zero bytes skips the MB check. A rate of 1 million per second over 1048576 bytes gives 1e6
  // MB/sec.
  if (bytes != 0) c.near(megabytes, c.get(megabytes), c.get(millions) * 1e6 * bytes / 1048576);
}

void check_totals(Consistency& c, const Run& run, const std::string& p, double bytes,
                  const std::string& mb_suffix) {
  const int n = process_count(run);
  double sum = 0;
  // The overall rate must equal the sum of the workers' rates. Improvement is overall ÷
  // single-thread, or 0 with no workers, and the average is overall ÷ (N - 1).
  for (int r = 1; r < n; ++r) {
    const std::string w = p + ".w" + std::to_string(r);
    check_run(c, run.iterations, w + ".s", w + ".v", w + mb_suffix, bytes);
    sum += c.get(w + ".v");
  }
  c.near(p + ".O (sum of the workers)", c.get(p + ".O"), sum);
  c.near(p + ".F (overall / single)", c.get(p + ".F"), n == 1 ? 0 : c.get(p + ".O") / c.get(p + ".R"));
  if (n != 1) c.near(p + ".M (overall / workers)", c.get(p + ".M"), c.get(p + ".O") / (n - 1));
  if (bytes != 0) {
    c.near(p + ".OMB", c.get(p + ".OMB"), c.get(p + ".O") * 1e6 * bytes / 1048576);
    if (n != 1) c.near(p + ".MMB", c.get(p + ".MMB"), c.get(p + ".M") * 1e6 * bytes / 1048576);
  }
}

void check_numbers(const Run& run, const Numbers& numbers, std::ostringstream& problems) {
  Consistency c(numbers, problems);
  const int n = process_count(run);
  if (run.program == Program::processors) {
    for (const processors_phases::Phase& phase : processors_phases::phases) {
      const std::string p = phase.key;
      if (!phase.single_run) {
        // Effective frequency has no seconds to check against the iterations; with no workers its
        // overall value must be 0.
        if (n == 1) c.near(p + ".E with no workers", c.get(p + ".E"), 0);
        if (n != 1) c.near(p + ".e (overall / workers)", c.get(p + ".e"), c.get(p + ".E") / (n - 1));
        continue;
      }
      // Processor phases report no MB lines, hence the empty key and zero bytes.
      check_run(c, run.iterations, p + ".S", p + ".R", "", 0);
      check_totals(c, run, p, 0, "");
    }
  } else {
    for (const Phase& phase : memory_phases::phases) {
      const std::string p = phase.key;
      const double bytes = static_cast<double>(phase.mb_bytes);
      check_run(c, run.iterations, p + ".S", p + ".R", p + ".RMB", bytes);
      // The worker MB suffix must match the ".vMB" keys that `memory_report` wrote.
      check_totals(c, run, p, bytes, ".vMB");
    }
  }
}

void check_path(const Run& run, const std::vector<std::string>& console, std::ostringstream& problems) {
  const std::string label = "Results have been saved in a file and you can find it at: ";
  // The first console line starting with the label is checked and no later one; without such a
  // line nothing is checked. The stopping bound leaves room for the following line.
  for (std::size_t i = 0; i + 1 < console.size(); ++i) {
    if (console[i].rfind(label, 0) != 0) continue;
    // The result file's name holds a line break, so its tail appears on the next console line; the
    // two lines are joined with '\n' to rebuild the path.
    const std::string shown = console[i].substr(label.size()) + "\n" + console[i + 1];
    // `realpath` resolves the file to an absolute path; if that fails, the path as given is
    // compared instead.
    char* real = realpath(run.result_file.c_str(), nullptr);
    const std::string expected = real != nullptr ? real : run.result_file;
    std::free(real);
    if (shown != expected) {
      problems << "closing path \"" << shown << "\" is not the result file \"" << expected << "\"\n";
    }
    return;
  }
}

}  // namespace

// "a\n\nb" gives {"a", "", "b"}, and an empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (char ch : text) {
    if (ch == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += ch;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::string check(const Run& run, const std::string& console, const std::string& file) {
  std::ostringstream problems;
  Numbers console_numbers, file_numbers;
  const std::vector<std::string> console_lines = split_lines(console);
  match(model(run, true), console_lines, "console", console_numbers, problems);
  if (run.saved) match(model(run, false), split_lines(file), "result file", file_numbers, problems);
  // The numeric checks run only after every line matched, so a layout fault is not followed by a
  // flood of NaN inconsistencies.
  if (problems.str().empty()) {
    // The maps compare number texts, so the file must print each number exactly as the console
    // does.
    if (run.saved && console_numbers != file_numbers)
      problems << "the result file's numbers differ from the console's\n";
    check_numbers(run, console_numbers, problems);
    check_path(run, console_lines, problems);
  }
  return problems.str();
}

}  // namespace report_model
