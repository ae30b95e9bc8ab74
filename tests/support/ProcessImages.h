#pragma once
// Card images at fixed paths for the whole test process: tests reuse a few
// image paths (each test rewrites the content), so a card keeps its drive
// letter from one test to the next.
#include <string>

namespace zr::test {

// Path of image number n (0..3) in a folder private to this process.
std::string ProcessImagePath(int n = 0);
// Registers the image in the process's disk table; returns its drive letter.
char RegisterProcessImage(int n = 0);

}  // namespace zr::test
