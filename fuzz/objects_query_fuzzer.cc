// The "About Objects" page for a foreign query (as it arrives from a page's
// URL), over a fixed set of tracking data: tasks born and dead on the main
// thread, born there and dead on a worker whose loop is gone, and tasks
// still alive, at places whose names carry HTML.

#include <future>
#include <string>
#include <thread>

#include "base/core/at_exit.h"
#include "base/loop/message_loop.h"
#include "base/tasks/task.h"
#include "base/tracking/tracked_objects.h"
#include "base/tracking/tracking_report.h"
#include "fuzz/fuzz_support.h"

namespace {

using tracked_objects::Location;

const char kFile[] = "page/<script>alert(1)</script>.cc";
const char kFunction[] = "Page<\"quoted\" & more>::Run";
const char kOtherFile[] = "base/loop/other.cc";
const char kOtherFunction[] = "Other::Run";

class NoopTask : public base::Task {
 public:
  void Run() override {}
};

class QuitTask : public base::Task {
 public:
  void Run() override { base::MessageLoop::current()->Quit(); }
};

// Tasks born here run on a worker thread, whose loop then goes away.
void RunOnWorker() {
  std::promise<base::MessageLoop*> loop_made;
  std::thread worker([&loop_made] {
    base::MessageLoop loop;
    loop.set_loop_thread_name("Worker <\"1\">");
    loop_made.set_value(&loop);
    loop.Run();
  });
  base::MessageLoop* const worker_loop = loop_made.get_future().get();
  for (int i = 0; i < 4; ++i)
    worker_loop->QueueTask(Location(kOtherFunction, kOtherFile, 7),
                           new NoopTask);
  worker_loop->QueueTask(Location(kFunction, kFile, 30), new QuitTask);
  worker.join();
}

// The tracking data every input's page shows; made once, kept to the end.
void MakeTrackingData() {
  new base::AtExitManager;
  tracked_objects::ThreadData::SetTrackingEnabled(true);
  auto* const loop = new base::MessageLoop;
  loop->set_loop_thread_name("Main & <b>");
  for (int i = 0; i < 3; ++i)
    loop->QueueTask(Location(kFunction, kFile, 10), new NoopTask);
  loop->QueueTask(Location(kOtherFunction, kOtherFile, 12), new NoopTask);
  loop->RunUntilDrained();
  for (int i = 0; i < 2; ++i)
    loop->QueueDelayedTask(Location(kFunction, kFile, 20), new NoopTask,
                           3600 * 1000);
  RunOnWorker();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = (MakeTrackingData(), true);
  (void)made;
  const std::string query(reinterpret_cast<const char*>(data), size);
  std::string page;
  tracked_objects::ThreadData::WriteHtmlReport(query, &page);
  const std::string start = "<html><head><title>About Objects";
  const std::string end = "</pre></body></html>";
  fuzz::Require(
      page.compare(0, start.size(), start) == 0 &&
          page.size() >= start.size() + end.size() &&
          page.compare(page.size() - end.size(), end.size(), end) == 0,
      "the page is framed");
  fuzz::Require(page.find("<script") == std::string::npos,
                "names and the query are escaped");
  return 0;
}
