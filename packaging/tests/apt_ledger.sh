# The packages a test installs with apt-get, kept in a ledger so that its
# clean-up purges those and nothing else: never a package that was there
# before, nor one that another job installs on the machine meanwhile.
# Sourced by the tests that install packages.
#
#   ledger_install LEDGER LOG ARGS...  apt-get install -y ARGS (output in LOG);
#                                      adds to the file LEDGER each package
#                                      it installed: those a simulation of
#                                      the same install lists ("Inst NAME")
#                                      that were missing before and are
#                                      installed after
#   ledger_purge LEDGER                apt-get purge of the ledger's packages
#                                      that are still installed

ledger_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ledger_install() {
    local ledger=$1 log=$2 package status=0
    shift 2
    local planned=()
    while read -r package; do
        ledger_installed "$package" || planned+=("$package")
    done < <(apt-get install -s "$@" 2>/dev/null | awk '$1 == "Inst" { print $2 }')
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >"$log" 2>&1 || status=$?
    for package in "${planned[@]}"; do
        ! ledger_installed "$package" || echo "$package" >>"$ledger"
    done
    return "$status"
}

ledger_purge() {
    local ledger=$1 package
    local left=()
    [ -f "$ledger" ] || return 0
    while read -r package; do
        ! ledger_installed "$package" || left+=("$package")
    done < <(sort -u "$ledger")
    ((${#left[@]} == 0)) ||
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${left[@]}" >/dev/null
    rm -f "$ledger"
}
