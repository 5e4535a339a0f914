#!/usr/bin/env bash
# quellan-site push against a real S3-protocol server (s3rver) on loopback,
# with a logging proxy in front of it (s3_log_proxy.js) that records the
# order of the requests: a release pushed is installed with quellan-update
# from the store's own HTTP endpoint; uploads are retried after 503
# SlowDown; no manifest is uploaded before its chunks and signature; a
# second push uploads the manifests only; a push killed midway leaves the
# previous release installable; push --delete after gc keeps what the last
# two releases need and nothing it does not know; missing credentials send
# nothing. The signatures themselves are checked against botocore by
# push_sigv4_check.py (s3rver does not check SigV4 signatures).
# Usage: quellan_site_push.sh QUELLAN_SITE QUELLAN_UPDATE S3RVER
# Exit 77 (skipped) when S3RVER is not installed (scripts/deps test installs
# it), except under CI, where that fails.
set -uo pipefail
tool=$1
update=$2
s3rver=$3
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -x $s3rver ]]; then
  echo "s3rver is not installed at $s3rver (scripts/deps test installs it)" >&2
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi
work=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
source "$here/site_test_lib.sh"

# wait_for FILE PATTERN: until FILE has a line matching PATTERN (10 s at most).
wait_for() {
  local tries=0
  until grep -q -- "$2" "$1" 2>/dev/null; do
    ((tries++ < 100)) || { fail "no [$2] in $1 after 10 s"; return 1; }
    sleep 0.1
  done
}

mkdir -p "$work/s3"
"$s3rver" -d "$work/s3" -a 127.0.0.1 -p 0 --configure-bucket games >"$work/s3rver.log" 2>&1 &
pids+=($!)
wait_for "$work/s3rver.log" "listening on" || exit 1
s3_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/s3rver.log" | head -n 1)

# start_proxy NAME [VAR=VALUE...]: a logging proxy, its log $work/NAME.log,
# its port in $proxy_port.
start_proxy() {
  local name=$1
  shift
  env "$@" node "$here/s3_log_proxy.js" "$s3_port" "$work/$name.log" "$work/$name.port" &
  pids+=($!)
  wait_for "$work/$name.port" . || exit 1
  proxy_port=$(cat "$work/$name.port")
}
# The first two uploads of the first push meet 503 SlowDown.
start_proxy main FAIL_FIRST_PUTS=2
endpoint=http://127.0.0.1:$proxy_port
log=$work/main.log
store_url=http://127.0.0.1:$s3_port/games/q
export AWS_ACCESS_KEY_ID=S3RVER AWS_SECRET_ACCESS_KEY=S3RVER
unset AWS_SESSION_TOKEN AWS_REGION AWS_DEFAULT_REGION

game=$work/game
site=$work/site
make_game "$game"
seeded launcher 300000 >"$work/launcher"
public=$("$tool" keygen --out "$work/key.pem") || fail "keygen"

# publish_release N: publishes the game as it is, signed, and keeps a copy of
# the game as $work/gameN and the manifest as $work/rN.json.
publish_release() {
  run "$tool" publish --game "$game" --launcher "$work/launcher" --executable bin/game \
    --version "$1" --out "$site" --signing-key "$work/key.pem" --no-expiry
  [[ $status == 0 ]] || fail "publish of release $1: $(cat "$work/err")"
  cp -a "$game" "$work/game$1"
  cp "$site/download/linux-x86_64/manifest.json" "$work/r$1.json"
}

# push_site [ARGS...]: quellan-site push of the site into the bucket
# through the main proxy, its log emptied first.
push_site() {
  : >"$log"
  run "$tool" push "$site" s3://games/q --endpoint "$endpoint" "$@"
}

# install_into NAME GAME: quellan-update from the store's HTTP endpoint into
# the data folder $work/NAME (as a launcher would, signatures required); the
# installed game must be GAME.
install_into() {
  XDG_DATA_HOME=$work/$1 "$update" --site "$store_url" --trusted-key "$public" >"$work/out" 2>"$work/err" ||
    { fail "install into $1: $(cat "$work/err")"; return; }
  local dir
  dir=$(XDG_DATA_HOME=$work/$1 "$update" --site "$store_url" --print-game-dir)
  diff -r "$2" "$dir" >/dev/null || fail "install into $1: the game installed is not $(basename "$2")"
}

# puts: the keys the last push uploaded, relative to the prefix, sorted.
puts() { sed -n 's|^done PUT /games/q/\([^ ]*\) 200$|\1|p' "$log" | sort; }

# remote_keys: every key under the prefix, from s3rver's folder.
remote_keys() {
  (cd "$work/s3/games/q" && find . -name '*._S3rver_object' | sed 's|^\./||; s|\._S3rver_object$||' | sort)
}

# --- credentials missing, usage errors: nothing sent -------------------------
publish_release 1
for variable in AWS_ACCESS_KEY_ID AWS_SECRET_ACCESS_KEY; do
  : >"$log"
  expect "without $variable" 1 \
    "quellan-site: no credentials for the bucket: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY" -- \
    env -u "$variable" "$tool" push "$site" s3://games/q --endpoint "$endpoint"
  [[ ! -s $log ]] || fail "without $variable a request was sent: $(cat "$log")"
done
while IFS='|' read -r name args; do
  read -ra words <<<"$args"
  run "$tool" push "${words[@]}"
  [[ $status == 2 ]] || fail "usage ($name): exit status $status, expected 2"
done <<EOF_USAGE
no target|$site
not s3|$site http://games/q
bucket name|$site s3://Games_1/q
prefix with ..|$site s3://games/a/../b
endpoint with a path|$site s3://games/q --endpoint http://127.0.0.1:1/x
keep without delete|$site s3://games/q --keep 3
keep zero|$site s3://games/q --delete --keep 0
EOF_USAGE

# --- first push: retried after SlowDown, then installable ------------------
push_site
[[ $status == 0 ]] || fail "first push: $(cat "$work/err")"
[[ $(grep -c ' 503$' "$log") == 2 ]] || fail "the proxy answered two uploads 503: $(grep -c ' 503$' "$log")"
[[ $(puts) == "$(remote_keys)" ]] || fail "the first push uploaded every key once: $(puts)"
install_into data1 "$work/game1"
headers=$(curl -sI "$store_url/download/chunks/$(chunk_ids "$work/r1.json" | head -n 1)")
grep -qi '^cache-control: public, max-age=31536000, immutable' <<<"$headers" || fail "chunk Cache-Control: $headers"
grep -qi '^content-type: application/octet-stream' <<<"$headers" || fail "chunk Content-Type: $headers"
headers=$(curl -sI "$store_url/download/linux-x86_64/manifest.json")
grep -qi '^cache-control: no-cache' <<<"$headers" || fail "manifest Cache-Control: $headers"
grep -qi '^content-type: application/json' <<<"$headers" || fail "manifest Content-Type: $headers"

# --- a second push of the same site uploads the manifest only ---------------
push_site --json
[[ $status == 0 ]] || fail "second push: $(cat "$work/err")"
[[ $(puts) == download/linux-x86_64/manifest.json ]] || fail "the second push uploaded: $(puts)"
[[ $(jq -c '[.chunks_uploaded, .signatures_uploaded, .releases_uploaded, .manifests_uploaded]' "$work/out") == '[0,0,0,1]' ]] ||
  fail "second push --json: $(cat "$work/out")"

# --- the next release: no manifest before its chunks and signature ----------
seeded level-r2 200000 >"$game/data/maps/level1.map"
seeded extra-r2 900000 >"$game/data/extra.pak"
publish_release 2
push_site
[[ $status == 0 ]] || fail "push of release 2: $(cat "$work/err")"
manifest_start=$(grep -n '^start PUT /games/q/download/linux-x86_64/manifest.json$' "$log" | cut -d: -f1)
last_needed=$(grep -n -E '^done PUT /games/q/download/(chunks/|linux-x86_64/signatures/)' "$log" | tail -n 1 | cut -d: -f1)
[[ -n $manifest_start && -n $last_needed && $last_needed -lt $manifest_start ]] ||
  fail "the manifest went up before its chunks and signature (log: $(cat "$log"))"
comm -23 <(chunk_ids "$work/r2.json") <(chunk_ids "$work/r1.json") | sed 's|^|download/chunks/|' >"$work/new2"
[[ $(puts | grep '^download/chunks/') == "$(cat "$work/new2")" ]] || fail "release 2 uploaded other chunks than its new ones"
puts | grep -qx "download/linux-x86_64/signatures/$("$tool" hash "$work/r2.json").sig" ||
  fail "release 2's signature was not uploaded"
install_into data1 "$work/game2"

# --- a push killed midway leaves the previous release installable -----------
seeded big-r3 3500000 >"$game/data/big.pak"
publish_release 3
start_proxy stall STALL_AFTER_CHUNK_PUTS=2
"$tool" push "$site" s3://games/q --endpoint "http://127.0.0.1:$proxy_port" >/dev/null 2>&1 &
push_pid=$!
wait_for "$work/stall.log" '^held '
kill -9 "$push_pid"
wait "$push_pid" 2>/dev/null
grep -q 'manifest.json' "$work/stall.log" && fail "the killed push reached the manifest"
[[ $(grep -c '^done PUT /games/q/download/chunks/' "$work/stall.log") -ge 2 ]] || fail "the killed push uploaded no chunk"
install_into data-killed "$work/game2"
install_into data1 "$work/game2"

# --- then the whole push: release 3 --------------------------------------
push_site
[[ $status == 0 ]] || fail "push of release 3: $(cat "$work/err")"
install_into data1 "$work/game3"

# --- --delete after gc: what the last two releases need stays ---------------
# A key push does not know stays too.
curl -s -o /dev/null -X PUT --data-binary 'not ours' "$store_url/download/README.txt"
curl -s -o /dev/null -X PUT --data-binary 'not ours' "$store_url/download/chunks/notes.txt"
run "$tool" gc "$site"
[[ $status == 0 ]] || fail "gc: $(cat "$work/err")"
expected=$(
  (cd "$site/download" && find . -type f ! -name '*.part' | sed 's|^\./|download/|')
  echo download/README.txt
  echo download/chunks/notes.txt
)
expected=$(sort <<<"$expected")
push_site --delete --dry-run
[[ $status == 0 ]] || fail "push --delete --dry-run: $(cat "$work/err")"
grep -q -E '^start (PUT|DELETE)' "$log" && fail "a dry run wrote: $(grep -E '^start (PUT|DELETE)' "$log")"
[[ $(sed -n 's|^would delete q/||p' "$work/out" | sort) == "$(comm -13 <(echo "$expected") <(remote_keys))" ]] ||
  fail "push --dry-run would delete other keys: $(grep '^would delete' "$work/out")"
push_site --delete
[[ $status == 0 ]] || fail "push --delete: $(cat "$work/err")"
[[ $(remote_keys) == "$expected" ]] ||
  fail "after push --delete the bucket is not the site after gc: $(diff <(echo "$expected") <(remote_keys))"
for id in $(chunk_ids "$work/r2.json"); do
  [[ $(curl -s -o /dev/null -w '%{http_code}' "$store_url/download/chunks/$id") == 200 ]] ||
    fail "chunk $id of the previous release is gone"
done
[[ $(curl -s -o /dev/null -w '%{http_code}' "$store_url/download/linux-x86_64/signatures/$("$tool" hash "$work/r2.json").sig") == 200 ]] ||
  fail "the previous release's signature is gone"
install_into data-fresh "$work/game3"

# --- the README's release workflow, push included: CI publishes unsigned,
# the release machine signs and pushes, players install from the store ------
workflow=$work/workflow-site
run "$tool" publish --game "$work/game1" --launcher "$work/launcher" --executable bin/game \
  --version ci --out "$workflow" --unsigned
[[ $status == 0 ]] || fail "workflow: publish --unsigned: $(cat "$work/err")"
run "$tool" verify "$workflow"
[[ $status == 0 && $(cat "$work/out") == *"linux-x86_64 (unsigned)"* ]] ||
  fail "workflow: verify of the unsigned site: $status $(cat "$work/out")"
run "$tool" sign --out "$workflow" --signing-key "$work/key.pem" --trust-unsigned --expires-in 90
[[ $status == 0 ]] || fail "workflow: sign --trust-unsigned: $(cat "$work/err")"
run "$tool" verify "$workflow" --trusted-key "$public"
[[ $status == 0 ]] || fail "workflow: verify with the key: $(cat "$work/out") $(cat "$work/err")"
run "$tool" push "$workflow" s3://games/workflow --endpoint "$endpoint"
[[ $status == 0 ]] || fail "workflow: push: $(cat "$work/err")"
XDG_DATA_HOME=$work/data-workflow "$update" --site "${store_url%/q}/workflow" --trusted-key "$public" \
  >"$work/out" 2>"$work/err" || fail "workflow: install from the store: $(cat "$work/err")"
dir=$(XDG_DATA_HOME=$work/data-workflow "$update" --site "${store_url%/q}/workflow" --print-game-dir)
diff -r "$work/game1" "$dir" >/dev/null || fail "workflow: the game installed is not the one published"

finish quellan_site_push
