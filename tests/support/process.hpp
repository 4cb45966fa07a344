// process.hpp - running a command-line tool as a child process in tests.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zxsqz::testing {

struct ProcessResult {
    int status = -1;  // exit status; -1 if the process did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Where the child's standard output goes.
enum class Stdout {
    captured,   // a pipe read into ProcessResult::out
    no_reader,  // a pipe nobody reads from, as after `| head` has exited: writes fail, EPIPE
    closed,     // descriptor 1 not open at all
    file,       // the file at ProcessOptions::stdout_path, created or emptied (/dev/full)
};

// The environment a child runs in. SIGPIPE and SIGXFSZ start at their defaults, as a
// shell gives them, whatever the test program has set.
struct ProcessOptions {
    std::filesystem::path cwd = std::filesystem::current_path();
    std::string stdin_path = "/dev/null";  // relative to cwd; empty: descriptor 0 closed
    Stdout stdout_to = Stdout::captured;
    std::string stdout_path;         // for Stdout::file, relative to cwd
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, as `ulimit -f`; -1: unchanged
    int umask = -1;                  // -1: the test program's
    std::vector<std::string> env;    // NAME=value entries added to the environment
};

// Runs program with args (no shell: blanks and quotes reach it unchanged) in directory
// cwd, with standard input from /dev/null, and waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd = std::filesystem::current_path());

// The same in the environment that options describe.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options);

// A fresh empty directory under the system's temporary directory, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
// The permission bits of path itself (not of a link's target), set-id bits included.
unsigned mode_of(const std::filesystem::path& path);
// The longest file name the file system of dir takes (NAME_MAX, 255 on most).
std::size_t longest_name(const std::filesystem::path& dir);
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Everything below dir, walked recursively without following links, as paths relative to
// dir: a temporary file a tool left behind, at any depth, shows up here.
std::set<std::string> names_in(const std::filesystem::path& dir);

}  // namespace zxsqz::testing
