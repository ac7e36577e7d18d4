/*
 * Starts the kwd program at KWD_PATH as a child process, waits for it to end and gathers its exit
 * code and output in a KwdRun. Output travels through temporary files named after this process's
 * id, which are read only after the child has been waited for and are then removed. One way in
 * uses posix_spawn and captures both streams; the other forks by hand, because a file size limit
 * must be set inside the child before kwd takes over.
 */
#include "end_to_end/KwdRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// A file that cannot be opened yields an empty string, so a run that never started reports empty
// output instead of throwing.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

KwdRun RunKwd(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    const std::string base =
        (std::filesystem::temp_directory_path() / ("kwd-run-" + std::to_string(getpid()))).string();
    const std::string outPath = base + ".out";
    const std::string errPath = base + ".err";

    std::vector<std::string> argv = {KWD_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once argv is complete: growing the vector could move its strings and
    // leave them dangling. Both exec and spawn need the closing null.
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    KwdRun run;
    pid_t child = 0;
    // When the spawn fails, exitCode keeps its initial -1, which no ended child can produce.
    if (posix_spawn(&child, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal is reported the way shells do it: signal 11 gives 139.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

KwdRun RunKwdWithOutput(const std::vector<std::string>& arguments, const std::string& standardOutput,
                        uint64_t fileSizeLimit) {
    const std::string errPath =
        (std::filesystem::temp_directory_path() / ("kwd-run-" + std::to_string(getpid()) + ".err")).string();
    std::vector<std::string> argv = {KWD_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    // Opened before the limit applies, so that kwd's own lines always fit.
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    KwdRun run;
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            // _exit leaves without flushing the stdio buffers copied from the parent, which would
            // otherwise print pending test output twice.
            _exit(127);
        }
        if (fileSizeLimit != 0) {
            // Past the limit a write fails with EFBIG instead of raising SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0].c_str(), pointers.data());
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (err >= 0) {
        close(err);
    }
    run.err = Slurp(errPath);
    std::filesystem::remove(errPath);
    return run;
}
