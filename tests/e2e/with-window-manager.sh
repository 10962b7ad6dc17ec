#!/bin/sh
# Runs a command on the display with openbox managing its windows, and ends openbox after it.
#   with-window-manager.sh COMMAND [ARGS...]
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# openbox says it manages the display on the root window once it has started.
i=0
while [ $i -lt 100 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  sleep 0.1
  i=$((i + 1))
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
  || echo "with-window-manager.sh: openbox did not start within 10 s" >&2
"$@"
status=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
exit $status
