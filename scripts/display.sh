# Sourced by the scripts: with_display runs a command on the current display,
# or on a virtual X server (Xvfb, 24-bit colour, Mesa's GL) when there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX +render -noreset" "$@"
  fi
}
