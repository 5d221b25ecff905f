/*
 * Starts a program as a child process with a chosen library, waits for it and hands back its exit
 * status and output. Standard streams go through files in the io folder, so the working folder
 * holds only the program's own files and no pipe can fill up and block. Lines and ImageOfRows then
 * turn printed symbols into images for decoding.
 */
#include "tests/qrencode_compat/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace compattest {

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string Sandbox::Read(const std::string& name) const { return ReadFile(Path(name)); }

RunResult Sandbox::Run(Library library, const std::string& program, const std::vector<std::string>& args,
                       const std::string& input) const {
    const std::string in = (io.path / "in").string(), out = (io.path / "out").string(),
                      err = (io.path / "err").string();
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child opens it.
    std::ofstream(in, std::ios::binary) << input;
    // The environment without any LD_LIBRARY_PATH of ours, then the one the run wants.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            (library == Library::Distribution || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0))
            env.emplace_back(*e);
    if (library == Library::Ours) {
        env.push_back(std::string("LD_LIBRARY_PATH=") + KVADRIKS_OUR_QRENCODE_DIR);
#ifdef KVADRIKS_SANITIZER_PRELOAD
        env.push_back(std::string("LD_PRELOAD=") + KVADRIKS_SANITIZER_PRELOAD);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    }
    // These point into the strings of env and all, so both lists must be complete before data() is
    // taken and must not grow afterwards.
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string cwd = folder.path.string();
    // Changes the child's directory only, after the three files are opened; a relative program
    // path would be looked up from there.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Exit code 1 gives 1; death by a signal gives -1, as does a failed spawn.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

// Reads the first character of each cell: with two columns, "##  ##" is dark, light, dark. An
// incomplete last cell is dropped; columnsPerModule must be at least 1, or the loop never ends.
testsupport::GreyImage ImageOfRows(const std::vector<std::string>& rows, char dark, int columnsPerModule) {
    std::vector<std::vector<bool>> modules;
    for (const std::string& row : rows) {
        std::vector<bool> line;
        for (size_t x = 0; x + size_t(columnsPerModule) <= row.size(); x += size_t(columnsPerModule))
            line.push_back(row[x] == dark);
        modules.push_back(line);
    }
    return testsupport::RenderModules(modules);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace compattest
