/*
 * Starts a program directly with posix_spawn and waits for it to end. Its stdin is /dev/null, and
 * its stdout and stderr go to files in a fresh TempDir, which are read back into the result.
 * CopyTree is a recursive copy that overwrites whatever is already at the target.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace zarnel::testing {

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  TempDir capture;
  const std::string out_path = capture / "out";
  const std::string err_path = capture / "err";

  // The three opens take effect in the child before the program starts, so descriptors 0, 1 and 2
  // are already redirected when it runs.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must stay alive until posix_spawn returns. The
  // array ends with the null pointer that the argument list needs.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
  }
  ProgramResult result;
  // A program killed by a signal is reported the way a shell reports it: signal 9 gives 128 + 9 =
  // 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Both files are read before `capture` goes out of scope and removes them.
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  return result;
}

void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(
      from, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace zarnel::testing
