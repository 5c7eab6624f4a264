#!/bin/bash
# fleet_layers_check.sh TABLE FOLDER: checks every #include "report/fleet/..." of the .h and .cpp files in
# FOLDER against the levels of TABLE (fleet_layers.txt). Prints each include that goes to a module of the
# same or a higher level, each file of a module the table does not list, and each include of one; exits 1
# where there is any, 0 where there is none.
set -u
table=$1 folder=$2

declare -A level_of
while read -r level layer modules; do
  case $level in '' | '#'*) continue ;; esac
  for module in $modules; do level_of[$module]=$level; done
done <"$table"

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

shopt -s nullglob
for file in "$folder"/*.h "$folder"/*.cpp; do
  name=$(basename "$file")
  module=${name%.*}
  if [ -z "${level_of[$module]+set}" ]; then
    fault "$name: module $module is not in the table of levels"
    continue
  fi
  while IFS= read -r included; do
    target=${included%.h}
    [ "$target" = "$module" ] && continue
    if [ -z "${level_of[$target]+set}" ]; then
      fault "$name includes $included: module $target is not in the table of levels"
    elif [ "${level_of[$target]}" -ge "${level_of[$module]}" ]; then
      fault "$name includes $included: level ${level_of[$target]} is not below level ${level_of[$module]} of $module"
    fi
  done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"report/fleet/\([^"]*\)".*|\1|p' "$file")
done

[ "$faults" -eq 0 ] || exit 1
