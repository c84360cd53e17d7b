// Programs the tests start with their standard input and output on pipes.
#pragma once

#include <spawn.h>
#include <unistd.h>

extern char **environ;

// Starts path with argv, and envp or (when null) this process's
// environment. *in is the child's standard input for us to write, *out its
// standard output for us to read. False, with nothing left open, when it
// could not start.
inline bool SpawnPiped(const char *path, char *const argv[], char *const envp[], pid_t *pid,
                       int *in, int *out) {
  int toChild[2], fromChild[2];
  if (pipe(toChild))
    return false;
  if (pipe(fromChild)) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  int failed = posix_spawn(pid, path, &actions, nullptr, argv, envp ? envp : environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toChild[0]);
  close(fromChild[1]);
  if (failed) {
    close(toChild[1]);
    close(fromChild[0]);
    *pid = 0;
    return false;
  }
  *in = toChild[1];
  *out = fromChild[0];
  return true;
}
