#!/usr/bin/env bash
# A spooler behind TLS 1.3 that sends session tickets, as OpenSSL does by default: openssl s_server on
# the loopback stands for it, and the test answers the dialog's requests through it, each answer only
# once its request came, so that the tickets arrive while the dialog waits for an answer. A wake-up
# that brings a ticket and no answer must not end the wait: the job is taken, as job 7. The question
# for the queue's accounting before the job, on a connection of its own, is told that there is no such
# queue, which leaves the job to go as it would without the question.
#
#   tls_tickets.sh PRINT_DIALOG CASES_DIR EXAMPLES_DIR
#
# Exit status 0 passed, 1 a failure, 77 openssl is not installed (scripts/setup installs it).
set -uo pipefail

print_dialog=$1
cases=$2
examples=$3

source "$cases/spooler_test.sh"
command -v openssl >/dev/null || skip "openssl is not installed (scripts/setup installs it)"
spooler_test_begin tls-tickets

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=localhost >/dev/null 2>&1 || fail "no certificate could be made"

# ipp_answer STATUS [JOB]: an IPP answer over HTTP with the status (two bytes, as \xHH\xHH), in a job
# group with job-id JOB when given.
ipp_answer() {
  local body="\\x02\\x00$1\\x00\\x00\\x00\\x01\\x01"
  shift
  body+='\x47\x00\x12attributes-charset\x00\x05utf-8'
  body+='\x48\x00\x1battributes-natural-language\x00\x02en'
  local length=72
  if [[ $# -gt 0 ]]; then
    body+="\\x02\\x21\\x00\\x06job-id\\x00\\x04\\x00\\x00\\x00\\x0$1"
    length=88
  fi
  body+='\x03'
  printf 'HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n' "$length"
  printf "$body"
}

listening() { awk -v port="$(printf ':%04X' "$1")" '$2 ~ port"$" && $4 == "0A" { found = 1 } END { exit !found }' /proc/net/tcp; }

port=
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  listening "$candidate" && continue
  coproc server {
    exec openssl s_server -accept "127.0.0.1:$candidate" -cert "$work/cert.pem" -key "$work/key.pem" \
      -tls1_3 -quiet -naccept 2 2>"$work/s_server.err"
  }
  for _ in $(seq 50); do
    listening "$candidate" && { port=$candidate; break; }
    sleep 0.1
  done
  [[ -n $port ]] && break
  kill "$server_PID" 2>/dev/null
  wait "$server_PID" 2>/dev/null
done
[[ -n $port ]] || fail "openssl s_server did not listen: $(cat "$work/s_server.err")"
exec {from_server}<&"${server[0]}" {to_server}>&"${server[1]}"

CUPS_ENCRYPTION=Always "$print_dialog" --ppd "$examples/orvan.ppd" -e 'click print' \
  --cups-queue "office@127.0.0.1:$port" >"$work/out" 2>"$work/err" &
dialog=$!

# Create-Job, then Send-Document: each answered when it came (the document once its last chunk came),
# after the tickets went out.
requests=0
while IFS= read -r -t 20 line <&"$from_server"; do
  # A request follows the binary body of the one before it on the same line.
  if [[ $line == *"POST /printers/office"* ]]; then
    requests=$((requests + 1))
    [[ $requests -eq 1 ]] && ipp_answer '\x00\x00' 7 >&"$to_server"
  elif [[ $line == *"POST / HTTP/1.1"* ]]; then
    ipp_answer '\x04\x06' >&"$to_server"
  elif [[ $requests -eq 2 && $line == $'0\r' ]]; then
    ipp_answer '\x00\x00' >&"$to_server"
  fi
done 2>/dev/null
wait "$dialog"
code=$?
exec {to_server}>&-

if [[ $code -ne 0 ]] || ! grep -qx 'job: office-7' "$work/out" || [[ -s $work/err ]]; then
  echo "FAIL: print-dialog exited $code after $requests requests"
  cat "$work/out" "$work/err"
  exit 1
fi
echo "ok: job 7 through TLS 1.3 with session tickets, after $requests requests"
