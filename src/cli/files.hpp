// files.hpp - reading the input and saving the output for the command-line tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zxsqz::cli {

// Makes the process safe to run wherever it is started; call it first thing in main.
// - SIGPIPE and SIGXFSZ are ignored, so a write to a reader that has gone, or past the
//   file-size limit, fails with EPIPE or EFBIG and the tool reports it and cleans up,
//   instead of dying half-way with a temporary file left behind.
// - A closed standard stream (0, 1 or 2) is reopened on /dev/null in the direction that
//   fails (stdin write-only, stdout and stderr read-only): the files the tool opens never
//   land on those numbers, and a write to a closed stdout still fails, with EBADF.
void guard_standard_streams();

enum class LoadStatus {
    ok,         // the bytes read, at most the limit; `truncated` says if more followed
    not_found,  // could not be opened, or not one byte could be read (empty, a directory)
    failed,     // a read failed after some bytes had arrived
};

// Which file a stream was read from, to tell an output that would replace its own input.
struct FileId {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

struct Loaded {
    LoadStatus status = LoadStatus::not_found;
    std::vector<std::uint8_t> bytes;
    bool truncated = false;  // the file is longer than the limit; only the limit was kept
    int error = 0;           // errno of the open or read that failed; 0 for an empty file
    FileId id;               // the file read, when it could be opened
};

// Reads at most limit bytes of the file at path, in binary.
Loaded load_file(const std::string& path, std::size_t limit);

// Reads at most limit bytes of standard input, in binary.
Loaded load_stdin(std::size_t limit);

// True when path names the file that id identifies, by device and inode, following
// symbolic links: a hard link, a symbolic link or another spelling of the same path.
bool is_same_file(const std::string& path, const FileId& id);

// Writes data to path through a temporary file in the same directory, put at path only
// once every write and the close have succeeded. On failure nothing is left behind and
// an existing file at path is untouched. Returns true on success.
bool save_file(const std::string& path, std::span<const std::uint8_t> data);

// What saving does when a file already stands at the output path.
enum class Existing {
    replace,  // put the new file in its place
    keep,     // leave it untouched and fail with EEXIST
};

// How the data is held until it is complete.
enum class TempFile {
    // An unnamed file (O_TMPFILE) where the file system has them, linked in when done,
    // so a process killed meanwhile leaves nothing; a named one elsewhere.
    unnamed_first,
    // Always a named file of 13 characters in the output's directory. This is the route
    // of file systems without unnamed files; tests take it directly.
    named,
};

// save_file that says why it failed: returns 0 on success, or the errno of the step that
// failed. With Existing::keep, the output appears only where no file stood; the check and
// the placing are one step (a hard link), so a file appearing meanwhile is not replaced.
//
// The temporary file never has a longer name than the output, so any output name the
// file system takes can be saved. When a regular file is replaced, the new one gets its
// permission bits (without set-id bits) and, where the process may set them, its owner
// and group; if the group cannot be kept, the group's bits are dropped. A new file gets
// 0666 less the umask. A link at path is replaced as a name: the file behind a symbolic
// link, or the other names of a hard-linked file, keep the old data.
int save_file_checked(const std::string& path, std::span<const std::uint8_t> data,
                      Existing existing, TempFile temp = TempFile::unnamed_first);

// One file of a run's outputs.
struct Output {
    std::string path;
    std::span<const std::uint8_t> data;
};

// Saves several files all or none: each is written whole to a temporary file of 13
// characters in its own directory first, and only when all are written are they put
// under their names. A failure leaves no temporary file, and every output name as it
// was: an older file there is put back, a new one removed (where the file system takes
// no hard link to keep an older file aside, the new one replaced it and stays). A
// directory at an output
// name fails before any file is placed. Each replaced file passes on its mode and owner
// as with save_file_checked. Returns 0, or the errno of the step that failed, with
// failed the index of the output it concerned.
int save_all(std::span<const Output> outputs, std::size_t& failed);

// Writes all of data to standard output. Returns 0, or the errno of the write that failed.
int write_stdout(std::span<const std::uint8_t> data);

}  // namespace zxsqz::cli
