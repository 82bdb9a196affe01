#!/bin/bash
# Runs the settings portal stand-in on a session bus of its own, asks it for the colour
# preference as the desktop's portal clients do, changes it through its standard input and
# reads the new one, then ends it. Skipped (77) where no session bus can be started.
# Usage: portal-stand-in.sh STAND_IN
set -euo pipefail
command -v dbus-run-session > /dev/null && command -v gdbus > /dev/null || {
  echo "dbus-run-session or gdbus is missing: no session bus to serve on" >&2
  exit 77
}
exec dbus-run-session -- bash -c '
  set -euo pipefail
  read_scheme() {
    gdbus call --session --timeout 5 --dest org.freedesktop.portal.Desktop \
      --object-path /org/freedesktop/portal/desktop --method org.freedesktop.portal.Settings.Read \
      org.freedesktop.appearance color-scheme 2> /dev/null || true
  }
  exec 3> >("$1" 1)
  stand_in=$!
  trap "kill $stand_in 2> /dev/null || true" EXIT
  for _ in $(seq 200); do
    case $(read_scheme) in *"uint32 1"*) break ;; esac
    sleep 0.05
  done
  case $(read_scheme) in *"uint32 1"*) ;; *) echo "the stand-in never answered dark" >&2; exit 1 ;; esac
  echo 2 >&3
  for _ in $(seq 200); do
    case $(read_scheme) in *"uint32 2"*) exit 0 ;; esac
    sleep 0.05
  done
  echo "the stand-in never took the new preference" >&2
  exit 1
' portal-stand-in "$1"
