# Sourced by the shell tests: check NAME RESULT counts a check that passed (RESULT 0) or failed (prints NAME).
passed=0 failed=0
check() {
  if [[ $2 -eq 0 ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
  fi
}
