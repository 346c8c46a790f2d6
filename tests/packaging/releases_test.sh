#!/usr/bin/env bash
# The releases that the AppStream data and debian/changelog name are those of CHANGELOG.md, and
# the newest of each is the project's version.
#   releases_test.sh SOURCE_DIR VERSION
set -euo pipefail
source=$1 version=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
changelog=$(grep -oE '^## [0-9]+\.[0-9]+\.[0-9]+' "$source/CHANGELOG.md" | cut -c4-)
[ "$(head -1 <<<"$changelog")" = "$version" ] || fail "CHANGELOG.md does not start with $version"
for metainfo in "$source"/packaging/*.metainfo.xml; do
  releases=$(grep -oE '<release version="[^"]+"' "$metainfo" | cut -d'"' -f2)
  [ -n "$releases" ] || fail "$metainfo names no release"
  [ "$(head -1 <<<"$releases")" = "$version" ] || fail "$metainfo: the newest release is not $version"
  for release in $releases; do
    grep -qx "$release" <<<"$changelog" || fail "$metainfo: release $release is not in CHANGELOG.md"
  done
done
debian=$(sed -n '1s/^ttfrefit (\([^)]*\)).*/\1/p' "$source/debian/changelog")
[ "$debian" = "$version" ] || fail "debian/changelog's newest version is '$debian', not $version"
echo "releases: $(tr '\n' ' ' <<<"$changelog")"
exit $((failures > 0))
