#!/usr/bin/env bash
# A throwaway CUPS server for the print tests: a private cupsd on a socket of its own with one queue "dumopdf",
# the default, whose PDF back end writes every job as a PDF file into OUTDIR.
#   cups-queue.sh start DIR OUTDIR   (prints the socket for CUPS_SERVER)   |   cups-queue.sh stop DIR
# The PDF back end reads its settings only from the system's CUPS folder and runs only as root, so cupsd is
# started as root in a mount namespace of its own where DIR/etc stands in for that folder: nothing of the
# system's CUPS is read or changed. Without root (or without namespaces) start fails with the reason.
set -euo pipefail
cmd=$1; dir=$2
sysconf=/etc/cups
queue=dumopdf
case "$cmd" in
  start)
    out=$3
    [ "$(id -u)" -eq 0 ] || { echo "cups-queue: the PDF back end runs only under a cupsd started as root" >&2; exit 2; }
    cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
    [ -x "$cupsd" ] || { echo "cups-queue: cupsd is not installed (package cups-daemon)" >&2; exit 2; }
    [ -x /usr/lib/cups/backend/cups-pdf ] || { echo "cups-queue: the PDF back end is not installed (printer-driver-cups-pdf)" >&2; exit 2; }
    ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd /usr/share/ppd/cups-pdf/*.ppd 2>/dev/null | head -1)
    [ -n "$ppd" ] || { echo "cups-queue: no PPD of the PDF back end found" >&2; exit 2; }
    "$0" stop "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"/{etc/ppd,etc/ssl,spool/tmp,cache,state,log,pdf-spool} "$out"
    dir=$(cd "$dir" && pwd); out=$(cd "$out" && pwd)
    # The filters run as the user lp: the spool must be reachable for it.
    chmod 0755 "$dir" "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state"
    chmod 1777 "$dir/spool/tmp" "$dir/pdf-spool"
    sock="$dir/cups.sock"
    cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $sysconf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
User lp
Group lp
SystemGroup root
FileDevice No
EOF
    cat >"$dir/etc/cupsd.conf" <<EOF
Listen $sock
Browsing No
WebInterface No
LogLevel warn
DefaultAuthType None
MaxJobs 0
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$dir/etc/cups-pdf.conf" <<EOF
Out $out
AnonDirName $out
Spool $dir/pdf-spool
Log $dir/log
Grp root
UserUMask 0022
AnonUMask 0022
LogType 3
EOF
    chmod 0644 "$dir"/etc/*.conf
    # cupsd in the foreground of a process of its own, in a mount namespace where DIR/etc is the CUPS folder.
    setsid unshare -m sh -c "mount --bind '$dir/etc' '$sysconf' && exec '$cupsd' -f -c '$sysconf/cupsd.conf' -s '$sysconf/cups-files.conf'" \
      >"$dir/log/cupsd.out" 2>&1 </dev/null &
    echo $! >"$dir/cupsd.pid"
    for _ in $(seq 1 100); do
      [ -S "$sock" ] && lpstat -h "$sock" -r >/dev/null 2>&1 && break
      kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
      sleep 0.1
    done
    if ! lpstat -h "$sock" -r >/dev/null 2>&1; then
      echo "cups-queue: cupsd did not start: $(cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -5)" >&2
      "$0" stop "$dir" || true
      exit 2
    fi
    if ! lpadmin -h "$sock" -p "$queue" -E -v cups-pdf:/ -P "$ppd" >"$dir/log/lpadmin.out" 2>&1 ||
       ! lpadmin -h "$sock" -d "$queue" >>"$dir/log/lpadmin.out" 2>&1 ||
       # PDF jobs reach the back end as PostScript drawn through cairo, which keeps the text readable in the
       # PDF that comes out (the other converters leave CJK text as unnamed glyphs).
       ! lpadmin -h "$sock" -p "$queue" -o pdftops-renderer-default=pdftocairo >>"$dir/log/lpadmin.out" 2>&1; then
      echo "cups-queue: the queue could not be made: $(tail -3 "$dir/log/lpadmin.out")" >&2
      "$0" stop "$dir" || true
      exit 2
    fi
    echo "$sock"
    ;;
  stop)
    if [ -s "$dir/cupsd.pid" ]; then
      pid=$(cat "$dir/cupsd.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
      rm -f "$dir/cupsd.pid"
    fi
    ;;
esac
