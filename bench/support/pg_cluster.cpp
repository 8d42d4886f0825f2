/*
 * Settles once per process on a PostgreSQL connection string, read from the `conninfo=` line of a
 * state file. The file is either one named by the environment or one handed to the start script;
 * later calls return the kept string, whatever their tag.
 */
#include "support/pg_cluster.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace tallyvo::bench {

std::string postgresConninfo(const char* tag) {
    static std::string value = [tag] {
        std::string state;
        if (const char* s = std::getenv("TALLYVO_TEST_PG_STATE"); s != nullptr && *s) {
            state = s;
        } else {
            state = std::string("/tmp/tallyvo-") + tag + "-pg-" + std::to_string(::getpid()) + ".state";
            const std::string start =
                std::string(TALLYVO_SOURCE_DIR) + "/scripts/pg-test-cluster.sh start " + state + " >/dev/null";
            if (std::system(start.c_str()) != 0) throw std::runtime_error("cannot start PostgreSQL");
            // Static because the exit handler captures nothing and outlives this lambda's locals.
            // Built before std::atexit is called, it is destroyed only after the handler has run.
            static const std::string stop = std::string(TALLYVO_SOURCE_DIR) + "/scripts/pg-test-cluster.sh stop " + state;
            std::atexit([] { (void)std::system(stop.c_str()); });
        }
        std::ifstream in(state);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("conninfo=", 0) == 0) return line.substr(9);
        throw std::runtime_error("no conninfo in " + state);
    }();
    return value;
}

}  // namespace tallyvo::bench
