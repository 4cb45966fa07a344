// process.hpp - running a command-line tool as a child process in tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zxsqz::testing {

struct ProcessResult {
    int status = -1;  // exit status; -1 if the process did not exit normally
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// Runs program with args (no shell: blanks and quotes reach it unchanged) in directory
// cwd, with standard input from /dev/null, and waits for it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd = std::filesystem::current_path());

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
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zxsqz::testing
