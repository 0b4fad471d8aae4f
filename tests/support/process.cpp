// SPDX-License-Identifier: MIT
#include "process.h"

#include <fcntl.h>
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
  ChildOptions options;
  options.environment = environment;
  Start(command, options);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ChildOptions& options) {
  Start(command, options);
}

void ChildProcess::Start(const std::vector<std::string>& command, const ChildOptions& options) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    bool replaced = false;
    for (const std::string& added : options.environment) {
      size_t equals = added.find('=');
      if (std::strncmp(*entry, added.c_str(), equals + 1) == 0) replaced = true;
    }
    if (!replaced) variables.push_back(*entry);
  }
  variables.insert(variables.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> argv, envp;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  int outputFds[2];
  int inputFds[2] = {-1, -1};
  if (pipe2(outputFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.inputPipe && pipe2(inputFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFds[1], 1);
  if (options.inputPipe) posix_spawn_file_actions_adddup2(&actions, inputFds[0], 0);
  if (!options.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outputFds[1]);
  output_ = outputFds[0];
  if (options.inputPipe) {
    close(inputFds[0]);
    input_ = inputFds[1];
  }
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
  if (input_ >= 0) close(input_);
}

void ChildProcess::WriteInput(const std::string& bytes) {
  if (input_ < 0) throw std::runtime_error("the child's input is not a pipe of the test");
  // A child that has ended would raise SIGPIPE; the write then just fails.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(input_, bytes.data() + written, bytes.size() - written);
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

bool ChildProcess::Collect(int waitMs) {
  if (!outputOpen_) return false;
  pollfd entry = {output_, POLLIN, 0};
  if (poll(&entry, 1, waitMs) <= 0) return true;
  char buffer[4096];
  ssize_t n = read(output_, buffer, sizeof buffer);
  if (n > 0)
    collected_.append(buffer, static_cast<size_t>(n));
  else
    outputOpen_ = false;
  return outputOpen_;
}

size_t ChildProcess::WaitForOutput(const std::string& text, size_t from, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t found = collected_.find(text, from);
    if (found != std::string::npos) return found + text.size();
    if (std::chrono::steady_clock::now() >= deadline) return std::string::npos;
    if (!Collect(50)) {
      // The pipe closed: nothing more will come, unless the child's own background
      // processes keep it open, which the deadline covers.
      found = collected_.find(text, from);
      return found == std::string::npos ? std::string::npos : found + text.size();
    }
  }
}

int ChildProcess::Wait(std::string* output, int timeoutMs) {
  // Once waited for, the child is gone: waitpid and kill must never see the -1 left in
  // pid_, which would mean any child, and every process.
  if (pid_ <= 0) return -1;
  // Background processes of the child (wine's, for one) may keep the output pipe open, and
  // a closed pipe polls as ready at once: the end of the child, not of its output, ends the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  bool exited = false;
  while (!exited && std::chrono::steady_clock::now() < deadline) {
    exited = waitpid(pid_, &status, WNOHANG) == pid_;
    if (!Collect(exited ? 0 : 50) && !exited) poll(nullptr, 0, 50);
  }
  // What the child wrote just before it ended.
  pollfd entry = {output_, POLLIN, 0};
  while (outputOpen_ && poll(&entry, 1, 0) > 0 && Collect(0)) {
  }
  if (!exited) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  output->append(collected_);
  collected_.clear();
  return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::Terminate(int timeoutMs) {
  if (pid_ > 0) kill(pid_, SIGTERM);
  std::string ignored;
  return Wait(&ignored, timeoutMs);
}

}  // namespace bravik_test
