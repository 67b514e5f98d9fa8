/*
 * Writes a result file and tracks every failure on the way. Open picks one of three paths by mode:
 * appending straight to the file, creating under a name that must be free, or replacing through a
 * temporary held by platform::ReplacingFile. Write, Print and Line stop at the first failure and
 * record its errno, and Close alone settles the file: it flushes and closes the appended stream,
 * or it commits the temporary or abandons it.
 */
#include "analysis/checked_file.h"

#include <cerrno>
#include <cstring>

namespace analysis {

CheckedFile::~CheckedFile() {
  // Only an appended stream is this object's to close; a replacing temporary's stream is left to
  // replacing_.
  if (appending_ && f_ != nullptr) std::fclose(f_);
}

bool CheckedFile::Open(const std::string& path, const char* mode) {
  appending_ = mode[0] == 'a';
  creating_ = std::strchr(mode, 'x') != nullptr;
  path_ = path;
  written_.clear();
  if (creating_ && platform::NameTaken(path)) {
    error_ = {EEXIST, platform::OutputErrorText(path, EEXIST)};
    f_ = nullptr;
  } else if (appending_) {
    f_ = platform::OpenForAppend(path, &error_);
  } else {
    f_ = replacing_.Open(path, &error_) ? replacing_.get() : nullptr;
  }
  ok_ = f_ != nullptr;
  return ok_;
}

void CheckedFile::Failed() {
  ok_ = false;
  if (errno != 0) error_ = {errno, platform::OutputErrorText(path_, errno)};
}

bool CheckedFile::Write(const void* data, size_t bytes) {
  if (!ok_ || f_ == nullptr) return false;
  // errno is cleared so that Failed records only this write's error; a failure that sets no errno
  // keeps the earlier error text.
  errno = 0;
  if (bytes != 0 && std::fwrite(data, 1, bytes, f_) != bytes) Failed();
  return ok_;
}

bool CheckedFile::Print(const char* format, ...) {
  if (!ok_ || f_ == nullptr) return false;
  va_list args;
  va_start(args, format);
  errno = 0;
  const int n = std::vfprintf(f_, format, args);
  va_end(args);
  if (n < 0) Failed();
  return ok_;
}

bool CheckedFile::Line(const std::string& text) {
  // This result is not checked, but a failure here leaves ok_ false, so the newline write below
  // returns false too.
  Write(text.data(), text.size());
  return Write("\n", 1);
}

bool CheckedFile::Close() {
  if (f_ == nullptr) return false;
  if (!appending_) {
    // Only the pointer is dropped: the stream is the temporary's, and replacing_ either commits it
    // or abandons it below.
    f_ = nullptr;
    if (!ok_) {
      replacing_.Abandon();  // the earlier file of that name stays as it was
      return false;
    }
    if (creating_) {
      written_ = replacing_.CommitToFreeName(path_, &error_);
      ok_ = !written_.empty();
    } else {
      ok_ = replacing_.Commit(&error_);
    }
    return ok_;
  }
  errno = 0;
  if (std::fflush(f_) != 0) Failed();
  if (std::fclose(f_) != 0) Failed();
  f_ = nullptr;
  return ok_;
}

}  // namespace analysis
