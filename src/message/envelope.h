// The sender and recipient texts of the command line, taken apart for MAIL FROM, RCPT TO and the
// From, To and Cc header fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"

struct SenderSplit {
  std::string display_name;  // text before the first '<', trailing blanks removed; else empty
  std::string address;       // from the last '<' to the end; else the whole text
  std::string mail_from;     // the MAIL FROM command line, CR LF included
};

// A text counts as bracketed when a '>' follows its last '<'; only then is it split. Any other
// text (bare address, empty, '<' without '>') is the address as a whole and gets brackets in MAIL
// FROM, so an empty text gives the null reverse path.
SenderSplit split_sender(std::string_view mail_from);

enum class RecipientKind { to, cc, blind };

struct RecipientEntry {
  RecipientKind kind;
  std::string_view text;  // the entry after its "CC:" or "BCC:" prefix, as typed
  bool comma_follows;     // another entry (possibly empty) follows in the list
};

// The entries of a comma-separated list in order, up to the first empty one. The prefixes are
// compared case-sensitively; a lower-case "cc:" makes an ordinary To entry.
std::vector<RecipientEntry> recipient_entries(std::string_view list);

// The address RCPT TO announces: the text after the first '<' without a final '>', or the whole
// text when it holds no '<'.
std::string recipient_address(std::string_view text);

// Appends the entry's folded line (" text,\r\n", or " text\r\n" for the list's end) to the To or
// Cc text it belongs to; blind copies go into neither. `text` is the entry in its header form.
void add_recipient_line(const RecipientEntry& entry, std::string_view text, std::string& to_text,
                        std::string& cc_text);

// Completes the field texts after the last entry: an empty To field still ends its line, an empty
// Cc field disappears, and a comma left by a later entry of another kind is taken off.
void finish_recipient_fields(std::string& to_text, std::string& cc_text);

// What the command line's sender and recipient texts give the SMTP dialogue and the header.
struct MessageEnvelope {
  SenderSplit sender;
  std::string sender_header_name;                // the sender's display name in its header form
  std::vector<std::string> recipient_addresses;  // one RCPT TO each, in order
  std::string to_header;                         // "To:" and one folded line per To recipient
  std::string cc_header;                         // "Cc:" and one line per CC recipient, or empty
  // Characters of the display names that ISO-2022-JP could not carry.
  std::size_t replaced_characters = 0;
};

// Display names with characters beyond ASCII become encoded words of `charset`; ASCII names with
// specials become quoted strings; everything else stays as typed.
MessageEnvelope make_envelope(std::string_view mail_from, std::string_view recipients,
                              Charset charset);
