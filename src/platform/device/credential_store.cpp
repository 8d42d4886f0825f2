/*
 * Keeps named text values either in the system keychain or in a map in memory. Each keychain call
 * builds a job on its own stack, sets the key and any value, and lets runJob start it and wait, so
 * the asynchronous job looks like a plain call; job.error() is read only after that. The memory
 * store does the same work under one mutex, which also guards the failing flag.
 */
#include "platform/device/credential_store.h"

#include <QEventLoop>
#include <QString>

#include <qt6keychain/keychain.h>

namespace tallyvo {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Starts the job and waits for it on a local event loop.
void runJob(QKeychain::Job& job) {
    // The callers hold the job on their stack and read its error and text after the wait, so it
    // must not delete itself when finished.
    job.setAutoDelete(false);
    QEventLoop loop;
    // Connected before the start, so that the finished signal cannot be missed, which would leave
    // the loop waiting.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service) : service_(std::move(service)) {}

std::optional<std::string> KeychainCredentialStore::read(std::string_view name) {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setKey(qText(name));
    runJob(job);
    // QtKeychain reports a missing entry as an error, so this test must come before the general
    // one to give nullopt rather than an exception.
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw CredentialStoreError("credential store: cannot read: " + job.errorString().toStdString());
    return job.textData().toStdString();
}

void KeychainCredentialStore::write(std::string_view name, std::string_view value) {
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setKey(qText(name));
    job.setTextData(qText(value));
    runJob(job);
    if (job.error() != QKeychain::NoError)
        throw CredentialStoreError("credential store: cannot write: " + job.errorString().toStdString());
}

void KeychainCredentialStore::remove(std::string_view name) {
    QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
    job.setKey(qText(name));
    runJob(job);
    // A missing entry counts as removed, so removing the same name twice succeeds.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw CredentialStoreError("credential store: cannot remove: " + job.errorString().toStdString());
}

std::optional<std::string> MemoryCredentialStore::read(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (failing_) throw CredentialStoreError("credential store: unavailable");
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryCredentialStore::write(std::string_view name, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (failing_) throw CredentialStoreError("credential store: unavailable");
    values_.insert_or_assign(std::string(name), std::string(value));
}

void MemoryCredentialStore::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (failing_) throw CredentialStoreError("credential store: unavailable");
    if (auto it = values_.find(name); it != values_.end()) values_.erase(it);
}

void MemoryCredentialStore::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

}  // namespace tallyvo
