// The command-line tools' file layer: saving through a temporary file by both routes
// (unnamed where the file system allows it, named everywhere), what a replaced file keeps,
// links at the output, names at the longest the file system takes, a write stopped by
// the file-size limit, and telling an output that is the input itself.
#include "cli/files.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace zxsqz {
namespace {

namespace fs = std::filesystem;
using cli::Existing;
using cli::TempFile;
using testing::mode_of;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const TempFile ROUTES[] = {TempFile::unnamed_first, TempFile::named};

std::string route_name(TempFile t) {
    return t == TempFile::named ? "named" : "unnamed first";
}

int save(const fs::path& path, const std::string& text, Existing existing, TempFile route) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    return cli::save_file_checked(path.string(), {p, text.size()}, existing, route);
}

// Sets the umask for one scope and restores it.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST(SaveFile, NamesUpToTheLongestTheFileSystemTakes) {
    for (const TempFile route : ROUTES) {
        SCOPED_TRACE(route_name(route));
        TempDir dir;
        const fs::path longest = dir / std::string(testing::longest_name(dir.path()), 'n');
        EXPECT_EQ(save(longest, "first", Existing::keep, route), 0);
        EXPECT_EQ(save(longest, "second", Existing::keep, route), EEXIST);
        EXPECT_EQ(read_file(longest), "first");
        EXPECT_EQ(save(longest, "third", Existing::replace, route), 0);
        EXPECT_EQ(read_file(longest), "third");
        // One character more is the file system's refusal, not the temporary name's.
        EXPECT_EQ(save(longest.string() + "x", "x", Existing::replace, route), ENAMETOOLONG);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{longest.filename().string()});
    }
}

TEST(SaveFile, ReplacedFileKeepsItsModeNewFileTakesTheUmask) {
    struct Case {
        int old_mode;  // -1: no file stands at the output
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {0600, 0, 0600},     // private stays private, whatever the umask allows
        {0640, 0, 0640},     //
        {0604, 0077, 0604},  // and a wider one is not narrowed by the umask
        {04755, 0, 0755},    // set-id bits belong to the old contents
        {-1, 0027, 0640},    // a new file: 0666 less the umask
        {-1, 0, 0666},
    };
    for (const TempFile route : ROUTES) {
        for (const Case& c : cases) {
            SCOPED_TRACE(route_name(route) + ", old mode " + std::to_string(c.old_mode) +
                         ", umask " + std::to_string(c.umask));
            TempDir dir;
            const fs::path out = dir / "out";
            if (c.old_mode >= 0) {
                write_file(out, "old");
                ASSERT_EQ(::chmod(out.c_str(), static_cast<mode_t>(c.old_mode)), 0);
            }
            const ScopedUmask mask(c.umask);
            ASSERT_EQ(save(out, "new", Existing::replace, route), 0);
            EXPECT_EQ(read_file(out), "new");
            EXPECT_EQ(mode_of(out), c.expected);
        }
    }
}

TEST(SaveFile, ReplacedFileKeepsItsOwnerWhereThatMayBeSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    for (const TempFile route : ROUTES) {
        SCOPED_TRACE(route_name(route));
        TempDir dir;
        const fs::path out = dir / "out";
        write_file(out, "old");
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        ASSERT_EQ(save(out, "new", Existing::replace, route), 0);
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// The link is replaced as a name; the file behind it keeps the old data and mode.
TEST(SaveFile, LinksAtTheOutputAreReplacedTheirTargetsUntouched) {
    for (const TempFile route : ROUTES) {
        SCOPED_TRACE(route_name(route));
        TempDir dir;
        write_file(dir / "target", "target data");
        ASSERT_EQ(::chmod((dir / "target").c_str(), 0600), 0);
        fs::create_symlink("target", dir / "sym");
        write_file(dir / "shared", "shared data");
        fs::create_hard_link(dir / "shared", dir / "hard");
        fs::create_symlink("nowhere", dir / "dangling");

        const ScopedUmask mask(022);
        for (const std::string name : {"sym", "hard", "dangling"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(save(dir / name, "x", Existing::keep, route), EEXIST);
            ASSERT_EQ(save(dir / name, "new " + name, Existing::replace, route), 0);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name)));
            EXPECT_EQ(read_file(dir / name), "new " + name);
        }
        EXPECT_EQ(mode_of(dir / "sym"), 0644u) << "a new file, not the link's target";
        EXPECT_EQ(read_file(dir / "target"), "target data");
        EXPECT_EQ(mode_of(dir / "target"), 0600u);
        EXPECT_EQ(read_file(dir / "shared"), "shared data");
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"target", "sym", "shared", "hard", "dangling"}));
    }
}

// A write past RLIMIT_FSIZE fails like any other once SIGXFSZ is ignored: the error comes
// back, the temporary file goes, and the old output stays. Run in a child, since the limit
// and the signal belong to the whole process.
TEST(SaveFile, FileSizeLimitFailsTheSaveAndLeavesNothing) {
    const std::string big(40000, 'b');
    for (const TempFile route : ROUTES) {
        for (const bool old_output : {false, true}) {
            SCOPED_TRACE(route_name(route) + (old_output ? ", over an old file" : ""));
            TempDir dir;
            const fs::path out = dir / "out";
            if (old_output) write_file(out, "old");
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                const rlimit limit{16384, 16384};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                cli::guard_standard_streams();
                ::_exit(save(out, big, Existing::replace, route));
            }
            int wstatus = 0;
            ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
            ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
            EXPECT_EQ(WEXITSTATUS(wstatus), EFBIG);
            EXPECT_EQ(names_in(dir.path()),
                      old_output ? std::set<std::string>{"out"} : std::set<std::string>{});
            if (old_output) {
                EXPECT_EQ(read_file(out), "old");
            }
        }
    }
}

TEST(SaveFile, FailuresLeaveNoTemporaryFile) {
    for (const TempFile route : ROUTES) {
        SCOPED_TRACE(route_name(route));
        TempDir dir;
        fs::create_directory(dir / "a directory");
        EXPECT_EQ(save(dir / "a directory", "x", Existing::replace, route), EISDIR);
        EXPECT_EQ(save(dir / "missing" / "out", "x", Existing::replace, route), ENOENT);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a directory"});
        EXPECT_TRUE(fs::is_empty(dir / "a directory"));
    }
}

TEST(SameFile, ByDeviceAndInodeNotByName) {
    TempDir dir;
    write_file(dir / "in.packed", "stream");
    write_file(dir / "other", "stream");
    fs::create_hard_link(dir / "in.packed", dir / "hard");
    fs::create_symlink("in.packed", dir / "sym");
    const cli::Loaded loaded = cli::load_file((dir / "in.packed").string(), 100);
    ASSERT_TRUE(loaded.id.known);
    struct Case {
        std::string path;
        bool same;
    };
    const Case cases[] = {
        {(dir / "in.packed").string(), true}, {(dir / "." / "in.packed").string(), true},
        {(dir / "hard").string(), true},      {(dir / "sym").string(), true},
        {(dir / "other").string(), false},    // same bytes, another file
        {(dir / "missing").string(), false},  // nothing there
    };
    for (const Case& c : cases) EXPECT_EQ(cli::is_same_file(c.path, loaded.id), c.same) << c.path;
    EXPECT_FALSE(cli::is_same_file((dir / "in.packed").string(), cli::FileId{}));
}

}  // namespace
}  // namespace zxsqz
