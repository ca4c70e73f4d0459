#!/bin/sh
# Builds the Debian package, unpacks it into a scratch folder as if installed, and runs the
# unpacked nemuralto-cli as an ordinary user with an empty home folder: the user's history must be
# made from the shipped one in ~/.local/share/nemuralto, and predict and stats must print what the
# build's tool prints on the shipped history. Run as root, the unpacked tool runs as the user
# nobody, so that it finds its own folder read-only as an ordinary user does.
#   install_package.sh <build folder> <source folder>
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see build.sh)"; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

version=$("$build/bin/nemuralto-cli" --version | sed 's/^nemuralto-cli //')
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$scratch/out/nemuralto_${version}_amd64.deb
[ -f "$deb" ] || { ls "$scratch/out"; echo "FAIL: no $deb"; exit 1; }

# What the package holds and needs.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for f in /usr/bin/nemuralto /usr/bin/nemuralto-cli /usr/share/nemuralto/loto6.dat /usr/share/nemuralto/help.htm \
         /usr/share/nemuralto/loto6-results.csv /usr/share/nemuralto/loto6-prizes.csv \
         /usr/share/applications/nemuralto.desktop \
         /usr/share/icons/hicolor/scalable/apps/nemuralto.svg /usr/share/man/man1/nemuralto-cli.1.gz \
         /usr/share/man/man1/nemuralto.1.gz /usr/share/doc/nemuralto/copyright /usr/share/doc/nemuralto/changelog.gz; do
    grep -qx "$f" "$scratch/contents" || fail "$f not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for p in fonts-ipafont-gothic qt6-translations-l10n libqt6widgets6 libqt6network6; do
    echo "$depends" | grep -q "$p" || fail "$p not in Depends: $depends"
done

# Installed: readable by everyone, as dpkg leaves it.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
chmod 755 "$scratch"
home=$scratch/home
mkdir "$home"
as_user=
if [ "$(id -u)" = 0 ]; then
    chown nobody "$home"
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
# An empty environment but for the home folder: no XDG_DATA_HOME.
run() {
    env -i HOME="$home" PATH=/usr/bin:/bin $as_user "$@"
}

[ "$(run "$root/usr/bin/nemuralto" --version)" = "nemuralto $version" ] || fail "nemuralto --version"
run "$root/usr/bin/nemuralto-cli" predict --help | grep -qF "without --data: $home/.local/share/nemuralto/loto6.dat" ||
    fail "predict --help does not name the user's file"
[ -e "$home/.local/share" ] && fail "--help made the user's folder"

user_file=$home/.local/share/nemuralto/loto6.dat
for command in predict stats; do
    run "$root/usr/bin/nemuralto-cli" "$command" >"$scratch/$command.installed" 2>"$scratch/$command.err" ||
        fail "installed $command: status $? $(cat "$scratch/$command.err")"
    "$build/bin/nemuralto-cli" "$command" --data "$source/data/loto6.dat" >"$scratch/$command.build" ||
        fail "build $command: status $?"
    [ -s "$scratch/$command.build" ] && cmp -s "$scratch/$command.installed" "$scratch/$command.build" ||
        fail "$command prints something else than the build's tool"
    cmp -s "$user_file" "$source/data/loto6.dat" || fail "$user_file is not the shipped history after $command"
done
[ -e "$root/usr/bin/loto6.dat" ] && fail "a history was written beside the installed program"

# A history the user has changed survives a later start and a reinstallation.
head -c $((48 * 450)) "$source/data/loto6.dat" >"$scratch/mine"
tail -c +$((48 * 450 + 1)) "$source/data/loto6.dat" | tr '1' '0' | sed 's/ [0-9][0-9]\r$/ 00\r/' >>"$scratch/mine"
cp "$scratch/mine" "$user_file"
dpkg-deb -x "$deb" "$root"
run "$root/usr/bin/nemuralto-cli" stats >/dev/null || fail "stats on the user's own history"
cmp -s "$user_file" "$scratch/mine" || fail "the user's history was replaced"

[ $failures = 0 ] && echo "package $deb: installed and checked"
exit $((failures > 0))
