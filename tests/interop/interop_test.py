#!/usr/bin/python3
"""orvel against servers that nobody here wrote: aiosmtpd (plain SMTP, SMTP AUTH PLAIN, LOGIN and
CRAM-MD5, SMTP over TLS, STARTTLS) and Dovecot (POP3 with USER/PASS and APOP, plain and over TLS;
submission with XOAUTH2 and OAUTHBEARER, the token checked by its oauth2 passdb).

    interop_test.py --orvel PATH [unittest options]

Each case sends one Japanese message with attachments through the built orvel; the message is
read back from the server's Maildir and taken apart by Python's email package, and its subject,
body text and attachment names and bytes must come back exactly as they went in. Exit status 77
(skipped) when the peers are not installed, unless ORVEL_REQUIRE_INTEROP=1.
"""
import argparse
import base64
import email.utils
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from email import policy
from email.parser import BytesParser

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

ORVEL = None
SKIPPED = 77

SMTP_USER, SMTP_PASSWORD = "taro", "Pa55:w0rd/+="
POP3_USER, POP3_PASSWORD = "hanako", "pop-Secret.9"
OAUTH_USER, OAUTH_TOKEN = "taro@example.jp", "ya29.interop-Access_Token-0123456789"

SENDER = "ORVEL Interop <sender@example.jp>"
RECIPIENTS = "Taro Yamada <taro@example.jp>,CC:hanako@example.jp,BCC:archive@example.jp"
ENVELOPE_RECIPIENTS = ["taro@example.jp", "hanako@example.jp", "archive@example.jp"]

# "表" and "ソ" end in the byte 0x5C in code page 932, the same as a backslash. The texts keep to
# characters that JIS X 0208 and code page 932 share and map alike: a strict ISO-2022-JP reader
# such as Python's gives other characters for ～ and －, cannot read ① or 髙 (code page 932
# extensions) or half-width katakana (sent shifted out), and reads \ and ~ after Japanese text on
# the same line as ¥ and ‾ (JIS-Roman follows kanji).
SUBJECT = "【ご確認】来週の会議資料（第３版）とソフト表示の件"
BODY_LINES = [
    "関係者各位",
    "",
    "お疲れさまです。来週の会議資料を添付いたしますので、ご確認ください。",
    ".この行は点で始まります。",
    "\tタブで始まる行と、末尾にタブのある行\t",
    "長い行：" + "いろはにほへとちりぬるをわかよたれそつねならむ" * 4,
    "ASCII only line: 100% = 1/1",
    "以上、よろしくお願いいたします。",
]
BODY_FILE_TEXT = "\n".join(BODY_LINES) + "\n"
# -T takes the two characters backslash and n as a line break.
BODY_ARGUMENT_LINES = ["ソフト表示の確認です。", ".点で始まる行", "", "以上"]
BODY_ARGUMENT_TEXT = "\n".join(BODY_ARGUMENT_LINES)

MECHANISMS = {1: "CRAM-MD5", 2: "PLAIN", 3: "LOGIN"}
# Charset and transfer encoding of the text part for each body mode option.
BODY_MODES = {
    "": ("iso-2022-jp", "7bit"),
    "-cj": ("iso-2022-jp", "7bit"),
    "-cu8": ("utf-8", "8bit"),
    "-cub": ("utf-8", "base64"),
    "-cuq": ("utf-8", "quoted-printable"),
}
# What the email package objects to in every message with an encoded file name (a Japanese name, or
# any name in UTF-8 mode): an encoded word inside the quoted name and filename parameters, the form
# that Japanese mail programs read.
NAME_DEFECTS = {
    "InvalidHeaderDefect: encoded word inside quoted string",
    "InvalidHeaderDefect: missing trailing whitespace after encoded-word",
}
# With -cub and -cuq the main header of a multipart message names the body's transfer encoding too.
MULTIPART_ENCODING_DEFECT = "InvalidMultipartContentTransferEncodingDefect: "

SMTP_LISTENERS = [
    {"name": "plain", "tls": "none", "auth": False},
    {"name": "auth", "tls": "none", "auth": True},
    {"name": "smtps", "tls": "implicit", "auth": True},
    {"name": "starttls", "tls": "starttls", "auth": True},
]


@dataclass(frozen=True)
class Case:
    name: str
    listener: str  # one of SMTP_LISTENERS
    smtp_auth: int = 0  # SMTP_AUTH
    pop: str = ""  # "", "user" (USER/PASS) or "apop"
    pop_tls: bool = False
    mode: str = ""  # body mode option, "" for none
    locale: str = "C.UTF-8"  # "C" makes every text code page 932
    body_from_file: bool = True  # -F, else -T
    tls12_option: bool = False  # -L
    debug: bool = False  # -d


CASES = [
    Case("plain_smtp_default_mode_cp932", "plain", locale="C"),
    Case("plain_smtp_jis_text_body", "plain", mode="-cj", body_from_file=False),
    Case("auth_plain_utf8_8bit", "auth", smtp_auth=2, mode="-cu8"),
    Case("auth_login_utf8_base64_debug", "auth", smtp_auth=3, mode="-cub", debug=True),
    Case("auth_cram_md5_utf8_qp_debug", "auth", smtp_auth=1, mode="-cuq", debug=True),
    Case("smtps_auth_plain_tls12", "smtps", smtp_auth=2, mode="-cj", tls12_option=True),
    Case("starttls_cram_md5_cp932", "starttls", smtp_auth=1, mode="-cu8", locale="C"),
    Case("starttls_login_qp_text_body", "starttls", smtp_auth=3, mode="-cuq",
         body_from_file=False),
    Case("pop_user_pass_then_smtp", "plain", pop="user", mode="-cub"),
    Case("pop_apop_then_smtp_cp932_debug", "plain", pop="apop", locale="C", debug=True),
    Case("pops_user_pass_then_smtps_auth_login", "smtps", smtp_auth=3, pop="user", pop_tls=True,
         mode="-cuq"),
    Case("pops_apop_then_starttls_auth_plain", "starttls", smtp_auth=2, pop="apop", pop_tls=True,
         mode="-cub"),
]


class Peers:
    """Everything the cases share: the folder, the CA, both servers and the attachments."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orvel-interop-")
        os.chmod(self.folder, 0o755)  # Dovecot's mail user must reach its folder
        try:
            self.ca = peers.TestCA(os.path.join(self.folder, "ca"))
            self.other_ca = peers.TestCA(os.path.join(self.folder, "other-ca"), "Unrelated CA")
            self.smtp = peers.SmtpServer(os.path.join(self.folder, "smtp"), self.ca,
                                         {SMTP_USER: SMTP_PASSWORD}, SMTP_LISTENERS)
            self.pop3 = peers.Dovecot(os.path.join(self.folder, "dovecot"), self.ca,
                                      {POP3_USER: POP3_PASSWORD})
            self.introspection = peers.TokenIntrospection(OAUTH_TOKEN, OAUTH_USER)
            self.relay = peers.RelaySink()
            self.submission = peers.DovecotSubmission(
                os.path.join(self.folder, "submission"), self.introspection.url, self.relay.port)
            self.empty_certificate_folder = os.path.join(self.folder, "no-certificates")
            os.makedirs(self.empty_certificate_folder)
            self.attachments = self._make_attachments()
            self.stored = {}
        except BaseException:
            self.close()
            raise

    def _make_attachments(self):
        """(name, bytes) of each attachment, and its path per locale."""
        data = bytes(range(256)) * 64 + os.urandom(70001)
        report = b"%PDF-1.4\n" + os.urandom(3000) + b"\n.\r\n..\r\n%%EOF\n"
        contents = [("data.bin", data), ("報告書.pdf", report)]
        paths = {}
        for locale, code_page in (("C.UTF-8", "utf-8"), ("C", "cp932")):
            folder = os.path.join(self.folder, "attachments-" + code_page)
            os.makedirs(folder)
            paths[locale] = []
            for name, content in contents:
                path = os.path.join(folder, name).encode(code_page)
                with open(path, "wb") as file:
                    file.write(content)
                paths[locale].append(path)
        return contents, paths

    def orvel_environment(self, case_folder, locale, ca_file):
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": case_folder,
            "LC_ALL": locale,
            "TMP": os.path.join(case_folder, "tmp"),
            "SSL_CERT_FILE": ca_file,
            "SSL_CERT_DIR": self.empty_certificate_folder,
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        return environment

    def stored_form(self, password):
        """The settings-file form of a password, from orvel -B in the environment of the runs."""
        if password not in self.stored:
            folder = tempfile.mkdtemp(dir=self.folder)
            os.makedirs(os.path.join(folder, "tmp"))
            run = subprocess.run([ORVEL, "-B" + password], cwd=folder, capture_output=True,
                                 env=self.orvel_environment(folder, "C", self.ca.certificate),
                                 timeout=60)
            if run.returncode != 0 or not run.stdout.endswith(b" \n"):
                raise RuntimeError(f"orvel -B failed: {run.returncode} {run.stdout!r}")
            self.stored[password] = run.stdout[:-2].decode("ascii")
        return self.stored[password]

    def logs(self):
        return ("--- SMTP server log ---\n" + self.smtp.logs() +
                "--- Dovecot log ---\n" + self.pop3.logs() +
                "--- Dovecot submission log ---\n" +
                (self.submission.logs() if hasattr(self, "submission") else ""))

    def close(self):
        for peer in ("submission", "relay", "introspection", "smtp", "pop3"):
            if hasattr(self, peer):
                getattr(self, peer).close()
        if os.environ.get("ORVEL_INTEROP_KEEP"):
            print(f"interop: kept {self.folder}", file=sys.stderr)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


PEERS = None


def setUpModule():
    global PEERS
    PEERS = Peers()


def tearDownModule():
    if PEERS:
        PEERS.close()


def settings_file(case, smtp_password=SMTP_PASSWORD, pop3_password=POP3_PASSWORD):
    ports = PEERS.smtp.ports
    secure_smtp = case.listener in ("smtps", "starttls")
    sections = {
        "POP3": {
            "POP3_USE": int(bool(case.pop)), "APOP_USE": int(case.pop == "apop"),
            "POP3_SERVER": "127.0.0.1", "POP3_USER": POP3_USER,
            "POP3_PASS": PEERS.stored_form(pop3_password), "POP3_PORT": PEERS.pop3.pop3_port,
            "POP3_AFTER_WAIT": 100, "POP3_TIME_OUT": 20,
        },
        "SMTP": {
            "SMTP_PORT": ports[case.listener if not secure_smtp else "plain"],
            "SMTP_AUTH": case.smtp_auth, "SMTP_USER": SMTP_USER,
            "SMTP_PASS": PEERS.stored_form(smtp_password),
        },
        "SSL": {
            "SMTPS_PORT": ports[case.listener if secure_smtp else "smtps"],
            "POPS_PORT": PEERS.pop3.pops_port, "SSL_USE": int(secure_smtp),
            "SSL_USE_POP": int(case.pop_tls), "SSL_TLS": 0,
            "SSL_STARTTLS": int(case.listener == "starttls"),
        },
    }
    return "".join(f"[{section}]\n" + "".join(f"{key}={value}\n" for key, value in keys.items())
                   for section, keys in sections.items())


def run_orvel(case, settings=None, ca_file=None):
    """Runs orvel for the case in a folder of its own; returns (run, staging folder)."""
    folder = os.path.join(PEERS.folder, "cases", case.name)
    staging = os.path.join(folder, "tmp")
    os.makedirs(staging)
    with open(os.path.join(folder, "orvel.ini"), "w") as file:
        file.write(settings or settings_file(case))
    code_page = "cp932" if case.locale == "C" else "utf-8"
    arguments = [b"-h127.0.0.1", b"-f" + SENDER.encode(), b"-s" + SUBJECT.encode(code_page)]
    if case.body_from_file:
        body_path = os.path.join(folder, "body.txt")
        with open(body_path, "wb") as file:
            file.write(BODY_FILE_TEXT.encode(code_page))
        arguments.append(b"-F" + body_path.encode())
    else:
        arguments.append(b"-T" + "\\n".join(BODY_ARGUMENT_LINES).encode(code_page))
    arguments.append(b"-a" + b",".join(PEERS.attachments[1][case.locale]))
    for option, wanted in ((case.mode, case.mode), ("-L", case.tls12_option),
                           ("-d", case.debug)):
        if wanted:
            arguments.append(option.encode())
    arguments.append(RECIPIENTS.encode())
    run = subprocess.run([ORVEL.encode(), *arguments], cwd=folder, capture_output=True,
                         env=PEERS.orvel_environment(folder, case.locale,
                                                     ca_file or PEERS.ca.certificate),
                         timeout=120)
    return run, staging


def header_and_part_defects(message):
    found = set()
    for part in message.walk():
        for defect in part.defects:
            found.add(f"{type(defect).__name__}: {defect}")
        for _, value in part.items():
            for defect in getattr(value, "defects", ()):
                found.add(f"{type(defect).__name__}: {defect}")
    return found


class InteropTest(unittest.TestCase):
    maxDiff = None

    def run_case(self, case):
        deliveries_before = len(PEERS.smtp.deliveries())
        logins_before = len(PEERS.pop3.logins())
        run, staging = run_orvel(case)
        context = (f"\nexit {run.returncode}\nstdout: {run.stdout!r}\nstderr: {run.stderr!r}\n"
                   + PEERS.logs())
        self.assertEqual(run.returncode, 0, context)
        self.assertEqual(run.stderr, b"", context)
        if case.debug:
            self.assert_no_password_in(run.stdout)
        else:
            self.assertEqual(run.stdout, b"", context)
        self.assertEqual(os.listdir(staging), [], "staging files left behind")

        deliveries = PEERS.smtp.deliveries()
        self.assertEqual(len(deliveries), deliveries_before + 1, context)
        self.check_session(case, deliveries[-1])
        if case.pop:
            self.check_pop_login(case, logins_before)
        else:
            self.assertEqual(len(PEERS.pop3.logins()), logins_before)
        with open(deliveries[-1]["message"], "rb") as file:
            self.check_message(case, file.read())

    def assert_no_password_in(self, trace):
        for password in (SMTP_PASSWORD, POP3_PASSWORD):
            for form in (password, base64.b64encode(password.encode()).decode()):
                self.assertNotIn(form.encode(), trace)

    def check_session(self, case, session):
        self.assertEqual(session["listener"], case.listener)
        if case.listener in ("smtps", "starttls"):
            self.assertIn(session["tls_version"], ("TLSv1.2", "TLSv1.3"))
        else:
            self.assertIsNone(session["tls_version"])
        if case.smtp_auth:
            self.assertEqual(session["auth"], {"mechanism": MECHANISMS[case.smtp_auth],
                                               "login": SMTP_USER})
        else:
            self.assertIsNone(session["auth"])
        self.assertEqual(session["mail_from"], "sender@example.jp")
        self.assertEqual(session["rcpt_tos"], ENVELOPE_RECIPIENTS)

    def check_pop_login(self, case, logins_before):
        peers.wait_until(lambda: len(PEERS.pop3.logins()) > logins_before, "Dovecot's login line")
        logins = PEERS.pop3.logins()
        self.assertEqual(len(logins), logins_before + 1, logins)
        line = logins[-1]
        self.assertIn(f"user=<{POP3_USER}>", line)
        self.assertIn("method=APOP" if case.pop == "apop" else "method=PLAIN", line)
        self.assertEqual(", TLS" in line, case.pop_tls, line)

    def check_message(self, case, raw):
        charset, transfer_encoding = BODY_MODES[case.mode]
        for line in raw.split(b"\r\n"):
            self.assertLessEqual(len(line), 998)
        if charset == "iso-2022-jp":
            self.assertTrue(raw.isascii(), "8-bit bytes in a 7bit message")
        message = BytesParser(policy=policy.default).parsebytes(raw)

        self.assertEqual(message["Subject"], SUBJECT)
        self.assertEqual(message["From"].addresses[0].addr_spec, "sender@example.jp")
        self.assertEqual([(a.display_name, a.addr_spec) for a in message["To"].addresses],
                         [("Taro Yamada", "taro@example.jp")])
        self.assertEqual([a.addr_spec for a in message["Cc"].addresses], ["hanako@example.jp"])
        self.assertNotIn(b"archive@", raw.split(b"\r\n\r\n")[0])
        self.assertIsNotNone(email.utils.parsedate_to_datetime(str(message["Date"])))
        self.assertEqual(message.get_content_type(), "multipart/mixed")

        body = message.get_body(preferencelist=("plain",))
        self.assertEqual(body.get_content_charset(), charset)
        self.assertEqual(body.get("Content-Transfer-Encoding", "7bit").lower(),
                         transfer_encoding)
        expected_body = BODY_FILE_TEXT if case.body_from_file else BODY_ARGUMENT_TEXT
        self.assertEqual(body.get_content().replace("\r\n", "\n"), expected_body)

        attachments = [(part.get_filename(), part.get_content())
                       for part in message.iter_attachments()]
        self.assertEqual(attachments, PEERS.attachments[0])

        allowed = set(NAME_DEFECTS)
        if transfer_encoding in ("base64", "quoted-printable"):
            allowed.add(MULTIPART_ENCODING_DEFECT)
        self.assertLessEqual(header_and_part_defects(message), allowed)

    def test_a_5000_character_japanese_line_in_every_mode(self):
        line = "日本語の長い一行" * 625
        for mode in ("-cj", "-cu8", "-cub", "-cuq"):
            with self.subTest(mode=mode):
                folder = os.path.join(PEERS.folder, "cases", "long_line" + mode)
                os.makedirs(folder)
                with open(os.path.join(folder, "orvel.ini"), "w") as file:
                    file.write(settings_file(Case("long_line", "plain", mode=mode)))
                body_path = os.path.join(folder, "body.txt")
                with open(body_path, "wb") as file:
                    file.write((line + "\n").encode("utf-8"))
                before = len(PEERS.smtp.deliveries())
                run = subprocess.run(
                    [ORVEL, "-h127.0.0.1", "-f" + SENDER, "-sLong line", mode, "-F" + body_path,
                     "taro@example.jp"], cwd=folder, capture_output=True, timeout=120,
                    env=PEERS.orvel_environment(folder, "C.UTF-8", PEERS.ca.certificate))
                self.assertEqual(run.returncode, 0, f"{run!r}\n{PEERS.logs()}")
                deliveries = PEERS.smtp.deliveries()
                self.assertEqual(len(deliveries), before + 1)
                with open(deliveries[-1]["message"], "rb") as file:
                    raw = file.read()
                self.assertLessEqual(max(len(part) for part in raw.split(b"\r\n")), 998)
                message = BytesParser(policy=policy.default).parsebytes(raw)
                text = message.get_body(preferencelist=("plain",)).get_content()
                self.assertEqual(text.replace("\r\n", "").replace("\n", ""), line)

    def test_wrong_smtp_password_is_refused(self):
        case = Case("wrong_smtp_password", "auth", smtp_auth=2, mode="-cu8")
        before = len(PEERS.smtp.deliveries())
        run, staging = run_orvel(case, settings_file(case, smtp_password="not-the-password"))
        self.assertEqual(run.returncode, 11, run.stdout)
        self.assertIn(b"[server->535]", run.stdout)
        self.assertEqual(os.listdir(staging), [])
        self.assertEqual(len(PEERS.smtp.deliveries()), before)

    def test_wrong_apop_password_is_refused(self):
        case = Case("wrong_apop_password", "plain", pop="apop")
        before = len(PEERS.smtp.deliveries())
        run, staging = run_orvel(case, settings_file(case, pop3_password="not-the-password"))
        self.assertEqual(run.returncode, 22, run.stdout)
        self.assertEqual(os.listdir(staging), [])
        self.assertEqual(len(PEERS.smtp.deliveries()), before)

    def test_certificate_from_an_untrusted_ca_is_refused(self):
        for case in (Case("untrusted_smtps", "smtps", smtp_auth=2),
                     Case("untrusted_pops", "plain", pop="user", pop_tls=True)):
            with self.subTest(case.name):
                before = len(PEERS.smtp.deliveries())
                run, staging = run_orvel(case, ca_file=PEERS.other_ca.certificate)
                self.assertEqual(run.returncode, 24, run.stdout)
                self.assertEqual(os.listdir(staging), [])
                self.assertEqual(len(PEERS.smtp.deliveries()), before)

    def run_oauth(self, name, mechanism, token, debug=False):
        """orvel through Dovecot submission with the token from a token command."""
        settings = (f"[SMTP]\nSMTP_PORT={PEERS.submission.port}\nSMTP_AUTH={mechanism}\n"
                    f"SMTP_USER={OAUTH_USER}\n[OAUTH2]\nOAUTH2_GRANT=command\n"
                    f"OAUTH2_TOKEN_COMMAND=echo {token}\n")
        case = Case(name, "plain", mode="-cu8", debug=debug)
        return run_orvel(case, settings)

    def test_oauth_token_accepted_by_dovecot_submission(self):
        for mechanism in (4, 5):
            with self.subTest(mechanism=mechanism):
                relayed = len(PEERS.submission.relayed())
                delivered = len(PEERS.relay.messages)
                run, staging = self.run_oauth(f"oauth_{mechanism}", mechanism, OAUTH_TOKEN,
                                              debug=True)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr + PEERS.logs().encode())
                name = {4: b"XOAUTH2", 5: b"OAUTHBEARER"}[mechanism]
                self.assertIn(b"Send: AUTH " + name + b" " + b"*" * 40 + b"\n", run.stdout)
                self.assertNotIn(OAUTH_TOKEN.encode(), run.stdout + run.stderr)
                self.assertEqual(PEERS.introspection.tokens_seen[-1], OAUTH_TOKEN)
                wait = peers.wait_until
                wait(lambda: len(PEERS.submission.relayed()) > relayed, "the relay log line")
                wait(lambda: len(PEERS.relay.messages) > delivered, "the relayed message")
                self.assertIn(b"\r\nSubject: ", PEERS.relay.messages[-1])
                self.assertEqual(os.listdir(staging), [])

    def test_unknown_oauth_token_is_refused_after_the_error_challenge(self):
        for mechanism in (4, 5):
            with self.subTest(mechanism=mechanism):
                relayed = len(PEERS.submission.relayed())
                run, _ = self.run_oauth(f"oauth_refused_{mechanism}", mechanism, "not-a-token",
                                        debug=True)
                self.assertEqual(run.returncode, 11, run.stdout + run.stderr)
                self.assertIn(b"[server->535]", run.stdout)
                # The 334 error challenge was answered as the mechanism requires.
                answer = {4: b"Send: \r\n", 5: b"Send: AQ==\r\n"}[mechanism]
                self.assertIn(b"[challenge decode : {", run.stdout)
                self.assertIn(answer + b"Recv:[", run.stdout)
                self.assertIn(b"(token refused: {", run.stderr)
                self.assertEqual(len(PEERS.submission.relayed()), relayed)


for _case in CASES:
    setattr(InteropTest, "test_" + _case.name, lambda self, case=_case: self.run_case(case))


def missing_peers():
    missing = [tool for tool in ("openssl", "dovecot")
               if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin")]
    if not os.path.exists("/usr/lib/dovecot/submission"):
        missing.append("dovecot-submissiond")
    try:
        import aiosmtpd  # noqa: F401
    except ImportError:
        missing.append("python3-aiosmtpd")
    return missing


def main():
    global ORVEL
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvel", required=True)
    options, rest = parser.parse_known_args()
    ORVEL = os.path.abspath(options.orvel)
    missing = missing_peers()
    if missing:
        print("interop: not installed: " + ", ".join(missing) +
              " (bash scripts/setup.sh interop)", file=sys.stderr)
        return 1 if os.environ.get("ORVEL_REQUIRE_INTEROP") == "1" else SKIPPED
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin"
    program = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
