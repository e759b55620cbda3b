/*
 * Builds the SMTP envelope and the To and Cc header fields from a sender text and a
 * comma-separated recipient list. split_sender separates a display name from the bracketed address
 * to form MAIL FROM. recipient_entries splits the list at commas on character boundaries and sorts
 * each entry by its prefix. make_envelope puts each non-blind entry into header form as its own
 * line of To or Cc, keeps every entry's bare address, and lets finish_recipient_fields tidy both
 * fields. Characters the charset could not carry are summed over the sender and all recipients.
 */
#include "message/envelope.h"

#include "encoding/address_header.h"
#include "platform/codepage.h"

namespace {

struct PrefixRule {
  std::string_view prefix;
  RecipientKind kind;
};

const PrefixRule recipient_prefixes[] = {
    {"BCC:", RecipientKind::blind},
    {"CC:", RecipientKind::cc},
};

// Position of the next ',' at a character boundary of the program's code page, or npos.
std::size_t next_separator(std::string_view list, std::size_t from) {
  while (from < list.size()) {
    if (list[from] == ',') return from;
    // Steps whole characters, so a ',' byte inside a double-byte character is not taken as a
    // separator.
    from += character_length(list.data() + from, list.size() - from);
  }
  return std::string_view::npos;
}

// Matching is case-sensitive and strips the prefix; an entry without a prefix goes to To.
RecipientEntry classify(std::string_view entry, bool comma_follows) {
  for (const PrefixRule& rule : recipient_prefixes) {
    if (entry.starts_with(rule.prefix)) {
      return {rule.kind, entry.substr(rule.prefix.size()), comma_follows};
    }
  }
  return {RecipientKind::to, entry, comma_follows};
}

}  // namespace

SenderSplit split_sender(std::string_view mail_from) {
  // The address comes from the last '<', but the display name ends at the first one.
  std::size_t last_open = mail_from.rfind('<');
  bool bracketed = last_open != std::string_view::npos &&
                   mail_from.find('>', last_open) != std::string_view::npos;
  SenderSplit split;
  if (!bracketed) {
    split.address = mail_from;
    // A bare address is put in brackets for MAIL FROM.
    split.mail_from = "MAIL FROM:<" + split.address + ">\r\n";
    return split;
  }
  std::string_view display = mail_from.substr(0, mail_from.find('<'));
  // Trailing blanks are trimmed; a name of only blanks gives npos + 1, which is 0, so the name is
  // empty.
  display = display.substr(0, display.find_last_not_of(' ') + 1);
  split.display_name = display;
  split.address = mail_from.substr(last_open);
  // For "Name <a@b>" this is "MAIL FROM:<a@b>" with CR LF, since the brackets were kept in the
  // address.
  split.mail_from = "MAIL FROM:" + split.address + "\r\n";
  return split;
}

std::vector<RecipientEntry> recipient_entries(std::string_view list) {
  std::vector<RecipientEntry> entries;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = next_separator(list, start);
    std::string_view entry =
        list.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // An empty entry ends the list: "a,,b" yields only "a", and "a," yields "a" with comma_follows
    // set.
    if (entry.empty()) break;
    entries.push_back(classify(entry, comma != std::string_view::npos));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return entries;
}

// For "Bob <b@c>" this gives "b@c"; text without '<' is returned whole.
std::string recipient_address(std::string_view text) {
  std::size_t open = text.find('<');
  if (open == std::string_view::npos) return std::string(text);
  std::string_view address = text.substr(open + 1);
  if (address.ends_with('>')) address.remove_suffix(1);
  return std::string(address);
}

void add_recipient_line(const RecipientEntry& entry, std::string_view text, std::string& to_text,
                        std::string& cc_text) {
  // Blind entries never reach the headers, though make_envelope still keeps their addresses.
  if (entry.kind == RecipientKind::blind) return;
  std::string& field = entry.kind == RecipientKind::cc ? cc_text : to_text;
  // Each entry is its own continuation line starting with a blank, and ends with a comma when the
  // list had another entry after it.
  field.append(" ").append(text).append(entry.comma_follows ? ",\r\n" : "\r\n");
}

void finish_recipient_fields(std::string& to_text, std::string& cc_text) {
  // With no To entries, an empty To field still goes out, while an empty Cc is dropped.
  if (to_text == "To:") to_text += "\r\n";
  if (cc_text == "Cc:") cc_text.clear();
  for (std::string* field : {&to_text, &cc_text}) {
    // A comma is left on a field's last line when the entry that followed was blind or went to the
    // other field.
    if (field->ends_with(",\r\n")) field->replace(field->size() - 3, 3, "\r\n");
  }
}

MessageEnvelope make_envelope(std::string_view mail_from, std::string_view recipients,
                              Charset charset) {
  MessageEnvelope envelope;
  envelope.sender = split_sender(mail_from);
  HeaderText sender_name = display_name_header_form(envelope.sender.display_name, charset);
  envelope.sender_header_name = std::move(sender_name.text);
  envelope.replaced_characters += sender_name.replaced;
  envelope.to_header = "To:";
  envelope.cc_header = "Cc:";
  for (const RecipientEntry& entry : recipient_entries(recipients)) {
    // Blind entries skip header conversion, so they add no replaced characters.
    HeaderText text = entry.kind == RecipientKind::blind ? HeaderText{std::string(entry.text), 0}
                                                         : address_header_form(entry.text, charset);
    envelope.replaced_characters += text.replaced;
    add_recipient_line(entry, text.text, envelope.to_header, envelope.cc_header);
    envelope.recipient_addresses.push_back(recipient_address(entry.text));
  }
  finish_recipient_fields(envelope.to_header, envelope.cc_header);
  return envelope;
}
