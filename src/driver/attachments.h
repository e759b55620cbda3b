// Attachment staging: when -a is read, every listed file is checked and then written, already
// base64-encoded behind its transfer-encoding line, into a staging file of its own, so that a
// missing attachment ends the run before any server is contacted and the session later only copies
// prepared text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"
#include "core/staging.h"
#include "platform/block_io.h"

// The staged attachments of a run. It owns the staging files: they are deleted when it goes,
// whichever way the run ends, and forgotten by the signal handler that would otherwise delete them.
class StagedAttachments {
 public:
  StagedAttachments() = default;
  StagedAttachments(const StagedAttachments&) = delete;
  StagedAttachments& operator=(const StagedAttachments&) = delete;
  ~StagedAttachments() { discard(); }

  const Staging& staging() const { return staging_; }

  // Stages the attachments of one -a value (paths separated by ","; empty entries are skipped),
  // their names in the header form of `charset`. A second -a replaces the first: its staging files
  // are deleted and everything is staged anew. Fails with 3 when an entry cannot be opened (checked
  // for all entries before any staging file exists), 4 when a staging file cannot be created or
  // written, 14 when memory runs out, 15 when an attachment cannot be opened for encoding, 18 for
  // more than 2000 entries; staging files already made are deleted first.
  void stage(const std::string& spec, Charset charset);

  // Deletes every staging file and forgets the attachments.
  void discard();

 private:
  void stage_one(std::size_t index, std::uint32_t tick, unsigned long process, Charset charset);

  Staging staging_;
};

enum class EncodeOutcome { done, attachment_unreadable, staging_write_failed };

// Writes the staging content for one attachment into the open staging file:
// "Content-Transfer-Encoding: base64\r\n\r\n", the bytes in base64 lines of 76 characters each
// ended by CR LF, then a final CR LF (which ends a shorter last line, or stands alone after a full
// one and for an empty file). The attachment is read from expand_temp_prefix(attachment_path) in
// blocks.
EncodeOutcome encode_attachment_file(const std::string& attachment_path,
                                     const std::string& temp_dir, FileHandle staging_file);

// The four base64 characters of a group of count (1 to 3) bytes; places beyond the count are "="
// and missing bytes count as zero bits.
std::array<char, 4> encode_base64_group(int count, const unsigned char* bytes);

// A path that begins with "~" is taken inside the temporary directory: temp_dir directly followed
// by the rest of the path (no separator added). Any other path comes back unchanged.
std::string expand_temp_prefix(std::string_view path, const std::string& temp_dir);

// The non-empty pieces of the text between separators; a byte inside a multi-byte character of the
// current code page is never taken as a separator.
std::vector<std::string> split_skipping_empty(std::string_view text, char separator);

// The text after the last "/" of the path (multi-byte aware), or the whole path when it has none.
std::string display_name_of(std::string_view path);

// "<temp_dir>/~S<tick><pid>-<index>.tmp", both numbers in upper-case hexadecimal.
std::string staging_file_name(const std::string& temp_dir, std::uint32_t tick,
                              unsigned long process, int index);

// The multipart boundary for the tick, which is shown as a signed 32-bit number.
std::string boundary_for_tick(std::uint32_t tick);

// TMP, else TEMP, else TMPDIR (an empty value counts as unset), else /tmp when it is a writable
// directory, else the current directory.
std::string choose_temp_dir();
