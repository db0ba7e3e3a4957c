#!/usr/bin/env bash
# Two packages made by make package from two copies of the checkout, at
# paths of different lengths (one with blanks), with fresh file times and under the umasks 022
# and 002 (as reprotest varies them), with the same SOURCE_DATE_EPOCH, are
# the same bytes. Every time inside the package (the ar members, the control
# and data archives) is SOURCE_DATE_EPOCH.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-1798545600}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check_reproducible: $*" >&2; exit 1; }

# The second path has blanks: dpkg-buildpackage and make install work there too.
clones=("$scratch/a" "$scratch/second clone at a longer path")
umasks=(022 002)
for k in 0 1; do
  clone=${clones[k]}
  echo "== make package in $clone at umask ${umasks[k]}"
  (umask "${umasks[k]}" && "$source/packaging/copy_checkout.sh" "$source" "$clone" &&
   cd "$clone" && SOURCE_DATE_EPOCH=$epoch make package BUILD=build JOBS="${JOBS:-4}" >"$scratch/package.log" 2>&1) ||
    { cat "$scratch/package.log" >&2; fail "make package failed in $clone"; }
done
debs=()
for clone in "${clones[@]}"; do
  deb=$(ls "$clone"/build/townscope_*.deb)
  debs+=("$deb")
done

# The members of the ar archive: names, in order, and their times.
ar_members() {  # deb
  local deb=$1 offset=8 total header size
  total=$(stat -c %s "$deb")
  while [ "$offset" -lt "$total" ]; do
    header=$(dd if="$deb" bs=1 skip="$offset" count=60 2>/dev/null)
    size=$(echo ${header:48:10})
    echo "$(echo ${header:0:16}) $(echo ${header:16:12})"
    offset=$((offset + 60 + size + size % 2))
  done
}
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for deb in "${debs[@]}"; do
  members=$(ar_members "$deb")
  [[ "$(echo "$members" | awk '{print $1}' | tr '\n' ' ')" =~ ^debian-binary\ control\.tar\.[a-z]+\ data\.tar\.[a-z]+\ $ ]] ||
    fail "members of $deb: $members"
  echo "$members" | awk -v e="$epoch" '$2 != e {bad = 1} END {exit bad}' ||
    fail "ar member times of $deb are not SOURCE_DATE_EPOCH ($epoch): $members"
  for part in ctrl fsys; do
    dpkg-deb --$part-tarfile "$deb" | tar -tv --utc --full-time --numeric-owner >"$deb.$part.list"
    if grep -v -F "$stamp" "$deb.$part.list"; then
      fail "$part archive entries of $deb not dated $stamp"
    fi
    # The modes a package has under any umask: no group-writable entry.
    if grep -E '^.....w' "$deb.$part.list"; then
      fail "$part archive entries of $deb writable by the group"
    fi
  done
done
for part in ctrl fsys; do
  diff "${debs[0]}.$part.list" "${debs[1]}.$part.list" ||
    fail "the $part archives list different entries, modes, owners, sizes or order"
done

if cmp -s "${debs[0]}" "${debs[1]}"; then
  echo "the two packages are the same bytes: $(sha256sum <"${debs[0]}" | cut -c1-16)"
  exit 0
fi

# They differ: find where. The only difference allowed is the modification
# time of its state file that a group index (TWS.XX.idx, bytes 17 to 24,
# little-endian) records, and then only where it is that build's time.
for k in 0 1; do
  dpkg-deb -x "${debs[k]}" "$scratch/root$k"
  dpkg-deb -e "${debs[k]}" "$scratch/control$k"
done
others=""
while read -r line; do
  file=${line#Files }
  file=${file%% and *}
  relative=${file#"$scratch/root0/"}
  case $relative in
    usr/share/townscope/TWS.*.idx)
      positions=$(cmp -l "$scratch/root0/$relative" "$scratch/root1/$relative" | awk '{print $1}' || true)
      for p in $positions; do
        [ "$p" -ge 17 ] && [ "$p" -le 24 ] || others+=" $relative(byte $p)"
      done
      for k in 0 1; do
        stored=$(od -An -t d8 -j 16 -N 8 --endian=little "$scratch/root$k/$relative" | tr -d ' ')
        built=$(stat -c %Y "${clones[k]}"/build/package/townscope/obj-*/share/townscope/"$(basename "$relative" .idx)")
        [ "$stored" = "$built" ] || others+=" $relative(stored time $stored, not the build's $built)"
      done
      ;;
    *) others+=" $relative" ;;
  esac
done < <(diff -rq "$scratch/root0" "$scratch/root1" || true)
if ! diff -q <(grep -v '\.idx$' "$scratch/control0/md5sums") \
             <(grep -v '\.idx$' "$scratch/control1/md5sums") >/dev/null; then
  others+=" md5sums"
fi
for f in control conffiles; do
  [ ! -f "$scratch/control0/$f" ] || cmp -s "$scratch/control0/$f" "$scratch/control1/$f" || others+=" $f"
done
[ -z "$others" ] || fail "the packages differ:$others"
echo "the two packages differ only in the state files' build times the group indexes store (TWS.*.idx);"
echo "everything else is the same bytes"
