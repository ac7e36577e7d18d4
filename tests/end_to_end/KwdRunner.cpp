/*
 * Runs the kwd binary as a child process, waits for it to end, and hands back its exit code and
 * everything it printed. Its standard output and error go to two temporary files, which are read
 * back and deleted after each run. The files are named after this process's id alone, so calls
 * within one process must come one after another.
 */
#include "end_to_end/KwdRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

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
    std::vector<char*> pointers;
    // The pointers reach into the strings of argv, so argv must not change between here and the
    // spawn.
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
    if (posix_spawn(&child, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal reports 128 plus the signal's number, as shells do: signal 11
        // gives 139. When the spawn itself fails, exitCode stays -1.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}
