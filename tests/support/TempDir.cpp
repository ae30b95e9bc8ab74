/*
 * Creates a uniquely named folder under the temporary folder and removes it, with its contents, on
 * destruction.
 */
#include "support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>

namespace zr::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zurizo-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace zr::test
