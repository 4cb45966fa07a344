#include "cli/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zxsqz::cli {

Loaded load_file(const std::string& path, std::size_t limit) {
    Loaded result;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        result.error = errno;
        return result;
    }
    // One byte beyond the limit tells a longer file from one of exactly the limit.
    result.bytes.resize(limit + 1);
    const std::size_t got = std::fread(result.bytes.data(), 1, limit + 1, f);
    const bool read_error = std::ferror(f) != 0;
    if (read_error) result.error = errno;
    std::fclose(f);
    result.truncated = got > limit;
    result.bytes.resize(got > limit ? limit : got);
    if (result.bytes.empty()) {
        result.status = LoadStatus::not_found;
    } else if (read_error) {
        result.status = LoadStatus::failed;
        result.bytes.clear();
    } else {
        result.status = LoadStatus::ok;
    }
    return result;
}

namespace {

bool write_all(int fd, std::span<const std::uint8_t> data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// The permissions a plain fopen(path, "wb") would give a new file.
mode_t default_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Puts the finished temporary file at path; returns 0 or an errno.
int place(const std::string& temp, const std::string& path, Existing existing) {
    if (existing == Existing::replace)
        return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
    // link() fails with EEXIST if path exists, in the same step that would create it.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links: check, then rename.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool save_file(const std::string& path, std::span<const std::uint8_t> data) {
    return save_file_checked(path, data, Existing::replace) == 0;
}

int save_file_checked(const std::string& path, std::span<const std::uint8_t> data,
                      Existing existing) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return errno;
    int err = 0;
    if (::fchmod(fd, default_file_mode()) != 0 || !write_all(fd, data) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) err = place(temp, path, existing);
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

int write_stdout(std::span<const std::uint8_t> data) {
    return write_all(STDOUT_FILENO, data) ? 0 : errno;
}

}  // namespace zxsqz::cli
