#include "report/fleet/fleet_copy.h"

#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_store.h"
#include "report/fleet/fleet_summary.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// The renamed hosts first, so that the runs' rates are kept under the names they have in the source.
void copy_aliases(FleetDatabase& source, FleetDatabase& target) {
  Statement aliases(source, fleet_sql::every_alias);
  Transaction transaction(target);
  Statement add(target, fleet_sql::copy_alias);
  while (aliases.step()) {
    add.bind(1, aliases.text(0)).bind(2, aliases.text(1)).bind(3, aliases.text(2)).run();
  }
  transaction.commit();
}

// Last, with their dates: a run stored after a host's retirement has brought it back in both. Where the
// target retired a host too, the later retirement stands.
void copy_retirements(FleetDatabase& source, FleetDatabase& target) {
  Statement retirements(source, fleet_sql::every_retirement);
  Transaction transaction(target);
  Statement retire(target, fleet_sql::copy_retirement);
  while (retirements.step()) {
    retire.bind(1, retirements.text(0)).bind(2, retirements.text(1)).bind(3, retirements.text(2)).run();
  }
  transaction.commit();
}

// The baselines, before the runs, so that the summaries the copied runs make follow them; each keeps the
// time it was set.
void copy_baselines(FleetDatabase& source, FleetDatabase& target) {
  Statement rows(source, fleet_sql::every_baseline);
  Transaction transaction(target);
  Statement copy(target, fleet_sql::set_baseline);
  while (rows.step()) {
    for (int column = 0; column < 7; ++column) copy.bind(column + 1, rows.text(column));
    copy.run();
  }
  transaction.commit();
}

// The labels of a row of every_stored_file.
RunLabels labels_of_stored_run(const Statement& row) {
  RunLabels labels;
  labels.cluster = row.text(3);
  labels.partition = row.text(4);
  labels.stored_time = RunTime{row.text(1), row.text(9)};
  if (!row.is_null(5)) labels.cpu_model = row.text(5);
  if (!row.is_null(6)) labels.ranks_per_node = row.integer(6);
  if (!row.is_null(7)) labels.job_id = row.text(7);
  if (!row.is_null(8)) labels.attempt = row.integer(8);
  return labels;
}

// How many runs one transaction of copy stores: the summaries are brought up to date once a transaction,
// and other writers wait for the fleet's write lock no longer than one batch.
constexpr int runs_per_transaction = 1000;

// Every run's file in the order of the runs, a batch of them per transaction; `count` holds the runs of
// the batches committed.
void copy_runs(FleetDatabase& source, FleetDatabase& target, CopyCount& count) {
  Statement files(source, fleet_sql::every_stored_file);
  bool more = files.step();
  while (more) {
    Transaction transaction(target);
    DerivedChanges changes;
    CopyCount batch;
    for (int stored = 0; more && stored < runs_per_transaction; ++stored, more = files.step()) {
      // The stored time stands for the file's time, and for the name's: a copied run keeps its instant
      // and its local time, however the copying machine would read its name.
      const RunLabels labels = labels_of_stored_run(files);
      const StoredRun run =
          store_in_transaction(target, files.text(2), files.text(0), *labels.stored_time, labels, changes);
      ++(run.added ? batch.stored : batch.already_there);
    }
    finish_derived(target, changes);
    transaction.commit();
    count.stored += batch.stored;
    count.already_there += batch.already_there;
  }
}

}  // namespace

CopyCount copy_fleet(FleetDatabase& source, FleetDatabase& target) {
  CopyCount count;
  try {
    copy_aliases(source, target);
    copy_baselines(source, target);
    copy_runs(source, target, count);
    copy_retirements(source, target);
  } catch (const std::exception& error) {
    throw FleetError("cannot copy into the database " + printable(target.name()) + ": " + error.what() +
                     "; " + std::to_string(count.stored) + " runs of " + printable(source.name()) +
                     " were stored before, the later ones are not");
  }
  return count;
}

}  // namespace lite_report
