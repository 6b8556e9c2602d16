/*
 * Refuses an output path that names the same file as one of the inputs, compared by device and
 * inode, so a hard link or symbolic link to an input counts as that input; CheckNoneIsAnInput
 * applies the check to each output in turn.
 */
#include "text/file_identity.h"

#include <sys/stat.h>

namespace zarnel {

Status CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs,
                       const SystemCalls& calls) {
  struct stat target;
  // Stat follows a symbolic link: a link to an input is that input.
  if (calls.Stat(output, target) != 0) return {};
  for (const std::string& input : inputs) {
    struct stat read;
    // An empty input name, or one that cannot be stat'd, cannot match and is skipped.
    if (input.empty() || calls.Stat(input, read) != 0) continue;
    if (read.st_dev == target.st_dev && read.st_ino == target.st_ino) {
      return OutputProblem(output, input == output
                                       ? "is an input of this command; it is not written over "
                                         "(name another output file)"
                                       : "is the input file " + input +
                                             "; it is not written over (name another output file)");
    }
  }
  return {};
}

Status CheckNoneIsAnInput(const std::vector<std::string>& outputs,
                          const std::vector<std::string>& inputs, const SystemCalls& calls) {
  for (const std::string& output : outputs) {
    if (Status checked = CheckNotAnInput(output, inputs, calls); !checked) return checked;
  }
  return {};
}

}  // namespace zarnel
