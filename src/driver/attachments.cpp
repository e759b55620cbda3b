#include "driver/attachments.h"

#include "driver/run_settings.h"

// Replaced by the staging of the attachment files when attachments land.
void stage_attachments(const std::string& attachment_spec) {
  run_settings.attachment_spec = attachment_spec;
}
