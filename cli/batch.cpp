#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/input.h"
#include "cli/output.h"
#include "image/file_writer.h"

namespace cli {

namespace {

struct Item {
    std::string text;
    size_t line;  // 1-based, names the file
};

std::vector<Item> SplitList(const std::string& list, bool nulSeparated) {
    std::vector<Item> items;
    const char separator = nulSeparated ? '\0' : '\n';
    size_t start = 0, line = 1;
    while (start < list.size()) {
        size_t end = list.find(separator, start);
        if (end == std::string::npos) end = list.size();
        std::string text = list.substr(start, end - start);
        if (!nulSeparated && !text.empty() && text.back() == '\r') text.pop_back();
        items.push_back({std::move(text), line++});
        start = end + 1;
    }
    return items;
}

struct Outcome {
    int status = kExitOk;
    bool skipped = false;
    std::string message;
};

// A line without a symbol (failed or empty) also loses the file an earlier
// run left under its number, so the folder always matches the list.
void RemoveStale(const std::string& path, Outcome& outcome) {
    // A folder under the number is not a file of it; its own failure says so.
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == EISDIR) return;
    const std::string why = "cannot remove the old \"" + path + "\": " + std::strerror(errno);
    outcome.message = outcome.message.empty() ? why : outcome.message + "; " + why;
    if (outcome.status == kExitOk) outcome.status = kExitOutput;
}

Outcome EncodeItem(QrEncoder& encoder, const Options& options, const Item& item) {
    // The folder is the batch's own, mostly of new files: each is linked in
    // without a look at its name first.
    const FileWrite how{options.sync ? kvadriks::FileWriter::Sync::File : kvadriks::FileWriter::Sync::None,
                        kvadriks::FileWriter::Expect::Absent};
    Outcome outcome;
    char name[32];
    std::snprintf(name, sizeof name, "/%06zu", item.line);
    const std::string path = options.output + name + TypeExtension(options.type);
    // An empty line is almost always a stray line end, not a text.
    if (item.text.empty()) {
        outcome.skipped = true;
        RemoveStale(path, outcome);
        return outcome;
    }
    PreparedText text;
    if (!PrepareText(options, item.text, false, text, outcome.message) ||
        !EncodeText(encoder, options, text, outcome.message)) {
        outcome.status = kExitBadText;
    } else {
        outcome.status = WriteSymbol(encoder, options, path, how, outcome.message);
    }
    if (outcome.status != kExitOk) RemoveStale(path, outcome);
    return outcome;
}

// The folder and every missing parent.
bool MakeFolders(const std::string& path) {
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        const std::string prefix = path.substr(0, end);
        struct stat status {};
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            const int failure = errno;
            if (stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
            errno = failure;
            return false;
        }
    }
    return true;
}

// The CPUs this process may run on (taskset, a container's cpuset), which
// hardware_concurrency() does not see.
unsigned AllowedCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int RunBatch(const Options& options) {
    std::string list, error;
    // A list holds many texts, so its size is not capped like a single text's.
    if (ReadInput(options.batchList, SIZE_MAX / 2, list, error) != ReadStatus::Ok) {
        std::fprintf(stderr, "kvadriks-encode: %s\n", error.c_str());
        return kExitInput;
    }
    if (!MakeFolders(options.output)) {
        std::fprintf(stderr, "kvadriks-encode: cannot make the folder \"%s\": %s\n", options.output.c_str(),
                     std::strerror(errno));
        return kExitOutput;
    }
    struct stat folder {};
    if (stat(options.output.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        std::fprintf(stderr, "kvadriks-encode: \"%s\" is not a folder\n", options.output.c_str());
        return kExitOutput;
    }

    const std::vector<Item> items = SplitList(list, options.batchNull);
    std::vector<Outcome> outcomes(items.size());
    std::atomic<size_t> next{0}, done{0};
    unsigned workers = options.jobs > 0 ? unsigned(options.jobs) : AllowedCpus();
    if (workers > items.size()) workers = unsigned(std::max<size_t>(1, items.size()));

    // Each worker owns its encoder (the encoder keeps all its state inside)
    // and fills only the outcomes of the items it took.
    auto work = [&] {
        auto encoder = std::make_unique<QrEncoder>();
        for (size_t i; (i = next++) < items.size(); ++done) outcomes[i] = EncodeItem(*encoder, options, items[i]);
    };
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);

    if (isatty(STDERR_FILENO)) {
        while (done < items.size()) {
            std::fprintf(stderr, "\rkvadriks-encode: %zu of %zu", done.load(), items.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "\r\x1b[K");
    }
    for (auto& thread : threads) thread.join();

    int status = kExitOk;
    size_t failed = 0, skipped = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        skipped += outcomes[i].skipped;
        if (outcomes[i].status == kExitOk) continue;
        std::fprintf(stderr, "kvadriks-encode: line %zu: %s\n", items[i].line, outcomes[i].message.c_str());
        if (failed++ == 0) status = outcomes[i].status;
    }
    if (skipped) std::fprintf(stderr, "kvadriks-encode: %zu empty %s skipped\n", skipped, skipped == 1 ? "line" : "lines");
    if (failed)
        std::fprintf(stderr, "kvadriks-encode: %zu of %zu texts failed\n", failed, items.size() - skipped);
    // Without --sync the files were renamed into place unsynced: one sync of
    // the whole file system makes the batch durable at once.
    if (!options.sync && !kvadriks::SyncFileSystem(options.output)) {
        std::fprintf(stderr, "kvadriks-encode: cannot sync the folder \"%s\": %s\n", options.output.c_str(),
                     std::strerror(errno));
        if (status == kExitOk) status = kExitOutput;
    }
    return status;
}

}  // namespace cli
