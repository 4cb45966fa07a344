// tools.hpp - the project's two programs, zxsqz and unzxsqz, run as child processes.
//
// The programs' paths come from the build of the test program that includes this:
// ZXSQZ_CLI_PATH and UNZXSQZ_CLI_PATH, defined by a target that depends on the program.
// A runner is declared only where its program's path is defined.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "zxsqz/packer.hpp"

namespace zxsqz::testing {

#ifdef ZXSQZ_CLI_PATH
// zxsqz with args, in directory cwd or in the environment options describe.
inline ProcessResult run_zxsqz(const std::vector<std::string>& args,
                               const std::filesystem::path& cwd) {
    return run_process(ZXSQZ_CLI_PATH, args, cwd);
}
inline ProcessResult run_zxsqz(const std::vector<std::string>& args,
                               const ProcessOptions& options) {
    return run_process(ZXSQZ_CLI_PATH, args, options);
}
#endif

#ifdef UNZXSQZ_CLI_PATH
// unzxsqz with args, in directory cwd or in the environment options describe.
inline ProcessResult run_unzxsqz(const std::vector<std::string>& args,
                                 const std::filesystem::path& cwd) {
    return run_process(UNZXSQZ_CLI_PATH, args, cwd);
}
inline ProcessResult run_unzxsqz(const std::vector<std::string>& args,
                                 const ProcessOptions& options) {
    return run_process(UNZXSQZ_CLI_PATH, args, options);
}
#endif

// The options that make zxsqz pack with parse: none for the default, greedy;
// "--best"; "--fast-unpack".
inline std::vector<std::string> parse_options(Parse parse) {
    if (parse == Parse::greedy) return {};
    return {std::string("--") + parse_name(parse)};
}

}  // namespace zxsqz::testing
