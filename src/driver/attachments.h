// Attachment staging: every -a file checked, named for the header and base64-encoded into a
// staging file of its own before any connection is made.
#pragma once

#include <string>

// Stages the attachments of one -a value. Ends the run with 3 (a file cannot be opened), 4 (a
// staging file cannot be created), 14 (no memory) or 15 (a file cannot be read for encoding).
void stage_attachments(const std::string& attachment_spec);
