/*
 * Stages a run's attachments by encoding each source file into its own base64 staging file in a
 * temporary directory, with a transfer-encoding header in front. stage first checks that every
 * source opens, before any staging file exists. It then installs cleanup and encodes the files one
 * at a time through stage_one and encode_attachment_file, and on any failure it discards every
 * staging file made so far and rethrows. Staging paths are recorded for the signal handler while
 * termination signals are held. The tick read once in stage names both the MIME boundary and every
 * staging file.
 */
#include "driver/attachments.h"

#include <cstdio>
#include <memory>

#include "core/failure.h"
#include "encoding/base64.h"
#include "encoding/header_word.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace {

// The entry after the 2000th fails the run with text_too_long during the checks, before any
// staging file is created.
constexpr std::size_t max_attachments = 2000;
constexpr std::string_view staging_header = "Content-Transfer-Encoding: base64\r\n\r\n";

// Whole lines per block: large enough that reads and writes are few, small enough that memory stays
// flat whatever the attachment size.
constexpr std::size_t lines_per_block = 2048;
constexpr std::size_t block_input = lines_per_block * base64_line_input;
constexpr std::size_t block_output = lines_per_block * base64_line_output;

// Creates the staging file and records it in one step for the signal handler; the attachment
// knows its path from then on, so that a failure after this point still deletes it.
FileHandle create_staging_file(const std::string& path, StagedAttachment& attachment) {
  // Signals stay held until the file is both created and recorded, so a handler that runs never
  // finds a staging file on disk that it does not know to delete.
  hold_termination_signals();
  FileHandle file = create_exclusive(path);
  bool recorded = file != no_file && add_staged_file_for_cleanup(path);
  if (file != no_file) {
    // The path is kept even when recording failed, so discard, run from stage's catch, still
    // removes the file.
    attachment.staging_path = path;
    if (std::optional<FileIdentity> identity = file_identity(file)) {
      attachment.staging_device = identity->device;
      attachment.staging_inode = identity->inode;
    }
  }
  release_termination_signals();
  if (file == no_file) fail(ResultCode::work_file_failed);
  // A failure to record is reported as out_of_memory; the handle is closed here because the caller
  // never receives it.
  if (!recorded) {
    close_file(file);
    fail(ResultCode::out_of_memory);
  }
  return file;
}

// The last line: its groups, the final one padded, then the line end that is always written.
std::size_t encode_last_line(const unsigned char* data, std::size_t n, char* out) {
  std::size_t written = 0;
  base64_encode(data, n, out, base64_encoded_length(n), &written);
  // The line end is written even for n of 0, which happens when the input was a whole number of
  // lines.
  out[written++] = '\r';
  out[written++] = '\n';
  return written;
}

}  // namespace

void StagedAttachments::discard() {
  for (const StagedAttachment& attachment : staging_.attachments) {
    if (!attachment.staging_path.empty()) remove_file(attachment.staging_path);
  }
  // Forgetting happens with signals held, so the handler never walks a record that is half
  // cleared.
  hold_termination_signals();
  forget_staged_files_for_cleanup();
  release_termination_signals();
  // The reset also clears complete, so a message built after discard has no multipart body.
  staging_ = Staging{};
}

void StagedAttachments::stage(const std::string& spec, Charset charset) {
  // Because discard runs first, a second call to stage never leaves the staging files of the
  // previous call behind.
  discard();
  unsigned long process = process_id();
  std::uint32_t tick = tick_count_ms();
  staging_.boundary = boundary_for_tick(tick);
  staging_.temp_dir = choose_temp_dir();
  for (std::string& entry : split_skipping_empty(spec, ',')) {
    if (staging_.attachments.size() == max_attachments) fail(ResultCode::text_too_long);
    FileHandle file = open_for_reading(entry);
    if (file == no_file) fail(ResultCode::attachment_missing);
    // The source is opened here only to prove it can be read; encode_attachment_file opens it
    // again later.
    close_file(file);
    StagedAttachment attachment;
    attachment.display_name = display_name_of(entry);
    attachment.source_path = std::move(entry);
    staging_.attachments.push_back(std::move(attachment));
  }
  // Every source has passed its check by now, so a missing attachment fails before any staging
  // file or cleanup exists.
  install_staged_file_cleanup();
  try {
    for (std::size_t index = 0; index < staging_.attachments.size(); ++index) {
      stage_one(index, tick, process, charset);
    }
  } catch (...) {
    // A failed staging leaves nothing behind.
    discard();
    throw;
  }
  staging_.complete = true;
}

void StagedAttachments::stage_one(std::size_t index, std::uint32_t tick, unsigned long process,
                                  Charset charset) {
  // No directory at all (the working directory has gone): the name would land in the root.
  if (staging_.temp_dir.empty()) fail(ResultCode::work_file_failed);
  StagedAttachment& attachment = staging_.attachments[index];
  // Example: index 0 with tick 0x1A2B and process 0x3F gives temp_dir followed by
  // "/~S1A2B3F-0.tmp".
  std::string path = staging_file_name(staging_.temp_dir, tick, process, static_cast<int>(index));
  FileHandle staging_file = create_staging_file(path, attachment);
  // name.replaced counts the characters the charset could not carry, and it is summed over all
  // attachments into replaced_characters.
  HeaderText name = encode_header_text_counted(attachment.display_name, charset);
  attachment.header_name = std::move(name.text);
  staging_.replaced_characters += name.replaced;
  EncodeOutcome outcome =
      encode_attachment_file(attachment.source_path, staging_.temp_dir, staging_file);
  // The staging file is closed before either failure is raised, and an unreadable source takes
  // precedence over a write or close failure.
  bool closed = close_file(staging_file);
  if (outcome == EncodeOutcome::attachment_unreadable) fail(ResultCode::encode_failed);
  if (outcome == EncodeOutcome::staging_write_failed || !closed) {
    fail(ResultCode::work_file_failed);
  }
}

EncodeOutcome encode_attachment_file(const std::string& attachment_path,
                                     const std::string& temp_dir, FileHandle staging_file) {
  FileHandle attachment = open_for_reading(expand_temp_prefix(attachment_path, temp_dir));
  if (attachment == no_file) return EncodeOutcome::attachment_unreadable;
  auto input = std::make_unique_for_overwrite<unsigned char[]>(block_input);
  auto output = std::make_unique_for_overwrite<char[]>(block_output);
  // A failed header write is carried in written, so the first block's write is skipped and the
  // loop then ends.
  bool written = write_block(staging_file, staging_header.data(), staging_header.size());
  for (;;) {
    long n = read_block(attachment, reinterpret_cast<char*>(input.get()), block_input);
    if (n < 0) {
      close_file(attachment);
      return EncodeOutcome::attachment_unreadable;
    }
    auto size = static_cast<std::size_t>(n);
    // Example: a read of two and a half lines' worth of bytes gives lines of 2, so two full lines
    // go through base64_encode_line_block and the half line goes through encode_last_line.
    std::size_t lines = size / base64_line_input;
    base64_encode_line_block(input.get(), lines, output.get());
    std::size_t out_size = lines * base64_line_output;
    // A short block is the last one: read_block fills every block but the last.
    if (size < block_input) {
      // A short block holds fewer than lines_per_block full lines, so at least one line's output
      // of room remains in output for this last line.
      out_size += encode_last_line(input.get() + lines * base64_line_input,
                                   size - lines * base64_line_input, output.get() + out_size);
    }
    // The first failed write ends the staging: the rest could only fill a full disk further.
    written = written && write_block(staging_file, output.get(), out_size);
    // A source whose size is an exact multiple of block_input ends with a read of 0 bytes, and
    // that block writes only the last line.
    if (!written || size < block_input) break;
  }
  close_file(attachment);
  return written ? EncodeOutcome::done : EncodeOutcome::staging_write_failed;
}

std::array<char, 4> encode_base64_group(int count, const unsigned char* bytes) {
  char text[5];
  // The fifth character gives the encoder room beyond the group; only the first four are returned.
  base64_encode(bytes, static_cast<std::size_t>(count), text, sizeof text, nullptr);
  return {text[0], text[1], text[2], text[3]};
}

std::string expand_temp_prefix(std::string_view path, const std::string& temp_dir) {
  // Only a leading "~" is replaced: "~/a.txt" with a temp dir of "/tmp" becomes "/tmp/a.txt".
  if (!path.starts_with('~')) return std::string(path);
  return temp_dir + std::string(path.substr(1));
}

std::vector<std::string> split_skipping_empty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == separator) {
      if (at > start) pieces.emplace_back(text.substr(start, at - start));
      start = ++at;
    } else {
      // The scan steps by character_length, so a byte inside a multi-byte character is never taken
      // for the separator. Example: "a,,b," gives "a" and "b", and runs of separators or a
      // trailing one add nothing.
      at += character_length(text.data() + at, text.size() - at);
    }
  }
  if (at > start) pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string display_name_of(std::string_view path) {
  std::size_t name_start = 0;
  for (std::size_t at = 0; at < path.size();) {
    if (path[at] == '/') name_start = at + 1;
    // Example: "dir/sub/file.txt" gives "file.txt", and a path ending in "/" gives an empty name.
    at += path[at] == '/' ? 1 : character_length(path.data() + at, path.size() - at);
  }
  return std::string(path.substr(name_start));
}

std::string staging_file_name(const std::string& temp_dir, std::uint32_t tick,
                              unsigned long process, int index) {
  char name[64];
  std::snprintf(name, sizeof name, "/~S%lX%lX-%d.tmp", static_cast<unsigned long>(tick), process,
                index);
  return temp_dir + name;
}

std::string boundary_for_tick(std::uint32_t tick) {
  char text[96];
  std::snprintf(text, sizeof text, "------_7356%ldQWEORfsdEYfi_MULTIPART_MIXED_",
                static_cast<long>(static_cast<std::int32_t>(tick)));
  return text;
}

std::string choose_temp_dir() {
  // The first of TMP, TEMP and TMPDIR that is set and not empty wins, in that order.
  for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
    std::optional<std::string> value = environment_variable(name);
    if (value && !value->empty()) return *value;
  }
  // Services and cron jobs start in "/", where no file can be made.
  if (is_writable_directory("/tmp")) return "/tmp";
  // This may come back empty, which stage_one turns into work_file_failed.
  return current_directory();
}
