#pragma once
// A fresh directory for one test, removed with everything in it when the test ends. When the process's
// working directory lies inside it by then (the code under test made it current), the working directory
// the directory was made in comes back first, so that the next test does not start in a removed one.
#include <string>

namespace support {

// The folder the test program started in (its own working folder under ctest), whatever the code under
// test has made current since.
const std::string& StartFolder();

class TempDir {
 public:
  // Where the directory is made. A test whose folder goes into a fixed-size field of a stored record
  // (the setup record's data directory holds 255 bytes, its file name 63) makes it in the folder the test
  // program started in, its own working folder under ctest, so that its outcome never depends on how
  // long the temporary folder's path is.
  enum class Place { TemporaryFolder, WorkingFolder };
  explicit TempDir(Place place = Place::TemporaryFolder);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` within the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string madeIn_;  // the working directory at creation
};

}  // namespace support
