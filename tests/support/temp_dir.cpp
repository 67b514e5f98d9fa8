/*
 * Makes a fresh, uniquely named directory for one test, in either the system temporary folder or
 * the folder the program started in, and removes it with all its contents on destruction. The
 * start folder is read once during static initialization, before any test runs. The constructor
 * records the working directory it ran in. The destructor changes back to that directory first
 * when the current one is inside the directory being removed or cannot be read.
 */
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace support {

namespace {
// Taken before any test runs: the code under test may make another folder current.
std::string CurrentFolder() {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}
// Initialized during static initialization, before main, so later calls to current_path by the
// code under test cannot change it.
const std::string startFolder = CurrentFolder();
}  // namespace

const std::string& StartFolder() { return startFolder; }

TempDir::TempDir(Place place) {
  const bool working = place == Place::WorkingFolder;
  const std::filesystem::path where =
      working ? std::filesystem::path(startFolder) : std::filesystem::temp_directory_path();
  std::string pattern = (where / (working ? "suite_data_XXXXXX" : "suite_test_XXXXXX")).string();
  // mkdtemp replaces the six trailing X's in place, so pattern holds the created path afterwards;
  // on failure errno carries the reason that is put into the exception text.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("cannot create a folder in the ") +
                             (working ? "working folder " : "temporary folder ") + where.string() + ": " +
                             std::strerror(errno));
  }
  path_ = pattern;
  std::error_code ec;
  // When current_path fails it yields an empty path, so madeIn_ stays empty and the destructor
  // does not change directory.
  madeIn_ = std::filesystem::current_path(ec).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  const std::string now = std::filesystem::current_path(ec).string();
  // The trailing "/" keeps a sibling whose name merely starts with path_ from counting as inside.
  const bool inside = !ec && (now == path_ || now.starts_with(path_ + "/"));
  if ((ec || inside) && !madeIn_.empty()) std::filesystem::current_path(madeIn_, ec);
  // The error code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace support
