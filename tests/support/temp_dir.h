// A fresh temporary folder for a test, removed with everything in it at the end of
// its scope.
#pragma once

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kanvo::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kanvo-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
#ifdef _WIN32
        // No mkdtemp here: numbered names until one is new.
        for (unsigned attempt = 0;; ++attempt) {
            std::string name = pattern.substr(0, pattern.size() - 6) + std::to_string(::_getpid()) + "-" +
                std::to_string(attempt) + "-" + std::to_string(std::rand());
            std::error_code error;
            if (std::filesystem::create_directory(name, error)) {
                pattern = name;
                break;
            }
            if (attempt > 1000) {
                throw std::runtime_error("cannot make a temporary folder from " + pattern);
            }
        }
#else
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        }
#endif
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    // The names of the folder's entries, in no particular order.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

// The whole content of a file, as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kanvo::test
