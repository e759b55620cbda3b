// The attachments of a run once they are staged: each one already encoded into a file of its own,
// so that the session only copies prepared text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StagedAttachment {
  std::string source_path;   // as given to -a
  std::string display_name;  // the text after the last "/" of the source path
  std::string header_name;   // the display name in its header form (encoded when needed)
  std::string staging_path;
  // The staging file as it was made; the session sends it only while the path still names it, so
  // that a file swapped in under the same name in a shared folder never goes out.
  std::uint64_t staging_device = 0;
  std::uint64_t staging_inode = 0;
};

struct Staging {
  std::string temp_dir;
  std::string boundary;
  std::vector<StagedAttachment> attachments;
  // Set once every attachment is staged; until then the message has no multipart body.
  bool complete = false;
  // Characters of the file names that ISO-2022-JP could not carry.
  std::size_t replaced_characters = 0;
};
