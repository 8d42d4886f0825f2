#pragma once
// tallyvo-server in a process of its own on a free loopback port, for the
// benchmarks that measure it from outside: started with the given
// arguments, its standard error kept in a log file, its resident memory
// read from /proc, and stopped (SIGTERM, then waited for) when dropped.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tallyvo {
class RemoteDocumentDatabase;
}

namespace tallyvo::bench {

class ServerProcess {
public:
    // `--listen` and `--database`/`--instance` are given here; `more` follows
    // them (e.g. {"--workers", "32"}). An empty `log` discards the log.
    ServerProcess(const std::string& conninfo, const std::string& instance, const std::vector<std::string>& more = {},
                  const std::string& log = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string url() const;

    // A client signed in with the tokens, once the server answers; throws
    // when it has not started within `startWait`.
    std::unique_ptr<RemoteDocumentDatabase> connect(const std::string& token, const std::string& staffToken = {},
                                                    std::chrono::seconds answerWait = std::chrono::seconds(120),
                                                    std::chrono::seconds startWait = std::chrono::seconds(120)) const;

    // Resident memory now ("VmRSS") and at its highest since the start or
    // the last resetPeak ("VmHWM"), in MB; -1 when it cannot be read.
    double residentMb() const;
    double peakResidentMb() const;
    void resetPeak() const;

private:
    unsigned short port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace tallyvo::bench
