// Elsewhere than Windows there is no message loop: tasks wait until the test runs them.
#include <deque>

#include "FakeWebView2.h"

namespace wv2fake {
namespace {
std::deque<std::function<void()>>& Tasks() {
  static std::deque<std::function<void()>> tasks;
  return tasks;
}
}  // namespace

void PostTask(std::function<void()> task) { Tasks().push_back(std::move(task)); }

void RunTasks() {
  // Tasks may post further tasks (a navigation's completion after its start); a bound keeps a runaway
  // chain from hanging a test.
  for (int i = 0; i < 100000 && !Tasks().empty(); ++i) {
    auto task = std::move(Tasks().front());
    Tasks().pop_front();
    task();
  }
}

void RunOneTask() {
  if (Tasks().empty()) return;
  auto task = std::move(Tasks().front());
  Tasks().pop_front();
  task();
}

int32_t PendingTaskCount() { return int32_t(Tasks().size()); }

}  // namespace wv2fake
