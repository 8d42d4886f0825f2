#pragma once
// The throw-away PostgreSQL cluster of the test run (scripts/pg-test-cluster.sh,
// started by a ctest fixture). Tests that need it fail, never skip, without it.
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tallyvo::testsupport {

inline std::string postgresConninfo() {
    const char* state = std::getenv("TALLYVO_TEST_PG_STATE");
    if (state == nullptr || *state == '\0')
        throw std::runtime_error(
            "TALLYVO_TEST_PG_STATE is not set: run the tests through ctest, or start a cluster with "
            "scripts/pg-test-cluster.sh start FILE and export TALLYVO_TEST_PG_STATE=FILE");
    std::ifstream in(state);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("conninfo=", 0) == 0) return line.substr(9);
    throw std::runtime_error(std::string("no running PostgreSQL test cluster described in ") + state);
}

}  // namespace tallyvo::testsupport
