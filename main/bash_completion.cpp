/*
 * Builds the bash script in one pass over the settings table, which fills two strings: the list of
 * option words and the case branches for options that take a value. Both are then spliced into a
 * fixed shell text, the branches into the case statement of _taston and the list into its reply
 * for words that begin with a dash. The branches call the shell functions of that text by name, so
 * renaming one there means changing the switch here as well.
 */
#include "main/bash_completion.h"

#include "main/setting_table.h"

namespace taston {
namespace {

// The case pattern of a row's option words: "-o|--wav".
std::string pattern(const SettingRow& row) {
  std::string words = std::string("--") + row.long_name;
  // The std::string around the dash makes + append the character; a bare literal plus a char would
  // move a pointer instead.
  if (row.short_name != 0) words = std::string("-") + row.short_name + "|" + words;
  return words;
}

// A space goes in only once text holds something, so "a" and "b" give "a b", and an empty span
// gives an empty string.
std::string joined(std::span<const char* const> words) {
  std::string text;
  for (const char* word : words) text += (text.empty() ? "" : " ") + std::string(word);
  return text;
}

}  // namespace

std::string bash_completion_script() {
  std::string options;
  std::string cases;
  for (const SettingRow& row : setting_rows()) {
    if (row.short_name != 0) options += std::string(" -") + row.short_name;
    // Each word brings its own leading space; the substr(1) at the end cuts the first one and
    // would throw on an empty string, so the table needs at least one row.
    options += std::string(" --") + row.long_name;
    // Without a branch, the word after such an option is completed by the code behind esac, like
    // any other word.
    if (row.argument == nullptr) continue;
    cases += "    " + pattern(row) + ")\n";
    switch (row.completion) {
      case Completion::kFile:
        cases += "      _taston_reply_files\n";
        break;
      case Completion::kWord:
        // The words go unescaped between the shell's double quotes and are split at spaces by
        // compgen -W, so none may hold a space, a quote or a dollar sign.
        cases += "      _taston_reply \"" + joined(row.words) + "\"\n";
        break;
      case Completion::kDevice:
        cases += "      _taston_reply_devices\n";
        break;
      case Completion::kNothing:
        // The branch is still written, with its return alone: the reply stays empty and no options
        // are offered as the value.
        break;
    }
    // Without the return, the code after esac would replace the replies just made.
    cases += "      return ;;\n";
  }
  // The delimiter sh is needed because the shell text itself contains a parenthesis followed by a
  // double quote, which would end a plain raw literal.
  return R"sh(# bash completion for taston(1), made from its settings table by the build.

# _taston_reply WORDS: the words that begin with the word being completed, one a line in WORDS
# when IFS is a line end, each quoted for the shell.
_taston_reply() {
  local word
  COMPREPLY=()
  while IFS= read -r word; do
    [ -n "$word" ] && COMPREPLY+=("$_taston_prefix$(printf '%q' "$word")")
  done < <(compgen -W "$1" -- "$_taston_cur")
}

_taston_reply_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -P "$_taston_prefix" -- "$_taston_cur"))
}

# _taston_dequote WORD: WORD as the shell takes it, its quotes and backslashes removed (an open
# quote as if closed), nothing expanded.
_taston_dequote() {
  local word=$1 text= quote= c i
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    if [ "$quote" = "'" ]; then
      [ "$c" = "'" ] && quote= || text+=$c
    elif [ "$c" = '\' ] && ((i + 1 < ${#word})) &&
      { [ -z "$quote" ] || [[ ${word:i+1:1} == [\"\\\$\`] ]]; }; then
      text+=${word:i+1:1}
      ((i++))
    elif [ "$c" = '"' ]; then
      [ -n "$quote" ] && quote= || quote=$c
    elif [ "$c" = "'" ] && [ -z "$quote" ]; then
      quote=$c
    else
      text+=$c
    fi
  done
  printf '%s' "$text"
}

# The sound devices of the taston being completed, and none, as they are named: readline quotes
# each for the word as it began (unquoted, or in quotes), as for a file's name. Matched here, not
# by compgen -W, which would expand what a name holds.
_taston_reply_devices() {
  local program=${COMP_WORDS[0]} typed name
  typed=$(_taston_dequote "$_taston_cur")
  compopt -o filenames 2>/dev/null
  COMPREPLY=()
  while IFS= read -r name; do
    [[ -n $name && $name == "$typed"* ]] && COMPREPLY+=("$_taston_prefix$name")
  done < <(echo none; "$program" --list-devices </dev/null 2>/dev/null)
}

_taston() {
  COMPREPLY=()
  # _taston_prefix: what each reply starts with, where the word being completed is --option=...
  local _taston_cur=${COMP_WORDS[COMP_CWORD]} _taston_prefix= option=
  local before=${COMP_WORDS[COMP_CWORD-1]:-}
  # --option=value: bash splits it at the '=' (COMP_WORDBREAKS), or leaves it whole.
  if [ "$_taston_cur" = "=" ]; then
    option=$before
    _taston_cur=
  elif [ "$before" = "=" ] && ((COMP_CWORD >= 2)); then
    option=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $_taston_cur == --*=* ]]; then
    option=${_taston_cur%%=*}
    _taston_prefix=$option=
    _taston_cur=${_taston_cur#*=}
  elif ((COMP_CWORD >= 1)); then
    option=$before
  fi
  case $option in
)sh" + cases +
         R"sh(  esac
  if [[ $_taston_cur == -* ]]; then
    _taston_reply ")sh" +
         options.substr(1) + R"sh("
  else
    COMPREPLY=()
  fi
}

complete -F _taston taston
)sh";
}

}  // namespace taston
