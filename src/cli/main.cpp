// zxsqz FILE                    - packs the first 64 KiB of FILE into FILE.packed.
// zxsqz OPTION... [--] FILE...  - the same for every FILE, as a build tool.
//
// Without an option first the tool is the one it always was: messages go to standard
// output with the wording they always had, and the one warning, for an input cut at
// 64 KiB, goes to standard error so that standard output stays as scripts expect it;
// arguments after FILE are ignored, and standard error says so. With an option first
// (pack_options.hpp), build_mode.hpp runs: failures are statuses, with their reasons on
// standard error. A wrong option is reported on standard error with exit status 2.
#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/build_mode.hpp"
#include "cli/files.hpp"
#include "cli/pack_options.hpp"
#include "zxsqz/packer.hpp"

namespace {

using namespace zxsqz;

// The run without options, message for message and status for status.
int run_plain(const cli::CommandLine& line) {
    if (!line.ignored.empty()) {
        std::string names;
        for (const std::string& arg : line.ignored) names += " '" + arg + "'";
        std::fprintf(stderr,
                     "zxsqz: ignored after %s:%s; options go before the file name, and with an "
                     "option first every file is packed\n",
                     line.input->c_str(), names.c_str());
    }
    if (!line.input) {
        std::printf("Argument 'filename' not found!\n");
        return 0;
    }
    const std::string input = *line.input;
    std::printf("Reading file %s ...\n\n", input.c_str());

    const cli::Loaded loaded = cli::load_file(input, MAX_DATA);
    if (loaded.status == cli::LoadStatus::not_found) {
        std::printf("ERROR: File %s not found!\n", input.c_str());
        return 0;
    }
    if (loaded.status == cli::LoadStatus::failed) {
        std::printf("ERROR: File %s not read!\n", input.c_str());
        return 1;
    }
    if (loaded.truncated) {
        std::fprintf(stderr,
                     "WARNING: File %s is longer than 65536 bytes; only the first 65536 bytes "
                     "were packed.\n",
                     input.c_str());
    }
    std::vector<std::uint8_t> packed(packed_bound(loaded.bytes.size()));
    std::fflush(stdout);
    const PackResult result = pack(loaded.bytes, packed, std::cout);
    std::cout.flush();
    const auto stream = std::span<const std::uint8_t>(packed).first(result.packed_length);
    const std::string output = input + ".packed";
    if (!cli::save_file(output, stream)) {
        std::printf("ERROR: File %s not saved!\n", output.c_str());
        return 1;
    }
    std::printf("File %s saved\n", output.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of standard output that stops early must not stop the save: the status
    // says whether the file was saved, and messages that cannot be shown are dropped.
    cli::guard_standard_streams();
    const cli::CommandLine line = cli::parse_command_line(argc, argv);
    switch (line.command) {
        case cli::Command::help:
            std::fputs(cli::help_text().c_str(), stdout);
            return 0;
        case cli::Command::version:
            std::printf("zxsqz %s\n", ZXSQZ_VERSION);
            return 0;
        case cli::Command::usage_error:
            std::fprintf(stderr, "zxsqz: %s\nTry 'zxsqz --help' for more information.\n",
                         line.error.c_str());
            return 2;
        case cli::Command::pack:
            break;
    }
    return line.build ? cli::run_build(line) : run_plain(line);
}
