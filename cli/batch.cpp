#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/encode.h"
#include "cli/exit_codes.h"
#include "cli/input.h"
#include "cli/output.h"
#include <kvadriks/file_writer.h>

namespace cli {

namespace {

struct Item {
    std::string text;
    size_t line;           // 1-based, names the file
    size_t tooLong = 0;    // the length of a line longer than any symbol holds, whose text is not kept
};

// Reads the list a chunk at a time into its lines. A line longer than limit
// is kept as its length only, as a single text is read no further than any
// symbol holds: one huge line costs no memory. False with a message when
// the list cannot be read.
bool ReadList(const std::string& path, bool nulSeparated, size_t limit, std::vector<Item>& items, std::string& error) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    const std::string name = path == "-" ? "standard input" : "\"" + path + "\"";
    if (!file) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    const size_t keep = nulSeparated ? limit : limit + 1;  // and the CR of a CR LF
    std::string text;
    size_t length = 0, line = 1;
    auto finish = [&] {
        Item item{{}, line++};
        if (length > keep) {
            item.tooLong = length;
        } else {
            if (!nulSeparated && !text.empty() && text.back() == '\r') text.pop_back();
            item.text = std::move(text);
        }
        items.push_back(std::move(item));
        text.clear();
        length = 0;
    };
    static constexpr size_t kChunk = 65536;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk.get(), 1, kChunk, file);
        for (size_t at = 0; at < got;) {
            const char* end = static_cast<const char*>(std::memchr(chunk.get() + at, separator, got - at));
            const size_t n = size_t((end ? end : chunk.get() + got) - (chunk.get() + at));
            length += n;
            if (length <= keep) {
                text.append(chunk.get() + at, n);
            } else if (!text.empty()) {
                std::string().swap(text);
            }
            at += n;
            if (end) finish(), ++at;
        }
        if (got < kChunk) {
            if (std::ferror(file)) {
                error = "cannot read " + name + ": " + std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    if (ok && length > 0) finish();  // the last line without its separator
    if (file != stdin) std::fclose(file);
    return ok;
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
    if (item.tooLong) {
        outcome.status = kExitBadText;
        outcome.message = "the text is " + std::to_string(item.tooLong) + " bytes, more than the " +
                          std::to_string(MaxTextBytes(options)) + " any symbol holds";
        RemoveStale(path, outcome);
        return outcome;
    }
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

// "NNNNNN.EXT" as a batch names its files: the line number of at least six
// digits as %06zu writes it, and the extension of a type this tool writes;
// 0 for any other name.
size_t NumberedName(const std::string& name, std::string& extension) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot < 6) return 0;
    size_t number = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9' || number > SIZE_MAX / 10 - 1) return 0;
        number = number * 10 + size_t(name[i] - '0');
    }
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%06zu", number);
    if (name.compare(0, dot, canonical) != 0) return 0;
    extension = name.substr(dot);
    for (int type = int(OutputType::Bmp); type <= int(OutputType::Ansi256Utf8); ++type)
        if (extension == TypeExtension(OutputType(type))) return number;
    return 0;
}

// The files of the folder in the batch's own naming that the list no
// longer names (numbers past its last line, or of another type), so that the
// folder matches the list. Other names, folders and links stay. False when
// one could not be removed, which is said on standard error.
bool RemoveUnlisted(const Options& options, size_t lines) {
    DIR* folder = opendir(options.output.c_str());
    if (!folder) return true;  // nothing of ours to find
    const std::string own = TypeExtension(options.type);
    bool ok = true;
    while (const dirent* entry = readdir(folder)) {
        std::string extension;
        const size_t number = NumberedName(entry->d_name, extension);
        if (number == 0 || (number <= lines && extension == own)) continue;
        const std::string path = options.output + "/" + entry->d_name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "kvadriks-encode: cannot remove the old \"%s\": %s\n", path.c_str(), std::strerror(errno));
            ok = false;
        }
    }
    closedir(folder);
    return ok;
}

// Whether the folder holds nothing yet (so that no file of an earlier run
// can be left in it); false when it cannot be read.
bool IsEmptyFolder(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (!folder) return false;
    bool empty = true;
    while (const dirent* entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    closedir(folder);
    return empty;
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

// A signal that ends the batch (Ctrl-C, kill, a closed terminal) is taken
// between files: the workers block it and stop after the file at hand, as a
// new file is made under its own name and one cut short would be left there
// half-written. The process then ends by the signal as it would have.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Stop(int signal) { stopSignal.store(signal, std::memory_order_relaxed); }

class StopBetweenFiles {
public:
    StopBetweenFiles() {
        sigemptyset(&taken);
        for (int number : kStopSignals) {
            struct sigaction now {}, before {};
            sigaction(number, nullptr, &before);
            if (before.sa_handler == SIG_IGN) continue;  // as nohup or a background job left it
            now.sa_handler = Stop;
            sigemptyset(&now.sa_mask);
            sigaction(number, &now, nullptr);
            sigaddset(&taken, number);
        }
    }
    // Threads started inside it block the signals, which then reach this one.
    template <typename Start>
    void StartBlocked(Start start) {
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &taken, &before);
        start();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    static bool Stopped() { return stopSignal.load(std::memory_order_relaxed) != 0; }
    // Once the workers are done: the signals as they were, and the one that
    // came raised again.
    void Finish() const {
        for (int number : kStopSignals)
            if (sigismember(&taken, number)) std::signal(number, SIG_DFL);
        if (Stopped()) std::raise(stopSignal.load());
    }

private:
    sigset_t taken;
};

}  // namespace

int RunBatch(const Options& options) {
    std::string error;
    // A list holds many texts, so its size is not capped like a single
    // text's; each of its lines is.
    std::vector<Item> items;
    if (!ReadList(options.batchList, options.batchNull, InputLimit(options, false), items, error)) {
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

    // A folder empty at the start holds no files of an earlier run to remove
    // at the end, which spares a read of every name the batch made.
    const bool fresh = IsEmptyFolder(options.output);

    std::vector<Outcome> outcomes(items.size());
    std::atomic<size_t> next{0}, done{0};
    unsigned workers = options.jobs > 0 ? unsigned(options.jobs) : AllowedCpus();
    if (workers > items.size()) workers = unsigned(std::max<size_t>(1, items.size()));

    // Each worker owns its encoder (the encoder keeps all its state inside)
    // and fills only the outcomes of the items it took.
    auto work = [&] {
        auto encoder = std::make_unique<QrEncoder>();
        for (size_t i; !StopBetweenFiles::Stopped() && (i = next++) < items.size(); ++done)
            outcomes[i] = EncodeItem(*encoder, options, items[i]);
    };
    StopBetweenFiles stop;
    std::vector<std::thread> threads;
    stop.StartBlocked([&] {
        for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
    });

    if (isatty(STDERR_FILENO)) {
        while (done < items.size() && !StopBetweenFiles::Stopped()) {
            std::fprintf(stderr, "\rkvadriks-encode: %zu of %zu", done.load(), items.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "\r\x1b[K");
    }
    for (auto& thread : threads) thread.join();
    stop.Finish();

    int status = kExitOk;
    size_t failed = 0, skipped = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        skipped += outcomes[i].skipped;
        if (outcomes[i].status == kExitOk) continue;
        std::fprintf(stderr, "kvadriks-encode: line %zu: %s\n", items[i].line, outcomes[i].message.c_str());
        if (failed++ == 0) status = outcomes[i].status;
    }
    if (!fresh && !RemoveUnlisted(options, items.size()) && status == kExitOk) status = kExitOutput;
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
