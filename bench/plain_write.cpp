// The floor of a batch: the files of FROM, read into memory first, written
// into the empty folder TO with a plain open, write and close each, nothing
// else (no temporary file, no sync). Prints the seconds the writing took.
// Usage: kvadriks-plain-write FROM TO
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ReadWhole(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    bytes.clear();
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            close(fd);
            return false;
        }
        bytes.append(buffer, size_t(n));
    }
    return close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvadriks-plain-write FROM TO\n");
        return 2;
    }
    const std::string from = argv[1], to = argv[2];
    std::vector<std::string> names;
    DIR* dir = opendir(from.c_str());
    if (!dir) {
        std::perror(from.c_str());
        return 1;
    }
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    std::vector<std::string> contents(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!ReadWhole(from + "/" + names[i], contents[i])) {
            std::perror(names[i].c_str());
            return 1;
        }
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(to + "/" + name);
    if (mkdir(to.c_str(), 0777) != 0) {
        std::perror(to.c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < paths.size(); ++i) {
        const int fd = open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, contents[i].data(), contents[i].size()) != ssize_t(contents[i].size()) ||
            close(fd) != 0) {
            std::perror(paths[i].c_str());
            return 1;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
