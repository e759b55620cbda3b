#!/ usr / bin / env python3
"""Reads one message (the DATA content, dot-stuffing undone) with Python's email package, as an
independent mail reader would, and prints what it found, one item per line:

    body <hex of the text body as UTF-8, line ends as LF>
    attachment <hex of the decoded file name as UTF-8> <hex of the attachment bytes>
    defect <name of each defect the parser reported>

Usage: mime_check.py MESSAGE_FILE
"""
import email
import email.policy
import sys


def main(path):
    with open(path, "rb") as message_file:
        message = email.message_from_binary_file(message_file, policy=email.policy.default)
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
