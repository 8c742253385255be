#include "platform/system/work_threads.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace mosaic {

void RunOnThreads(int count, int threads, const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  const auto take = [&] {
    for (int i; (i = next++) < count;) work(i);
  };
  std::vector<std::jthread> helpers;
  for (int t = 1; t < threads && t < count; ++t) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // no more threads now: the ones running and this one do the rest
    }
  }
  take();
}

}  // namespace mosaic
