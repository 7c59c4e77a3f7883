# shellcheck shell=bash
# Sourced: a folder built once per machine and kept outside the clone, under a key.
#
#   cached_folder ROOT KEY COMMAND...
#
# finds or builds the folder for KEY (any text: what decides the folder's contents) under ROOT,
# and sets cached_folder_path to it. The folder is ROOT/<the key's hash>, holding .key with the
# whole key. When there is none, or its .key differs, COMMAND runs with a fresh folder of its
# own (ROOT/.building-*) as its last argument, and that folder is renamed into place only when
# COMMAND succeeds: a folder under its final name is always whole. The whole look-up and build
# hold an exclusive lock (flock on ROOT/.lock), so a second run waits for the first and then
# uses what it built; half-built folders left by a run that was killed are removed under it.
# COMMAND may write the folder's own path into text files (as CMake's installed package files
# do): those are rewritten to the final path before the rename. COMMAND should be a program, not
# a shell function: bash ignores set -e in a function whose status is tested.

cached_folder() {
  local root="$1" key="$2" name final staging lock status=0
  shift 2
  mkdir -p "$root" || return
  name="$(printf '%s' "$key" | sha256sum | cut -c1-16)"
  final="$root/$name"
  exec {lock}>>"$root/.lock" || return
  flock "$lock" || return
  if [ -f "$final/.key" ] && [ "$(cat "$final/.key")" = "$key" ]; then
    cached_folder_path="$final"
    exec {lock}>&-
    return 0
  fi
  # Nothing else builds while the lock is held: any half-built folder is a dead run's.
  rm -rf "$root"/.building-* "$final"
  staging="$(mktemp -d "$root/.building-XXXXXX")" || status=$?
  if ((status == 0)); then
    # The lock stays with this shell: COMMAND and anything it leaves running do not hold it.
    "$@" "$staging" {lock}>&- || status=$?
  fi
  if ((status == 0)); then
    local from to
    from="$(printf '%s' "$staging" | sed 's/[]|\\/$*.^[]/\\&/g')"
    to="$(printf '%s' "$final" | sed 's/[|\\&]/\\&/g')"
    { grep -rlIZF -- "$staging" "$staging" || true; } | xargs -0r sed -i "s|$from|$to|g" || status=$?
  fi
  if ((status == 0)); then
    printf '%s' "$key" >"$staging/.key" && mv -T "$staging" "$final" || status=$?
  fi
  if ((status != 0)); then
    rm -rf "$staging"
  else
    cached_folder_path="$final"
  fi
  exec {lock}>&-
  return "$status"
}

# point_link LINK FOLDER: makes LINK a symbolic link to FOLDER, replacing a link or a folder of
# that name (a folder from before there was a cache), never what an older link points to.
point_link() {
  local link="$1" folder="$2"
  mkdir -p "$(dirname "$link")" || return
  if [ -d "$link" ] && [ ! -L "$link" ]; then
    rm -rf "$link" || return
  fi
  ln -sfn "$folder" "$link"
}
