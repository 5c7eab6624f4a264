#!/bin/sh
# Exports reports with `lite_report show --json` and validates the document against the published schema
# with a JSON Schema validator of its own (python3-jsonschema).
# usage: validate_json.sh LITE_REPORT SCHEMA FILE...
set -eu
lite_report=$1
schema=$2
shift 2
document=$(mktemp)
trap 'rm -f "$document"' EXIT
"$lite_report" show --json "$@" >"$document"
/usr/bin/python3 - "$schema" "$document" <<'PYTHON'
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft7Validator.check_schema(schema)
document = json.load(open(sys.argv[2]))
jsonschema.Draft7Validator(schema).validate(document)
print("valid:", len(document["runs"]), "runs")
PYTHON
