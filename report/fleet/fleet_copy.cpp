#include "report/fleet/fleet_copy.h"

#include "report/fleet/fleet_sql.h"
#include "report/fleet/fleet_store.h"
#include "report/read/text_form.h"

namespace lite_report {
namespace {

// The renamed hosts first, so that the runs' rates are kept under the names they have in the source.
void copy_aliases(FleetDatabase& source, FleetDatabase& target) {
  Statement aliases(source, fleet_sql::every_alias);
  Transaction transaction(target);
  Statement add(target, fleet_sql::copy_alias);
  while (aliases.step()) {
    add.bind(1, aliases.text(0)).bind(2, aliases.text(1)).step();
    add.reset();
  }
  transaction.commit();
}

// Last, with their dates: a run stored after a host's retirement has brought it back in both.
void copy_retirements(FleetDatabase& source, FleetDatabase& target) {
  Statement retirements(source, fleet_sql::every_retirement);
  Transaction transaction(target);
  Statement retire(target, fleet_sql::retire_host);
  while (retirements.step()) {
    retire.bind(1, retirements.text(0)).bind(2, retirements.text(1)).step();
    retire.reset();
  }
  transaction.commit();
}

void copy_runs(FleetDatabase& source, FleetDatabase& target, CopyCount& count) {
  Statement files(source, fleet_sql::every_stored_file);
  while (files.step()) {
    // The stored date stands for the file's time: a run dated by its name gets the same date again.
    const StoredRun stored = store_report_text(target, files.text(2), files.text(0), files.text(1));
    ++(stored.added ? count.stored : count.already_there);
  }
}

}  // namespace

CopyCount copy_fleet(FleetDatabase& source, FleetDatabase& target) {
  CopyCount count;
  try {
    copy_aliases(source, target);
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
