/*
 * Runs a Python peer as a child process, fed through one pipe and read through another, with an
 * optional TCP connection over loopback. Start sends the whole script and waits for the announced
 * port; Finish ends the sending side, drains the report and reaps the child. A test calls Start,
 * exchanges its traffic on the socket, then calls Finish.
 */
#include "testing/peers/peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "testing/paths.h"
#include "testing/python.h"

std::string PeerSourcePath(const std::string &relative) {
  return SourcePath(relative);
}

std::string PeerKeysPath() {
  return PeerSourcePath("data/netkeys.cfg");
}

// Finish sets m_pid back to -1, so only a child not yet reaped is killed; waiting for it leaves no
// zombie.
ScriptedPeer::~ScriptedPeer() {
  if (m_socket >= 0)
    close(m_socket);
  if (m_out >= 0)
    close(m_out);
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

static bool WriteAll(int fd, const char *data, size_t bytes) {
  while (bytes) {
    ssize_t n = write(fd, data, bytes);
    if (n <= 0)
      return false;
    data += n;
    bytes -= (size_t)n;
  }
  return true;
}

bool ScriptedPeer::Start(const std::string &program, const std::string &script, bool dial) {
  int in[2], out[2];
  if (pipe(in) || pipe(out)) {
    m_error = "pipe failed";
    return false;
  }
  std::string path = PeerSourcePath("testing/peers/" + program);
  std::string keys = PeerKeysPath();
  std::string secret = PeerSourcePath("testing/peers/netkeys_private.cfg");
  pid_t pid = fork();
  if (pid < 0) {
    m_error = "fork failed";
    return false;
  }
  if (!pid) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execl(PYTHON, PYTHON, path.c_str(), keys.c_str(), secret.c_str(), (char *)nullptr);
    _exit(127);
  }
  m_pid = pid;
  close(in[0]);
  // While the parent held this write end, reads from m_out would never reach end of file.
  close(out[1]);
  m_out = out[0];
  bool written = WriteAll(in[1], script.data(), script.size());
  close(in[1]);
  if (!written) {
    m_error = "script not written";
    return false;
  }

  // First line: "port N".
  std::string line;
  // Reading single bytes leaves everything after the newline in the pipe for Finish.
  char ch;
  while (read(m_out, &ch, 1) == 1 && ch != '\n')
    line += ch;
  if (line.compare(0, 5, "port ")) {
    m_error = "peer did not start: " + line;
    return false;
  }
  int port = atoi(line.c_str() + 5);
  m_port = port;
  if (!dial)
    return true;
  m_socket = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((uint16_t)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(m_socket, (sockaddr *)&addr, sizeof(addr))) {
    m_error = "connect failed";
    return false;
  }
  return true;
}

bool ScriptedPeer::Finish(std::vector<std::string> *lines) {
  if (m_socket >= 0) {
    // Only the sending half is shut, so the peer sees the end of the stream while the descriptor
    // stays open.
    shutdown(m_socket, SHUT_WR);
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  // The output is drained before waitpid, since a peer with a long report would block on a full
  // pipe and never exit.
  while ((n = read(m_out, buffer, sizeof(buffer))) > 0)
    text.append(buffer, (size_t)n);
  close(m_out);
  m_out = -1;
  if (m_socket >= 0) {
    close(m_socket);
    m_socket = -1;
  }
  int status = 0;
  waitpid(m_pid, &status, 0);
  m_pid = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    lines->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
