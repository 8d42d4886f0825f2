/*
 * Turns an exclusive flock on a file in the data folder into an object: take() opens, locks and
 * stamps the file, and the returned object owns the descriptor whose closing ends the lock.
 */
#include "platform/files/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tallyvo {

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::filesystem::path& folder) {
    const std::string path = (folder / kDataFolderLockName).string();
    const auto failure = [&path](const char* what) {
        return DataFolderLockError(std::string(what) + " " + path + ": " + std::strerror(errno));
    };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw failure("Cannot open");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so the lock's own error is kept and put back before failure()
        // reads it.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        errno = error;
        throw failure("Cannot lock");
    }
    // The holder's process number, for whoever looks at the folder.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied only once the lock is held, so a start that loses leaves the holder's number intact.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

}  // namespace tallyvo
