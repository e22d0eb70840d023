/*
 * Supplies the Windows side of SystemMonitor. It maps power-broadcast codes to the monitor's three
 * events and answers power queries through a replaceable function pointer, which starts out
 * calling GetSystemPowerStatus.
 */
#include "base/loop_services/system_monitor.h"

#include <windows.h>

#include <atomic>

namespace base {

namespace {

// On failure the last-error code goes out through error_code and ac_line_status is left untouched;
// QueryOnBattery then logs the code and reads AC.
bool SystemPowerStatus(int* ac_line_status, unsigned long* error_code) {
  SYSTEM_POWER_STATUS status;
  if (!GetSystemPowerStatus(&status)) {
    *error_code = GetLastError();
    return false;
  }
  *ac_line_status = status.ACLineStatus;
  return true;
}

// Atomic so that a test can swap the source while other threads read it; the exchange in
// ReplacePowerStatusSource hands back the old source so it can be restored.
std::atomic<SystemMonitor::PowerStatusSource> g_power_status_source{
    &SystemPowerStatus};

}  // namespace

void SystemMonitor::HandlePowerBroadcast(int event_id) {
  switch (event_id) {
    case PBT_APMSUSPEND:
      HandlePowerEvent(POWER_SUSPENDING);
      break;
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMEAUTOMATIC:
      HandlePowerEvent(POWER_RESUMED);
      break;
    case PBT_APMPOWERSTATUSCHANGE:
      HandlePowerEvent(POWER_SOURCE_CHANGED);
      break;
    default:
      break;
  }
}

// static
SystemMonitor::PowerStatusSource SystemMonitor::ReplacePowerStatusSource(
    PowerStatusSource source) {
  return g_power_status_source.exchange(source, std::memory_order_acq_rel);
}

// static
bool SystemMonitor::ReadPowerStatus(int* ac_line_status,
                                    unsigned long* error_code) {
  return g_power_status_source.load(std::memory_order_acquire)(ac_line_status,
                                                               error_code);
}

}  // namespace base
