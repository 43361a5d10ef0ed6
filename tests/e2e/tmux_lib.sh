# Helpers for driving the built taston in a private tmux server as a person would.
# Source it; set TASTON_DIR to the directory holding taston and TASTON.cfg.

source "$(dirname "${BASH_SOURCE[0]}")/work_lib.sh"

TMUX_SOCKET="taston-e2e-$$-$RANDOM"
tmux_cmd() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() { tmux_cmd kill-server >/dev/null 2>&1 || true; }
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  tmux_cmd capture-pane -p -t e2e >&2 2>/dev/null || true
  exit 1
}

# Starts a shell in an 80x25 pane (plus any extra tmux options), TERM as tmux sets it. It keeps no
# history: a shell that writes one as the tmux server ends would race a test removing its HOME.
start_shell() {
  tmux_cmd new-session -d -s e2e -x 80 -y 25 "env PS1='READY\$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  wait_for 'READY\$' 10
}

# The card screen with a chip found, and the prompt's status row: what a session waits for.
card_found='Soundkarte gefunden und initialisiert'
prompt_row='                   Bitte jetzt Tontaste betätigen!  ESC- zum DOS'

# past_card_screen: the card screen taken with a key, then the prompt.
past_card_screen() {
  wait_for "$card_found" 10
  send Space
  wait_for "$prompt_row" 5
}

# play_slot KEY SEQUENCE: the key's sequence echoed to its end, then the prompt again.
play_slot() {
  send "$1"
  wait_for "ausgegeben ==>$2" 10
  wait_for "$prompt_row" 5
}

screen_text() { tmux_cmd capture-pane -p -t e2e; }
screen_with_colours() { tmux_cmd capture-pane -p -e -t e2e; }

# The taston started in the pane, directly or under a wrapper: the pane's shell leads the session.
taston_pid() { pgrep -x -s "$(tmux_cmd display -p -t e2e '#{pane_pid}')" taston; }

# wait_for REGEX SECONDS: polls the screen until the text appears.
wait_for() {
  local pattern=$1 seconds=${2:-10} i
  for ((i = 0; i < seconds * 20; i++)); do
    screen_text | grep -Eq -- "$pattern" && return 0
    sleep 0.05
  done
  fail "did not see /$pattern/ within ${seconds}s"
}

send() { tmux_cmd send-keys -t e2e "$@"; }

# After the program has ended: the shell's terminal is usable again (canonical mode and echo on,
# the cursor shown), and the screen is cleared for what comes next.
check_shell_works() {
  send "stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo" Enter
  wait_for '^(icanon echo|echo icanon) *$' 5
  [ "$(tmux_cmd display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "cursor hidden after the program"
  send clear Enter
  wait_for '^READY\$ ?$' 5
}
