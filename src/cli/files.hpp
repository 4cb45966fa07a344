// files.hpp - reading the input and saving the output for the command-line tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zxsqz::cli {

enum class LoadStatus {
    ok,         // the bytes read, at most the limit; `truncated` says if more followed
    not_found,  // could not be opened, or not one byte could be read (empty, a directory)
    failed,     // a read failed after some bytes had arrived
};

struct Loaded {
    LoadStatus status = LoadStatus::not_found;
    std::vector<std::uint8_t> bytes;
    bool truncated = false;  // the file is longer than the limit; only the limit was kept
    int error = 0;           // errno of the open or read that failed; 0 for an empty file
};

// Reads at most limit bytes of the file at path, in binary.
Loaded load_file(const std::string& path, std::size_t limit);

// Writes data to path through a temporary file in the same directory, renamed over path
// only once every write and the close have succeeded. On failure nothing is left behind
// and an existing file at path is untouched. Returns true on success.
bool save_file(const std::string& path, std::span<const std::uint8_t> data);

// What saving does when a file already stands at the output path.
enum class Existing {
    replace,  // rename over it
    keep,     // leave it untouched and fail with EEXIST
};

// save_file that says why it failed: returns 0 on success, or the errno of the step that
// failed. With Existing::keep, the output appears only where no file stood; the check and
// the placing are one step (a hard link), so a file appearing meanwhile is not replaced.
int save_file_checked(const std::string& path, std::span<const std::uint8_t> data,
                      Existing existing);

// Writes all of data to standard output. Returns 0, or the errno of the write that failed.
int write_stdout(std::span<const std::uint8_t> data);

}  // namespace zxsqz::cli
