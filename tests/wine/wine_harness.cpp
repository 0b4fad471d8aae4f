#include "wine_harness.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace bravik_test {
namespace {

const std::string kPrefix = BRAVIK_WINE_PREFIX;

pid_t Spawn(const std::vector<std::string>& command, int* output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (error != 0) throw std::runtime_error("cannot start " + command[0]);
  *output = pipeFds[0];
  return pid;
}

}  // namespace

WinePrefix::WinePrefix() {
  WineProgram init("--init", {});
  std::string ignored;
  if (init.Wait(&ignored, 120000) != 0) throw std::runtime_error("cannot create the wine prefix");
}

void WinePrefix::WriteSettings(const std::string& contents) {
  std::ofstream(kPrefix + "/drive_c/windows/bravik.ini", std::ios::binary | std::ios::trunc)
      << contents;
}

void WinePrefix::MapComPort(int number, const std::string& device) {
  std::string link = kPrefix + "/dosdevices/com" + std::to_string(number);
  unlink(link.c_str());
  if (symlink(device.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot map " + link);
}

WineProgram::WineProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {BRAVIK_WINE_RUN, kPrefix};
  command.push_back(program == "--init" ? program : std::string(BRAVIK_WIN32_DIR) + "/" + program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  pid_ = Spawn(command, &output_);
}

WineProgram::~WineProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

int WineProgram::Wait(std::string* output, int timeoutMs) {
  // Wine's own background processes may keep the output pipe open, and a closed pipe polls
  // as ready at once: the end of the program, not of its output, ends the wait.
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
  // What the program wrote just before it ended.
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

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

}  // namespace bravik_test
