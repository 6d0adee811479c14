#!/usr/bin/env bash
# An installed copy works from any folder: `cmake --install` into a temporary prefix, the desktop entry and
# the AppStream metadata validate, the installed quenara-cli converts a clip in a shipped language, and the
# Debian package builds and passes lintian without an error.
#
#   installed_copy.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quenara bin/quenara-cli share/quenara/Langs/German.ini share/quenara/sound/success.wav \
    share/icons/hicolor/48x48/apps/quenara.png share/icons/hicolor/128x128/apps/quenara.png \
    share/applications/example.halvex.Quenara.desktop share/metainfo/example.halvex.Quenara.metainfo.xml \
    share/man/man1/quenara-cli.1.gz share/doc/quenara/copyright; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/example.halvex.Quenara.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/example.halvex.Quenara.metainfo.xml"

[ "$("$prefix/bin/quenara" --version)" = "quenara 1.0.0.0" ] || { echo "quenara --version"; exit 1; }

# A private home whose settings choose German; the program runs from an unrelated folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$XDG_CONFIG_HOME/Halvex" "$work/elsewhere" "$work/out"
printf '[Software\\Halvex\\Quenara]\ncbLang="German"\n' > "$XDG_CONFIG_HOME/Halvex/Quenara.conf"
ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=1 "$work/clip.wav"
cd "$work/elsewhere"
result=$("$prefix/bin/quenara-cli" -p 37 -o ../out ../clip.wav)
[ "$result" = "$work/clip.wav	Fertig!" ] || { echo "unexpected: $result"; exit 1; }
[ -s "$work/out/clip.mp3" ] || { echo "no output"; exit 1; }

# The Debian package: what it depends on, and lintian.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/quenara_1.0.0.0_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in ffmpeg libqt6core6 libqt6widgets6; do
    grep -q "$needed" <<<"$depends" || { echo "the package does not depend on $needed: $depends"; exit 1; }
done
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1
echo "installed copy and package: fine"
