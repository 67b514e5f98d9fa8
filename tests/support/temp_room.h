#pragma once
// Whether the temporary folder can take the tests' files.
#include <string>

namespace support {

// Why the temporary folder (TMPDIR, else /tmp) cannot hold a small file (it is missing, full or
// read-only), naming it; empty when it can. Leaves nothing behind. The folder is tried once, at the first
// call; every later call gives that answer, so that the parts of a test program that ask (the window
// tests' start, the check before the first test) never act on two different answers when the folder
// fills or frees meanwhile.
const std::string& TemporaryFolderProblem();

}  // namespace support
