// zxsqz [OPTION]... FILE - packs the first 64 KiB of FILE into FILE.packed.
//
// Messages go to standard output with the wording the tool has always had; the one
// warning, for an input cut at 64 KiB, goes to standard error so that standard output
// stays as scripts expect it. Options (pack_options.hpp) change how it packs and add
// outputs (a tape, a listing: tap_options.hpp); a wrong one, a tape that cannot be made,
// or a --screen file that is not a screen, is reported on standard error with exit
// status 2.
#include <cstdio>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/files.hpp"
#include "cli/pack_options.hpp"
#include "cli/screen_mode.hpp"
#include "zxsqz/packer.hpp"

int main(int argc, char** argv) {
    using namespace zxsqz;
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
    std::vector<std::uint8_t> columns;  // --screen: what is packed instead of the file
    if (line.options.screen && !cli::screen_columns(input, loaded, columns)) return 2;
    if (loaded.truncated) {
        std::fprintf(stderr,
                     "WARNING: File %s is longer than 65536 bytes; only the first 65536 bytes "
                     "were packed.\n",
                     input.c_str());
    }

    const std::span<const std::uint8_t> data = line.options.screen ? columns : loaded.bytes;
    std::vector<std::uint8_t> packed(packed_bound(data.size()));
    const cli::TapeOptions& tape = line.options.tape;
    // With --tap the report waits until the tape is known to fit: a tape that cannot be
    // made stops the run before any file is written, with only the reason shown.
    std::ostringstream held;
    std::fflush(stdout);
    const PackResult result =
        pack(data, packed, tape.tap ? held : std::cout,
             {.parse = line.options.parse, .direction = line.options.direction});
    const auto stream = std::span<const std::uint8_t>(packed).first(result.packed_length);
    TapePlan plan;
    if (tape.tap) plan = cli::plan_tape_for(tape, input, data.size(), stream);
    if (!plan.error.empty()) {
        std::fprintf(stderr, "zxsqz: cannot make %s.tap: %s\n", input.c_str(), plan.error.c_str());
        return 2;
    }
    std::cout << held.str();
    std::cout.flush();

    const std::string output = input + ".packed";
    if (!cli::save_file(output, stream)) {
        std::printf("ERROR: File %s not saved!\n", output.c_str());
        return 1;
    }
    std::printf("File %s saved\n", output.c_str());
    if (tape.tap && !cli::save_tape(tape, plan, input, stream)) return 1;
    if (tape.listing && !cli::save_listing(input, stream)) return 1;
    return 0;
}
