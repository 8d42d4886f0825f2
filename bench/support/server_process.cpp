/*
 * Runs the server as a child process and talks to it from outside. The constructor picks a port,
 * builds the arguments and forks without waiting for the server to listen, so connect retries
 * until a client can be made. Memory figures come from /proc under the child's pid, and the
 * destructor stops and reaps the child.
 */
#include "support/server_process.h"

#include <QHostAddress>
#include <QTcpServer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/database/remote_document_db.h"

namespace tallyvo::bench {

namespace {

unsigned short freePort() {
    QTcpServer probe;
    // Port 0 lets the system choose an unused port. The probe closes its socket on return, before
    // the server is started on that number.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A "VmRSS:" or "VmHWM:" line of the process's status, in MB.
double statusMb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string wanted = std::string(key) + ":";
    // The kernel gives these lines in kB: "VmRSS:  204800 kB" becomes 200 MB. atof skips the
    // blanks after the colon and stops at the unit.
    while (std::getline(in, line))
        if (line.rfind(wanted, 0) == 0) return std::atof(line.c_str() + wanted.size()) / 1024.0;
    return -1;
}

}  // namespace

ServerProcess::ServerProcess(const std::string& conninfo, const std::string& instance,
                             const std::vector<std::string>& more, const std::string& log)
    : port_(freePort()) {
    std::vector<std::string> args = {TALLYVO_SERVER_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port_),
                                     "--database", conninfo, "--instance", instance};
    args.insert(args.end(), more.begin(), more.end());
    // Made before the fork: the child only calls what is safe there.
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change or go away before
    // execv; the closing null marks the end of the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = log.empty() ? "/dev/null" : log;
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("could not start the server");
    // The child either becomes the server or leaves by _exit, which skips the exit handlers copied
    // from the parent. A failed execv is not seen by the constructor; it shows as connect running
    // out of time.
    if (pid_ == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        // Each start empties the log. If it cannot be opened, standard error stays the parent's.
        const int logFile = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFile >= 0) ::dup2(logFile, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ServerProcess::~ServerProcess() {
    // A pid of 0 or -1 would make kill signal a whole group or every process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string ServerProcess::url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

std::unique_ptr<RemoteDocumentDatabase> ServerProcess::connect(const std::string& token, const std::string& staffToken,
                                                               std::chrono::seconds answerWait,
                                                               std::chrono::seconds startWait) const {
    const auto until = std::chrono::steady_clock::now() + startWait;
    for (;;) {
        try {
            auto client = std::make_unique<RemoteDocumentDatabase>(url(), answerWait);
            client->setTokens(token, staffToken);
            return client;
        } catch (const DatabaseError&) {
            // The deadline is looked at only after a failed try, so even a `startWait` of zero
            // makes one attempt. A DatabaseError from either call above leads to another try;
            // other exceptions pass straight out.
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("the server did not start at " + url());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

double ServerProcess::residentMb() const { return statusMb(pid_, "VmRSS"); }

double ServerProcess::peakResidentMb() const { return statusMb(pid_, "VmHWM"); }

// Writing 5 here makes the kernel set VmHWM back to the present resident size, so the next peak
// covers only what follows.
void ServerProcess::resetPeak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

}  // namespace tallyvo::bench
