// mkpackage: writes a setup package for the build machine.
//
//   mkpackage OUT --stub FILE [--archive FILE] [--config NAME] [--time SECONDS]
//             [--trailing FILE] [--stored NAME=PATH]... [NAME=PATH]...
//
// NAME=PATH adds the file PATH to the ZIP as NAME (deflated); --stored adds it without
// compression. The pack time defaults to SOURCE_DATE_EPOCH, else 0, so that a build gives the
// same bytes each time. Exit code 0 on success, 1 on a failure (message on stderr), 2 on a
// usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "packer.h"

namespace {

bool ReadFile(const std::string& path, mkpackage::Bytes& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool ParseNumber(const char* text, uint64_t& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return *text >= '0' && *text <= '9' && end && *end == '\0';
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mkpackage OUT --stub FILE [--archive FILE] [--config NAME] [--time SECONDS]\n"
                 "                 [--trailing FILE] [--stored NAME=PATH]... [NAME=PATH]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    mkpackage::PackInput input;
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch && !ParseNumber(epoch, input.packTime)) input.packTime = 0;
    bool haveStub = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--stub" || arg == "--archive" || arg == "--trailing") {
            if (!hasValue) return Usage();
            mkpackage::Bytes& target =
                arg == "--stub" ? input.stub : arg == "--archive" ? input.archive : input.trailing;
            if (!ReadFile(argv[++i], target)) {
                std::fprintf(stderr, "mkpackage: cannot read %s\n", argv[i]);
                return 1;
            }
            haveStub |= arg == "--stub";
        } else if (arg == "--config") {
            if (!hasValue) return Usage();
            input.config = argv[++i];
        } else if (arg == "--time") {
            if (!hasValue || !ParseNumber(argv[++i], input.packTime)) return Usage();
        } else {
            bool stored = false;
            std::string entry = arg;
            if (arg == "--stored") {
                if (!hasValue) return Usage();
                stored = true;
                entry = argv[++i];
            }
            const size_t equals = entry.find('=');
            if (equals == std::string::npos || equals == 0 || entry[0] == '-') return Usage();
            mkpackage::PackFile file;
            file.name = entry.substr(0, equals);
            file.stored = stored;
            if (!ReadFile(entry.substr(equals + 1), file.data)) {
                std::fprintf(stderr, "mkpackage: cannot read %s\n", entry.c_str() + equals + 1);
                return 1;
            }
            input.files.push_back(std::move(file));
        }
    }
    if (!haveStub) return Usage();
    mkpackage::Bytes package;
    std::string error;
    if (!mkpackage::BuildPackage(input, package, nullptr, error)) {
        std::fprintf(stderr, "mkpackage: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkpackage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
