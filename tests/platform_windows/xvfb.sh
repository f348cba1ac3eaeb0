# Sourced by the window tests: starts a virtual X server on a display number it picks itself (so that tests
# running side by side never share one), sets DISPLAY and leaves the server's process id in $xvfb.
start_xvfb() {
  local numbers
  numbers=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$numbers" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $numbers ]] && break
    sleep 0.1
  done
  if [[ ! -s $numbers ]]; then
    rm -f "$numbers"
    echo "the virtual X server did not start"
    exit 1
  fi
  export DISPLAY=:$(head -1 "$numbers")
  rm -f "$numbers"
}
