#!/usr/bin/env bash
# dumoserver against nginx serving the very same reply bytes, with wrk, at 1, 8, 32, 256 and 2000 keep-alive
# connections: req/s, p50/p99 and CPU per request of each, for an entity read (colour list), a goods read by
# id and the 50-row goods list through SelectFromSql.
# Each connection sends with a login of its own (as many logins as the largest connection count, spread over
# several operators), since the service runs client SQL a few statements at a time per login, per operator and
# in all, and refuses (503) what finds no place. Only 2xx replies count as requests (req/s and CPU per request);
# the refused ones are shown beside. Latencies are wrk's, over every reply.
#   bench/wrk_server.sh [--pg URL] [--seconds S] [--connections "1 8 32 256 2000"] [--bin build/bin]
# The service runs in-process in bench_server_load --serve on fresh demo data (SQLite, or PostgreSQL with --pg).
set -euo pipefail
bin=build/bin; seconds=5; conns="1 8 32 256 2000"; pg=""
while [ $# -gt 0 ]; do
  case "$1" in
    --pg) pg=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --connections) conns=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null && command -v nginx >/dev/null || { echo "needs wrk and nginx (apt-get install wrk nginx)" >&2; exit 2; }
ulimit -n "$(ulimit -Hn)"
work=$(mktemp -d)
chmod 755 "$work"   # nginx's workers may run as another user
cleanup() { exec 3>&- 2>/dev/null || true; [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null; sleep 0.5; rm -rf "$work"; }
trap cleanup EXIT

tokens=1; for c in $conns; do [ "$c" -gt "$tokens" ] && tokens=$c; done
mkfifo "$work/hold"
if [ -n "$pg" ]; then "$bin/bench_server_load" --clients 1 --no-sqlite --pg "$pg" --serve "$work" --tokens "$tokens" <"$work/hold" >"$work/serve.log" 2>&1 &
else DUMO_TEST_PG= "$bin/bench_server_load" --clients 1 --serve "$work" --tokens "$tokens" <"$work/hold" >"$work/serve.log" 2>&1 & fi
service=$!
exec 3>"$work/hold"
for _ in $(seq 1 600); do [ -f "$work/ready" ] && break; kill -0 $service 2>/dev/null || { cat "$work/serve.log"; exit 1; }; sleep 0.5; done
port=$(cat "$work/port")

# nginx: the reply bytes as files under the same paths, answered to POST as to GET.
mkdir -p "$work/www" "$work/nginx"
for kind in getall byid list; do
  path=$(cat "$work/$kind.path"); mkdir -p "$work/www$(dirname "$path")"; cp "$work/$kind.reply" "$work/www$path"
done
chmod -R a+rX "$work/www"
# nginx binds a port below the ephemeral range, which no socket uses: one inside it may be taken at any moment by
# the local end of an outgoing connection (the service's own database connections, wrk's), and nginx fails to bind.
read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range
nport=$((ephemeral - 2000 + RANDOM % 1000))
while ss -Htan "( sport = :$nport )" 2>/dev/null | grep -q . || (exec 3<>"/dev/tcp/127.0.0.1/$nport") 2>/dev/null; do
  nport=$((nport + 1))
done
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
worker_rlimit_nofile 20000;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 8192; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nport;
    default_type "text/xml; charset=UTF-8";
    location / { root $work/www; error_page 405 =200 \$uri; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work/nginx" 2>"$work/nginx/start.log" || { cat "$work/nginx/start.log"; exit 1; }
sleep 0.5
for kind in getall byid list; do   # both sides answer the same bytes
  got=$(curl -s -X POST -H "Content-Type: application/x-www-form-urlencoded" --data-binary @"$work/$kind.body" "http://127.0.0.1:$nport$(cat "$work/$kind.path")" | cmp - "$work/$kind.reply" && echo same) || true
  [ "$got" = same ] || { echo "nginx does not answer the reply bytes of $kind: $got" >&2; curl -s -X POST --data-binary @"$work/$kind.body" "http://127.0.0.1:$nport$(cat "$work/$kind.path")" | head -c 300 >&2; exit 1; }
done

cpu_of() {   # clock ticks of user + system time of the given processes
  local t=0; for p in "$@"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done; echo $t
}
hz=$(getconf CLK_TCK)
run() {   # kind connections url pids... -> "2xx/s p50 p99 cpu_us_per_2xx refused [errors]"
  local kind=$1 c=$2 url=$3; shift 3
  local threads=$(( c < 4 ? c : 4 ))
  # Every thread goes round all the logins from its own starting point: a connection's next request takes the
  # next login, so the requests in flight at once carry different logins.
  cat >"$work/$kind.lua" <<LUA
wrk.method = "POST"
wrk.body = io.open("$work/$kind.body"):read("*a")
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded; charset=UTF-8"
local started = 0
function setup(thread)
  thread:set("index", started)
  started = started + 1
end
function init(args)
  local tokens = {}
  for line in io.lines("$work/tokens") do tokens[#tokens + 1] = line end
  requests = {}
  for i = 1, #tokens do
    wrk.headers["Authorization"] = tokens[i]
    requests[i] = wrk.format()
  end
  at = (index * math.floor(#tokens / $threads)) % #requests
end
function request()
  at = at % #requests + 1
  return requests[at]
end
LUA
  local before; before=$(cpu_of "$@")
  local out; out=$(wrk -t"$threads" -c"$c" -d"${seconds}s" --latency --timeout 10s -s "$work/$kind.lua" "$url" 2>&1)
  local after; after=$(cpu_of "$@")
  local total; total=$(echo "$out" | awk '/requests in/ {print $1}')
  [ -n "$total" ] || { echo "wrk failed on $url: $out" >&2; exit 1; }
  local rps; rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  local refused; refused=$(echo "$out" | awk '/Non-2xx or 3xx responses/ {print $NF}')
  local p50; p50=$(echo "$out" | awk '$1 == "50%" {print $2}')
  local p99; p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  local errors; errors=$(echo "$out" | awk '/Socket errors/ {printf "%s ", $0}')
  local ok=$(( ${total:-0} - ${refused:-0} ))
  local okrps; okrps=$(awk -v r="${rps:-0}" -v n="${total:-0}" -v ok="$ok" 'BEGIN { printf "%.2f", n ? r * ok / n : 0 }')
  local us; us=$(awk -v t=$((after - before)) -v n="$ok" -v hz="$hz" 'BEGIN { printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0) }')
  echo "$okrps $p50 $p99 $us ${refused:-0} ${errors:-}"
}
nginx_pids=$(pgrep -P "$(cat "$work/nginx.pid")" | tr '\n' ' ')
echo "backend: $([ -n "$pg" ] && echo PostgreSQL || echo SQLite); $seconds s per run; dumoserver port $port, nginx port $nport; $tokens logins"
echo "load before: $(uptime)"
printf "%-7s %6s | %10s %9s %9s %8s %8s | %10s %9s %9s %8s | %6s\n" kind conns "dumo 2xx/s" p50 p99 "us/req" refused "nginx r/s" p50 p99 "us/req" ratio
for kind in getall byid list; do
  path=$(cat "$work/$kind.path")
  for c in $conns; do
    d=($(run "$kind" "$c" "http://127.0.0.1:$port$path" $service))
    n=($(run "$kind" "$c" "http://127.0.0.1:$nport$path" $nginx_pids))
    ratio=$(awk -v a="${d[0]}" -v b="${n[0]}" 'BEGIN { printf "%.2f", b ? a / b : 0 }')
    printf "%-7s %6s | %10s %9s %9s %8s %8s | %10s %9s %9s %8s | %6s %s\n" "$kind" "$c" "${d[0]}" "${d[1]}" "${d[2]}" "${d[3]}" \
      "${d[4]}" "${n[0]}" "${n[1]}" "${n[2]}" "${n[3]}" "$ratio" "${d[*]:5}${n[*]:5}"
  done
done
echo "load after: $(uptime)"
