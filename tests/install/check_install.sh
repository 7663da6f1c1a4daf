#!/usr/bin/env bash
# Installs the build into temporary prefixes, as a user or a package build does, and checks that
# every file lands where desktops, man and bash look for it, and that their validators accept it.
#
#   check_install.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

install_into() { # PREFIX [DESTDIR]
  if ! DESTDIR=${2:-} cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install --prefix $1 failed" >&2
    exit 1
  fi
}

# Width and height of a PNG file, from its header chunk.
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

# desktop-file-validate's errors and warnings; its hints (suggested extra categories) are advice.
validate_desktop() {
  local out rc
  out=$(desktop-file-validate "$1" 2>&1)
  rc=$?
  grep -v ': hint: ' <<<"$out"
  return $rc
}

# The page as a terminal shows it, on lines long enough that nothing is broken or hyphenated.
man_text() { GROFF_NO_SGR=1 groff -man -Tascii -rLL=400n -rHY=0 "$1" 2>/dev/null | sed 's/.\x08//g'; }

prefix=$work/prefix
install_into "$prefix"
bin=$prefix/bin
share=$prefix/share

echo "== programs"
for program in velmoran velmoran-db velmoran-launch; do
  [ -x "$bin/$program" ] || fail "$bin/$program is not installed or not executable"
done
"$bin/velmoran-db" --help >/dev/null || fail "the installed velmoran-db does not run"
kdbx_program=$prefix/libexec/velmoran/velmoran-db-kdbx
[ -x "$kdbx_program" ] || fail "$kdbx_program is not installed or not executable"
# velmoran-db hands --kdbx commands to it: a missing file is then that program's own message.
out=$("$bin/velmoran-db" import --kdbx "$work/no such file.kdbx" 2>&1 </dev/null) &&
  fail "importing a missing KDBX file succeeded: $out"
grep -q "not installed" <<<"$out" && fail "the installed velmoran-db does not find $kdbx_program: $out"

echo "== desktop entry"
desktop=$share/applications/velmoran.desktop
if [ -f "$desktop" ]; then
  out=$(validate_desktop "$desktop") || fail "desktop-file-validate failed: $out"
  [ -z "$out" ] || fail "desktop-file-validate complains: $out"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ "$exec_line" = "$bin/velmoran-launch" ] || fail "Exec=$exec_line, not the installed launcher $bin/velmoran-launch"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon names no installed icon"
else
  fail "no desktop entry at $desktop"
fi

echo "== AppStream metadata"
metainfos=("$share"/metainfo/*.metainfo.xml)
metainfo=${metainfos[0]}
if [ -f "$metainfo" ]; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate failed: $out"
  launchable=$(sed -n 's/.*<launchable type="desktop-id">\([^<]*\)<.*/\1/p' "$metainfo")
  [ -f "$share/applications/$launchable" ] || fail "the metadata launches '$launchable', which is not installed"
  while read -r binary; do
    [ -x "$bin/$binary" ] || fail "the metadata provides '$binary', which is not installed"
  done < <(sed -n 's/.*<binary>\([^<]*\)<.*/\1/p' "$metainfo")
else
  fail "no metadata in $share/metainfo"
fi

echo "== icons"
svg=$share/icons/hicolor/scalable/apps/velmoran.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "no SVG icon at $svg"
for size in 16 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x$size/apps/velmoran.png
  if [ ! -f "$png" ]; then
    fail "no icon at $png"
  elif [ "$(od -An -tx1 -N8 "$png" | tr -d ' ')" != 89504e470d0a1a0a ]; then
    fail "$png is not a PNG file"
  elif [ "$(png_size "$png")" != "${size}x$size" ]; then
    fail "$png is $(png_size "$png"), not ${size}x$size"
  fi
done

echo "== manual pages"
for page in velmoran velmoran-db; do
  file=$share/man/man1/$page.1
  if [ ! -f "$file" ]; then
    fail "no manual page at $file"
    continue
  fi
  out=$(groff -man -Tutf8 -ww -z "$file" 2>&1)
  [ -z "$out" ] || fail "groff warns about $page.1: $out"
  text=$(man_text "$file")
  grep -q "^NAME" <<<"$text" || fail "$page.1 renders without a NAME section"
done
# velmoran-launch's page is velmoran's, which describes both programs.
launch_page=$share/man/man1/velmoran-launch.1
if [ ! -f "$launch_page" ]; then
  fail "no manual page at $launch_page"
elif [ "$(cat "$launch_page")" != ".so man1/velmoran.1" ]; then
  fail "velmoran-launch.1 does not include velmoran.1"
fi
grep -q 'velmoran\\-launch \\-' "$share/man/man1/velmoran.1" || fail "velmoran.1 does not name velmoran-launch"
# Every command that velmoran-db lists has its entry in the page, with every option it takes.
page_text=$(man_text "$share/man/man1/velmoran-db.1")
commands=$("$bin/velmoran-db" --help | sed -n '/^Commands:/,/^$/s/^  *\([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || fail "velmoran-db --help lists no commands"
for command in $commands; do
  grep -Eq "^ *velmoran-db $command( |\$)" <<<"$page_text" || fail "velmoran-db.1 has no entry for '$command'"
  for option in $("$bin/velmoran-db" "$command" --help | sed -n 's/^  *\(--[a-z0-9-]*\).*/\1/p'); do
    [ "$option" = --help ] && continue
    grep -q -- "$option" <<<"$page_text" || fail "velmoran-db.1 does not mention '$command $option'"
  done
done

echo "== bash completion"
completion=$share/bash-completion/completions/velmoran-db
mkdir -p "$work/files/folder-one" && touch "$work/files/file-one"
# Completes the words of a command line whose last word is being typed, as bash does on Tab.
complete_line() {
  PATH=$bin:$PATH bash --norc -c '
    source "$1" || exit 3
    complete -p velmoran-db >/dev/null || exit 4
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _velmoran_db
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completion" "$@"
}
if [ -f "$completion" ]; then
  out=$(bash --norc -c 'source "$1"' bash "$completion" 2>&1) || fail "bash cannot source the completion: $out"
  [ -z "$out" ] || fail "sourcing the completion prints: $out"
  # words typed | expected completions in sorted order
  cases=(
    "velmoran-db ch|check"
    "velmoran-db se|search"
    "velmoran-db generate --no-d|--no-digits"
    "velmoran-db backup --f|--force"
    "velmoran-db backup $work/files/f|$work/files/file-one $work/files/folder-one"
    "velmoran-db clip x|"
    "velmoran-db merge --d|--dry-run"
    "velmoran-db merge --dry-run $work/files/file|$work/files/file-one"
    "velmoran-db ex|export"
    "velmoran-db --v|--version"
    "velmoran-db import --s|--skip-duplicates"
    "velmoran-db export --csv --f|--force"
    "velmoran-db init --dir $work/files/|$work/files/folder-one"
    "velmoran-db mo|move"
    "velmoran-db move $work/files/|$work/files/folder-one"
    "velmoran-db import --csv $work/files/file|$work/files/file-one"
    "velmoran-db import --k|--kdbx --key-file"
    "velmoran-db import --kdbx --key-file $work/files/file|$work/files/file-one"
    "velmoran-db export --kdbx --u|--uncompressed"
    "velmoran-db check x|"
    "velmoran-db add --pass|--password-stdin"
    "velmoran-db sh|shell"
    "velmoran-db shell --i|--idle"
    "velmoran-db shell --idle 9|"
    "velmoran-db sync --st|--status"
    "velmoran-db sync $work/files/|$work/files/folder-one"
    "velmoran-db init --join $work/files/|$work/files/folder-one"
    "velmoran-db merge --a|--allow-unprotected"
  )
  for case in "${cases[@]}"; do
    read -r -a words <<<"${case%%|*}"
    expected=${case#*|}
    got=$(complete_line "${words[@]}" | sort | paste -sd ' ')
    [ "$got" = "$expected" ] || fail "completing '${case%%|*}' gave '$got', not '$expected'"
  done
  # A command line with nothing typed yet offers every command the tool has.
  got=$(complete_line velmoran-db "" | sort | paste -sd ' ')
  [ "$got" = "$(sort <<<"$commands" | paste -sd ' ')" ] || fail "completing the command gave '$got'"
else
  fail "no completion at $completion"
fi

echo "== other prefixes"
# A package build stages the files under DESTDIR, but the entry must name the final place.
DESTDIR_ROOT=$work/stage
install_into /opt/velmoran-staged "$DESTDIR_ROOT"
staged=$DESTDIR_ROOT/opt/velmoran-staged
[ -x "$staged/bin/velmoran-launch" ] || fail "nothing staged under DESTDIR"
[ "$(sed -n 's/^Exec=//p' "$staged/share/applications/velmoran.desktop")" = /opt/velmoran-staged/bin/velmoran-launch ] ||
  fail "the staged desktop entry does not name /opt/velmoran-staged/bin/velmoran-launch"
[ ! -e /opt/velmoran-staged ] || fail "a DESTDIR install wrote outside DESTDIR"
# A prefix with a space needs a quoted Exec.
spaced="$work/with space"
install_into "$spaced"
out=$(validate_desktop "$spaced/share/applications/velmoran.desktop")
[ -z "$out" ] || fail "desktop-file-validate complains about the quoted Exec: $out"
[ "$(sed -n 's/^Exec=//p' "$spaced/share/applications/velmoran.desktop")" = "\"$spaced/bin/velmoran-launch\"" ] ||
  fail "Exec is not the quoted path of the launcher under '$spaced'"

if [ "$failures" -gt 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "all installed files are in place and valid"
