#include "platform/files/data_folder_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace tallyvo {
namespace {

namespace fs = std::filesystem;

// Another program on the folder: a child process that takes the lock, says
// so through a pipe and then waits until it is told to end (or is killed).
class OtherProgram {
public:
    explicit OtherProgram(const fs::path& folder) {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            auto lock = DataFolderLock::take(folder);
            const char held = lock ? 'y' : 'n';
            [[maybe_unused]] auto w = ::write(toParent[1], &held, 1);
            char end;
            [[maybe_unused]] auto r = ::read(toChild[0], &end, 1);
            ::_exit(0);  // the lock ends with the process
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        tell_ = toChild[1];
        char held = 'n';
        if (::read(toParent[0], &held, 1) == 1) holds_ = held == 'y';
        ::close(toParent[0]);
    }
    ~OtherProgram() { end(false); }
    bool holdsLock() const { return holds_; }
    // Ends the process, killed or by its own exit, and waits for it.
    void end(bool kill) {
        if (pid_ <= 0) return;
        if (kill) ::kill(pid_, SIGKILL);
        ::close(tell_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int tell_ = -1;
    bool holds_ = false;
};

TEST(DataFolderLockTest, SecondProgramIsRefusedUntilTheFirstEndsHoweverItEnds) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "exits");
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        OtherProgram first(folder);
        ASSERT_TRUE(first.holdsLock());
        EXPECT_EQ(DataFolderLock::take(folder), nullptr);
        first.end(killed);
        // The lock file stays behind, naming a process that is gone.
        EXPECT_TRUE(fs::exists(folder / kDataFolderLockName));
        auto lock = DataFolderLock::take(folder);
        ASSERT_NE(lock, nullptr);
        OtherProgram third(folder);
        EXPECT_FALSE(third.holdsLock());
    }
}

TEST(DataFolderLockTest, LetGoOnDestructionAndKeepsOtherFoldersApart) {
    QTemporaryDir dir;
    const fs::path a = fs::path(dir.path().toStdString()) / "a";
    const fs::path b = fs::path(dir.path().toStdString()) / "b";
    auto first = DataFolderLock::take(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DataFolderLock::take(a), nullptr);
    EXPECT_NE(DataFolderLock::take(b), nullptr);
    first.reset();
    EXPECT_NE(DataFolderLock::take(a), nullptr);
}

}  // namespace
}  // namespace tallyvo
