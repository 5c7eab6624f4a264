// The fleet's reading commands on databases of 1,000, 10,000 and 100,000 runs of noisy processors_lite
// results, each command beside the plainest program that prints the same: the same rows read through
// SQLite's own interface, in one query, and each point's median of the earlier points kept in two
// heaps, printed with printf. Prints per size and command both times, their ratio, the command's time per
// stored run and its peak memory, and whether the two outputs agree byte for byte. Each measured program
// runs in a child process of its own, so that its peak is its own. Run it on a quiet machine for figures
// worth comparing.
//   fleet_bench [--before LITE_REPORT] [WORKERS [RUNS...]]   (default: 16 workers; 1000 10000 100000 runs)
//   fleet_bench [--before LITE_REPORT] --nodes NODES WORKERS WEEKS
//   fleet_bench --fill DATABASE WORKERS RUNS
//   fleet_bench --fill-nodes DATABASE NODES WORKERS WEEKS
// The first form stores fleet-wide runs, a worker per host; the second each node's own weekly run, its
// WORKERS workers all on the node. The database is filled in the tables of version 1 and then brought up
// to date as a store would, and the time and peak of that upgrade are printed. With --before, the
// commands of an earlier lite_report (one that reads version 1) run first on the same database, with
// their time, peak, and whether this lite_report prints the same. --fill only fills DATABASE (a new file)
// with the first form's runs, in version 1, for another benchmark to start from; --fill-nodes likewise
// with the second form's, so that a layout that takes long to fill is filled once and measured often.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_sample.h"
#include "layout/report_layout.h"
#include "report/cli/command_line.h"
#include "report/fleet/fleet_database.h"
#include "report/fleet/fleet_schema.h"
#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_store.h"
#include "report/read/result_parser.h"

namespace {

namespace fs = std::filesystem;

struct Figures {
  double seconds;
  double peak_mib;
  int status;
};

// Runs `program` in a child process and returns its time, peak memory and exit status.
Figures measure(const std::function<int()>& program) {
  std::fflush(stdout);  // or the child would write what the parent has not yet written
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(program());
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Reads the whole database file, so that every measured program finds it in the system's cache and none
// pays for the disk on behalf of the others.
void warm_up(const std::string& database) {
  std::ifstream file(database, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (file.read(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// lite_report's command line with its standard output into `output`.
int lite_report_command(const std::vector<std::string>& arguments, const std::string& output) {
  std::ofstream out(output, std::ios::binary);
  std::istringstream in;
  std::ostringstream err;
  lite_report::Console console{in, out, err, std::nullopt, std::nullopt};
  const int status = lite_report::run_command(arguments, console);
  out.close();
  if (!err.str().empty()) std::cerr << err.str();
  return out ? status : 3;
}

// A result file's date ("Tue Dec  1 10:00:00 2026") in the layout that orders the stored runs.
std::string run_time(const std::string& date) {
  std::tm fields{};
  strptime(date.c_str(), layout::result_file_date, &fields);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

// Fills `database` with `runs` weekly runs of `workers` workers, the last worker slowed by half in the
// last week: the tables as store makes them (by lite_report's own code), each run's result file as the
// sample writer writes it and the numbers as lite_report's parser reads them from it, but all in one
// transaction through three prepared statements, which takes minutes less at 100,000 runs than one store
// transaction per file. The summary figures that only show reads are left out.
// Hosts node-1 to node-COUNT, numbered to the same width, so that their natural order is also SQLite's
// order of their texts.
std::vector<std::string> numbered_hosts(int count) {
  std::vector<std::string> hosts;
  for (int host = 1; host <= count; ++host) {
    const std::string number = std::to_string(host);
    hosts.push_back("node-" + std::string(std::to_string(count).size() - number.size(), '0') + number);
  }
  return hosts;
}

// A connection to a new file that holds the tables of version 1, as the first lite_report to store made
// them; written without a journal, which a benchmark's database does not need.
sqlite3* version_one_database(const std::string& database) {
  sqlite3* connection = nullptr;
  sqlite3_open(database.c_str(), &connection);
  const std::string schema =
      std::string(lite_report::schema_steps[0].file) + ";" +
      lite_report::fleet_sql::stamp(lite_report::fleet_application_id, 1) +
      "; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144";
  if (sqlite3_exec(connection, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "fleet_bench: %s\n", sqlite3_errmsg(connection));
    std::exit(3);
  }
  return connection;
}

// One prepared insert of the fill on the file's own SQLite connection: the fleet's statements open a
// database at the current version, and the fill writes version 1. A row the file refuses ends the bench.
class InsertRow {
 public:
  InsertRow(sqlite3* connection, const char* sql) : connection_(connection) {
    if (sqlite3_prepare_v2(connection, sql, -1, &row_, nullptr) != SQLITE_OK) refused();
  }
  ~InsertRow() { sqlite3_finalize(row_); }
  InsertRow(const InsertRow&) = delete;
  InsertRow& operator=(const InsertRow&) = delete;

  InsertRow& bind(int position, std::int64_t value) {
    sqlite3_bind_int64(row_, position, value);
    return *this;
  }
  InsertRow& bind(int position, double value) {
    sqlite3_bind_double(row_, position, value);
    return *this;
  }
  InsertRow& bind(int position, const std::string& text) {
    sqlite3_bind_text(row_, position, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  InsertRow& bind_blob(int position, const std::string& bytes) {
    sqlite3_bind_blob(row_, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  void insert() {
    if (sqlite3_step(row_) != SQLITE_DONE) refused();
    sqlite3_reset(row_);
  }

 private:
  [[noreturn]] void refused() const {
    std::fprintf(stderr, "fleet_bench: %s\n", sqlite3_errmsg(connection_));
    std::exit(3);
  }
  sqlite3* connection_;
  sqlite3_stmt* row_ = nullptr;
};

// Fills `database` with the runs that `next_run` hands out until it returns false.
void fill(const std::string& database, const std::function<bool(fleet_sample::SampleRun&)>& next_run) {
  sqlite3* connection = version_one_database(database);
  sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
  {
    InsertRow run_row(
        connection,
        "INSERT INTO runs (run_id, content_hash, content, source, program, stream, run_time, time_source,"
        " date_text, time_zone, coordinator_host, process_count)"
        " VALUES (?1, ?1, ?2, ?3, 'processors_lite', 'result_file', ?4, 'name', ?5, 'UTC', ?6, ?7)");
    InsertRow phase_row(
        connection,
        "INSERT INTO phases (run_id, phase, position, heading, unit, mean_unit) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    InsertRow timed_row(
        connection,
        "INSERT INTO timed_runs (run_id, phase, rank, host, seconds, rate) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    const auto insert = [](InsertRow& row) { row.insert(); };
    std::int64_t run_id = 0;
    for (fleet_sample::SampleRun run; next_run(run);) {
      const std::string text = fleet_sample::result_text(run);
      const lite_report::Report report = lite_report::parse_report(text, fleet_sample::result_file_name(run));
      run_row.bind(1, ++run_id)
          .bind_blob(2, text)
          .bind(3, report.source)
          .bind(4, run_time(run.date))
          .bind(5, run.date);
      insert(run_row.bind(6, run.coordinator).bind(7, std::int64_t{report.process_count}));
      for (std::size_t position = 0; position < report.phases.size(); ++position) {
        const lite_report::Phase& phase = report.phases[position];
        phase_row.bind(1, run_id).bind(2, phase.key).bind(3, static_cast<std::int64_t>(position));
        insert(phase_row.bind(4, phase.heading).bind(5, phase.unit).bind(6, phase.mean_unit));
        timed_row.bind(1, run_id).bind(2, phase.key);
        if (phase.single) {
          insert(timed_row.bind(3, std::int64_t{0})
                     .bind(4, run.coordinator)
                     .bind(5, phase.single->seconds)
                     .bind(6, phase.single->rate));
        }
        for (const lite_report::WorkerRun& worker : phase.workers) {
          insert(timed_row.bind(3, std::int64_t{worker.rank})
                     .bind(4, worker.host)
                     .bind(5, worker.run.seconds)
                     .bind(6, worker.run.rate));
        }
      }
    }
  }
  sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(connection);
}

// Fleet-wide weekly runs of `workers` workers, a worker per host, the last one slowed by half in the last
// week.
void fill_fleet_runs(const std::string& database, int runs, int workers) {
  const std::vector<fleet_sample::SampleRun> sample =
      fleet_sample::weekly_runs(runs, numbered_hosts(workers), workers - 1, 1.5);
  std::size_t next = 0;
  fill(database, [&](fleet_sample::SampleRun& run) {
    if (next == sample.size()) return false;
    run = sample[next++];
    return true;
  });
}

// Each node's own weekly run of `workers` workers on the node, the last node slowed by half in the last
// week; a worker's seconds are its node's, give or take a little by rank.
void fill_node_runs(const std::string& database, int nodes, int workers, int weeks) {
  const std::vector<std::string> hosts = numbered_hosts(nodes);
  std::size_t week = 0, node = 0;
  std::vector<fleet_sample::SampleRun> node_runs;  // one week's, one worker each
  fill(database, [&](fleet_sample::SampleRun& run) {
    if (node == node_runs.size()) {
      if (static_cast<int>(week) == weeks) return false;
      // The weeks one at a time, so that only one week's runs are at hand.
      std::vector<fleet_sample::SampleRun> all_weeks = fleet_sample::per_node_runs(
          static_cast<int>(week) + 1, hosts, hosts.size() - 1, static_cast<int>(week) + 1 == weeks ? 1.5 : 1);
      node_runs.assign(all_weeks.end() - nodes, all_weeks.end());
      node = 0;
      ++week;
    }
    run = node_runs[node++];
    const double seconds = run.worker_seconds.front();
    run.worker_hosts.assign(static_cast<std::size_t>(workers), run.coordinator);
    run.worker_seconds.clear();
    for (int rank = 0; rank < workers; ++rank)
      run.worker_seconds.push_back(seconds * (1 + 0.0005 * (rank % 5)));
    return true;
  });
}

// ---- the plain programs ----

// The median of the numbers added so far: the lower half in a max-heap, the upper half in a min-heap.
struct TwoHeaps {
  std::priority_queue<double> lower;
  std::priority_queue<double, std::vector<double>, std::greater<double>> upper;

  void add(double value) {
    if (std::isnan(value)) return;
    if (lower.empty() || value <= lower.top())
      lower.push(value);
    else
      upper.push(value);
    if (lower.size() > upper.size() + 1) {
      upper.push(lower.top());
      lower.pop();
    }
    if (upper.size() > lower.size()) {
      lower.push(upper.top());
      upper.pop();
    }
  }
  std::size_t count() const { return lower.size() + upper.size(); }
  double median() const {
    if (count() % 2 == 1) return lower.top();
    return lower.top() / 2 + upper.top() / 2;
  }
};

struct Point {
  long long run_id;
  std::string run_time;
  double rate;
};

struct Series {
  std::string program, phase, heading, unit, host;
};

// What each plain program does with a series: its start, a point as it comes with the median before it,
// and the series' end with its latest point and the median before that.
struct SeriesPrinter {
  std::function<void(const Series& series)> start;
  std::function<void(const Point& point, const TwoHeaps& earlier)> point;
  std::function<void(const Point& latest, const TwoHeaps& before_latest)> finish;
};

std::string column(sqlite3_stmt* row, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
  return text != nullptr ? text : "";
}

// Reads the workers' rows in series order and hands each host's series to `printer`, one point a run:
// the mean of the host's workers' rates in the run.
int read_series(const std::string& database, const char* host, const SeriesPrinter& printer) {
  sqlite3* connection = nullptr;
  sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  const std::string sql =
      std::string(
          "SELECT r.program, t.phase, p.heading, p.unit, t.host, r.run_id, r.run_time, t.rate"
          " FROM timed_runs t JOIN runs r USING (run_id) JOIN phases p USING (run_id, phase)"
          " WHERE t.rank > 0 AND t.host IS NOT NULL") +
      (host != nullptr ? " AND t.host = ?1" : "") +
      " ORDER BY r.program, p.position, t.host, r.run_time, r.run_id";
  sqlite3_stmt* row = nullptr;
  if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &row, nullptr) != SQLITE_OK) return 3;
  if (host != nullptr) sqlite3_bind_text(row, 1, host, -1, SQLITE_STATIC);
  std::optional<Series> series;
  TwoHeaps earlier, before_latest;
  std::optional<Point> pending;
  double sum = 0;
  int count = 0;
  const auto finish_point = [&] {
    pending->rate = count > 0 ? sum / count : static_cast<double>(NAN);
    printer.point(*pending, earlier);
    earlier.add(pending->rate);
  };
  const auto finish_series = [&] {
    if (!pending) return;
    before_latest = earlier;  // once a series: the heaps without its latest point
    finish_point();
    printer.finish(*pending, before_latest);
  };
  while (sqlite3_step(row) == SQLITE_ROW) {
    const long long run_id = sqlite3_column_int64(row, 5);
    if (!series || series->program != column(row, 0) || series->phase != column(row, 1) ||
        series->host != column(row, 4)) {
      finish_series();
      series = Series{column(row, 0), column(row, 1), column(row, 2), column(row, 3), column(row, 4)};
      printer.start(*series);
      earlier = TwoHeaps();
      pending.reset();
    }
    if (!pending || pending->run_id != run_id) {
      if (pending) finish_point();
      pending = Point{run_id, column(row, 6), 0};
      sum = 0;
      count = 0;
    }
    if (sqlite3_column_type(row, 7) != SQLITE_NULL) {
      sum += sqlite3_column_double(row, 7);
      ++count;
    }
  }
  finish_series();
  sqlite3_finalize(row);
  sqlite3_close(connection);
  return 0;
}

const char* runs_word(std::size_t runs) { return runs == 1 ? "run" : "runs"; }

int plain_history(const std::string& database, const char* host, const std::string& output) {
  FILE* out = std::fopen(output.c_str(), "w");
  std::optional<Series> heading_of;
  const SeriesPrinter printer{
      [&](const Series& series) {
        if (!heading_of || heading_of->program != series.program || heading_of->phase != series.phase) {
          std::fprintf(out, "%s%s, %s (%s, %s)\n", heading_of ? "\n" : "", series.program.c_str(),
                       series.heading.c_str(), series.phase.c_str(), series.unit.c_str());
          heading_of = series;
        }
        std::fprintf(out, "  %s\n", series.host.c_str());
      },
      [&](const Point& point, const TwoHeaps& earlier) {
        std::fprintf(out, "    %s  run %lld  %g", point.run_time.c_str(), point.run_id, point.rate);
        if (earlier.count() > 0 && !std::isnan(point.rate)) {
          std::fprintf(out, "  %+.1f %% against the median %g of %zu earlier %s",
                       (point.rate / earlier.median() - 1) * 100, earlier.median(), earlier.count(),
                       runs_word(earlier.count()));
        }
        std::fputc('\n', out);
      },
      [](const Point&, const TwoHeaps&) {}};
  const int status = read_series(database, host, printer);
  return std::fclose(out) == 0 ? status : 3;
}

// drift, with its default tolerance of 10 %; with `every_host` also a line for each host that does not
// drift, the figures of html's tables.
int plain_latest(const std::string& database, const std::string& output, bool every_host) {
  FILE* out = std::fopen(output.c_str(), "w");
  Series current;
  int histories = 0, drifts = 0;
  const SeriesPrinter printer{
      [&](const Series& series) {
        current = series;
        ++histories;
      },
      [](const Point&, const TwoHeaps&) {},
      [&](const Point& latest, const TwoHeaps& earlier) {
        if (earlier.count() == 0 || std::isnan(latest.rate)) return;
        const double median = earlier.median();
        const bool drifting = latest.rate < median * (1 - 10.0 / 100);
        drifts += drifting;
        if (!drifting && !every_host) return;
        std::fprintf(
            out, "%s %s: %s, %s %g %s on %s (run %lld) is %+.1f %% against its median %g of %zu earlier %s\n",
            drifting ? "DRIFT" : "HOST", current.host.c_str(), current.program.c_str(),
            current.heading.c_str(), latest.rate, current.unit.c_str(), latest.run_time.c_str(),
            latest.run_id, (latest.rate / median - 1) * 100, median, earlier.count(),
            runs_word(earlier.count()));
      }};
  const int status = read_series(database, nullptr, printer);
  std::fprintf(out, "%d of %d host and phase histories more than 10 %% below their own median\n", drifts,
               histories);
  return std::fclose(out) == 0 ? status : 3;
}

bool same_bytes(const std::string& first, const std::string& second) {
  std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {});
}

struct Comparison {
  const char* name;
  std::vector<std::string> command;  // after the database's place, which the DB word marks
  std::function<int(const std::string& database, const std::string& output)> plain;
  bool same_output;  // whether the plain program prints what the command prints
};

// Runs an earlier lite_report with `arguments`, its standard output into `output`.
int earlier_command(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& output) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::FILE* out = std::freopen(output.c_str(), "w", stdout);
  if (out == nullptr) return 3;
  execv(program.c_str(), argv.data());
  return 127;
}

// Whether the file `first` begins with the bytes of `second`: metrics of this lite_report add a family
// after those of an earlier one.
bool starts_with_bytes(const std::string& first, const std::string& second) {
  std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(a)), {});
  const std::string start((std::istreambuf_iterator<char>(b)), {});
  return whole.compare(0, start.size(), start) == 0;
}

// The database of a size: its folder, its file and how many runs it holds.
struct BenchDatabase {
  std::string folder;
  std::string file;
  std::int64_t runs;
  std::string host;  // the first host, which the one-host commands ask for
};

void bench_size(const BenchDatabase& bench, const std::string& title, const std::string& before) {
  const std::string& database = bench.file;
  const std::string& folder = bench.folder;
  const double runs = static_cast<double>(bench.runs);
  const std::vector<std::pair<std::string, std::vector<std::string>>> earlier_commands = {
      {"history", {"history", database}},
      {"history --host", {"history", database, "--host", bench.host}},
      {"drift", {"drift", database}},
      {"html", {"html", database, "-o", folder + "/before.html"}},
      {"metrics", {"metrics", database, "-o", folder + "/before.prom"}},
  };
  std::printf("\n%s: %lld runs, database %.1f MiB\n", title.c_str(), static_cast<long long>(bench.runs),
              fs::file_size(database) / 1048576.0);
  if (!before.empty()) {
    std::printf("before (%s):\n", before.c_str());
    for (const auto& [name, arguments] : earlier_commands) {
      warm_up(database);
      const std::string output = folder + "/before " + name + ".out";
      const Figures figures = measure([&] { return earlier_command(before, arguments, output); });
      std::printf("%-22s %8.2fs %7.1fMiB   (exit %d)\n", name.c_str(), figures.seconds, figures.peak_mib,
                  figures.status);
      std::fflush(stdout);
    }
  }
  const Figures upgraded = measure([&] {
    lite_report::FleetDatabase fleet(database, lite_report::OpenMode::create_if_missing,
                                     lite_report::upgrade_stored_rows);
    return 0;
  });
  std::printf("upgraded to version %d in %.1f s, peak %.1f MiB (exit %d); database now %.1f MiB\n",
              lite_report::fleet_schema_version, upgraded.seconds, upgraded.peak_mib, upgraded.status,
              fs::file_size(database) / 1048576.0);
  std::printf("%-22s %9s %9s %7s %10s %10s  %s\n", "command", "command", "plain", "ratio", "per run", "peak",
              before.empty() ? "same output" : "same output / as before");
  const Comparison comparisons[] = {
      {"history",
       {"history", database},
       [](const std::string& db, const std::string& out) { return plain_history(db, nullptr, out); },
       true},
      {"history --host",
       {"history", database, "--host", bench.host},
       [&](const std::string& db, const std::string& out) {
         return plain_history(db, bench.host.c_str(), out);
       },
       true},
      {"drift",
       {"drift", database},
       [](const std::string& db, const std::string& out) { return plain_latest(db, out, false); },
       true},
      {"html",
       {"html", database, "-o", folder + "/fleet.html"},
       [](const std::string& db, const std::string& out) { return plain_latest(db, out, true); },
       false},
      {"metrics",
       {"metrics", database, "-o", folder + "/fleet.prom"},
       [](const std::string& db, const std::string& out) { return plain_latest(db, out, true); },
       false},
      {"metrics --host",
       {"metrics", database, "--host", bench.host, "-o", folder + "/node.prom"},
       [](const std::string& db, const std::string& out) { return plain_latest(db, out, true); },
       false},
  };
  for (const Comparison& comparison : comparisons) {
    const std::string command_output = folder + "/command.out", plain_output = folder + "/plain.out";
    warm_up(database);
    const Figures command = measure([&] { return lite_report_command(comparison.command, command_output); });
    warm_up(database);
    const Figures plain = measure([&] { return comparison.plain(database, plain_output); });
    const char* same = !comparison.same_output                    ? "-"
                       : same_bytes(command_output, plain_output) ? "yes"
                                                                  : "NO";
    std::string as_before = "-";
    const std::string name = comparison.name;
    if (!before.empty() && name == "html") {
      as_before = same_bytes(folder + "/fleet.html", folder + "/before.html") ? "yes" : "NO";
    } else if (!before.empty() && name == "metrics") {
      as_before =
          starts_with_bytes(folder + "/fleet.prom", folder + "/before.prom") ? "yes (+lite_lagging)" : "NO";
    } else if (!before.empty() && fs::exists(folder + "/before " + name + ".out")) {
      as_before = same_bytes(command_output, folder + "/before " + name + ".out") ? "yes" : "NO";
    }
    std::printf("%-22s %8.2fs %8.2fs %6.2fx %8.1fus %7.1fMiB  %s / %s   (exit %d/%d)\n", comparison.name,
                command.seconds, plain.seconds, command.seconds / plain.seconds, command.seconds / runs * 1e6,
                command.peak_mib, same, as_before.c_str(), command.status, plain.status);
    std::fflush(stdout);
  }
  fs::remove_all(folder);
}

// A fresh folder with the database that `fill_it` fills, and the time that took.
BenchDatabase filled_database(const std::function<void(const std::string&)>& fill_it, int hosts) {
  char folder_template[] = "/tmp/fleet-bench-XXXXXX";
  BenchDatabase bench{mkdtemp(folder_template), "", 0, numbered_hosts(hosts).front()};
  bench.file = bench.folder + "/fleet.db";
  const Figures filled = measure([&] {
    fill_it(bench.file);
    return 0;
  });
  sqlite3* connection = nullptr;
  sqlite3_open_v2(bench.file.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(connection, "SELECT count(*) FROM runs", -1, &count, nullptr);
  if (sqlite3_step(count) == SQLITE_ROW) bench.runs = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_close(connection);
  std::printf("\nfilled in %.1f s\n", filled.seconds);
  return bench;
}

// Fills a new file with `fill_it` and prints what it holds and the time that took.
int fill_new_file(const std::string& database, const std::string& what,
                  const std::function<void(const std::string&)>& fill_it) {
  const Figures filled = measure([&] {
    fill_it(database);
    return 0;
  });
  std::printf("filled %s in %.1f s\n", what.c_str(), filled.seconds);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? filled.status : 1;
}

// --fill DATABASE WORKERS RUNS: the fleet-wide runs alone, in a new file, with the time they took.
int fill_only(const std::vector<std::string>& arguments) {
  if (arguments.size() != 4 || fs::exists(arguments[1])) {
    std::fprintf(stderr, "usage: fleet_bench --fill DATABASE WORKERS RUNS (DATABASE a new file)\n");
    return 2;
  }
  const int workers = std::stoi(arguments[2]), runs = std::stoi(arguments[3]);
  return fill_new_file(arguments[1],
                       std::to_string(runs) + " runs of " + std::to_string(workers) + " workers",
                       [&](const std::string& file) { fill_fleet_runs(file, runs, workers); });
}

// --fill-nodes DATABASE NODES WORKERS WEEKS: each node's own weekly runs alone, in a new file.
int fill_nodes_only(const std::vector<std::string>& arguments) {
  if (arguments.size() != 5 || fs::exists(arguments[1])) {
    std::fprintf(stderr,
                 "usage: fleet_bench --fill-nodes DATABASE NODES WORKERS WEEKS (DATABASE a new file)\n");
    return 2;
  }
  const int nodes = std::stoi(arguments[2]), workers = std::stoi(arguments[3]),
            weeks = std::stoi(arguments[4]);
  return fill_new_file(arguments[1],
                       std::to_string(nodes) + " nodes x " + std::to_string(workers) + " workers x " +
                           std::to_string(weeks) + " weeks",
                       [&](const std::string& file) { fill_node_runs(file, nodes, workers, weeks); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "--fill") return fill_only(arguments);
  if (!arguments.empty() && arguments[0] == "--fill-nodes") return fill_nodes_only(arguments);
  std::string before;
  if (arguments.size() >= 2 && arguments[0] == "--before") {
    before = arguments[1];
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  std::printf(
      "ratio: the command's time over the plain program's; per run: the command's time per stored run\n");
  if (!arguments.empty() && arguments[0] == "--nodes") {
    if (arguments.size() != 4) {
      std::fprintf(stderr, "usage: fleet_bench [--before LITE_REPORT] --nodes NODES WORKERS WEEKS\n");
      return 2;
    }
    const int nodes = std::stoi(arguments[1]), workers = std::stoi(arguments[2]),
              weeks = std::stoi(arguments[3]);
    const BenchDatabase bench =
        filled_database([&](const std::string& file) { fill_node_runs(file, nodes, workers, weeks); }, nodes);
    bench_size(bench,
               std::to_string(nodes) + " nodes x " + std::to_string(workers) + " workers x " +
                   std::to_string(weeks) + " weeks",
               before);
    return 0;
  }
  const int workers = !arguments.empty() ? std::stoi(arguments[0]) : 16;
  std::vector<int> sizes;
  for (std::size_t index = 1; index < arguments.size(); ++index) sizes.push_back(std::stoi(arguments[index]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  for (int runs : sizes) {
    const BenchDatabase bench =
        filled_database([&](const std::string& file) { fill_fleet_runs(file, runs, workers); }, workers);
    bench_size(bench, std::to_string(runs) + " runs of " + std::to_string(workers) + " workers", before);
  }
  return 0;
}
