#include "driver/setup_mode.h"

#include "platform/process.h"

// Replaced by the dialog and console menu when setup lands.
void run_setup_mode() {
  end_process(0);
}
