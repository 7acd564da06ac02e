/*
 * Manages a per-test temporary folder created with mkdtemp and removed recursively on destruction.
 * It also provides whole-file read and write helpers and the build's source folder.
 */
#include "tests/support/temp_dir.h"

#include "platform/system/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = sys::TempFolder() + "zuva-test-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern becomes the created folder's
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern + "/";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; removal failures are ignored.
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

std::string SourceDir()
{
    return ZUVA_SOURCE_DIR;
}

} // namespace testing_support
