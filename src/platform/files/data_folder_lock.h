#pragma once
// One program per data folder. The first program to start holds the
// folder's lock file until it ends; the system lets go of the lock when its
// process dies, however it dies, so a lock left by a crashed or killed
// program is simply taken over by the next start.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tallyvo {

inline constexpr const char* kDataFolderLockName = "tallyvo.lock";

class DataFolderLockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DataFolderLock {
public:
    // The folder's lock, or null when a running program holds it. Raises
    // DataFolderLockError when the lock file cannot be made or locked.
    static std::unique_ptr<DataFolderLock> take(const std::filesystem::path& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tallyvo
