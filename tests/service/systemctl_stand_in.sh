#!/bin/sh
# Stands in for systemctl in the service's tests: appends its arguments as one line to $WQ_SYSTEMCTL_LOG, followed by
# whether the unit file is there at that moment, and fails (exit 1) when the arguments begin with $WQ_SYSTEMCTL_FAIL.
if [ -f "$WQ_SYSTEMD_UNIT_DIR/wqService.service" ]; then unit=unit; else unit=none; fi
printf '%s [%s]\n' "$*" "$unit" >> "$WQ_SYSTEMCTL_LOG"
if [ -n "$WQ_SYSTEMCTL_FAIL" ]; then
    case "$*" in
        "$WQ_SYSTEMCTL_FAIL"*) exit 1 ;;
    esac
fi
exit 0
