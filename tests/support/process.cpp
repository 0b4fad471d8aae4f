#include "process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace bravik_test {

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const std::vector<std::string>& environment) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    bool replaced = false;
    for (const std::string& added : environment) {
      size_t equals = added.find('=');
      if (std::strncmp(*entry, added.c_str(), equals + 1) == 0) replaced = true;
    }
    if (!replaced) variables.push_back(*entry);
  }
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> argv, envp;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  output_ = pipeFds[0];
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + command[0]);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

int ChildProcess::Wait(std::string* output, int timeoutMs) {
  // Background processes of the child (wine's, for one) may keep the output pipe open, and
  // a closed pipe polls as ready at once: the end of the child, not of its output, ends the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  int status = 0;
  bool exited = false;
  bool pipeOpen = true;
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    exited = waitpid(pid_, &status, WNOHANG) == pid_;
    pollfd entry = {output_, POLLIN, 0};
    if (!pipeOpen || poll(&entry, 1, exited ? 0 : 50) <= 0) {
      if (!exited) poll(nullptr, 0, 50);
      continue;
    }
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n > 0)
      output->append(buffer, static_cast<size_t>(n));
    else
      pipeOpen = false;
  }
  // What the child wrote just before it ended.
  pollfd entry = {output_, POLLIN, 0};
  ssize_t n;
  while (pipeOpen && poll(&entry, 1, 0) > 0 && (n = read(output_, buffer, sizeof buffer)) > 0)
    output->append(buffer, static_cast<size_t>(n));
  if (!exited) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Terminate(int timeoutMs) {
  if (pid_ > 0) kill(pid_, SIGTERM);
  std::string ignored;
  return Wait(&ignored, timeoutMs);
}

}  // namespace bravik_test
