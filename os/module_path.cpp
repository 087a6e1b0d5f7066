#include "os/module_path.h"

#include <unistd.h>

#include <vector>

namespace kanvo {

std::string ModulePath()
{
    // readlink does not say whether the path fitted, so grow the buffer until the
    // result is shorter than it.
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        if (buffer.size() >= (1u << 20)) {
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ParentFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ModuleFolder()
{
    const std::string path = ModulePath();
    return path.empty() ? std::string() : ParentFolder(path);
}

}  // namespace kanvo
