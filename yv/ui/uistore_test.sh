#!/usr/bin/env bash
# The local run into the store and through one purchase: the test account
# logs in, the character list comes up and its Store button is pressed;
# the store asks the login server for its shop and its items, and shows
# them over the list; the first column's "See all" then opens its category
# page, whose offer bar shows the region's Adventure Pack; "Add to cart"
# puts it in the cart and "Check out" opens the checkout page, which asks
# the login server once for the cart's subtotal and shows it in its totals.
# The card and the billing address are typed in, a country is chosen from
# its list and "Buy now" sends the purchase, which the local login server
# accepts with a reference number (no payment is made); the confirmation
# page shows it. The character list's picture, the store's and the
# category page's are kept as the second, third and fourth arguments name;
# the checkout page's, filled in, as the fifth does (by default
# store_local_cart.png beside the category page's) and the confirmation's
# as the sixth (by default store_local_confirm.png beside it).
set -uo pipefail
client=$1
list_shot=$2
store_shot=$3
category_shot=$4
cart_shot=${5:-$(dirname "$category_shot")/store_local_cart.png}
confirm_shot=${6:-$(dirname "$category_shot")/store_local_confirm.png}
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
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports" LIST_SHOT="$list_shot"
export STORE_SHOT="$store_shot" CATEGORY_SHOT="$category_shot" CART_SHOT="$cart_shot"
export CONFIRM_SHOT="$confirm_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$list_shot" "$store_shot" "$category_shot" "$cart_shot" "$confirm_shot"

out=$(timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  . "$YV_ROOT/yv/ui/localrun.sh"
  R=$YV_LOCAL_REPORTS
  # A click into a form field, then the text typed there.
  type_into() {
    click "$1" "$2" 0.5
    xdotool type --delay 60 "$3"
    sleep 0.5
  }
  run_local
  if find_window && log_in && seen "\"login\": \"admitted\"" 60 login; then
    echo "logged in"
    sleep 12
    import -window "$window" "$LIST_SHOT" && echo "character list taken"
    # Store sits left of Account at the top right of the list.
    click 669 32 0
    seen "\"store\": \"request\"" 60 login && echo "store asked for its shop"
    seen "\"store\": \"items\"" 60 login && echo "store asked for its items"
    # The pages fade in and their art loads a few textures a frame.
    sleep 8
    import -window "$window" "$STORE_SHOT" && echo "store taken"
    [ "$(differ "$LIST_SHOT" "$STORE_SHOT")" -gt 100000 ] && echo "store shown over the list"
    # "See all" under the first column header, at the left of the start page.
    click 86 421 6
    import -window "$window" "$CATEGORY_SHOT" && echo "category taken"
    [ "$(differ "$STORE_SHOT" "$CATEGORY_SHOT")" -gt 20000 ] && echo "category page shown"
    # "Add to cart" on the details page, right of the offer bar; then
    # "Check out" in the navigation bar at the top right.
    click 892 198 3
    click 853 104 0
    seen "\"store\": \"subtotal\", \"items\": 1, \"amount\": 19.99" 60 login &&
      echo "checkout asked for the subtotal"
    sleep 4
    import -window "$window" "$R/checkout.png"
    [ "$(differ "$CATEGORY_SHOT" "$R/checkout.png")" -gt 20000 ] && echo "checkout page shown"
    # The totals at the right above the cart summary: the amount in the
    # subtotal row and in the total row, drawn in many shades.
    colours=$(convert "$R/checkout.png" -crop 80x30+885+390 +repage -format %k info: 2>/dev/null)
    [ "${colours:-0}" -gt 20 ] && echo "totals shown"
    # The card on the left: the holder, the number and its security code;
    # the address on the right: the street, the city, the country (the
    # first one under "Choose") and the postal code.
    type_into 330 205 "Fern Walker"
    type_into 320 229 "4111111111111111"
    type_into 320 253 "123"
    type_into 760 123 "1 Lantern Row"
    type_into 750 171 "Harbourtown"
    click 560 220 1
    xdotool key Down
    sleep 0.5
    xdotool key Return
    sleep 0.5
    type_into 760 251 "K0A 1B0"
    sleep 2
    settle "$CART_SHOT" 4 && echo "filled checkout taken"
    echo "subtotals asked: $(seen_count "\"store\": \"subtotal\"" login)"
    # "Buy now" at the bottom right.
    click 920 729 0
    seen "\"store\": \"purchase\"" 30 login && echo "purchase sent"
    sleep 4
    settle "$CONFIRM_SHOT" 4 && echo "confirmation taken"
    [ "$(differ "$CART_SHOT" "$CONFIRM_SHOT")" -gt 20000 ] && echo "confirmation shown"
  fi
  end_client
' 2>&1)
code=$?
# The client's log ends with the servers' reports once it has ended by
# itself; otherwise they are added here.
log=$(cat "$reports/client.log" 2>/dev/null)
out+=$'\n'$log
if ! grep -q "^login server: " <<<"$log"; then
  for report in "$reports"/*.out; do
    [ -f "$report" ] && out+=$'\n'$(sed "s/^/$(basename "$report" .out) server: /" "$report")
  done
fi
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
grep -q '^checkout page shown$' <<<"$out" || fail "Check out opened no checkout page"
grep -q '^totals shown$' <<<"$out" || fail "the checkout showed no totals"
grep -q '^filled checkout taken$' <<<"$out" || fail "no picture of the filled checkout page"
grep -q '^subtotals asked: 1$' <<<"$out" ||
  fail "the checkout did not ask for its subtotal exactly once"
grep -q '^purchase sent$' <<<"$out" || fail "Buy now sent no purchase"
grep -q '^confirmation taken$' <<<"$out" || fail "no picture of the confirmation page"
grep -q '^confirmation shown$' <<<"$out" || fail "the purchase showed no confirmation page"
echo "opened the store from the character list, a category and the checkout with one product in the cart, and bought it; pictures in $list_shot, $store_shot, $category_shot, $cart_shot and $confirm_shot"
