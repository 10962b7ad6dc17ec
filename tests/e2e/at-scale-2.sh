#!/bin/sh
# Runs a command on a display of scale 2, as on a HiDPI screen: an XSETTINGS manager says
# Gdk/WindowScalingFactor 2 (read by the framework and by GTK, so by the web view) and 192 dpi for
# text, and a window manager runs, whose work area the framework needs before it reads the scale.
#   at-scale-2.sh COMMAND [ARGS...]
here=$(dirname "$0")
conf=$(mktemp)
printf 'Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n' >"$conf"
log=$(mktemp)
xsettingsd -c "$conf" >"$log" 2>&1 &
xs=$!
# It names its window before it takes the settings' selection.
i=0
while [ $i -lt 100 ] && ! xwininfo -name xsettingsd >/dev/null 2>&1; do
  sleep 0.1
  i=$((i + 1))
done
if ! xwininfo -name xsettingsd >/dev/null 2>&1; then
  echo "at-scale-2.sh: xsettingsd did not start within 10 s:" >&2
  cat "$log" >&2
fi
KX_E2E_SCALE=2 sh "$here/with-window-manager.sh" "$@"
status=$?
kill $xs 2>/dev/null
wait $xs 2>/dev/null
rm -f "$conf" "$log"
exit $status
