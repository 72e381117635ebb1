#!/usr/bin/env bash
# The program as a user runs it, driven by the test plug-in (Conductor.cpp) in its own
# process on the offscreen platform.
#   instalado.sh deb BUILD PLUGIN   the .deb made by cpack, unpacked into a throwaway root and
#                                   run by a user who cannot write its /usr/bin: history and
#                                   recent list in ~/.local/state/trevanta
#   instalado.sh local BUILD PLUGIN the program in a folder its user can write: both files
#                                   beside it, no state folder
set -euo pipefail
modo=$1 build=$2 plugin=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
falla() { echo "FAIL: $*" >&2; [ -f "$tmp/informe" ] && sed 's/^/  informe: /' "$tmp/informe" >&2; exit 1; }

mkdir -p "$tmp/plugins/generic" "$tmp/home"
cp "$plugin" "$tmp/plugins/generic/"
base="$tmp/datos.db"
sqlite3 "$base" "create table t (a integer);"
chmod 644 "$base"
: >"$tmp/informe"

usuario=()
if [ "$modo" = deb ]; then
    cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log" >&2; falla "cpack"; }
    deb=$(ls "$tmp"/pkg/*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libqt6widgets6 unixodbc libsqliteodbc odbc-mdbtools tdsodbc; do
        [[ "$depends" == *"$p"* ]] || falla "Depends lacks $p: $depends"
    done
    # Every dependency is one this machine has (checked without installing anything).
    if [ "$(id -u)" = 0 ]; then
        dpkg --dry-run -i "$deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; falla "dependencies not satisfied"; }
    fi
    # The post-install script registers the driver names (here in a private ODBC configuration).
    dpkg-deb -e "$deb" "$tmp/control"
    mkdir "$tmp/odbc"
    ODBCSYSINI="$tmp/odbc" sh "$tmp/control/postinst" configure || falla "postinst"
    for nombre in 'Microsoft Access Driver (*.mdb, *.accdb)' 'SQL Server' 'SQLite3'; do
        grep -qxF "[$nombre]" "$tmp/odbc/odbcinst.ini" || falla "postinst did not register $nombre"
    done
    dpkg-deb -x "$deb" "$tmp/root"
    for f in usr/bin/trevanta usr/share/applications/trevanta.desktop usr/share/icons/hicolor/scalable/apps/trevanta.svg; do
        [ -f "$tmp/root/$f" ] || falla "package lacks /$f"
    done
    grep -qx 'Exec=trevanta' "$tmp/root/usr/share/applications/trevanta.desktop" || falla "desktop entry Exec"
    grep -qx 'Icon=trevanta' "$tmp/root/usr/share/applications/trevanta.desktop" || falla "desktop entry Icon"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$tmp/root/usr/share/applications/trevanta.desktop" || falla "desktop entry invalid"
    fi
    programa="$tmp/root/usr/bin/trevanta"
    estado="$tmp/home/.local/state/trevanta"
    # /usr/bin is not the user's to write: as root the program runs as nobody.
    if [ "$(id -u)" = 0 ]; then
        chown 65534:65534 "$tmp/home" "$tmp/informe"
        usuario=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
        chmod 555 "$tmp/root/usr/bin"
    fi
else
    mkdir "$tmp/prog"
    cp "$build/src/trevanta" "$tmp/prog/"
    programa="$tmp/prog/trevanta"
    estado="$tmp/prog"
fi

"${usuario[@]}" env -i PATH=/usr/bin:/bin HOME="$tmp/home" QT_QPA_PLATFORM=offscreen \
    QT_PLUGIN_PATH="$tmp/plugins" QT_QPA_GENERIC_PLUGINS=trevantaprueba \
    TV_CONDUCTOR_INFORME="$tmp/informe" TV_CONDUCTOR_BASE="$base" TV_CONDUCTOR_ESTADO="$estado" \
    timeout 120 "$programa" >"$tmp/salida.log" 2>&1 || { cat "$tmp/salida.log" >&2; falla "the program ended with an error"; }

grep -qx 'title Trevanta - Conectado.' "$tmp/informe" || falla "no connection"
! grep -q '^message ' "$tmp/informe" || falla "a message box was shown"
# While it ran: the query in history slot 0 and the database in the recent list, in $estado only.
grep -qx "file $estado/Cons0.sql select%20%27a%C3%B1o%27%20as%20uno%0D%0A" "$tmp/informe" || falla "history not in $estado"
grep -qx "file $estado/TVRecientes.tvq $(printf '%s' "$base" | sed 's|/|%2F|g')%0D%0A" "$tmp/informe" ||
    falla "recent list not in $estado"
[ "$(grep -c '^file ' "$tmp/informe")" = 2 ] || falla "files elsewhere"
# After it closed: the history is gone, the recent list stays.
[ ! -e "$estado/Cons0.sql" ] || falla "history left behind"
[ "$(cat "$estado/TVRecientes.tvq")" = "$base"$'\r' ] || falla "recent list content"
if [ "$modo" = deb ]; then
    [ "$(stat -c %a "$estado")" = 700 ] || falla "state folder mode"
    [ "$(ls "$tmp/root/usr/bin")" = trevanta ] || falla "files written beside the installed program"
else
    [ ! -e "$tmp/home/.local/state" ] || falla "a state folder was made for a writable program folder"
fi
echo "ok $modo"
