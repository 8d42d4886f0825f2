#pragma once
// The device's key-value preference store: user choices that outlive a run
// (language, cached business, reminder times). One INI file; values are
// text, flags or whole numbers. Safe to use from several threads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class QSettings;

namespace tallyvo {

class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Preferences {
public:
    // Opens (creating on first write) the given file.
    explicit Preferences(const std::filesystem::path& file);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    const std::filesystem::path& filePath() const { return file_; }

    // nullopt when the key is missing. Raises PreferencesError when the file
    // cannot be read.
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<bool> getBool(std::string_view key) const;
    std::optional<std::int64_t> getInt(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Written to disk before returning; PreferencesError when that fails.
    void setString(std::string_view key, std::string_view value);
    void setBool(std::string_view key, bool value);
    void setInt(std::string_view key, std::int64_t value);
    void remove(std::string_view key);

private:
    void checkReadable() const;
    void syncOrThrow();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace tallyvo
