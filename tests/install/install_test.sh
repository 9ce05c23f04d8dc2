#!/bin/sh
# The installed tree on its own: installs the build into a fresh prefix, converts a file from a
# folder that holds nothing else with the installed cvthost (no module folder named), and builds
# the example program against the prefix, once with find_package(cvthost) and once with
# pkg-config; each must give the same bytes as the build tree's cvthost. Only the public headers
# are installed, each whole on its own.
#   install_test.sh BUILD_DIR SOURCE_DIR INPUT_FILE
set -eu
build=$1 source=$2 input=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset CVTHOST_MODULES

fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/cvthost lib/cvthost/plaincnv.so lib/cvthost/scrivatext.so share/man/man1/cvthost.1 \
         share/doc/cvthost/README.md share/doc/cvthost/stream-format.md lib/cmake/cvthost/cvthostConfig.cmake \
         lib/pkgconfig/cvthost.pc include/cvthost/host/conversion.h include/cvthost/common/records.h; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
done
if [ -e "$source/cli/cvthost.bash-completion" ]; then
    [ -e "$prefix/share/bash-completion/completions/cvthost" ] || fail "the bash completion was not installed"
fi

# The reference result, from the build tree.
"$build/bin/cvthost" convert "$input" -f text -t scriva-text -o "$work/expected.wst" --quiet

# The installed cvthost, run from a folder with nothing in it but the input; then the installed
# tree moved elsewhere still finds its modules.
mkdir "$work/alone"
cp "$input" "$work/alone/in.txt"
(cd "$work/alone" && "$prefix/bin/cvthost" convert in.txt -f text -t scriva-text -o out.wst --quiet)
cmp "$work/expected.wst" "$work/alone/out.wst" || fail "the installed cvthost wrote other bytes"
(cd "$work/alone" && "$prefix/bin/cvthost" convert out.wst -f scriva-text -t text-unformatted -o back.txt --quiet)
"$build/bin/cvthost" convert "$work/expected.wst" -f scriva-text -t text-unformatted -o "$work/back.txt" --quiet
cmp "$work/back.txt" "$work/alone/back.txt" || fail "the installed cvthost read the Scriva file back otherwise"
mv "$prefix" "$work/moved"
(cd "$work/alone" && "$work/moved/bin/cvthost" formats >/dev/null) || fail "a moved installation lost its modules"
mv "$work/moved" "$prefix"

# The example program with find_package, configured like any program outside this tree.
cmake -S "$source/examples/embed" -B "$work/embed" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/embed" >/dev/null
(cd "$work/alone" && "$work/embed/text-to-scriva" in.txt embed.wst >/dev/null)
cmp "$work/expected.wst" "$work/alone/embed.wst" || fail "the find_package example wrote other bytes"

# And with pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
moduledir=$(pkg-config --variable=moduledir cvthost)
[ -f "$moduledir/plaincnv.so" ] || fail "pkg-config's moduledir ($moduledir) has no plaincnv.so"
# shellcheck disable=SC2046
g++ -o "$work/pc-example" "$source/examples/embed/text_to_scriva.cpp" \
    -DCVTHOST_MODULE_DIR="\"$moduledir\"" $(pkg-config --cflags --libs cvthost)
(cd "$work/alone" && "$work/pc-example" in.txt pc.wst >/dev/null)
# The charset detector is linked in from its archive, as cvthost links it, not its shared library.
! ldd "$work/pc-example" | grep -q uchardet || fail "the pkg-config example needs the detector's shared library"
cmp "$work/expected.wst" "$work/alone/pc.wst" || fail "the pkg-config example wrote other bytes"
# Only the public headers are installed, and each compiles on its own: none reaches a header
# that the library keeps to itself.
for private in host/text_layers.h host/threaded_chain.h host/code_page_tables.h common/stream_codes.h; do
    [ ! -e "$prefix/include/cvthost/$private" ] || fail "the private header $private was installed"
done
for header in "$prefix"/include/cvthost/host/*.h "$prefix"/include/cvthost/common/*.h; do
    name=${header#"$prefix/include/cvthost/"}
    # shellcheck disable=SC2046
    printf '#include "%s"\n' "$name" | g++ -x c++ -fsyntax-only $(pkg-config --cflags cvthost) - ||
        fail "the installed $name does not compile on its own"
done
echo "install_test: the installed tree converts on its own and builds the example both ways"
