#!/usr/bin/env bash
# The local run into the store: the test account logs in, the character
# list comes up and its Store button is pressed; the store asks the login
# server for its shop and its items, and shows them over the list; the
# first column's "See all" then opens its category page, whose offer bar
# shows the region's Adventure Pack; "Add to cart" puts it in the cart and
# "Check out" opens the checkout page, which asks the login server for the
# cart's subtotal. The character list's picture, the store's and the
# category page's are kept as the second, third and fourth arguments name;
# the checkout page's as the fifth does, by default store_local_cart.png
# beside the category page's.
set -uo pipefail
client=$1
list_shot=$2
store_shot=$3
category_shot=$4
cart_shot=${5:-$(dirname "$category_shot")/store_local_cart.png}
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports" LIST_SHOT="$list_shot" STORE_SHOT="$store_shot" CATEGORY_SHOT="$category_shot" CART_SHOT="$cart_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$list_shot" "$store_shot" "$category_shot" "$cart_shot"

out=$(timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  log=$YV_LOCAL_REPORTS/client.log
  bash "$YV_ROOT/tools/run-local.sh" -windowed -nosound >"$log" 2>&1 &
  runner=$!
  seen() {
    for _ in $(seq $(($2 * 10))); do
      grep -q -- "$1" "$YV_LOCAL_REPORTS/$3.out" 2>/dev/null && return 0
      kill -0 "$runner" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  # The patcher window has the same title: the game window is the one left.
  window=
  for _ in $(seq 1500); do
    windows=$(xwininfo -root -tree 2>/dev/null | grep "\"Yolvane\"")
    if [ "$(grep -c . <<<"$windows")" = 1 ] && grep -q " 1024x768+" <<<"$windows"; then
      window=$(awk "{print \$1}" <<<"$windows")
      break
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    # The login screen is up once something other than one colour is drawn.
    for _ in $(seq 30); do
      sleep 2
      import -window "$window" "$YV_LOCAL_REPORTS/login.png" || continue
      [ "$(convert "$YV_LOCAL_REPORTS/login.png" -format %k info: 2>/dev/null)" != 1 ] && break
    done
    sleep 3
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool type --delay 60 "$ACCOUNT"
    xdotool key Tab
    xdotool type --delay 60 "$PASSWORD"
    xdotool key Return
    if seen "\"login\": \"admitted\"" 60 login; then
      echo "logged in"
      sleep 12
      import -window "$window" "$LIST_SHOT" && echo "character list taken"
      # Store sits left of Account at the top right of the list.
      xdotool mousemove --window "$window" 669 32 click 1
      seen "\"store\": \"request\"" 60 login && echo "store asked for its shop"
      seen "\"store\": \"items\"" 60 login && echo "store asked for its items"
      # The pages fade in and their art loads a few textures a frame.
      sleep 8
      import -window "$window" "$STORE_SHOT" && echo "store taken"
      changed=$(compare -metric AE -fuzz 10% "$LIST_SHOT" "$STORE_SHOT" null: 2>&1 | cut -d" " -f1)
      [ "${changed%.*}" -gt 100000 ] 2>/dev/null && echo "store shown over the list"
      # "See all" under the first column header, at the left of the start page.
      xdotool mousemove --window "$window" 86 421 click 1
      sleep 6
      import -window "$window" "$CATEGORY_SHOT" && echo "category taken"
      changed=$(compare -metric AE -fuzz 10% "$STORE_SHOT" "$CATEGORY_SHOT" null: 2>&1 | cut -d" " -f1)
      [ "${changed%.*}" -gt 20000 ] 2>/dev/null && echo "category page shown"
      # "Add to cart" on the details page, right of the offer bar; then
      # "Check out" in the navigation bar at the top right.
      xdotool mousemove --window "$window" 892 198 click 1
      sleep 3
      xdotool mousemove --window "$window" 853 104 click 1
      seen "\"store\": \"subtotal\", \"items\": 1, \"amount\": 19.99" 60 login &&
        echo "checkout asked for the subtotal"
      sleep 4
      import -window "$window" "$CART_SHOT" && echo "checkout taken"
      changed=$(compare -metric AE -fuzz 10% "$CATEGORY_SHOT" "$CART_SHOT" null: 2>&1 | cut -d" " -f1)
      [ "${changed%.*}" -gt 20000 ] 2>/dev/null && echo "checkout page shown"
    fi
  fi
  for pid in $(ps -o pid= --ppid "$runner"); do
    [ "$(ps -o comm= -p "$pid")" = Yv.exe ] && kill "$pid" 2>/dev/null
  done
  wait "$runner"
  echo "client ended with code $?"
' 2>&1)
code=$?
out+=$'\n'$(cat "$reports/client.log" 2>/dev/null)
for report in "$reports"/*.out; do
  [ -f "$report" ] && out+=$'\n'$(sed "s/^/$(basename "$report" .out) server: /" "$report")
done
printf '%s\n' "$out"
fail() {
  echo "FAILED: $1"
  exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code"
! grep -q -e '--> Crash <--' <<<"$out" || fail "the client crashed"
grep -q '^logged in$' <<<"$out" || fail "the login server admitted no login"
grep -q '^character list taken$' <<<"$out" || fail "no picture of the character list"
grep -q '^store asked for its shop$' <<<"$out" || fail "the Store button opened no store"
grep -q '^store asked for its items$' <<<"$out" || fail "the store asked for no items"
grep -q '^store taken$' <<<"$out" || fail "no picture of the store"
grep -q '^store shown over the list$' <<<"$out" || fail "the store did not show over the list"
grep -q '^category taken$' <<<"$out" || fail "no picture of the category page"
grep -q '^category page shown$' <<<"$out" || fail "See all opened no category page"
grep -q '^checkout asked for the subtotal$' <<<"$out" ||
  fail "the checkout asked for no subtotal of one Adventure Pack"
grep -q '^checkout taken$' <<<"$out" || fail "no picture of the checkout page"
grep -q '^checkout page shown$' <<<"$out" || fail "Check out opened no checkout page"
echo "opened the store from the character list, a category and the checkout with one product in the cart; pictures in $list_shot, $store_shot, $category_shot and $cart_shot"
