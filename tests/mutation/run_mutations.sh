#!/usr/bin/env bash
# The mutation test: each deliberate edit below (a new fold rule without its
# example, a county word, a changed near-miss limit, a removed guard (the
# indexes' check of the fold rules among them), a search type's trait or
# caption word, a state's alias, listed name, map region or group) must make
# the tests that guard it
# fail; the one-edit change (a short form with its example) must pass, its
# behaviour following from the table alone. The edits are made on a copy of
# the sources under MUTATION_DIR, built once and then incrementally, so the
# checkout is never touched.
#
# usage: run_mutations.sh [SOURCE_DIR]   (MUTATION_DIR, JOBS from the environment)
set -euo pipefail
src=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
work=${MUTATION_DIR:-$src/build-mutation}
jobs=${JOBS:-4}
copy=$work/src
build=$work/build
mkdir -p "$copy" "$build"
rm -rf "$work/orig"

# The sources as they stand in the checkout (tracked and new files); a file
# is copied only when it differs, so that the build after is incremental.
(cd "$src" && git ls-files -co --exclude-standard -z) |
  while IFS= read -r -d '' f; do
    case $f in build/*|build-*/*) continue ;; esac
    [ -f "$src/$f" ] || continue
    if ! cmp -s "$src/$f" "$copy/$f"; then
      mkdir -p "$(dirname "$copy/$f")"
      cp "$src/$f" "$copy/$f"
    fi
  done
# Unoptimised and without debug information: the builds after each edit are
# what the run waits for.
[ -f "$build/Makefile" ] ||
  cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
build_tests() { cmake --build "$build" -j "$jobs" --target townscope_tests >"$work/build.log" 2>&1; }
if ! build_tests; then
  echo "mutation: the unmutated sources do not build (see $work/build.log)"; exit 1
fi

# name | file | text | replacement | the tests that must catch it | expect (fail or pass)
# Each replacement is literal; a text no longer found stops the run, so the
# list moves with the code.
mutations=(
"short form without its example|names/fold_rules.h|{\"PT\", \"POINT\"},|{\"PT\", \"POINT\"}, {\"LK\", \"LAKE\"},|FoldRules.*|fail"
"county word without its example|names/fold_rules.h|\" CENSUS AREA\", \" CO.\"};|\" CENSUS AREA\", \" CO.\", \" TWP.\"};|FoldRules.*|fail"
"near-miss limit changed|names/near_miss_rule.h|NearMissShortKeyLetters = 8;|NearMissShortKeyLetters = 9;|NearMissRule.*:TwsFind.NearMisses|fail"
"fold shortcut without its guard|search/name_match.cpp|if (q.KeyFoldsToItself && (|if ((|NameFold.*|fail"
"alarm bytes left out of the partial scan|search/partial_scan.cpp|    if (FoldAlarmByte[c])
        return true;
||NameFold.*:FoldRules.*|fail"
"a trait of a search type|search/search_type_info.h|.Rule = NameRule::Exact, .DropsHistorical = true,|.Rule = NameRule::Exact, .DropsHistorical = false,|SearchTypeInfo.*:NameFold.*|fail"
"a caption word|search/search_type_info.h|.EntryQualifier = \"partial)\"},|.EntryQualifier = \"part)\"},|DialogueFixture.*|fail"
"a test without its time limit|tests/CMakeLists.txt|Completion.WordsOfThePrograms ManPages.RenderWithoutWarnings|Completion.WordsOfThePrograms|TimeLimits.*|fail"
"the indexes' fold-rules fingerprint unchecked|search/name_index.cpp|GetInt(h + NameRulesAt, 8) != RulesOf(kind)|false|NameIndex.*|fail"
"state header's count guard|records/state_header.h|return BytesRead >= 2 && CountyCount > 0;|return BytesRead >= 2;|StateHeader.*|fail"
"partial index without its blocks' checks|search/partial_index.cpp|RecordsCheck(bytes.data(), bytes.size()) != index.checks[static_cast<size_t>(b)]|false|PartialIndex.*|fail"
"partial index without the fold rules' fingerprint|search/partial_index.cpp|GetInt(h + TriRulesAt, 8) != FoldRulesFingerprint()|false|PartialIndex.*|fail"
"a resolver county word removed|trees/place_rules.h|\"Cnty\",         \"Cnty.\",|\"Cnty.\",|PlaceRules.*|fail"
"a resolver county word without its example|trees/place_rules.h|\"Par.\",   \"(CA)\",|\"Par.\",   \"(CA)\", \"Cty\",|PlaceRules.*|fail"
"a division word of the territories removed|trees/place_rules.h|{\" municipio\", \" island\",|{\" island\",|PlaceRules.*|fail"
"a qualifier removed|trees/place_rules.h|\"near\", \"nr.\", \"nr\",|\"near\", \"nr\",|PlaceRules.*|fail"
"a part in a town removed|trees/place_rules.h|\"cemetery\",   \"cemetary\",|\"cemetary\",|PlaceRules.*|fail"
"a township word removed|trees/place_rules.h|{\"township\", \"twp.\",|{\"twp.\",|PlaceRules.*|fail"
"a town's kind word removed|trees/place_rules.h|{\"town of \", \"city of \",|{\"city of \",|PlaceRules.*|fail"
"a jurisdiction row removed|trees/jurisdiction_rules.h|{\"\", \"VA\", \"KY\", 1776, 1792, \"Kentucky admitted 1 June 1792 (Act of 4 February 1791)\", \"\"},||JurisdictionRules.*:Resolve.Jurisdictions*|fail"
"a jurisdiction's form lost|trees/jurisdiction_rules.h|{\"DAKOTATERRITORY|{\"DAKOTATERRITORYX|JurisdictionRules.*|fail"
"the dates of a jurisdiction unchecked|trees/jurisdictions.cpp|const bool first = within(firstYear), last = within(lastYear);|const bool first = true, last = true;|JurisdictionRules.*:Resolve.Jurisdictions*|fail"
"a jurisdiction's land unchecked|trees/jurisdictions.cpp|Rows[row].Land.empty())|Rows[row].Land.empty() or true)|Resolve.PlaceTexts*:Resolve.Jurisdictions*|fail"
"a state's alias removed|common/states.h|\"Cal.;Calif.\"|\"Cal.\"|StateRows.*|fail"
"a name a state is listed under removed|common/states.h|\"Commonwealth of Puerto Rico\"},|\"\"},|StateRows.*|fail"
"a territory's map region|common/states.h|MapRegion::Caribbean, NotOneOfThe50, \"Porto Rico\"|MapRegion::Lower48, NotOneOfThe50, \"Porto Rico\"|StateRows.*|fail"
"a territory's group|common/states.h|{\"Puerto Rico\", \"PR\", \"72\", EastOfRiver,|{\"Puerto Rico\", \"PR\", \"72\", WestOfRiver,|StateRows.*|fail"
)
# The one edit that adds a short form: the rule and its example.
one_edit=(
"names/fold_rules.h|{\"PT\", \"POINT\"},|{\"PT\", \"POINT\"}, {\"LK\", \"LAKE\"},"
"tests/names/rules_test.cpp|{\"Pt Reyes\", \"POINT REYES\"},|{\"Pt Reyes\", \"POINT REYES\"}, {\"Lk Placid\", \"LAKE PLACID\"},"
)

# Each file is kept as copied before its edit and put back from there, so
# that a change to the checkout during the run does not mix in.
apply() {  # file text replacement
  mkdir -p "$(dirname "$work/orig/$1")"
  [ -f "$work/orig/$1" ] || cp "$copy/$1" "$work/orig/$1"
  FROM=$2 TO=$3 perl -0pi -e '$n = s/\Q$ENV{FROM}\E/$ENV{TO}/; END { exit($n ? 0 : 3) }' "$copy/$1"
}
restore() { cp "$work/orig/$1" "$copy/$1"; }
run_tests() {  # filter
  timeout 300 "$build/tests/townscope_tests" --gtest_filter="$1" >"$work/tests.log" 2>&1
}

status=0
for m in "${mutations[@]}"; do
  IFS='|' read -r name file from to filter expect <<<"$(printf '%s' "$m" | tr '\n' '\001')"
  from=${from//$'\001'/$'\n'}; to=${to//$'\001'/$'\n'}
  if ! apply "$file" "$from" "$to"; then
    echo "mutation: '$name' no longer applies to $file"; status=1; continue
  fi
  how="by $filter"
  if ! build_tests; then
    outcome=fail how="by the compiler"
  elif run_tests "$filter"; then
    outcome=pass
  else
    outcome=fail
  fi
  restore "$file"
  if [ "$outcome" = "$expect" ]; then
    echo "mutation caught: $name ($how, ${SECONDS}s)"
  else
    echo "mutation SURVIVED: $name; $filter passed with it"; status=1
  fi
done

for e in "${one_edit[@]}"; do
  IFS='|' read -r file from to <<<"$e"
  apply "$file" "$from" "$to" || { echo "mutation: the one-edit change no longer applies to $file"; status=1; }
done
if build_tests && run_tests 'FoldRules.*:NameFold.*:NameIndex.*:SearchTypeInfo.*'; then
  echo "one edit: a short form with its example passes, its searches follow"
else
  echo "one edit: a short form with its example FAILS (see $work/tests.log)"; status=1
fi
for e in "${one_edit[@]}"; do IFS='|' read -r file _ <<<"$e"; restore "$file"; done
build_tests || true
exit $status
