/*
 * Checks once whether the temporary folder can take the tests' files. It creates a hidden file
 * there with mkstemp, writes 16 blocks of 64 KiB (1 MiB in all), closes the file and unlinks it.
 * It returns a message naming the folder and the reason, or an empty string when every step
 * succeeded. The first answer is kept in a function-local static.
 */
#include "support/temp_room.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace support {

namespace {

std::string TryTemporaryFolder() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) return "there is no temporary folder (TMPDIR): " + ec.message();
  std::string name = (dir / ".suite_room_XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "the temporary folder " + dir.string() + " takes no file: " + std::strerror(errno);
  // A few fixtures' worth: a full folder refuses the first block.
  const std::vector<char> block(size_t{1} << 16, 'x');
  std::string problem;
  for (int i = 0; i < 16 && problem.empty(); ++i) {
    // errno is cleared so that a short write that sets no error is reported as "short write"
    // rather than with a stale reason.
    errno = 0;
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      problem = "the temporary folder " + dir.string() + " has no room for the tests' files: " +
                (errno != 0 ? std::strerror(errno) : "short write");
    }
  }
  // close can report a write failure that write itself did not, so its error counts too, but only
  // when no earlier problem was found.
  if (::close(fd) != 0 && problem.empty()) {
    problem = "the temporary folder " + dir.string() + " has no room for the tests' files: " + std::strerror(errno);
  }
  ::unlink(name.c_str());
  return problem;
}

}  // namespace

const std::string& TemporaryFolderProblem() {
  // A function-local static is initialized once, even when threads call this at the same time, so
  // later calls reuse the first result.
  static const std::string problem = TryTemporaryFolder();
  return problem;
}

}  // namespace support
