#!/ usr / bin / env python3
"""Reads one message (the DATA content, dot-stuffing undone) with Python's email package, as an
independent mail reader would, and prints what it found, one item per line:

    body <hex of the text body as UTF-8, line ends as LF>
    address <field> <hex of the decoded display name as UTF-8> <hex of the address>
    attachment <hex of the decoded file name as UTF-8> <hex of the attachment bytes>
    defect <name of each defect the parser reported>

Usage: mime_check.py MESSAGE_FILE
"""
import email
import email.header
import email.policy
import email.utils
import sys


def decoded(text):
    return str(email.header.make_header(email.header.decode_header(text)))


# Display names read back with the RFC 2047 decoder itself: words split across the 75-character
# limit are joined without the blank between them, as the RFC asks.
def print_addresses(raw_message):
    for field in ("From", "To", "Cc", "Reply-To"):
        values = raw_message.get_all(field, failobj=[])
        for name, address in email.utils.getaddresses([str(value) for value in values]):
            print("address", field, decoded(name).encode("utf-8").hex(),
                  address.encode("utf-8").hex())


def main(path):
    with open(path, "rb") as message_file:
        data = message_file.read()
    message = email.message_from_bytes(data, policy=email.policy.default)
    print_addresses(email.message_from_bytes(data, policy=email.policy.compat32))
    body = message.get_body(preferencelist=("plain",))
    text = body.get_content().replace("\r\n", "\n") if body is not None else ""
    print("body", text.encode("utf-8").hex())
    for part in message.iter_attachments():
        name = part.get_filename() or ""
        print("attachment", name.encode("utf-8").hex(), part.get_payload(decode=True).hex())
    for part in message.walk():
        for defect in part.defects:
            print("defect", type(defect).__name__)


if __name__ == "__main__":
    main(sys.argv[1])
