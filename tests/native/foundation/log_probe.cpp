// Writes one message at each level through the logging facade, as the program's modules do.
#include "base/log.h"

int main() {
  QLOG_ERROR("quorvane_desktop_lib::probe", "an error");
  QLOG_WARN("quorvane_desktop_lib::probe", "media controls unavailable: no session bus");
  QLOG_INFO("quorvane_desktop_lib::probe", "some news");
  QLOG_DEBUG("quorvane_desktop_lib::probe", "a detail");
  return 0;
}
