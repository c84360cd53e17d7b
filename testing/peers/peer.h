// Scripted servers for the network tests: Python programs beside this file,
// written apart from the client's own encoder, run as child processes that
// listen on 127.0.0.1.
#pragma once

#include <string>
#include <vector>

// A file of the source tree, from its path relative to the root.
std::string PeerSourcePath(const std::string &relative);
// The network keys the program installs, and the test servers' private half.
std::string PeerKeysPath();

class ScriptedPeer {
public:
  ScriptedPeer() = default;
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  // Runs testing/peers/<program> with the script on its standard input and,
  // unless dial is false, connects to the port it announces. False (with
  // the reason in Error()) when it does not start.
  bool Start(const std::string &program, const std::string &script, bool dial = true);
  int Socket() const { return m_socket; }
  int Port() const { return m_port; }
  // Closes the connection and collects the peer's output lines (its
  // report) and exit status; true when it exited with 0.
  bool Finish(std::vector<std::string> *lines);
  const std::string &Error() const { return m_error; }

private:
  int m_pid = -1;
  int m_out = -1;
  int m_socket = -1;
  int m_port = 0;
  std::string m_error;
  std::string m_pending;
};
