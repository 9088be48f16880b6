#!/usr/bin/env bash
# Checks, after configuring, that every CMake package and pkg-config module the build found, and every
# program it found for the project's checks (a cache entry TRELVAN_<name>_PROGRAM), comes from a
# Debian package that install-deps.sh installs, named there or pulled in by a named package's
# dependencies. A package installed by hand on this machine would otherwise let the build pass here
# and fail on a new machine.
#
#   check-deps.sh [BUILD_DIR] [PACKAGE_LIST_FILE]
# BUILD_DIR defaults to build/ (or $TRELVAN_BUILD_DIR); the package list (one name a line) defaults
# to the list of install-deps.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TRELVAN_BUILD_DIR:-$root/build}}"
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "check-deps: no CMakeCache.txt in $build: configure first." >&2; exit 2; }

if [ $# -ge 2 ]; then
  mapfile -t named < <(grep -v '^[[:space:]]*\(#\|$\)' "$2")
else
  mapfile -t named < <("$root/scripts/install-deps.sh" --list)
fi
[ ${#named[@]} -gt 0 ] || { echo "check-deps: the package list is empty." >&2; exit 2; }

# The files the build found: the configuration file of each CMake package directory, and the .pc
# file of each pkg-config module found.
found=()
while IFS='=' read -r key dir; do
  name="${key%%_DIR:*}"
  [ -d "$dir" ] || continue
  lower="${name,,}"
  for config in "$dir/${name}Config.cmake" "$dir/${lower}-config.cmake"; do
    if [ -f "$config" ]; then
      found+=("$config")
      break
    fi
  done
done < <(grep -E '^[A-Za-z0-9_.+-]+_DIR:PATH=/' "$cache")

while IFS= read -r line; do
  prefix="${line#__pkg_config_checked_}"
  prefix="${prefix%%:*}"
  grep -qx "${prefix}_FOUND:INTERNAL=1" "$cache" || continue
  modules="$(sed -n "s/^${prefix}_MODULE_NAME:INTERNAL=//p" "$cache")"
  IFS=';' read -r -a list <<<"$modules"
  for module in "${list[@]}"; do
    [ -n "$module" ] || continue
    pc="$(pkg-config --path "$module" 2>/dev/null || true)"
    if [ -n "$pc" ]; then
      found+=("$pc")
    else
      echo "check-deps: pkg-config no longer finds the module $module that the build found." >&2
      exit 1
    fi
  done
done < <(grep -E '^__pkg_config_checked_[A-Za-z0-9_]+:INTERNAL=1' "$cache")

# The programs the project's checks run.
while IFS='=' read -r key path; do
  if [ -e "$path" ]; then
    found+=("$path")
  else
    echo "check-deps: the build found no program for ${key%%:*}: name its package in scripts/install-deps.sh." >&2
    exit 1
  fi
done < <(grep -E '^TRELVAN_[A-Za-z0-9_]+_PROGRAM:FILEPATH=' "$cache")

# Every package that installing the named ones brings, by their dependencies as installed here.
# Where the system keeps no package cache (as in many containers), apt-cache builds one in memory at
# every call, which costs seconds; it keeps one in the build folder instead, which apt itself checks
# against the installed packages and rebuilds when they changed. One call at a time builds it.
apt_cache=(apt-cache)
if [ -w "$build" ]; then
  apt_cache=(flock "$build/check-deps-pkgcache.lock" apt-cache -o "Dir::Cache::pkgcache=$build/check-deps-pkgcache.bin"
             -o "Dir::Cache::srcpkgcache=")
fi
declare -A closure=()
while IFS= read -r pkg; do
  closure["$pkg"]=1
done < <("${apt_cache[@]}" depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
           --no-breaks --no-replaces --no-enhances "${named[@]}" 2>/dev/null |
           grep -v '^[[:space:]<]' | sort -u)
for pkg in "${named[@]}"; do
  closure["$pkg"]=1
done

# The owning packages of all found files in one query ("pkg1, pkg2: /path" per line).
declare -A owners_of=()
while IFS= read -r line; do
  owners_of["${line##*: }"]="${line%: *}"
done < <(dpkg -S "${found[@]}" 2>/dev/null || true)

status=0
declare -A reported=()
for file in "${found[@]}"; do
  owners="${owners_of[$file]:-}"
  if [ -z "$owners" ]; then
    echo "check-deps: $file, which the build uses, belongs to no Debian package (installed by hand?)." >&2
    status=1
    continue
  fi
  covered=0
  missing=""
  IFS=',' read -r -a owner_list <<<"$owners"
  for owner in "${owner_list[@]}"; do
    owner="${owner// /}"
    owner="${owner%%:*}"
    if [ -n "${closure[$owner]:-}" ]; then
      covered=1
    else
      missing="$owner"
    fi
  done
  if [ "$covered" = 0 ] && [ -z "${reported[$missing]:-}" ]; then
    reported["$missing"]=1
    echo "check-deps: the build uses $file from the package $missing, which scripts/install-deps.sh neither names nor pulls in: name $missing there." >&2
    status=1
  fi
done
exit $status
