/*
 * Defines the task types' constructor and destructors out of line.
 */
#include "base/tasks/task.h"

namespace base {

Task::Task() = default;
Task::~Task() = default;

StoppableTask::~StoppableTask() = default;

}  // namespace base
