#!/usr/bin/env bash
# An installed copy works from any folder: `cmake --install` into a temporary prefix, the desktop entry and
# the AppStream metadata validate and claim the same media types, the installed quenara-cli converts a clip
# in a shipped language and in a language of the user's own, and the two Debian packages build, depend on
# what they should (quenara-cli on no widget or multimedia library) and pass lintian without an error. The
# update check's module is installed where the programs look for it.
#
#   installed_copy.sh BUILD_DIR
set -euo pipefail

build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quenara bin/quenara-cli lib/quenara/quenara-updatecheck.so share/quenara/Langs/German.ini share/quenara/sound/success.wav \
    share/icons/hicolor/48x48/apps/quenara.png share/icons/hicolor/128x128/apps/quenara.png \
    share/icons/hicolor/512x512/apps/quenara.png share/icons/hicolor/scalable/apps/quenara.svg \
    share/applications/example.halvex.Quenara.desktop share/metainfo/example.halvex.Quenara.metainfo.xml \
    share/man/man1/quenara-cli.1.gz share/doc/quenara/copyright share/doc/quenara-cli/copyright; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/example.halvex.Quenara.desktop"
appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/example.halvex.Quenara.metainfo.xml"
# Every media type the desktop entry opens is one the software centres find it for, and no other.
entry=$prefix/share/applications/example.halvex.Quenara.desktop
metainfo=$prefix/share/metainfo/example.halvex.Quenara.metainfo.xml
claimed=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort)
provided=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)
[ "$claimed" = "$provided" ] || { echo "desktop entry and metainfo differ:"; diff <(echo "$claimed") <(echo "$provided"); exit 1; }
grep -q '^video/mp2t$' <<<"$claimed" || { echo "video/mp2t is not claimed"; exit 1; }
# The translated generic name and summary come from the language files.
grep -qx 'GenericName\[de\]=Video- und Audiokonverter' "$entry" || { echo "no German generic name"; exit 1; }
grep -q '<summary xml:lang="ru">' "$metainfo" || { echo "no Russian summary"; exit 1; }
[ "$(file -b --mime-type "$prefix/share/icons/hicolor/scalable/apps/quenara.svg")" = image/svg+xml ] || { echo "icon is no SVG"; exit 1; }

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
# The update check finds its module in the installed copy: a refused connection is "error1" and nothing
# more (a missing module would say so on standard error).
errors=$("$prefix/bin/quenara-cli" --check-update http://127.0.0.1:1/version.ini 2>&1 >"$work/check.txt") || true
[ "$(cat "$work/check.txt")" = error1 ] && [ -z "$errors" ] || { echo "update check: $(cat "$work/check.txt") $errors"; exit 1; }
# A language file of the user's own, of a shipped language's name, wins over the shipped one.
mkdir -p "$XDG_DATA_HOME/quenara/Langs"
printf '[Language]\nsMex8=Mine!\n' > "$XDG_DATA_HOME/quenara/Langs/German.ini"
result=$("$prefix/bin/quenara-cli" -p 37 -o ../out ../clip.wav)
[ "$result" = "$work/clip.wav	Mine!" ] || { echo "the user's language file was not used: $result"; exit 1; }

# The two Debian packages: what each holds and depends on, and lintian. This build has the developer's
# flags, so lintian's hardening notes are expected here; scripts/package.sh builds with Debian's.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
cli=$(ls "$work"/package/quenara-cli_1.0.0.0_*.deb)
gui=$(ls "$work"/package/quenara_1.0.0.0_*.deb)
depends=$(dpkg-deb -f "$cli" Depends)
for needed in ffmpeg libqt6core6 libqt6network6; do
    grep -q "$needed" <<<"$depends" || { echo "quenara-cli does not depend on $needed: $depends"; exit 1; }
done
if grep -qE 'libqt6(widgets|gui|multimedia)' <<<"$depends"; then
    echo "quenara-cli depends on a window library: $depends"
    exit 1
fi
contents=$(dpkg-deb -c "$cli")
grep -q '/usr/lib/quenara/quenara-updatecheck.so$' <<<"$contents" || { echo "quenara-cli lacks the update check"; exit 1; }
grep -q '/usr/bin/quenara$' <<<"$contents" && { echo "quenara-cli holds the window"; exit 1; }
grep -q '/usr/share/quenara/Langs/German.ini' <<<"$contents" || { echo "quenara-cli lacks the languages"; exit 1; }
depends=$(dpkg-deb -f "$gui" Depends)
for needed in 'quenara-cli (= 1.0.0.0)' libqt6widgets6; do
    grep -qF "$needed" <<<"$depends" || { echo "quenara does not depend on $needed: $depends"; exit 1; }
done
grep -q '/usr/bin/quenara-cli$' <<<"$(dpkg-deb -c "$gui")" && { echo "quenara holds quenara-cli too"; exit 1; }
for deb in "$cli" "$gui"; do
    lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
    lintian --fail-on error "$deb" >/dev/null 2>&1
done
echo "installed copy and packages: fine"
