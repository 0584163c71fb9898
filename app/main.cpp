// The `glimra` executable: a launcher that links no Qt library. The program itself is the module
// libglimra.so, loaded here. A key bound to `glimra --capture` mostly finds a copy running, and
// handing it the request then takes a few milliseconds instead of the tens that loading Qt's
// libraries costs before main() could run.
#include "app/capturerequest.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Entry = int (*)(int argc, char **argv);

// The folder of this executable.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string file(path, std::size_t(length));
    return file.substr(0, file.rfind('/'));
}

// Beside the executable in a build folder, in the program's own libexec folder once installed.
Entry loadProgram()
{
    const std::string folder = ownFolder();
    std::string module = folder + "/libglimra.so";
    if (::access(module.c_str(), F_OK) != 0)
        module = folder + "/../" GLIMRA_MODULE_DIR "/libglimra.so";
    void *handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<Entry>(::dlsym(handle, "glimraMain")) : nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--capture") == 0 && CaptureRequest::sendToRunningCopy())
        return 0;
    const Entry program = loadProgram();
    if (!program) {
        std::fprintf(stderr, "glimra: cannot load the program: %s\n", ::dlerror());
        return 1;
    }
    return program(argc, argv);
}
