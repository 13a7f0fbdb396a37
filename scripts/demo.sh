#!/usr/bin/env bash
# The demo: installs what is missing, builds DumoNet2 and dumoserver, starts the service with demo data on
# SQLite and opens DumoNet2 at the login window (account "测试账号", user "管理员"; the password is printed).
# Settings: DUMO_DEMO_DATA (data folder, default build-demo/demo-data), DUMO_DEMO_SCALE (small|large),
# DUMO_DEMO_PORT, DUMO_DEMO_DIRECTORY_PORT and DUMO_DEMO_SMS_PORT (loopback ports of the data host, the
# directory and the SMS provider's stand-in).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

export CCACHE_BASEDIR="$root"
build="$root/build-demo"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUMO_TESTS=OFF -DDUMO_BENCH=OFF >/dev/null
cmake --build "$build" -j "${DUMO_JOBS:-$(nproc)}"
bin="$build/bin"

data=${DUMO_DEMO_DATA:-$build/demo-data}
scale=${DUMO_DEMO_SCALE:-small}
port=${DUMO_DEMO_PORT:-18731}
dirport=${DUMO_DEMO_DIRECTORY_PORT:-18732}
smsport=${DUMO_DEMO_SMS_PORT:-18733}
smsaccount=10001
mkdir -p "$data"

# The demo password is made once per data folder and kept beside the data, never built in.
pwfile="$data/demo-password.txt"
if [ ! -s "$pwfile" ]; then
  (umask 077; head -c 9 /dev/urandom | base64 | tr -d '/+=' | cut -c1-10 > "$pwfile")
fi
password=$(cat "$pwfile")
# The SMS account of the provider's stand-in ("demo"), with a password of its own made the same way.
smspwfile="$data/demo-sms-password.txt"
if [ ! -s "$smspwfile" ]; then
  (umask 077; head -c 9 /dev/urandom | base64 | tr -d '/+=' | cut -c1-10 > "$smspwfile")
fi
smspassword=$(cat "$smspwfile")

seed=()
if [ ! -e "$data/.demo-seeded" ]; then
  seed=(--demo="$scale" --demo-password "$password")
fi

# DumoNet2 finds the directory in its settings file beside the program; plain http is allowed for the
# login because this service listens on the loopback address only.
# DumoNet2's name=value lines stand before any section, so they go first; DumoSMS's section "[RClient]"
# points at the SMS provider's stand-in (plain http only because it listens on the loopback address).
config="$bin/dumoconfig.txt"
touch "$config"
rest=$(sed -e '/^DirectoryUrl=/d' -e '/^AllowHttpLogin=/d' -e '/^ServiceUrl=/d' -e '/^AccountId=/d' \
           -e '/^AllowHttp=/d' "$config")
{
  printf 'DirectoryUrl=http://127.0.0.1:%s/dress\r\nAllowHttpLogin=1\r\n' "$dirport"
  printf '%s\n' "$rest" | awk -v url="http://127.0.0.1:$smsport" -v account="$smsaccount" '
    BEGIN { done = 0 }
    { sub(/\r$/, ""); if ($0 == "") next; print $0 "\r" }
    tolower($0) == "[rclient]" { printf "ServiceUrl=%s\r\nAccountId=%s\r\nAllowHttp=1\r\n", url, account; done = 1 }
    END { if (!done) printf "[RClient]\r\nServiceUrl=%s\r\nAccountId=%s\r\nAllowHttp=1\r\n", url, account }'
} > "$config.new"
mv "$config.new" "$config"

# A local PDF printer as the default, so that a ticket or a bill printed in the demo comes out as a PDF file in
# "$data/printed" (without any printer the first ticket said "没有默认打印机，无法打印"); a machine whose
# CUPS has a default printer keeps it.
printed="$data/printed"
cupsdir="$build/demo-cups"
cups=0
if ! lpstat -d 2>/dev/null | grep -q '^system default destination:'; then
  if sock=$(bash scripts/cups-queue.sh start "$cupsdir" "$printed" 2>"$data/cups-queue.log"); then
    export CUPS_SERVER="$sock"
    cups=1
  else
    echo "demo: no printer: $(cat "$data/cups-queue.log")"
  fi
fi

log="$data/dumoserver.log"
"$bin/dumoserver" --data "$data" --port "$port" --directory-port "$dirport" "${seed[@]}" >"$log" 2>&1 &
server=$!
"$bin/sms_standin" --port "$smsport" --account "$smsaccount" --user demo --password "$smspassword" \
  --balance 1000 >"$data/sms-standin.log" 2>&1 &
smsserver=$!
trap 'kill "$server" "$smsserver" 2>/dev/null || true; wait "$server" "$smsserver" 2>/dev/null || true
      [ "$cups" = 1 ] && bash scripts/cups-queue.sh stop "$cupsdir" || true' EXIT
for _ in $(seq 1 600); do
  grep -q "dumoserver: data host" "$log" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; echo "demo: dumoserver did not start"; exit 1; }
  sleep 0.2
done
grep -q "dumoserver: data host" "$log" || { cat "$log"; echo "demo: dumoserver did not start in time"; exit 1; }
touch "$data/.demo-seeded"

echo "demo: dumoserver runs on 127.0.0.1:$port (data in $data)"
echo "demo: log in with account 测试账号, user 管理员, password $password"
[ "$cups" = 1 ] && echo "demo: the default printer is the PDF printer dumopdf; printouts are files in $printed"
echo "demo: the SMS platform's stand-in runs on 127.0.0.1:$smsport; its login: user demo, password $smspassword"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display found; DumoNet2 runs under Xvfb"
  xvfb-run -a -s "-screen 0 1280x800x24" "$bin/DumoNet2"
else
  "$bin/DumoNet2"
fi
