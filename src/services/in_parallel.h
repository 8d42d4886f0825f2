#pragma once
// A rebuild's independent tasks (a month of sales) a few at once: a pass
// over a firm's history on one thread left the other processors idle.

#include <cstddef>
#include <functional>

namespace tallyvo {

// Runs task(i) for each i in [0, count): on the caller's thread and up to
// most - 1 more, each taking the next task not begun. The first failure
// stops the tasks not begun and is raised once the running ones end.
void inParallel(std::size_t count, const std::function<void(std::size_t)>& task, unsigned most);

}  // namespace tallyvo
