#pragma once
// The PostgreSQL the server benchmarks run against: the cluster named by
// TALLYVO_TEST_PG_STATE, or a throw-away one started here and stopped at exit.

#include <string>

namespace tallyvo::bench {

// `tag` names the throw-away cluster's state file.
std::string postgresConninfo(const char* tag);

}  // namespace tallyvo::bench
