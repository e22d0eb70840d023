#include "base/core/logging.h"
#include "base/loop/message_loop.h"
#include "base/loop/message_pump_default.h"

// The message loop's platform half where Windows is not: only the default
// pump exists there (the window-message and completion-port pumps are
// Windows's), and a task's fault needs no exception frame of ours.

namespace base {

MessagePump* MessageLoop::CreatePump() const {
  CHECK(type_ == TYPE_DEFAULT) << "only the default pump exists here";
  return new MessagePumpDefault();
}

void MessageLoop::RunHandler() {
  RunInternal();
}

void MessageLoop::RunInternal() {
  CHECK(this == current());
  StartHistogram();
  pump_->Run(this);
}

}  // namespace base
