#include "cli/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace zxsqz::cli {

void guard_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself, since the ones below are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

namespace {

void load_from(std::FILE* f, std::size_t limit, Loaded& result) {
    struct stat st;
    if (::fstat(::fileno(f), &st) == 0)
        result.id = {true, static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino)};
    // One byte beyond the limit tells a longer file from one of exactly the limit.
    result.bytes.resize(limit + 1);
    const std::size_t got = std::fread(result.bytes.data(), 1, limit + 1, f);
    const bool read_error = std::ferror(f) != 0;
    if (read_error) result.error = errno;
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
}

}  // namespace

Loaded load_file(const std::string& path, std::size_t limit) {
    Loaded result;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        result.error = errno;
        return result;
    }
    load_from(f, limit, result);
    std::fclose(f);
    return result;
}

Loaded load_stdin(std::size_t limit) {
    Loaded result;
    load_from(stdin, limit, result);
    return result;
}

bool is_same_file(const std::string& path, const FileId& id) {
    struct stat st;
    return id.known && ::stat(path.c_str(), &st) == 0 &&
           static_cast<std::uint64_t>(st.st_dev) == id.device &&
           static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

namespace {

// The unnamed route cannot be taken here; the named one is tried instead.
constexpr int FALL_BACK = -1;

// How often a fresh temporary name is drawn when the last one was taken.
constexpr int NAME_TRIES = 100;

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

struct Attributes {
    mode_t mode = 0;
    bool keep_owner = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// What the new file takes over from a regular file it replaces. The set-id bits are not
// carried over: they belonged to the old contents.
Attributes attributes_for(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return {static_cast<mode_t>(st.st_mode & 0777), true, st.st_uid, st.st_gid};
    return {default_file_mode()};
}

// Sets owner and mode before any data arrives, so the data is never more widely readable
// than the old file was. Failing to set the owner is no error (only root may give a file
// away), but a group that could not be kept loses its access.
int give_attributes(int fd, Attributes a) {
    if (a.keep_owner && ::fchown(fd, a.uid, a.gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), a.gid) != 0)
        a.mode &= ~static_cast<mode_t>(070);
    return ::fchmod(fd, a.mode) == 0 ? 0 : errno;
}

// Attributes, data and a sync to the disk; returns 0 or the errno of the step that failed.
int fill(int fd, std::span<const std::uint8_t> data, const Attributes& attributes) {
    if (const int err = give_attributes(fd, attributes); err != 0) return err;
    if (!write_all(fd, data) || ::fsync(fd) != 0) return errno;
    return 0;
}

// The directory part of path with its slash, or "" for a name in the current directory.
std::string directory_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A temporary name in the directory of prefix: ".zxsqz-" and six letters or digits, 13
// characters, so it fits wherever the output's own name fits.
std::string temp_name(const std::string& prefix) {
    static std::uint64_t counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
        (static_cast<std::uint64_t>(::getpid()) << 20) ^ (++counter * 0x9E3779B97F4A7C15ull);
    // splitmix64 finaliser: nearby inputs give unrelated names.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix + ".zxsqz-";
    for (int i = 0; i < 6; ++i, x /= 62) name.push_back(LETTERS[x % 62]);
    return name;
}

// Gives the unnamed file fd the name `name`; returns 0 or an errno. Linking by the
// descriptor needs a privilege on older kernels; the /proc form does not.
int link_unnamed(int fd, const std::string& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return errno;
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Puts the finished unnamed file at path: directly where no file may be replaced (the
// link fails if one stands there), through a short name and a rename otherwise.
int place_unnamed(int fd, const std::string& path, Existing existing) {
    if (existing == Existing::keep) return link_unnamed(fd, path);
    std::string temp;
    int err = EEXIST;
    for (int i = 0; i < NAME_TRIES && err == EEXIST; ++i) {
        temp = temp_name(directory_prefix(path));
        err = link_unnamed(fd, temp);
    }
    if (err != 0) return err;
    if (std::rename(temp.c_str(), path.c_str()) == 0) return 0;
    err = errno;
    ::unlink(temp.c_str());
    return err;
}

int save_unnamed(const std::string& path, std::span<const std::uint8_t> data, Existing existing,
                 const Attributes& attributes) {
    const std::string prefix = directory_prefix(path);
    const int fd =
        ::open(prefix.empty() ? "." : prefix.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // The named route meets the same trouble, if any, and reports it.
    if (fd < 0) return FALL_BACK;
    int err = fill(fd, data, attributes);
    if (err == 0) {
        err = place_unnamed(fd, path, existing);
        // No way to link the file in: no /proc, or a file system that takes no links.
        if (err == ENOENT || err == EPERM || err == EOPNOTSUPP) err = FALL_BACK;
    }
    ::close(fd);
    return err;
}

// Puts the finished named temporary file at path; returns 0 or an errno.
int place_named(const std::string& temp, const std::string& path, Existing existing) {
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

// Writes data to a fresh temporary file in the directory of path and names it in temp;
// returns 0, or the errno of the step that failed, with nothing left behind.
int stage_named(const std::string& path, std::span<const std::uint8_t> data,
                const Attributes& attributes, std::string& temp) {
    int fd = -1;
    for (int i = 0; i < NAME_TRIES; ++i) {
        temp = temp_name(directory_prefix(path));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    int err = fill(fd, data, attributes);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

int save_named(const std::string& path, std::span<const std::uint8_t> data, Existing existing,
               const Attributes& attributes) {
    std::string temp;
    int err = stage_named(path, data, attributes, temp);
    if (err != 0) return err;
    err = place_named(temp, path, existing);
    if (err != 0) ::unlink(temp.c_str());
    return err;
}

// A second name for the file or link at path, in its directory, so that it can be put
// back if a later step fails; "" when nothing stands there or it cannot be linked (a file
// system without hard links).
std::string keep_old(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    for (int i = 0; i < NAME_TRIES; ++i) {
        std::string name = temp_name(directory_prefix(path));
        // link() does not follow a symbolic link at path: the link itself is kept.
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

bool save_file(const std::string& path, std::span<const std::uint8_t> data) {
    return save_file_checked(path, data, Existing::replace) == 0;
}

int save_file_checked(const std::string& path, std::span<const std::uint8_t> data,
                      Existing existing, TempFile temp) {
    struct stat st;
    // Saves the work when the answer is known; the placing checks again in one step.
    if (existing == Existing::keep && ::lstat(path.c_str(), &st) == 0) return EEXIST;
    const Attributes attributes = attributes_for(path);
    if (temp == TempFile::unnamed_first) {
        const int err = save_unnamed(path, data, existing, attributes);
        if (err != FALL_BACK) return err;
    }
    return save_named(path, data, existing, attributes);
}

int save_all(std::span<const Output> outputs, std::size_t& failed) {
    const std::size_t n = outputs.size();
    std::vector<std::string> temps(n), olds(n);
    int err = 0;
    // Every file is written whole first; nothing stands under an output name yet.
    for (std::size_t k = 0; k < n && err == 0; ++k) {
        err = stage_named(outputs[k].path, outputs[k].data, attributes_for(outputs[k].path),
                          temps[k]);
        if (err != 0) {
            temps[k].clear();
            failed = k;
        }
    }
    // A directory at an output name would refuse the rename: found before any is placed.
    for (std::size_t k = 0; k < n && err == 0; ++k) {
        struct stat st;
        if (::lstat(outputs[k].path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            err = EISDIR;
            failed = k;
        }
    }
    std::vector<bool> stood(n, false);  // a file stood at the output name before
    if (err == 0) {
        for (std::size_t k = 0; k < n; ++k) {
            struct stat st;
            stood[k] = ::lstat(outputs[k].path.c_str(), &st) == 0;
            olds[k] = keep_old(outputs[k].path);
        }
        std::size_t placed = 0;
        for (; placed < n; ++placed) {
            if (std::rename(temps[placed].c_str(), outputs[placed].path.c_str()) != 0) {
                err = errno;
                failed = placed;
                break;
            }
            temps[placed].clear();
        }
        // A failure part-way puts back what stood before: each output is the old file
        // again, or absent.
        for (std::size_t k = 0; err != 0 && k < placed; ++k) {
            if (!olds[k].empty()) {
                std::rename(olds[k].c_str(), outputs[k].path.c_str());
                olds[k].clear();
            } else if (!stood[k]) {
                ::unlink(outputs[k].path.c_str());
            }
            // An old file that could not be kept aside (no hard links there) was replaced
            // by its rename: the new file stays rather than leaving neither.
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!temps[k].empty()) ::unlink(temps[k].c_str());
        if (!olds[k].empty()) ::unlink(olds[k].c_str());
    }
    return err;
}

int write_stdout(std::span<const std::uint8_t> data) {
    return write_all(STDOUT_FILENO, data) ? 0 : errno;
}

}  // namespace zxsqz::cli
